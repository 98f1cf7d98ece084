/*
 * Picks the logo by height: 801 gives the large variant, exactly 800 still the medium.
 */
#include "Views/components/ScreenLogo.h"

#include "platform/ScreenNavigator.h"

QString ScreenLogo::calculateSource(double screenHeight)
{
    return QString::fromLatin1(screenHeight > 800 ? LARGE : MEDIUM);
}

QString ScreenLogo::forActiveScreenArea()
{
    return calculateSource(ScreenNavigator::instance()->viewSize().height());
}
