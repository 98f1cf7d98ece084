#pragma once

#include "mvc/Command.h"

// "getPresentVideoData", "addOnlineVideo" (body: QVariantMap with the encoded "url" and
// "name") and "removeOnlineVideo" (body: the link as text).
class PresentVideoCommand : public mvc::Command
{
public:
    void execute(const mvc::Notification &n) override;
};
