/*
 * Empty hooks let a subclass override just what it needs.
 */
#include "mvc/Proxy.h"

#include <utility>

namespace mvc {

Proxy::Proxy(std::string name) : proxyName(std::move(name)) {}

Proxy::~Proxy() = default;

void Proxy::onRegister() {}

void Proxy::onRemove() {}

} // namespace mvc
