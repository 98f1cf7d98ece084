#pragma once

#include "mvc/Command.h"

// "tryHostLogin" (body: LoginCredentials), "setLoginFlag" and "logoutUserStatus".
class LoginCommand : public mvc::Command
{
public:
    void execute(const mvc::Notification &n) override;
};
