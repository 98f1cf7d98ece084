/*
 * Derives the client type, the desktop system and the locale from the device's description and
 * keeps them for the process. The queries call detect() while their own value is empty, and the
 * is... tests compare against those queries. detect() overwrites what it recognises but clears
 * nothing, so reset() has to come first when the device changes.
 */
#include "Platform.h"

#include "platform/PlatformServices.h"

namespace {

struct Detected
{
    QString clientType;
    QString osType;
    QString locale;
};

Detected &detected()
{
    static Detected values;
    return values;
}

} // namespace

void Platform::detect()
{
    Device *device = PlatformServices::device();
    Detected &d = detected();

    // British English wins if it appears anywhere in the preferred languages, whatever its
    // position; other lists, including an empty one, give en_US.
    d.locale = device->preferredLanguages().contains(QLatin1String(EN_GB))
                   ? QString::fromLatin1(EN_GB)
                   : QString::fromLatin1(EN_US);

    const QString os = device->osDescription();
    const QString lower = os.toLower();
    const QString architecture = device->cpuArchitecture();
    if (lower.contains(QLatin1String("windows")) || lower.contains(QLatin1String("mac"))) {
        // A desktop system whose runtime is not "Desktop" counts as web and gets no osType, so
        // isWin() and isMac() are false there.
        if (device->runtimeType() != QLatin1String("Desktop")) {
            d.clientType = QString::fromLatin1(WEB);
        } else {
            d.clientType = QString::fromLatin1(DESKTOP);
            d.osType = lower.contains(QLatin1String("windows")) ? QString::fromLatin1(WIN)
                                                                : QString::fromLatin1(MAC);
        }
    } else if (os.contains(QLatin1String("iPhone OS")) && architecture == QLatin1String("ARM")) {
        d.clientType = QString::fromLatin1(IOS);
    } else if (os.contains(QLatin1String("Linux")) && architecture == QLatin1String("ARM")) {
        d.clientType = QString::fromLatin1(ANDROID);
    }
}

void Platform::reset()
{
    detected() = Detected{};
}

QString Platform::clientType()
{
    if (detected().clientType.isEmpty()) {
        detect();
    }
    return detected().clientType;
}

QString Platform::osType()
{
    // Stays empty on phones, on the web and on unrecognised systems, so there each call detects
    // again.
    if (detected().osType.isEmpty()) {
        detect();
    }
    return detected().osType;
}

QString Platform::locale()
{
    if (detected().locale.isEmpty()) {
        detect();
    }
    return detected().locale;
}

bool Platform::isDesktop()
{
    return clientType() == QLatin1String(DESKTOP);
}

bool Platform::isIos()
{
    return clientType() == QLatin1String(IOS);
}

bool Platform::isAndroid()
{
    return clientType() == QLatin1String(ANDROID);
}

bool Platform::isWin()
{
    return osType() == QLatin1String(WIN);
}

bool Platform::isMac()
{
    return osType() == QLatin1String(MAC);
}
