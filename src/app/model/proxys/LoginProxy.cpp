/*
 * Signs a user in, flags them as being in the meeting and releases played streams at logout.
 * Sign-in builds a form-style query for a host or a guest, posts it, and ends in one of two
 * notifications: the answer was stored in the shared session state, or the service could not be
 * reached. The login flag request reads the user's ID from that stored answer, so it has to come
 * after a successful sign-in. Logout works on the session state alone.
 */
#include "model/proxys/LoginProxy.h"

#include "ApplicationFacade.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServiceRequest.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/Settings.h"
#include "platform/rtmp/NetStream.h"

#include <QMetaObject>
#include <QPointer>

namespace {

// Keeps a typed "&" or "=" from splitting a field: "a&b" goes out as "a%26b".
QString enc(const QString &value)
{
    return MyURLService::encodeURIComponent(value);
}

void closeStream(QObject *stream)
{
    if (auto *netStream = qobject_cast<NetStream *>(stream)) {
        netStream->close();
        return;
    }
    // Any other playing object that offers the same operations.
    const QMetaObject *meta = stream->metaObject();
    // The lookup by signature finds only what the meta-object knows, such as slots and invokable
    // methods, so an object lacking one of the two is still given the other.
    if (meta->indexOfMethod("stop()") >= 0)
        QMetaObject::invokeMethod(stream, "stop");
    if (meta->indexOfMethod("close()") >= 0)
        QMetaObject::invokeMethod(stream, "close");
}

} // namespace

LoginProxy::LoginProxy() : mvc::Proxy(NAME) {}

QString LoginProxy::verificationQuery(bool isHost, const LoginCredentials &credentials)
{
    // A guest is verified by password alone; the user name in the credentials is not sent.
    if (isHost)
        return QStringLiteral("action=verify_host&username=") + enc(credentials.userName) +
               QStringLiteral("&password=") + enc(credentials.password);
    return QStringLiteral("password=") + enc(credentials.password) +
           QStringLiteral("&action=verify_invitedGuest");
}

QString LoginProxy::loginFlagQuery(bool isHost, const QString &userId)
{
    return QStringLiteral("action=login&user_type=") +
           (isHost ? QStringLiteral("host") : QStringLiteral("invitedGuest")) +
           QStringLiteral("&user_id=") + enc(userId);
}

QString LoginProxy::guestAnswerPairs(const QString &answer)
{
    const qsizetype first = answer.indexOf(QLatin1Char(')'));
    if (first < 0)
        return answer;
    const qsizetype second = answer.indexOf(QLatin1Char(')'), first + 1);
    // For "x)\na=1&b=2)y" the brackets are at 1 and 10, so 8 characters are taken from index 2,
    // and dropping the line feed leaves "a=1&b=2".
    QString piece = second < 0 ? answer.mid(first + 1) : answer.mid(first + 1, second - first - 1);
    const qsizetype lineFeed = piece.indexOf(QLatin1Char('\n'));
    if (lineFeed >= 0)
        piece.remove(lineFeed, 1);
    return piece;
}

void LoginProxy::tryLogin(const LoginCredentials &credentials)
{
    const bool isHost = UtilityClass::getInstance()->isHost();
    // A new attempt replaces one still in flight, so a late answer to the old one cannot be taken
    // for the new.
    if (verification)
        verification->deleteLater();
    auto *attempt = new QObject(this);
    verification = attempt;
    QPointer<LoginProxy> self(this);
    QPointer<QObject> current(attempt);
    // Each outcome ends the attempt, so that at most one of them is reported.
    auto finish = [self, current]() -> bool {
        // Deletion is deferred, so a replaced attempt can still call back for a moment; comparing
        // it with the current one rejects that call.
        if (!self || !current || self->verification != current)
            return false;
        self->verification = nullptr;
        // This runs inside a callback tied to the attempt, so the object must outlive the call.
        current->deleteLater();
        return true;
    };
    // A busy indicator that never stops reads as work in progress for ever: a failed
    // connection, or no answer within the wait, is told to the user.
    auto unreachable = [self, finish](const QString &) {
        if (finish())
            self->sendNotification(NoticeBoard::LOGIN_SERVICE_UNREACHABLE);
    };
    PlatformServices::timers()->singleShot(Settings::instance().signInWaitMs(), attempt,
                                           [unreachable] { unreachable({}); });
    ServiceRequest::send(
        attempt, ServicesUrl::url(ServicesUrl::CHECK_USER_LOGIN),
        verificationQuery(isHost, credentials), QLatin1String(MyURLService::SERVICEMETHOD_POST),
        [self, finish](const QString &answer) {
            if (!finish())
                return;
            UtilityClass *state = UtilityClass::getInstance();
            // Stored before the notification goes out, so that its receivers find the new login
            // answer in the session state.
            state->preserveSuccessLoginState(state->isHost() ? answer : guestAnswerPairs(answer));
            self->sendNotification(NoticeBoard::LOGIN_RESULT_COMPLETED);
        },
        unreachable);
}

void LoginProxy::setLoginFlag()
{
    UtilityClass *state = UtilityClass::getInstance();
    const QString userId = state->loginConfiguration().value(QStringLiteral("user_id"));
    QPointer<LoginProxy> self(this);
    ServiceRequest::send(this, ServicesUrl::url(ServicesUrl::FLAG_URL),
                         loginFlagQuery(state->isHost(), userId),
                         QLatin1String(MyURLService::SERVICEMETHOD_POST), [self](const QString &) {
                             if (self)
                                 self->sendNotification(ApplicationFacade::GET_SERVER_PATH);
                         });
}

void LoginProxy::logout()
{
    UtilityClass *state = UtilityClass::getInstance();
    state->setPublishVideo(false);
    state->setPublishAudio(false);
    state->setAllowAudio(false);
    state->setAllowVideo(false);

    // This is a working copy: the cleared entries reach the session state only through
    // setStreamsArray below.
    UtilityClass::StreamMap streams = state->streamsArray();
    for (auto it = streams.begin(); it != streams.end(); ++it) {
        if (QObject *stream = it.value().data())
            closeStream(stream);
        it.value() = nullptr;
    }
    state->setStreamsArray(streams);
}
