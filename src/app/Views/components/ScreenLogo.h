#pragma once

#include <QString>

// The service's logo in the two variants the screens choose between by their height.
class ScreenLogo
{
public:
    static constexpr const char *LARGE = "qrc:/app/Views/components/images/logo_large.svg";
    static constexpr const char *MEDIUM = "qrc:/app/Views/components/images/logo_medium.svg";

    // The large variant on screens taller than 800 pixels, else the medium one.
    static QString calculateSource(double screenHeight);
    // The same, for the height of the area the navigator draws screens in.
    static QString forActiveScreenArea();

    ScreenLogo() = delete;
};
