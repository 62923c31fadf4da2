#pragma once

#include "Caller.h"
#include "Json.h"

#include <QString>

namespace norvi::server {

struct ServiceContext;

// E-mail aliases: the service chooses each address; the user labels, switches and deletes them.
class Aliases
{
public:
    static constexpr int Max = 10;
    static constexpr int MaxLabel = 60;

    explicit Aliases(ServiceContext &context);

    // {"items", "domain", "forwarding", "max"}
    Json list(const QString &accountId);
    Json create(const Caller &caller, const Json &body);
    Json update(const Caller &caller, const QString &aliasId, const Json &body);
    void remove(const Caller &caller, const QString &aliasId);

private:
    Json load(const QString &accountId, const QString &aliasId);

    ServiceContext &m_context;
};

} // namespace norvi::server
