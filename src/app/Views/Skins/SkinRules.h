#pragma once

#include <QObject>
#include <QString>

// What the skins decide without drawing: the picture of the guest login button by screen
// density, the label size of the toggle skin by layout factor, and the visual state a skin
// shows for its button. Known to QML as the singleton SkinRules of module "Conference.Skins".
class SkinRules : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *GUEST_LOGIN_160 = "qrc:/app/Views/Skins/images/guestLogin_160.svg";
    static constexpr const char *GUEST_LOGIN_240 = "qrc:/app/Views/Skins/images/guestLogin_240.svg";
    static constexpr const char *GUEST_LOGIN_320 = "qrc:/app/Views/Skins/images/guestLogin_320.svg";

    explicit SkinRules(QObject *parent = nullptr);

    // A dense screen only gets the largest picture when it is also tall enough to give the
    // button the room; density exactly 240 still counts as a medium screen.
    static QString guestLoginPicture(double dpi, int screenHeight);
    // The same for this device's screen.
    Q_INVOKABLE QString guestLoginPictureForScreen() const;

    static int toggleLabelSize(double scalingFactor);
    // The same for the current layout factor.
    Q_INVOKABLE int toggleLabelSizeNow() const;

    // "up", "over", "down" or "disabled".
    Q_INVOKABLE static QString buttonState(bool enabled, bool down, bool hovered);
    // The four states above, with "AndSelected" appended while the toggle is selected.
    Q_INVOKABLE static QString toggleState(bool enabled, bool down, bool hovered, bool selected);

    // Registers module "Conference.Skins" 1.0: this singleton, the collapse toggle's state and
    // every skin drawn in QML. Called by Conference::registerQmlTypes().
    static void registerQmlTypes();
};
