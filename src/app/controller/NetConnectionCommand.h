#pragma once

#include "mvc/Command.h"

// Runs the requests addressed to the media-server session: each name is compared with the
// request constants in turn and calls one operation of the registered NetConnectionProxy with
// the body. Records may arrive as rtmp::amf::Value or in their QVariant forms.
class NetConnectionCommand : public mvc::Command
{
public:
    void execute(const mvc::Notification &n) override;
};
