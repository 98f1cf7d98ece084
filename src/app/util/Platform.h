#pragma once

#include <QString>

// Which kind of device the client runs on, detected from the device's facts on first need.
// A query whose value is still undetermined runs the detection again.
class Platform
{
public:
    static constexpr const char *DESKTOP = "desktop";
    static constexpr const char *IOS = "ios";
    static constexpr const char *ANDROID = "android";
    static constexpr const char *WIN = "win";
    static constexpr const char *MAC = "mac";
    static constexpr const char *EN_US = "en_US";
    static constexpr const char *EN_GB = "en_GB";
    // A runtime hosted by a web browser; reported, never tested for.
    static constexpr const char *WEB = "web";

    static QString clientType();
    static QString osType();
    static QString locale();

    static bool isDesktop();
    static bool isIos();
    static bool isAndroid();
    static bool isWin();
    static bool isMac();

    // Runs the detection now.
    static void detect();
    // Forgets what was detected (a new device installed in tests).
    static void reset();

    Platform() = delete;
};
