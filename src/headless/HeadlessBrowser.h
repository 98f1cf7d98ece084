#pragma once

#include "platform/Browser.h"

// The runner's browser: reports each page it is asked to open as an output line instead of
// starting a browser. The usual rule applies: only http and https addresses are accepted.
class HeadlessBrowser : public Browser
{
public:
    bool openUrl(const QUrl &url) override;
};
