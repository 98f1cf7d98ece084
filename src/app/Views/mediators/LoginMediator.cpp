/*
 * Takes a login attempt from the typed fields to the meeting screen, and a logout to a browser
 * page. A field check ends either in an error on the screen or in TRY_USER_LOGIN. The outcome
 * comes back as a separate notification, and its status is read from the shared UtilityClass
 * session, so that record must be filled before LOGIN_RESULT_COMPLETED is sent. The result
 * handlers look up the active login screen afresh and do nothing when there is none.
 */
#include "Views/mediators/LoginMediator.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/TivoraLoginView.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cmath>

namespace {

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString message(const char *text)
{
    return QCoreApplication::translate("LoginMediator", text);
}

} // namespace

LoginMediator::LoginMediator(QObject *viewComponent)
    : mvc::Mediator(NAME, viewComponent), screenObject(viewComponent)
{}

std::vector<std::string> LoginMediator::listNotificationInterests() const
{
    // Each name needs a matching branch in handleNotification(), which silently ignores a name it
    // doesn't test for.
    return {NoticeBoard::LOGIN_RESULT_COMPLETED, NoticeBoard::LOGOUT_SUCCESS,
            NoticeBoard::LOGOUT_ENDMEETING, NoticeBoard::LOGIN_SERVICE_UNREACHABLE};
}

TivoraLoginView *LoginMediator::ownScreen() const
{
    // The cast gives null both when the object has been destroyed and when it is of another type;
    // either way the active screen is used instead.
    if (auto *screen = qobject_cast<TivoraLoginView *>(screenObject.data())) {
        return screen;
    }
    return activeLoginScreen();
}

TivoraLoginView *LoginMediator::activeLoginScreen()
{
    // Null while another kind of view is active, so callers must test the result.
    return qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
}

void LoginMediator::tryHostLogin(const LoginCredentials &credentials)
{
    TivoraLoginView *screen = ownScreen();
    // The fields, not the credentials: a password made of a selector character alone is not
    // blank. Without a screen there are only the credentials to check.
    const QString nameField = screen ? screen->tiUserName() : credentials.userName;
    const QString passwordField = screen ? screen->tiPassword() : credentials.password;
    // Stays null when both fields are filled. The name is tested first, so two blank fields report
    // only the missing username.
    const char *problem = nullptr;
    if (isBlank(nameField)) {
        problem = MSG_ENTER_USERNAME;
    } else if (isBlank(passwordField)) {
        problem = MSG_ENTER_PASSWORD;
    }
    if (problem) {
        if (screen) {
            // No request goes out on this path, so no answer would arrive later to enable the
            // fields.
            screen->setFieldsEnable(true);
            screen->showLoginError(message(problem));
        }
        return;
    }
    sendNotification(ApplicationFacade::TRY_USER_LOGIN, credentials);
}

void LoginMediator::handleNotification(const mvc::Notification &notification)
{
    const std::string &name = notification.getName();
    if (name == NoticeBoard::LOGIN_RESULT_COMPLETED) {
        loginResultComplete();
    } else if (name == NoticeBoard::LOGOUT_SUCCESS) {
        openPageAfterLogout(ServicesUrl::url(ServicesUrl::LOGOUT_URL));
    } else if (name == NoticeBoard::LOGOUT_ENDMEETING) {
        openPageAfterLogout(ServicesUrl::endMeetingURL);
    } else if (name == NoticeBoard::LOGIN_SERVICE_UNREACHABLE) {
        loginServiceUnreachable();
    }
}

void LoginMediator::loginServiceUnreachable()
{
    TivoraLoginView *screen = activeLoginScreen();
    if (!screen)
        return;
    screen->setFieldsEnable(true);
    screen->showLoginError(message(MSG_SERVICE_UNREACHABLE));
}

bool LoginMediator::readStatus(const QString &text, double &status)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        status = 0;
        return true;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || std::isnan(value)) {
        return false;
    }
    status = value;
    return true;
}

void LoginMediator::loginResultComplete()
{
    // The answer is already stored; a login screen that has gone away is not brought back.
    TivoraLoginView *screen = activeLoginScreen();
    if (!screen) {
        return;
    }
    screen->setFieldsEnable(true);

    UtilityClass *session = UtilityClass::getInstance();
    const KeyValueRecord answer = session->loginConfiguration();
    // A missing status shows no message, whereas an empty one is read as 0 and reported as wrong
    // credentials.
    if (!answer.contains(QStringLiteral("status"))) {
        return;
    }
    double status = 0;
    if (!readStatus(answer.value(QStringLiteral("status")), status)) {
        return;
    }

    // Comparison is by number, so " 1.0 " also logs in; a value such as 2 matches no branch and
    // shows nothing.
    if (status == 1) {
        // The name is read from the login screen before pushView() brings up another view.
        session->setUserName(screen->tiUserName());
        ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
        sendNotification(ApplicationFacade::SET_LOGIN_FLAG);
    } else if (status == -2) {
        screen->showLoginError(message(MSG_GUEST_LOGINS_CLOSED));
    } else if (status == -1) {
        screen->showLoginError(message(session->isHost() ? MSG_ALREADY_LOGGED_IN : MSG_BANNED));
    } else if (status == 0) {
        screen->showLoginError(message(MSG_WRONG_CREDENTIALS));
    }
}

// Needs no login screen, so it works from whichever view is active.
void LoginMediator::openPageAfterLogout(const QString &url)
{
    // The played streams are released before the browser takes the user away.
    sendNotification(ApplicationFacade::LOGOUT_USER_STATUS);
    PlatformServices::browser()->openUrl(QUrl(url));
}
