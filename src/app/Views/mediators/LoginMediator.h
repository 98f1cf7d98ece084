#pragma once

#include "model/vocs/LoginCredentials.h"
#include "mvc/Mediator.h"
#include "mvc/Notification.h"

#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

class QString;
class TivoraLoginView;

// The login screen's mediator. The screen makes an unregistered instance of its own whose only
// use is tryHostLogin(); the instance registered at start-up turns the verification result
// into a screen change or an error line, and answers the two logout reports by releasing the
// played streams and opening the matching page in the browser.
class LoginMediator : public mvc::Mediator
{
public:
    static constexpr const char *NAME = "Tivora";

    // The messages, shown through translate() in the context "LoginMediator".
    static constexpr const char *MSG_ENTER_USERNAME =
        QT_TRANSLATE_NOOP("LoginMediator", "Please enter your username.");
    static constexpr const char *MSG_ENTER_PASSWORD =
        QT_TRANSLATE_NOOP("LoginMediator", "Please enter your password.");
    static constexpr const char *MSG_GUEST_LOGINS_CLOSED =
        QT_TRANSLATE_NOOP("LoginMediator", "Guest logins are not allowed at this time.");
    static constexpr const char *MSG_ALREADY_LOGGED_IN =
        QT_TRANSLATE_NOOP("LoginMediator", "You are already logged in.");
    static constexpr const char *MSG_BANNED =
        QT_TRANSLATE_NOOP("LoginMediator", "You have been banned from this meeting.");
    static constexpr const char *MSG_WRONG_CREDENTIALS =
        QT_TRANSLATE_NOOP("LoginMediator", "Username and/or Password are incorrect.");
    static constexpr const char *MSG_SERVICE_UNREACHABLE =
        QT_TRANSLATE_NOOP("LoginMediator", "The service could not be reached. Please check "
                                           "your connection and try again.");

    explicit LoginMediator(QObject *viewComponent = nullptr);

    // Checks the screen's two fields; when both hold more than white space, sends
    // "tryHostLogin" with the credentials.
    void tryHostLogin(const LoginCredentials &credentials);

    std::vector<std::string> listNotificationInterests() const override;
    void handleNotification(const mvc::Notification &notification) override;

    // The verification status read as a number, the way the service's answers are compared:
    // surrounding blanks are ignored, an empty text counts as 0. Returns false when the text
    // is no number at all.
    static bool readStatus(const QString &text, double &status);

private:
    void loginResultComplete();
    void loginServiceUnreachable();
    void openPageAfterLogout(const QString &url);
    // The screen whose fields tryHostLogin checks: the one this instance was made with, else
    // the active screen.
    TivoraLoginView *ownScreen() const;
    static TivoraLoginView *activeLoginScreen();

    // The screen may be gone long before the registered instance is.
    QPointer<QObject> screenObject;
};
