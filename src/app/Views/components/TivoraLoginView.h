#pragma once

#include "platform/Timers.h"

#include <QObject>
#include <QString>

#include <memory>

class LoginMediator;
class UtilityClass;

// The screen on which a host enters username and password, or a guest a display name and a
// numeric access code. Becoming active it starts the facade; its login hands the credentials to
// its own, unregistered LoginMediator. The first character of the password may choose which of
// the service's two base URLs the rest of the run uses. The QML file only draws these
// properties and forwards input.
class TivoraLoginView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY modeChanged)
    Q_PROPERTY(bool resetPasswordVisible READ resetPasswordVisible WRITE setResetPasswordVisible
                   NOTIFY modeChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY modeChanged)
    Q_PROPERTY(QString userNameCaption READ userNameCaption NOTIFY modeChanged)
    Q_PROPERTY(QString passwordCaption READ passwordCaption NOTIFY modeChanged)
    Q_PROPERTY(QString backLinkText READ backLinkText NOTIFY modeChanged)
    Q_PROPERTY(bool controlPanelVisible READ controlPanelVisible NOTIFY modeChanged)
    Q_PROPERTY(bool changePasswordVisible READ changePasswordVisible NOTIFY modeChanged)
    Q_PROPERTY(bool changePasswordTakesRoom READ changePasswordTakesRoom NOTIFY modeChanged)
    Q_PROPERTY(bool passwordDigitsOnly READ passwordDigitsOnly NOTIFY modeChanged)
    Q_PROPERTY(
        QString userNameText READ tiUserName WRITE setUserNameText NOTIFY userNameTextChanged)
    Q_PROPERTY(
        QString passwordText READ tiPassword WRITE setPasswordText NOTIFY passwordTextChanged)
    Q_PROPERTY(bool fieldsEnabled READ fieldsEnabled NOTIFY fieldsEnabledChanged)
    Q_PROPERTY(bool verificationPending READ verificationPending NOTIFY verificationPendingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool errorVisible READ errorVisible NOTIFY errorChanged)
    Q_PROPERTY(bool infoVisible READ infoVisible NOTIFY errorChanged)
    Q_PROPERTY(QString organization READ organization CONSTANT)
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY logoSourceChanged)
    Q_PROPERTY(double contentHeightRatio READ contentHeightRatio CONSTANT)

public:
    static constexpr int ERROR_DISPLAY_MS = 3000;
    // The password caption of host mode, placed by the layout.
    static constexpr const char *HOST_PASSWORD_CAPTION = QT_TR_NOOP("Password:");

    explicit TivoraLoginView(QObject *parent = nullptr);
    ~TivoraLoginView() override;

    // Navigator hook: runs each time the screen becomes the active screen.
    Q_INVOKABLE void viewActivate();

    // Enables or disables the login button and both fields together.
    Q_INVOKABLE void setFieldsEnable(bool enable);
    // Shows the message in the error line for 3000 ms; a new error replaces it and restarts.
    Q_INVOKABLE void showLoginError(const QString &message);
    // Guest or host mode, with every caption, link and field rule of that mode.
    void setGuestMode(bool guest);

    // Input forwarded from the QML file.
    Q_INVOKABLE void btnTryLogin_clickHandler();
    Q_INVOKABLE void tiUserName_enterHandler();
    Q_INVOKABLE void tiPassword_enterHandler();
    Q_INVOKABLE void hostLogin_clickHandler();
    Q_INVOKABLE void lblusername_clickHandler();
    Q_INVOKABLE void lblpassword_clickHandler();
    Q_INVOKABLE void lblChangepassword_clickHandler();
    Q_INVOKABLE void lblControlPanel_clickHandler();
    Q_INVOKABLE void lblPrivacy_clickHandler();
    Q_INVOKABLE void lblAgreement_clickHandler();

    // The two fields that LoginMediator reads.
    QString tiUserName() const { return userName; }
    QString tiPassword() const { return password; }
    void setUserNameText(const QString &text);
    // In guest mode only the digits 0 to 9 are kept.
    void setPasswordText(const QString &text);

    QString title() const { return QStringLiteral("LoginView"); }
    bool isGuest() const { return guest; }
    bool resetPasswordVisible() const { return resetPassword; }
    void setResetPasswordVisible(bool visible);
    QString heading() const;
    QString userNameCaption() const;
    QString passwordCaption() const;
    QString backLinkText() const;
    bool controlPanelVisible() const { return !guest; }
    bool changePasswordVisible() const { return !guest && resetPassword; }
    bool changePasswordTakesRoom() const { return !guest; }
    bool passwordDigitsOnly() const { return guest; }
    bool fieldsEnabled() const { return enabled; }
    // From the login press until the flow gives the fields back: the form shows that the
    // service is being asked.
    bool verificationPending() const { return pending; }
    QString errorText() const { return error; }
    bool errorVisible() const { return errorShown; }
    bool infoVisible() const { return !errorShown; }
    bool errorTimerRunning() const { return errorTimer != 0; }
    QString organization() const { return tr(" Solvane "); }
    QString logoSource() const;
    double contentHeightRatio() const { return 0.9; }

    LoginMediator *ownMediator() const { return mediator.get(); }

signals:
    void modeChanged();
    void userNameTextChanged();
    void passwordTextChanged();
    void fieldsEnabledChanged();
    void verificationPendingChanged();
    void errorChanged();
    void logoSourceChanged();
    // The form fades in from transparent each time a mode is set.
    void fadeInRequested();
    // Enter in the name field moves the focus on.
    void passwordFocusRequested();

private:
    void hideError();
    void setVerificationPending(bool value);
    static void openPage(const char *path);

    bool guest = false;
    bool resetPassword = false;
    bool enabled = true;
    bool pending = false;
    QString userName;
    QString password;
    QString error;
    bool errorShown = false;
    Timers::Id errorTimer = 0;
    std::unique_ptr<LoginMediator> mediator;
    UtilityClass *session = nullptr;
};
