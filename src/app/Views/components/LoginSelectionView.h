#pragma once

#include "platform/NetworkInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class UtilityClass;

// The first screen: the user chooses guest or host sign-in, both of which open the login
// screen in the matching mode. It shows the version, links to the sign-up page and, each time
// it is made, recommends Wi-Fi when none is active, until the user ticks "Do not show again".
class LoginSelectionView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString organization READ organization CONSTANT)
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY logoSourceChanged)

public:
    static constexpr const char *STORE_NAME = "startupInfo";
    static constexpr const char *STORE_KEY = "showCheckbox";
    // The tip's texts, shown through tr().
    static constexpr const char *TIP_TITLE = QT_TR_NOOP("Tips for Best Performance");
    static constexpr const char *TIP_MESSAGE =
        QT_TR_NOOP("For the best web meeting experience on your mobile device, a Wi-Fi "
                   "connection is recommended. Using a 3G or 4G network connection may result in "
                   "slower performance and an occasional disconnection from the meeting.");
    static constexpr const char *TIP_CHECKBOX = QT_TR_NOOP("Do not show again");
    static constexpr const char *TIP_BUTTON = QT_TR_NOOP("OK");

    explicit LoginSelectionView(QObject *parent = nullptr);

    // Tells the shell how to draw the sign-in and meeting screens and makes this screen its
    // first one. Called once by the application before the shell starts; a run's Wi-Fi check
    // is still to come after it.
    static void registerScreens();
    // A new run of the application: the next making of this screen checks the network again.
    static void applicationStarted();

    // Navigator hook. The network check belongs to the making of the screen, but its tip must
    // open over this screen, so it runs when the screen is first shown.
    Q_INVOKABLE void viewActivate();

    Q_INVOKABLE void guestLogin_clickHandler();
    Q_INVOKABLE void hostLogin_clickHandler();
    Q_INVOKABLE void lblsignUp_clickHandler();

    // Shows the Wi-Fi tip unless Wi-Fi is active or the user silenced it. Returns whether the
    // tip was opened.
    bool checkNetwork();

    // An active interface named exactly "WIFI".
    static bool isWifiActive(const QList<NetworkInfo::Interface> &interfaces);

    QString version() const;
    QString organization() const { return tr("Web meetings on the go"); }
    QString logoSource() const;
    UtilityClass *session() const { return sessionState; }

signals:
    void logoSourceChanged();

private:
    static void openLoginScreen();

    UtilityClass *sessionState = nullptr;
};
