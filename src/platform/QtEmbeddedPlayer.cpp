/*
 * Shows the player page in a QML web view, drives it with scripts and learns what happened by
 * polling. load() and setHostItem() may come in either order; the view is made once there is both
 * an address and a host. After the page loads, a timer runs the poll script, and takeReply() turns
 * its JSON into times and signals. Player commands are sent only after the page's onReady event. A
 * view or page that fails ends in giveUp(), and no new view is made until load() is called again.
 */
#include "platform/QtEmbeddedPlayer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtGlobal>

#include <cmath>

namespace {

#if defined(CONFERENCE_HAVE_WEBVIEW)
// The web view and the two plain signals the bridge listens to; its load request objects stay
// inside QML.
constexpr const char *viewQml = R"(
import QtQuick
import QtWebView
WebView {
    signal pageLoaded()
    signal pageFailed(string reason)
    onLoadingChanged: function (request) {
        if (request.status === WebView.LoadSucceededStatus)
            pageLoaded()
        else if (request.status === WebView.LoadFailedStatus)
            pageFailed(request.errorString)
    }
}
)";
#endif

// Returns {events: [...], time, duration} as JSON text, or {player: false} before the page has a
// player. Queues for pages without window.takePlayerEvents are made once, on the first poll that
// finds a player; such a player counts as ready then.
constexpr const char *pollScript = R"((function () {
  var p = window.player;
  if (!p || typeof p.loadVideoById !== 'function') return JSON.stringify({ player: false });
  if (typeof window.takePlayerEvents !== 'function') {
    var queue = [{ event: 'onReady', data: null }];
    ['onStateChange', 'onError', 'onPlaybackQualityChange'].forEach(function (name) {
      p.addEventListener(name, function (e) {
        queue.push({ event: name, data: e && e.data !== undefined ? e.data : null });
      });
    });
    window.takePlayerEvents = function () { var t = queue; queue = []; return JSON.stringify(t); };
  }
  var events = [];
  try { events = JSON.parse(window.takePlayerEvents()); } catch (e) { }
  return JSON.stringify({ player: true, events: events,
                          time: Number(p.getCurrentTime()) || 0,
                          duration: Number(p.getDuration()) || 0 });
})())";

// A text as a JavaScript string literal: JSON quoting, so that nothing in it is ever code.
QString jsString(const QString &text)
{
    // A JSON document needs an array or object at its top, hence the array around the text: a"b
    // becomes ["a\"b"], and cutting the first and last byte leaves "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[...]" -> the element alone.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString jsNumber(double value)
{
    // NaN and infinity would print as words that are not JavaScript numbers. A value such as 2.5
    // gives "2.500", never an exponent.
    if (!std::isfinite(value))
        value = 0;
    return QString::number(value, 'f', 3);
}

} // namespace

QtEmbeddedPlayer::QtEmbeddedPlayer(QObject *parent) : EmbeddedPlayer(parent)
{
    pollTimer.setInterval(POLL_MS);
    connect(&pollTimer, &QTimer::timeout, this, &QtEmbeddedPlayer::poll);
    readyDeadline.setSingleShot(true);
    readyDeadline.setInterval(READY_DEADLINE_MS);
    connect(&readyDeadline, &QTimer::timeout, this,
            [this] { giveUp(QStringLiteral("the page offers no player")); });
}

QtEmbeddedPlayer::~QtEmbeddedPlayer()
{
    dropView();
}

void QtEmbeddedPlayer::setHostItem(QQuickItem *item)
{
    if (item == host)
        return;
    // A view is bound to its host, so a new host means a new view: the page loads again and
    // ready() is sent again.
    dropView();
    host = item;
    if (host && !address.isEmpty() && !readyNow && !failed)
        makeView();
}

bool QtEmbeddedPlayer::load(const QUrl &pageAddress)
{
    if (!isAllowedAddress(pageAddress))
        return false;
    // Once the page is ready it stays; another allowed address is accepted but not loaded.
    if (readyNow)
        return true;
    address = pageAddress;
    // Clears an earlier failure, so a caller can try again after unreachable().
    failed = false;
    if (view)
        view->setProperty("url", address);
    else if (host)
        makeView();
    return true;
}

