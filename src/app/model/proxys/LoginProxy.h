#pragma once

#include "model/vocs/LoginCredentials.h"
#include "mvc/Proxy.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Verification of the credentials, the login flag, and the local release of played streams.
class LoginProxy : public QObject, public mvc::Proxy
{
    Q_OBJECT

public:
    static constexpr const char *NAME = "loginProxy";

    LoginProxy();

    // Sends the host or guest verification; its answer becomes the login answer of the session
    // state and "loginResultComplete" follows. When the request fails, or no answer has come
    // within the sign-in wait (a setting), the request is given up and
    // "loginServiceUnreachable" follows instead.
    void tryLogin(const LoginCredentials &credentials);
    // Tells the service the user is in the meeting; the answer's arrival sends "getServerPath".
    void setLoginFlag();
    // Clears the publishing and rights flags and closes every played stream, keeping the
    // entries of streamsArray with none in them. Nothing is sent to the service.
    void logout();

    // The host verification and login-flag request texts (fields in their order, encoded).
    static QString verificationQuery(bool isHost, const LoginCredentials &credentials);
    static QString loginFlagQuery(bool isHost, const QString &userId);
    // A guest answer may carry a prefix ending in ")": the pairs are what lies between the
    // first and the second ")" (or the end), less the first line feed.
    static QString guestAnswerPairs(const QString &answer);

private:
    // Owns the verification in flight and its deadline; deleting it gives the request up.
    QPointer<QObject> verification;
};
