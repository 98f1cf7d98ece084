#pragma once

#include "mvc/Command.h"

// "getPresenterSlides" and "deletePresentation" (body: the presentation ID as text).
class PresentSlideCommand : public mvc::Command
{
public:
    void execute(const mvc::Notification &n) override;
};