void QtEmbeddedPlayer::makeView()
{
#if defined(CONFERENCE_HAVE_WEBVIEW)
    // The web engine aborts the process when it is started in an application that was not
    // prepared for it before it began (WebViewStartup::initialize sets this attribute).
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        giveUp(QStringLiteral("the web view was not set up for this application"));
        return;
    }
    QQmlEngine *engine = qmlEngine(host);
    if (!engine) {
        giveUp(QStringLiteral("no web engine for the player"));
        return;
    }
    QQmlComponent component(engine);
    component.setData(viewQml, QUrl(QStringLiteral("qrc:/platform/EmbeddedPlayerView.qml")));
    // Creation is split in two so that parent and opacity are set before the item completes.
    QObject *made = component.beginCreate(qmlContext(host));
    auto *item = qobject_cast<QQuickItem *>(made);
    if (!item) {
        delete made;
        giveUp(QStringLiteral("the web view could not be made: ") + component.errorString());
        return;
    }
    item->setParentItem(host);
    item->setParent(host);
    item->setOpacity(shown ? 1 : 0);
    component.completeCreate();
    view = item;
    // These signals are declared in QML and have no C++ member to point to, so they are connected
    // by name.
    connect(item, SIGNAL(pageLoaded()), this, SLOT(pageLoaded()));
    connect(item, SIGNAL(pageFailed(QString)), this, SLOT(pageFailed(QString)));
    applyGeometry();
    // Set last, when the signals are connected, so that no load result is missed.
    item->setProperty("url", address);
#else
    giveUp(QStringLiteral("this device has no web view"));
#endif
}

void QtEmbeddedPlayer::dropView()
{
    pollTimer.stop();
    readyDeadline.stop();
    pollInFlight = false;
    if (view) {
        QQuickItem *old = view.data();
        view = nullptr;
        // Signals of the old view must not reach a player that may already have a new one.
        // Deletion is deferred because this can run inside the view's own pageFailed signal.
        disconnect(old, nullptr, this, nullptr);
        old->setVisible(false);
        old->deleteLater();
    }
    readyNow = false;
}

void QtEmbeddedPlayer::pageLoaded()
{
    if (!view)
        return;
    emit initialised();
    if (!pollTimer.isActive())
        pollTimer.start();
    // The deadline counts from the page load, not from load(), and is stopped by onReady.
    if (!readyNow)
        readyDeadline.start();
    // Asks at once rather than waiting for the first timer tick.
    poll();
}

void QtEmbeddedPlayer::pageFailed(const QString &reason)
{
    giveUp(reason.isEmpty() ? QStringLiteral("the player page could not be loaded") : reason);
}

void QtEmbeddedPlayer::giveUp(const QString &reason)
{
    // One failure is reported per load request; later ones are dropped until load() clears the
    // flag.
    if (failed)
        return;
    failed = true;
    // The view goes before the signal is sent, so a handler may call load() right away and get a
    // new view.
    dropView();
    emit unreachable(reason);
}

void QtEmbeddedPlayer::runScript(const QString &script, bool wantsReply)
{
    if (!view)
        return;
    QJSValue callback;
    if (wantsReply) {
        QQmlEngine *engine = qmlEngine(view);
        if (!engine)
            return;
        // Without this the JavaScript engine could take ownership of a player that has no parent
        // and delete it when collecting garbage.
        QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
        // Binds the player into a one-argument callback. A result that is not a string becomes
        // empty text, which takeReply() rejects as JSON but which still ends the poll.
        const QJSValue maker = engine->evaluate(QStringLiteral(
            "(function (b) { return function (r) { b.takeReply(typeof r === 'string' ? r : ''); "
            "}; })"));
        callback = maker.call({engine->newQObject(this)});
    }
    QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script),
                              Q_ARG(QJSValue, callback));
}

void QtEmbeddedPlayer::poll()
{
    if (!view || pollInFlight)
        return;
    // At most one poll is under way, so a slow page does not pile up scripts; takeReply() or
    // dropView() clears the flag.
    pollInFlight = true;
    runScript(QString::fromUtf8(pollScript), true);
}

