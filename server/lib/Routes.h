#pragma once

namespace norvi::server {

class IdentityService;
class FaultInjector;
class HttpFrontend;
class Router;

// The operations under /api/v1, grouped by area.
void addDeviceRoutes(Router &router, IdentityService &service);
void addAccountRoutes(Router &router, IdentityService &service);

// The control surface under /control/v1: what browsers, the web account and other people's
// devices would do, plus faults and time for tests.
void addControlRoutes(Router &router, IdentityService &service, FaultInjector &faults,
                      HttpFrontend &frontend);

} // namespace norvi::server
