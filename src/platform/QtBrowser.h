#pragma once

#include "Browser.h"

// Hands http and https addresses to the system's browser.
class QtBrowser : public Browser
{
public:
    bool openUrl(const QUrl &url) override;
};
