#pragma once

namespace norvi::server {

class IdentityService;
class FaultInjector;
class HttpFrontend;
class Router;

// The operations under /api/v1, grouped by area.
void addDeviceRoutes(Router &router, IdentityService &service);
void addAccountRoutes(Router &router, IdentityService &service);
void addSigninRoutes(Router &router, IdentityService &service);
void addRecoveryRoutes(Router &router, IdentityService &service);
void addSecurityRoutes(Router &router, IdentityService &service);

// The control surface under /control/v1: what browsers, the web account and other people's
// devices would do, plus faults and time for tests.
void addControlRoutes(Router &router, IdentityService &service, FaultInjector &faults,
                      HttpFrontend &frontend);
// Accounts, devices, browsers and trusted contacts of other people, as the control surface plays them.
void addControlPeopleRoutes(Router &router, IdentityService &service);

} // namespace norvi::server
