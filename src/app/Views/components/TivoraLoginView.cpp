/*
 * Keeps the state of the login form and passes a login attempt on to a LoginMediator. Activation
 * starts the facade, makes the mediator and takes guest or host mode from the shared UtilityClass
 * flag. A login press locks the fields, copies name and password into credentials, lets a leading
 * 0 or 1 select the base URL, and calls the mediator. The form stays locked and marked as pending
 * until setFieldsEnable(true) is called. Errors run beside this with their own one-shot timer, and
 * the link handlers open service pages in the browser.
 */
#include "Views/components/TivoraLoginView.h"

#include "ApplicationFacade.h"
#include "Views/components/ScreenLogo.h"
#include "Views/mediators/LoginMediator.h"
#include "model/vocs/LoginCredentials.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"
#include "util/Platform.h"

#include <QUrl>

TivoraLoginView::TivoraLoginView(QObject *parent) : QObject(parent)
{
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this,
            &TivoraLoginView::logoSourceChanged);
}

TivoraLoginView::~TivoraLoginView()
{
    // A nonzero id means a hide is still due, and its callback captures this object, so it has to
    // be stopped before the object goes.
    if (errorTimer != 0) {
        PlatformServices::timers()->stop(errorTimer);
    }
}

void TivoraLoginView::viewActivate()
{
    if (Platform::isIos()) {
        PlatformServices::device()->setRunInBackground(true);
    }
    ApplicationFacade::getInstance().startApplication(this);
    mediator = std::make_unique<LoginMediator>(this);
    session = UtilityClass::getInstance();
    // The stored role is written back unchanged here; the call is made for its signals, so the
    // form fades in on every activation.
    setGuestMode(!session->isHost());
}

void TivoraLoginView::setGuestMode(bool isGuestMode)
{
    guest = isGuestMode;
    // The mode is kept in the shared state too, where the next viewActivate reads it.
    UtilityClass::getInstance()->setIsHost(!isGuestMode);
    // guest is already set at this point, so the same text goes through the digit filter: "pass12"
    // becomes "12". Going back to host mode does not bring the dropped characters back.
    if (guest) {
        // The field may hold text typed in host mode; an access code is digits only.
        setPasswordText(password);
    }
    emit modeChanged();
    emit fadeInRequested();
}

QString TivoraLoginView::heading() const
{
    return guest ? tr("Guest Login") : tr("Host Login");
}

QString TivoraLoginView::userNameCaption() const
{
    return guest ? tr("Your Name:") : tr("Username:");
}

QString TivoraLoginView::passwordCaption() const
{
    return guest ? tr("Mobile Access Code") : tr(HOST_PASSWORD_CAPTION);
}

QString TivoraLoginView::backLinkText() const
{
    return guest ? tr("Back to Login Screen") : tr("Login as a Guest");
}

void TivoraLoginView::setResetPasswordVisible(bool visible)
{
    if (visible == resetPassword) {
        return;
    }
    resetPassword = visible;
    emit modeChanged();
}

QString TivoraLoginView::logoSource() const
{
    return ScreenLogo::forActiveScreenArea();
}

void TivoraLoginView::setUserNameText(const QString &text)
{
    if (text == userName) {
        return;
    }
    userName = text;
    emit userNameTextChanged();
}

void TivoraLoginView::setPasswordText(const QString &text)
{
    QString accepted = text;
    if (guest) {
        // The comparison admits ASCII digits alone, so "12a-3" becomes "123" and digits of other
        // scripts are dropped.
        accepted.removeIf([](QChar c) { return c < u'0' || c > u'9'; });
    }
    if (accepted == password) {
        if (accepted != text) {
            // Tell the field that its rejected characters did not stick.
            emit passwordTextChanged();
        }
        return;
    }
    password = accepted;
    emit passwordTextChanged();
}

void TivoraLoginView::setFieldsEnable(bool enable)
{
    if (enable == enabled) {
        return;
    }
    enabled = enable;
    emit fieldsEnabledChanged();
    // The flow hands the fields back once the service has answered or a check has failed.
    if (enabled) {
        setVerificationPending(false);
    }
}

void TivoraLoginView::setVerificationPending(bool value)
{
    if (value == pending) {
        return;
    }
    pending = value;
    emit verificationPendingChanged();
}

void TivoraLoginView::showLoginError(const QString &message)
{
    Timers *timers = PlatformServices::timers();
    if (errorTimer != 0) {
        timers->stop(errorTimer);
        // Zero stands for "no timer", which the destructor and errorTimerRunning() rely on.
        errorTimer = 0;
    }
    error = message;
    errorShown = true;
    emit errorChanged();
    errorTimer = timers->singleShot(ERROR_DISPLAY_MS, this, [this] { hideError(); });
}

void TivoraLoginView::hideError()
{
    errorTimer = 0;
    errorShown = false;
    emit errorChanged();
}

void TivoraLoginView::btnTryLogin_clickHandler()
{
    // The disabled state doubles as the guard against a second press, or Enter in the password
    // field, while a login is under way.
    if (!enabled) {
        return;
    }
    setFieldsEnable(false);

    LoginCredentials credentials;
    credentials.userName = userName;
    credentials.password = password;
    // A leading selector character picks the site for the rest of the run and is not part
    // of the secret.
    if (password.startsWith(u'0')) {
        // "0abc" selects the main URL and sends "abc"; "1abc" selects the stage URL and sends
        // "abc". With another first character, or an empty password, the base URL stays as it was
        // and the text is sent whole.
        ServicesUrl::setBaseUrl(ServicesUrl::BASE_URL_MAIN);
        credentials.password = password.mid(1);
    } else if (password.startsWith(u'1')) {
        ServicesUrl::setBaseUrl(ServicesUrl::BASE_URL_STAGE1);
        credentials.password = password.mid(1);
    }

    // Covers a login pressed before viewActivate has made the mediator.
    if (!mediator) {
        mediator = std::make_unique<LoginMediator>(this);
    }
    // Before the call: a field check that fails inside it gives the fields back at once.
    setVerificationPending(true);
    mediator->tryHostLogin(credentials);
}

void TivoraLoginView::tiUserName_enterHandler()
{
    emit passwordFocusRequested();
}

void TivoraLoginView::tiPassword_enterHandler()
{
    btnTryLogin_clickHandler();
}

void TivoraLoginView::hostLogin_clickHandler()
{
    ScreenNavigator::instance()->popToFirstView();
}

void TivoraLoginView::lblusername_clickHandler()
{
    openPage(ServicesUrl::CHANGE_PASSWORD);
}

void TivoraLoginView::lblpassword_clickHandler()
{
    openPage(ServicesUrl::CHANGE_PASSWORD);
}

void TivoraLoginView::lblChangepassword_clickHandler()
{
    openPage(ServicesUrl::CHANGE_PASSWORD);
}

void TivoraLoginView::lblControlPanel_clickHandler()
{
    openPage(ServicesUrl::CONTROL_PANEL);
}

void TivoraLoginView::lblPrivacy_clickHandler()
{
    openPage(ServicesUrl::PRIVACY);
}

void TivoraLoginView::lblAgreement_clickHandler()
{
    openPage(ServicesUrl::AGREEMENT);
}

void TivoraLoginView::openPage(const char *path)
{
    PlatformServices::browser()->openUrl(QUrl(ServicesUrl::url(path)));
}
