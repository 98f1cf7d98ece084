#pragma once

#include "mvc/Command.h"

// "getServerPath": fetch the media server's configuration file.
class GetServerURLCommand : public mvc::Command
{
public:
    void execute(const mvc::Notification &n) override;
};
