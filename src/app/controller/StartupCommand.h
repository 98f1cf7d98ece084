#pragma once

#include "mvc/Command.h"
#include "mvc/Proxy.h"

#include <functional>
#include <memory>
#include <vector>

// Runs on "START_UP" (body: the login screen as QObject *): registers fresh proxies, replacing
// those of the last start-up, then the two mediators, which stay from the first start-up on.
class StartupCommand : public mvc::Command
{
public:
    using ProxyFactory = std::function<std::shared_ptr<mvc::Proxy>()>;

    void execute(const mvc::Notification &n) override;

    // The proxies in their order of registration; a factory may give none.
    static std::vector<ProxyFactory> proxyFactories();
};
