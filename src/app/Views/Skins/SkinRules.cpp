/*
 * Holds the choices the skins leave to C++ and makes the skins available to QML. The choices are
 * pure static functions of their arguments; the variants without arguments feed them the current
 * device or layout factor, so the rules can be used with any numbers. Registration runs its body
 * once and gives QML the singleton, the types it may refer to but not create, and one type per
 * skin file.
 */
#include "Views/Skins/SkinRules.h"

#include "Views/Skins/collapseButtonSkin.h"
#include "platform/PlatformServices.h"
#include "util/layout/Scaling.h"

#include <QQmlEngine>
#include <QUrl>

SkinRules::SkinRules(QObject *parent) : QObject(parent) {}

QString SkinRules::guestLoginPicture(double dpi, int screenHeight)
{
    // The height matters only from 320 dpi upwards: 320 dpi with a height of 801 gets the 320
    // picture, with a height of 800 the 240 one.
    if (dpi >= 320)
        return QString::fromLatin1(screenHeight > 800 ? GUEST_LOGIN_320 : GUEST_LOGIN_240);
    // Strictly greater, so 241 dpi takes the 240 picture while 240 dpi falls through to the 160
    // one.
    if (dpi > 240)
        return QString::fromLatin1(GUEST_LOGIN_240);
    return QString::fromLatin1(GUEST_LOGIN_160);
}

QString SkinRules::guestLoginPictureForScreen() const
{
    const Device *device = PlatformServices::device();
    return guestLoginPicture(device->screenDpi(), device->screenSize().height());
}

int SkinRules::toggleLabelSize(double scalingFactor)
{
    // The factor is matched exactly, not by range: 2 gives 20 and 1.5 gives 16, while a factor
    // between them, such as 1.75, gets the default 12.
    if (scalingFactor == 2)
        return 20;
    if (scalingFactor == 1.5)
        return 16;
    return 12;
}

int SkinRules::toggleLabelSizeNow() const
{
    return toggleLabelSize(Scaling::scalingFactor());
}

QString SkinRules::buttonState(bool enabled, bool down, bool hovered)
{
    // The order sets the precedence: a disabled button shows "disabled" even while pressed, and a
    // pressed one shows "down" although the pointer is also over it.
    if (!enabled)
        return QStringLiteral("disabled");
    if (down)
        return QStringLiteral("down");
    return hovered ? QStringLiteral("over") : QStringLiteral("up");
}

QString SkinRules::toggleState(bool enabled, bool down, bool hovered, bool selected)
{
    const QString state = buttonState(enabled, down, hovered);
    // A selected toggle under the pointer gives "overAndSelected"; a disabled one keeps its
    // selection visible as "disabledAndSelected".
    return selected ? state + QStringLiteral("AndSelected") : state;
}

void SkinRules::registerQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const char *uri = "Conference.Skins";
    // The QML engine calls the factory when it first needs the singleton and then owns the object,
    // so nothing here deletes it.
    qmlRegisterSingletonType<SkinRules>(
        uri, 1, 0, "SkinRules",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new SkinRules; });
    // Uncreatable types let QML read properties and enums of objects made in C++, while an attempt
    // to instantiate one there fails with the given text.
    qmlRegisterUncreatableType<collapseButtonSkin>(uri, 1, 0, "CollapseButtonState",
                                                   QStringLiteral("made by its toggle"));
    qmlRegisterUncreatableType<BlinkEffect>(uri, 1, 0, "BlinkEffect",
                                            QStringLiteral("made by its skin"));
    qmlRegisterUncreatableType<SkinImage>(uri, 1, 0, "SkinImage",
                                          QStringLiteral("made by its skin"));

    // The files keep the skins' own names, some of which begin in lower case; QML types must
    // not, so each is registered under its name with a capital first letter.
    static const char *const files[] = {"guestLoginButttonSkin",
                                        "LoginButtonSkin",
                                        "ToggleSkin",
                                        "collapseButtonSkin",
                                        "lockedButtonSkin",
                                        "openButtonSkin",
                                        "helpButtonSkin",
                                        "logoutButtonSkin",
                                        "endMettingButtonSkin",
                                        "closeButtonSkin",
                                        "previousSlidesButtonSkin",
                                        "nextSlidesButtonSkin",
                                        "drawButtonSkin",
                                        "pointerButtonSkin",
                                        "clearButtonSkin",
                                        "playButtonSkin",
                                        "pauseButtonSkin",
                                        "stopButtonSkin",
                                        "volumeButtonSkin",
                                        "SkinnedButton"};
    for (const char *file : files) {
        QByteArray type(file);
        type[0] = QChar::toUpper(type[0]);
        // The address is built from the unchanged file name, because resource paths are
        // case-sensitive; only the type name is capitalised.
        qmlRegisterType(
            QUrl(QStringLiteral("qrc:/app/Views/Skins/%1.qml").arg(QLatin1String(file))), uri, 1, 0,
            type.constData());
    }
}
