#pragma once

// The embedded web view must be set up before the application object exists (on the desktop
// it runs on QtWebEngine, which shares OpenGL contexts with the window).
class WebViewStartup
{
public:
    // Call first thing in main(); does nothing where no web view is built in.
    static void initialize();
    static bool isAvailable();

    WebViewStartup() = delete;
};
