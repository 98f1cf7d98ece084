/*
 * Base for objects the facade stores by a name fixed at construction, with hooks for registration
 * and removal.
 */
#pragma once

#include "mvc/Notifier.h"

#include <string>

namespace mvc {

class Proxy : public Notifier
{
public:
    explicit Proxy(std::string name);
    virtual ~Proxy();

    const std::string &getProxyName() const { return proxyName; }

    virtual void onRegister();
    virtual void onRemove();

private:
    std::string proxyName;
};

} // namespace mvc