void QtEmbeddedPlayer::takeReply(const QString &json)
{
    pollInFlight = false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject reply = document.object();
    // The page has no player yet; the timer keeps asking until one appears or the deadline passes.
    if (!reply.value(QLatin1String("player")).toBool())
        return;
    timeSeconds = std::max(0.0, reply.value(QLatin1String("time")).toDouble());
    durationSeconds = std::max(0.0, reply.value(QLatin1String("duration")).toDouble());
    // Marks when these times were true, the base from which getCurrentTime() counts on.
    sincePoll.start();
    // A handler of any signal below may delete this player or drop its view, so both are checked
    // before each event.
    QPointer<QtEmbeddedPlayer> alive(this);
    for (const QJsonValue &entry : reply.value(QLatin1String("events")).toArray()) {
        if (!alive || !view)
            return;
        const QJsonObject event = entry.toObject();
        const QString name = event.value(QLatin1String("event")).toString();
        const QJsonValue data = event.value(QLatin1String("data"));
        if (name == QLatin1String("onReady")) {
            // Repeated onReady events are ignored, so ready() is sent once per view.
            if (readyNow)
                continue;
            readyNow = true;
            readyDeadline.stop();
            applyGeometry();
            emit ready();
        } else if (!readyNow) {
            // Events queued ahead of onReady are dropped, so listeners hear nothing of the player
            // before ready().
            continue;
        } else if (name == QLatin1String("onStateChange") && data.isDouble()) {
            lastState = data.toInt();
            emit stateChanged(lastState);
        } else if (name == QLatin1String("onError")) {
            emit errorRaised(data.toInt());
        } else if (name == QLatin1String("onPlaybackQualityChange")) {
            emit playbackQualityChanged(data.toString());
        }
    }
}

double QtEmbeddedPlayer::getCurrentTime() const
{
    // Between two polls a playing video goes on.
    if (lastState == Playing && sincePoll.isValid()) {
        // With 12.5 s reported and 400 ms gone this gives 12.9, or 12.7 if the video is 12.7 s
        // long. A duration of 0 sets no limit.
        const double now = timeSeconds + sincePoll.elapsed() / 1000.0;
        return durationSeconds > 0 ? std::min(now, durationSeconds) : now;
    }
    return timeSeconds;
}

void QtEmbeddedPlayer::loadVideoById(const QString &videoId, double startSeconds)
{
    if (!readyNow)
        return;
    // Leaves the Playing state of the previous video, so getCurrentTime() stands at the start
    // position until the page reports playing.
    lastState = Unstarted;
    timeSeconds = std::max(0.0, startSeconds);
    // Both values go in with one arg() call, so a "%2" inside the video ID is not itself replaced.
    runScript(QStringLiteral("try { window.player.loadVideoById(%1, %2); } catch (e) { }")
                  .arg(jsString(videoId), jsNumber(startSeconds)),
              false);
}

void QtEmbeddedPlayer::stopVideo()
{
    if (!readyNow)
        return;
    runScript(QStringLiteral("try { window.player.stopVideo(); } catch (e) { }"), false);
}

void QtEmbeddedPlayer::setSize(int width, int height)
{
    // Negative sizes become 0. The size is kept even without a view, and makeView() applies it
    // later.
    geometry.setSize(QSize(std::max(0, width), std::max(0, height)));
    applyGeometry();
    if (readyNow)
        runScript(QStringLiteral("try { window.player.setSize(%1, %2); } catch (e) { }")
                      .arg(geometry.width())
                      .arg(geometry.height()),
                  false);
}

void QtEmbeddedPlayer::setPosition(int x, int y)
{
    geometry.moveTopLeft(QPoint(x, y));
    applyGeometry();
}

void QtEmbeddedPlayer::setVisible(bool visible)
{
    shown = visible;
    // Hidden by opacity only: an invisible web view counts as a hidden page, and the engine may
    // hold back a hidden page's video, so the player would never report that it plays.
    if (view)
        view->setOpacity(visible ? 1 : 0);
}

void QtEmbeddedPlayer::applyGeometry()
{
    // With an empty width or height the item keeps the geometry it had.
    if (!view || geometry.isEmpty())
        return;
    view->setX(geometry.x());
    view->setY(geometry.y());
    view->setWidth(geometry.width());
    view->setHeight(geometry.height());
}
