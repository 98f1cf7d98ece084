/*
 * Runs a script of text commands against the client's own screens, mediators and session, and
 * reports what happens as JSON event lines. Lines are queued and taken in order by runQueued(),
 * which pauses while `running` is set by a wait or a sleep; the sleep timer or delivered() lets it
 * go on. start() belongs before the first wait, because it registers the printer that reports each
 * notification to delivered(). The first error ends the run with status 2; otherwise it ends on
 * quit or when input has ended and the queue is empty.
 */
#include "HeadlessRunner.h"

#include "media/Camera.h"
#include "media/Microphone.h"
#include "media/StreamPublisher.h"
#include "platform/rtmp/NetStream.h"

#include "MeetingState.h"
#include "Views/components/PopUpListContainer.h"

#include "ApplicationFacade.h"
#include "JsonLines.h"
#include "NotificationPrinter.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/InvitationRequest.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/rtmp/NetConnection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using rtmp::amf::Value;

namespace {

// The class name is reported for every popup; title, texts and items are added only for the two
// known popup types. Another type still gives a usable line with its class alone.
QJsonObject describePopup(const QObject *popup)
{
    QJsonObject fields{
        {QStringLiteral("class"), QString::fromLatin1(popup->metaObject()->className())}};
    if (const auto *message = qobject_cast<const MyPopupComponent *>(popup)) {
        fields.insert(QStringLiteral("title"), message->title());
        fields.insert(QStringLiteral("message"), message->message());
        fields.insert(QStringLiteral("closeLabel"), message->closeLabel());
    }
    if (const auto *list = qobject_cast<const PopUpListContainer *>(popup)) {
        fields.insert(QStringLiteral("title"), list->heading());
        fields.insert(QStringLiteral("items"), QJsonArray::fromStringList(list->items()));
        fields.insert(QStringLiteral("closeLabel"), list->closeLabel());
    }
    return fields;
}

// A JSON argument of a command, as the record the mediator expects.
bool parseJson(const QString &text, Value &out)
{
    // A JSON document holds an object or an array at its top, so a bare number or text is refused
    // as well as malformed JSON. On refusal `out` keeps its old value.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    out = AmfVariant::fromVariant(document.toVariant());
    return true;
}

// What the meeting screen shows of the chat and of the rights: the chat column, the typing line,
// the chat controls, and the toggles the rights drive.
QJsonObject meetingChatAndRights(const AfterHostLoginView *screen)
{
    // Without a meeting screen the result is an empty object, so printState() can pass the outcome
    // of its cast directly, whatever view is active.
    if (!screen)
        return {};
    const ChatComponent *chat = screen->chatComponent();
    QJsonArray lines;
    for (const ChatLines::Line &line : chat->chatContainer()->lines())
        lines.append(QJsonObject{{QStringLiteral("name"), line.text.name()},
                                 {QStringLiteral("text"), line.text.message()},
                                 {QStringLiteral("own"), line.own}});
    QJsonArray recipients;
    for (const ChatRecipients::Entry &entry : chat->userList()->entries())
        recipients.append(entry.uid);
    // Reads the four button states in one place so that the three toggles below have the same
    // shape in the output.
    auto toggle = [](const ScreenButton *button) {
        return QJsonObject{{QStringLiteral("selected"), button->selected()},
                           {QStringLiteral("enabled"), button->enabled()},
                           {QStringLiteral("visible"), button->visible()},
                           {QStringLiteral("blinking"), button->blinking()}};
    };
    return {
        {QStringLiteral("chatLines"), lines},
        {QStringLiteral("typing"), chat->lblTypingStatus()},
        {QStringLiteral("chatControlsVisible"), chat->controlsVisible()},
        {QStringLiteral("userListEnabled"), chat->userListEnabled()},
        {QStringLiteral("recipients"), recipients},
        {QStringLiteral("recipient"), chat->selectedUid()},
        {QStringLiteral("btn_handfree"), toggle(screen->btnHandfree())},
        {QStringLiteral("btn_webcam"), toggle(screen->btnWebcam())},
        {QStringLiteral("btn_hide_show"), toggle(screen->btnHideShow())},
        {QStringLiteral("documentCenterRights"),
         QJsonObject::fromVariantMap(screen->documentCenterRights())},
    };
}

} // namespace

HeadlessRunner::HeadlessRunner(QObject *parent) : QObject(parent)
{
    // Both timers fire once per start. At most one is active, because a wait or a sleep sets
    // `running` and no further command is taken until it is cleared.
    waitTimer.setSingleShot(true);
    connect(&waitTimer, &QTimer::timeout, this, &HeadlessRunner::waitTimedOut);
    sleepTimer.setSingleShot(true);
    // The flag has to be cleared before runQueued() is called, since its loop does nothing while
    // `running` is set.
    connect(&sleepTimer, &QTimer::timeout, this, [this] {
        running = false;
        runQueued();
    });
    // Passing this runner as context ties the connection to its lifetime and lets finish() remove
    // it by receiver.
    connect(PopupHost::instance(), &PopupHost::opened, this, [](QObject *popup) {
        JsonLines::event(QStringLiteral("popup"), describePopup(popup));
    });
    connect(ScreenNavigator::instance(), &ScreenNavigator::activeViewChanged, this, [] {
        // The navigator may have no active view; the event is then written with an empty class
        // name.
        const QObject *view = ScreenNavigator::instance()->activeView();
        JsonLines::event(
            QStringLiteral("screen"),
            {{QStringLiteral("class"),
              view ? QString::fromLatin1(view->metaObject()->className()) : QString()}});
    });
}

HeadlessRunner::~HeadlessRunner()
{
    // The printer calls back into this runner; a later runner registers its own.
    if (started)
        ApplicationFacade::getInstance().removeMediator(NotificationPrinter::NAME);
}

void HeadlessRunner::start()
{
    ApplicationFacade &facade = ApplicationFacade::getInstance();
    // A second registration under the same name is avoided. `started` is set only by the runner
    // that registered the printer, and that flag is what entitles its destructor to remove it.
    if (!facade.hasMediator(NotificationPrinter::NAME)) {
        facade.registerMediator(std::make_shared<NotificationPrinter>(
            [this](const QString &name) { delivered(name); }));
        started = true;
    }
    JsonLines::event(QStringLiteral("ready"));
}

void HeadlessRunner::addLine(const QString &line)
{
    if (done)
        return;
    lines.push_back(line);
    // Lines run from the event loop, never inside the caller.
    QTimer::singleShot(0, this, &HeadlessRunner::runQueued);
}

void HeadlessRunner::endOfInput()
{
    // The flag matters in two places: runQueued() may now finish once the queue is empty, and
    // unrollRepeat() no longer waits for a closing "end" but reports an error. The posted call is
    // needed because no further line may come to trigger that check.
    inputEnded = true;
    QTimer::singleShot(0, this, &HeadlessRunner::runQueued);
}

// Splits at white space, with quotes and backslashes to keep characters together. `inWord` tells
// an empty quoted word from no word at all: type "" gives two words, the second one empty, while
// trailing spaces add none. Quotes may start inside a word, so x'a b'y becomes the single word xa
// by.
QStringList HeadlessRunner::split(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Inside double quotes a single quote is an ordinary character, so "it's" stays whole.
        // Backslashes between single quotes are not interpreted, which keeps JSON escapes intact.
        if (c == QLatin1Char('\'') && !quoted) {
            // Single quotes keep everything up to the next one as it stands (JSON arguments).
            const qsizetype end = line.indexOf(QLatin1Char('\''), i + 1);
            // An unclosed single quote takes the rest of the line, and setting `i` to the end
            // stops the loop. Otherwise `i` lands on the closing quote and the loop's step moves
            // past it.
            const qsizetype stop = end < 0 ? line.size() : end;
            word += line.mid(i + 1, stop - i - 1);
            inWord = true;
            i = stop;
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            // The next character is taken literally, also inside double quotes. A backslash at the
            // very end of the line has no next character and is kept through the last branch.
            word += line[++i];
            inWord = true;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

// Takes lines until the queue is empty, the run is done, or a wait or sleep has set `running`. It
// can be posted several times for the same lines; extra calls find nothing to do and return.
void HeadlessRunner::runQueued()
{
    while (!running && !done && !lines.empty()) {
        const QString line = lines.front();
        lines.pop_front();
        const QString trimmed = line.trimmed();
        // Only a line that begins with # is a comment. After a command, # is part of the words.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = split(trimmed);
        if (words.value(0) == QLatin1String("repeat")) {
            // The line goes back to the front because unrollRepeat() expects the repeat at index 0
            // and its block behind it. If the block is still incomplete, the queue is thus as it
            // was, and the next added line starts another try.
            lines.push_front(line);
            // The block may still be arriving on standard input; it runs once it is whole.
            if (!unrollRepeat(words))
                return;
            // Each turn of a loop goes back to the event loop first, so that a loop without
            // waits still lets the session run.
            QTimer::singleShot(0, this, &HeadlessRunner::runQueued);
            return;
        }
        // A matching "end" is removed together with its block by unrollRepeat(), so one that
        // arrives here belongs to no repeat.
        if (words.value(0) == QLatin1String("end")) {
            JsonLines::event(QStringLiteral("command"), {{QStringLiteral("command"), words[0]}});
            fail(QStringLiteral("end: no repeat is open"));
            return;
        }
        // False means that fail() or finish() has already ended the run. A sign-in that fails
        // still returns true, and the loop's own test of `done` stops the script then.
        if (!runCommand(words))
            return;
    }
    // Reached with an empty queue after the last command. If that command was a wait or sleep,
    // `running` is still set and the run stays open until it is over.
    if (!running && !done && inputEnded && lines.empty())
        finish(0);
}

// Rewrites the queue so that one turn of the block stands in front, followed by a shorter repeat.
// True means the queue is ready to go on; false means either that the block is incomplete and the
// queue unchanged, or that the run has failed.
bool HeadlessRunner::unrollRepeat(const QStringList &words)
{
    // The block is the lines up to the "end" that closes this repeat, inner blocks counted.
    int depth = 0;
    std::size_t close = 0;
    // The search starts behind the repeat line, so 0 can stand for "not found". For the lines
    // repeat 2, sleep 1, repeat 3, state, end, end, the inner repeat at index 2 raises the depth
    // to 1, the end at 4 lowers it to 0, and the end at 5 closes the outer block.
    for (std::size_t i = 1; i < lines.size() && close == 0; ++i) {
        const QString verb = split(lines[i].trimmed()).value(0);
        if (verb == QLatin1String("repeat"))
            ++depth;
        else if (verb == QLatin1String("end") && depth-- == 0)
            close = i;
    }
    if (close == 0) {
        if (inputEnded) {
            lines.pop_front();
            JsonLines::event(QStringLiteral("command"), {{QStringLiteral("command"), words[0]}});
            fail(QStringLiteral("repeat: no end closes the block"));
        }
        return false;
    }
    // `counted` does double duty: it says that a count was given, and toInt() turns it false if
    // that word is not a number. The check below uses both the word count and this flag to tell a
    // bad count from an absent one, which means endless.
    bool counted = words.size() == 2;
    int count = 0;
    if (counted)
        count = words[1].toInt(&counted);
    lines.pop_front();
    // Each turn is echoed with the turns still to run, so repeat 3 shows up as 3, then 2, then 1.
    JsonLines::event(QStringLiteral("command"),
                     {{QStringLiteral("command"), words[0]},
                      {QStringLiteral("args"), QJsonArray::fromStringList(words.mid(1))}});
    if (words.size() > 2 || (words.size() == 2 && (!counted || count < 0))) {
        fail(QStringLiteral("repeat: the count is a whole number, or none for ever"));
        return false;
    }
    // The repeat line is already gone, so positions have moved down by one. With repeat, two
    // commands and end, `close` was 3: the body is the first 2 lines, and the erase below takes 3,
    // including the end.
    std::deque<QString> body(lines.begin(), lines.begin() + std::ptrdiff_t(close) - 1);
    lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(close));
    // A count of 0 drops the block without running it, and the script goes on behind its end.
    if (counted && count == 0)
        return true;
    // One turn is put in front of the rest, followed by the block for the remaining turns.
    if (!counted || count > 1) {
        // Built from back to front, because each step inserts at the head. For repeat 3 around
        // sleep 1, the queue becomes sleep 1, repeat 2, sleep 1, end, and then the rest. At the
        // last turn no repeat is written back, which ends the loop.
        lines.push_front(QStringLiteral("end"));
        lines.insert(lines.begin(), body.begin(), body.end());
        lines.push_front(counted ? QStringLiteral("repeat %1").arg(count - 1)
                                 : QStringLiteral("repeat"));
    }
    lines.insert(lines.begin(), body.begin(), body.end());
    return true;
}

// Echoes the command, then picks a branch by verb and number of words. A known verb with a wrong
// number of words matches no branch and ends in the error at the bottom. Whenever false is
// returned, the run has ended.
bool HeadlessRunner::runCommand(const QStringList &words)
{
    const QString verb = words.value(0);
    // Sign-in secrets never reach the output.
    QJsonObject echo{{QStringLiteral("command"), verb}};
    // The test looks at the verb alone, so a sign-in line with a wrong number of words is also
    // echoed with its first argument only.
    if (verb != QLatin1String("host") && verb != QLatin1String("guest"))
        echo.insert(QStringLiteral("args"), QJsonArray::fromStringList(words.mid(1)));
    else
        echo.insert(QStringLiteral("user"), words.value(1));
    JsonLines::event(QStringLiteral("command"), echo);

    if ((verb == QLatin1String("host") || verb == QLatin1String("guest")) && words.size() == 3) {
        signIn(verb == QLatin1String("host"), words[1], words[2]);
        return true;
    }
    if (verb == QLatin1String("wait") && (words.size() == 2 || words.size() == 3)) {
        bool ok = true;
        const int timeout = words.size() == 3 ? words[2].toInt(&ok) : DEFAULT_WAIT_MS;
        // A timeout that is not a number, or is negative, ends the run here before a wait is
        // started.
        if (!ok || timeout < 0) {
            fail(QStringLiteral("wait: the timeout is a number of milliseconds"));
            return false;
        }
        return startWait(words[1], timeout);
    }
    if (verb == QLatin1String("chat") && words.size() >= 3) {
        // The words are joined by single spaces, so runs of spaces survive only inside quotes.
        sendChat(words[1], words.mid(2).join(QLatin1Char(' ')));
        return true;
    }
    if (verb == QLatin1String("type") && words.size() >= 2) {
        // As a user types into the chat pod and closes the keyboard.
        AfterHostLoginView *screen = meetingScreen();
        if (!screen) {
            fail(QStringLiteral("type: the meeting screen is not shown"));
            return false;
        }
        const QString text = words.mid(1).join(QLatin1Char(' '));
        ChatComponent *chat = screen->chatComponent();
        // Each call passes the whole text so far, as a text field does: "abc" gives "a", "ab",
        // "abc". An empty text gives no edit at all and goes straight to closing the keyboard.
        for (qsizetype n = 1; n <= text.size(); ++n)
            chat->textEdited(text.left(n));
        chat->keyboardClosed();
        return true;
    }
    if (verb == QLatin1String("call") && words.size() >= 2)
        return callOperation(words.mid(1));
    if (verb == QLatin1String("tap") && words.size() == 2) {
        // A control of the meeting screen, as a finger taps it: btn_presentSlide, btn_webcam, ...
        AfterHostLoginView *screen = meetingScreen();
        // The handler is found by name at run time: tap btn_webcam calls
        // btn_webcam_clickHandler(). invokeMethod() returns false if the screen has no invokable
        // method of that name without arguments, and that becomes the error below.
        const QByteArray handler = (words[1] + QLatin1String("_clickHandler")).toLatin1();
        if (!screen || !QMetaObject::invokeMethod(screen, handler.constData())) {
            fail(QStringLiteral("tap: no control %1 on the meeting screen").arg(words[1]));
            return false;
        }
        return true;
    }
    if (verb == QLatin1String("popup") && words.size() == 3 &&
        words[1] == QLatin1String("choose")) {
        // The last popup in the list is treated as the topmost one, and only that one can be
        // chosen from. A message popup above a list therefore has to be closed first.
        const QList<QObject *> open = PopupHost::instance()->popups();
        auto *list = open.isEmpty() ? nullptr : qobject_cast<PopUpListContainer *>(open.last());
        bool number = false;
        const int index = words[2].toInt(&number);
        // Everything is checked before the tap: the popup is a list, the word is a number, and the
        // index lies between 0 and the number of items minus one.
        if (!list || !number || index < 0 || index >= list->items().size()) {
            fail(QStringLiteral("popup choose: no list popup with item %1").arg(words[2]));
            return false;
        }
        list->itemTapped(index);
        return true;
    }
    if (verb == QLatin1String("logout") && words.size() == 1) {
        AfterHostLoginView *screen = meetingScreen();
        if (!screen) {
            fail(QStringLiteral("logout: the meeting screen is not shown"));
            return false;
        }
        screen->btn_logout_clickHandler();
        return true;
    }
    if (verb == QLatin1String("popup") && words.size() == 2 && words[1] == QLatin1String("close")) {
        if (!closeTopPopup()) {
            fail(QStringLiteral("popup close: no popup is open"));
            return false;
        }
        return true;
    }
    if (verb == QLatin1String("documents") && words.size() >= 2)
        return documentsCommand(words);
    if (verb == QLatin1String("slides") && words.size() >= 2)
        return slidesCommand(words);
    if (verb == QLatin1String("state") && words.size() == 1) {
        printState();
        return true;
    }
    if (verb == QLatin1String("sleep") && words.size() == 2) {
        bool ok = false;
        const int ms = words[1].toInt(&ok);
        if (!ok || ms < 0) {
            fail(QStringLiteral("sleep: the time is a number of milliseconds"));
            return false;
        }
        // The command returns true at once. It is `running` that makes the loop in runQueued()
        // stop, until the timer clears the flag.
        running = true;
        sleepTimer.start(ms);
        return true;
    }
    if (verb == QLatin1String("quit") && words.size() <= 2) {
        // False is returned although nothing has failed: finish() has ended the run, and the lines
        // left in the queue are not to be run.
        finish(words.size() == 2 ? words[1].toInt() : 0);
        return false;
    }
    fail(QStringLiteral("unknown command or wrong number of words: ") + verb);
    return false;
}

void HeadlessRunner::fail(const QString &message)
{
    // The error line is written before finish() so that it precedes the exit line. Status 2
    // separates a script that broke off from one that came to its end with 0.
    JsonLines::event(QStringLiteral("error"), {{QStringLiteral("message"), message}});
    finish(2);
}

void HeadlessRunner::finish(int status)
{
    // Makes the end happen once: a later fail() or finish() neither prints a second exit line nor
    // emits `finished` again, and the first status stands.
    if (done)
        return;
    done = true;
    waitTimer.stop();
    sleepTimer.stop();
    // What happens while the run is being taken down is not part of it.
    disconnect(PopupHost::instance(), nullptr, this, nullptr);
    disconnect(ScreenNavigator::instance(), nullptr, this, nullptr);
    // Written before the signal, so the exit line precedes whatever the receiver of `finished`
    // sets off.
    JsonLines::event(QStringLiteral("exit"), {{QStringLiteral("status"), status}});
    emit finished(status);
}

// Signs in the way a user does: from a fresh selection screen through the host or guest button to
// the login screen, whose fields are filled before its button is pressed. It does not wait for the
// answer; a script follows it with a wait for the notification it expects.
void HeadlessRunner::signIn(bool host, const QString &name, const QString &secret)
{
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([]() -> QObject * { return new LoginSelectionView; });
    auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
    if (!selection) {
        fail(QStringLiteral("sign-in: no login selection screen"));
        return;
    }
    if (host)
        selection->hostLogin_clickHandler();
    else
        selection->guestLogin_clickHandler();
    // The active view is fetched again because the click above is expected to have replaced the
    // selection screen. The cast gives null if some other view, or none, is active.
    auto *login = qobject_cast<TivoraLoginView *>(navigator->activeView());
    if (!login) {
        fail(QStringLiteral("sign-in: no login screen"));
        return;
    }
    login->setUserNameText(name);
    login->setPasswordText(secret);
    login->btnTryLogin_clickHandler();
}

bool HeadlessRunner::startWait(const QString &name, int timeoutMs)
{
    // Notifications that arrived earlier count for later waits. If a name came twice before the
    // first wait, two waits return at once and the third one waits. value() is used for the test
    // so that asking for an unseen name adds no entry.
    if (unconsumed.value(name) > 0) {
        --unconsumed[name];
        JsonLines::event(QStringLiteral("waited"), {{QStringLiteral("name"), name}});
        return true;
    }
    waitingFor = name;
    // From here the script is paused; either delivered() with this name or waitTimedOut() clears
    // the flag. A timeout of 0 still lets the event loop run before it fails.
    running = true;
    waitTimer.start(timeoutMs);
    return true;
}

void HeadlessRunner::waitTimedOut()
{
    // Takes the name for the message and clears the member in one step, so nothing is being waited
    // for once the failure is reported.
    const QString name = std::exchange(waitingFor, QString());
    running = false;
    fail(QStringLiteral("wait: no ") + name + QStringLiteral(" in time"));
}

void HeadlessRunner::watchSession()
{
    auto *proxy = ApplicationFacade::getInstance().retrieveProxy<NetConnectionProxy>(
        NetConnectionProxy::NAME);
    // No session exists before the first sign-in. A session already watched is skipped, because
    // each delivery calls this method and another connection would print every reconnecting line
    // once more.
    if (!proxy || proxy == watchedSession.data())
        return;
    watchedSession = proxy;
    // The captured proxy is also the sender of the signal, so it exists whenever this lambda runs.
    connect(proxy, &NetConnectionProxy::reconnectingChanged, this, [proxy](bool on) {
        JsonLines::event(QStringLiteral("reconnecting"),
                         {{QStringLiteral("on"), on},
                          {QStringLiteral("reconnectCount"), proxy->reconnectCount()}});
    });
}

void HeadlessRunner::delivered(const QString &name)
{
    if (done)
        return;
    // Each sign-in has a session of its own, made before anything it reports.
    watchSession();
    // A sleep also sets `running`, but leaves `waitingFor` empty, so a notification does not cut
    // it short. The one that ends a wait is used up here and is not counted below.
    if (running && name == waitingFor) {
        waitingFor.clear();
        waitTimer.stop();
        JsonLines::event(QStringLiteral("waited"), {{QStringLiteral("name"), name}});
        running = false;
        // The rest of the script runs after the delivery has been handled completely.
        QTimer::singleShot(0, this, &HeadlessRunner::runQueued);
        return;
    }
    // Remembered for a later startWait(), so that a notification arriving between two commands, or
    // during a sleep, is not lost to the script.
    ++unconsumed[name];
}

// Returns null when the active view is another screen or there is none. Callers that touch the
// screen have to test for that first.
AfterHostLoginView *HeadlessRunner::meetingScreen()
{
    return qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
}

void HeadlessRunner::sendChat(const QString &to, const QString &text)
{
    UtilityClass *state = UtilityClass::getInstance();
    // Sender, user name and conference come from the shared state, so the message is only
    // meaningful after a sign-in has filled it. The date is the current time in milliseconds since
    // the epoch, and texts are passed as UTF-8.
    const Value message = Value::object({
        {"newMessage", Value(text.toStdString())},
        {"date", Value::date(double(QDateTime::currentMSecsSinceEpoch()))},
        {"from", Value(state->clientID().toStdString())},
        {"to", Value(to.toStdString())},
        {"user", Value(state->userName().toStdString())},
        {"conference_id",
         Value(state->loginConfiguration().value(QStringLiteral("conference_id")).toStdString())},
    });
    // A mediator made for this one call: it lives on the stack, is not registered with the facade
    // here, and is gone when the method returns.
    AfterHostLoginMediator own(meetingScreen());
    own.sendChatMessage(message);
}

// Calls one mediator operation by name with the remaining words as arguments, without going
// through the screen's buttons. Each branch checks its arguments first; an unknown name or bad
// argument ends the run and returns false.
bool HeadlessRunner::callOperation(const QStringList &words)
{
    const QString operation = words[0];
    const QStringList args = words.mid(1);
    AfterHostLoginView *screen = meetingScreen();
    AfterHostLoginMediator own(screen);
    // Reports the error itself, so a branch only has to return false. A second report would be
    // ignored by finish() but would still print another error line.
    auto needs = [&](int count) {
        if (args.size() == count)
            return true;
        fail(QStringLiteral("call ") + operation + QStringLiteral(": expects ") +
             QString::number(count) + QStringLiteral(" argument(s)"));
        return false;
    };
    auto record = [&](const QString &text, Value &out) {
        if (parseJson(text, out))
            return true;
        fail(QStringLiteral("call ") + operation + QStringLiteral(": the argument is not JSON"));
        return false;
    };

    if (operation == QLatin1String("startStream")) {
        // startStream cam|mic on|off [camera]: the button's state, then the operation.
        if (args.size() < 2 || args.size() > 3 || !screen) {
            fail(QStringLiteral("call startStream: needs the meeting screen, a kind and on/off"));
            return false;
        }
        const bool camera = args[0] == QLatin1String("cam");
        const QString buttonName =
            camera ? QStringLiteral("btn_webcam") : QStringLiteral("btn_handfree");
        // The wanted on/off state is placed in the button's `selected` property before
        // startStream() is called, since the call itself passes only the kind and the camera.
        QObject *button = screen->findChild<QObject *>(buttonName);
        if (!button) {
            // Stands in for the button when the screen has no child of that name. As a child of
            // the screen it is deleted with it, and the next call finds it by its object name
            // instead of making another.
            button = new QObject(screen);
            button->setObjectName(buttonName);
        }
        button->setProperty("selected", args[1] == QLatin1String("on"));
        // value(2) gives an empty text when no camera was named, whereas indexing would go past
        // the end of the list.
        own.startStream(args[0], args.value(2));
    } else if (operation == QLatin1String("userStartedTyping")) {
        if (!needs(1))
            return false;
        own.userStartedTyping(args[0]);
    } else if (operation == QLatin1String("userStoppedTyping")) {
        if (!needs(1))
            return false;
        own.userStoppedTyping(args[0]);
    } else if (operation == QLatin1String("logOut")) {
        own.logOut();
    } else if (operation == QLatin1String("updateGuestRights")) {
        // The operation takes no argument and the rights travel through the shared state. With a
        // JSON argument they are stored there first; without one, the set already stored is used.
        if (args.size() == 1) {
            Value rights;
            if (!record(args[0], rights))
                return false;
            UtilityClass::getInstance()->setUpdateGuestRights(AmfVariant::toVariantMap(rights));
        }
        own.updateGuestRights();
    } else if (operation == QLatin1String("updateSingleGuestRights")) {
        Value rights;
        if (!needs(1) || !record(args[0], rights))
            return false;
        own.updateSingleGuestRights(AmfVariant::toVariantMap(rights));
    } else if (operation == QLatin1String("updateScreenLayout")) {
        if (!needs(1))
            return false;
        own.updateScreenLayout(args[0]);
    } else if (operation == QLatin1String("deleteFiles")) {
        // All remaining words are file names, so a name with spaces has to be quoted in the
        // script.
        own.deleteFiles(args);
    } else if (operation == QLatin1String("fileUploadedFiles")) {
        own.fileUploadedFiles();
    } else if (operation == QLatin1String("deletePresentation")) {
        if (!needs(1))
            return false;
        own.deletePresentation(args[0]);
    } else if (operation == QLatin1String("updatePresentSlideObject")) {
        Value list;
        if (!needs(1) || !record(args[0], list))
            return false;
        own.updatePresentSlideObject(list);
    } else if (operation == QLatin1String("updatePresentVideoObject")) {
        Value video;
        if (!needs(1) || !record(args[0], video))
            return false;
        own.updatePresentVideoObject(video);
    } else if (operation == QLatin1String("addOnlineVideoLink")) {
        if (!needs(2))
            return false;
        own.addOnlineVideoLink(
            {{QStringLiteral("name"), args[0]}, {QStringLiteral("url"), args[1]}});
    } else if (operation == QLatin1String("removeSelectedVideo")) {
        if (!needs(1))
            return false;
        own.removeSelectedVideo(args[0]);
    } else if (operation == QLatin1String("sendInvitations")) {
        if (!needs(3))
            return false;
        // The script supplies addresses, days and message, in that order; the conference and the
        // host's name and address are taken from the signed-in account's record.
        const UtilityClass *state = UtilityClass::getInstance();
        InvitationRequest request;
        request.conference_id = state->loginConfiguration().value(QStringLiteral("conference_id"));
        request.emails = args[0];
        request.days = args[1];
        request.msg = args[2];
        request.host_email = state->loginConfiguration().value(QStringLiteral("email"));
        request.host_name = state->loginConfiguration().value(QStringLiteral("name"));
        own.sendInvitations(request);
    } else if (operation == QLatin1String("getAddressBook")) {
        own.getAddressBook();
    } else {
        fail(QStringLiteral("call: unknown operation ") + operation);
        return false;
    }
    return true;
}

namespace {

// What the client's own stream sends: how the pictures adapted to the link, the rates handed to
// the stream, and its send queue. streamStartMs is stream time 0 on the shared media clock.
QJsonObject publishingState(NetStream *stream)
{
    const media::StreamPublisher *publisher = media::StreamPublisher::of(stream);
    // An empty object tells the reader that nothing is being sent, as opposed to a stream that is
    // sending with counters at zero.
    if (!publisher || !stream->isPublishing())
        return {};
    // Copied once, so that the waiting time and the two drop counts below come from the same
    // reading.
    const NetStream::SendQueue queue = stream->sendQueue();
    return {{QStringLiteral("streamStartMs"), publisher->streamStartMs()},
            {QStringLiteral("videoBitRate"), publisher->videoBitRate()},
            {QStringLiteral("audioBitRate"), publisher->audioBitRate()},
            {QStringLiteral("adaptationStep"), publisher->adaptationStep()},
            {QStringLiteral("width"), publisher->sentVideoWidth()},
            {QStringLiteral("height"), publisher->sentVideoHeight()},
            {QStringLiteral("frameRate"), publisher->sentVideoFrameRate()},
            {QStringLiteral("videoTags"), qint64(publisher->videoTagsSent())},
            {QStringLiteral("audioTags"), qint64(publisher->audioTagsSent())},
            {QStringLiteral("sendWaitingMs"), queue.waitingMs},
            {QStringLiteral("videoDropped"), qint64(queue.videoDropped)},
            {QStringLiteral("audioDropped"), qint64(queue.audioDropped)}};
}

} // namespace

// Writes one "state" line with a snapshot of the shared state, the session, the active screen and
// the open popups. It only reads, and works at any stage of the run, with empty or default parts
// where there is no session or meeting screen yet.
void HeadlessRunner::printState() const
{
    const UtilityClass *state = UtilityClass::getInstance();
    const KeyValueRecord login = state->loginConfiguration();
    QJsonObject rights;
    // The copy is kept in a variable because the getter returns by value: begin and end taken from
    // two calls would belong to different maps.
    const UtilityClass::GuestRightsMap table = state->guestRightsArray();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        rights.insert(it.key(), QJsonObject::fromVariantMap(it.value()));

    // These two fields are what is reported before any sign-in. Once a proxy exists, the whole
    // object is replaced, so a reader of the output must expect the longer set only then.
    QJsonObject session{
        {QStringLiteral("connected"), false},
        {QStringLiteral("reconnectCount"), 0},
    };
    auto *proxy = ApplicationFacade::getInstance().retrieveProxy<NetConnectionProxy>(
        NetConnectionProxy::NAME);
    if (proxy) {
        // A session can exist without a connection, for instance between two connects, so each use
        // below tests the pointer.
        NetConnection *connection = proxy->netConnection();
        session = {
            {QStringLiteral("connected"), connection && connection->isConnected()},
            {QStringLiteral("uri"), connection ? connection->uri() : QString()},
            {QStringLiteral("reconnectCount"), proxy->reconnectCount()},
            {QStringLiteral("chatTimer"), proxy->isChatTimerRunning()},
            {QStringLiteral("attendeesTimer"), proxy->isAttendeesTimerPending()},
            {QStringLiteral("pendingChatMessages"), proxy->pendingChatMessageCount()},
            {QStringLiteral("reconnecting"), proxy->isReconnecting()},
            {QStringLiteral("unconfirmedChatMessages"), proxy->unconfirmedChatMessageCount()},
            {QStringLiteral("pollRoundTripMs"), proxy->pollRoundTripMs()},
        };
        // Without a stream controller the "publishing" key is left out; with one that is not
        // sending, it is an empty object.
        if (StreamController *streams = proxy->streamController())
            session.insert(QStringLiteral("publishing"), publishingState(streams->sendStream()));
    }

    QJsonArray popups;
    for (QObject *popup : PopupHost::instance()->popups())
        popups.append(describePopup(popup));
    const QObject *view = ScreenNavigator::instance()->activeView();

    JsonLines::event(
        QStringLiteral("state"),
        {
            {QStringLiteral("isHost"), state->isHost()},
            {QStringLiteral("userName"), state->userName()},
            {QStringLiteral("status"), login.value(QStringLiteral("status"))},
            {QStringLiteral("user_id"), login.value(QStringLiteral("user_id"))},
            {QStringLiteral("conference_id"), login.value(QStringLiteral("conference_id"))},
            {QStringLiteral("clientID"), state->clientID()},
            {QStringLiteral("isLogoutClick"), state->isLogoutClick()},
            {QStringLiteral("publishVideo"), state->publishVideo()},
            {QStringLiteral("publishAudio"), state->publishAudio()},
            {QStringLiteral("allowVideo"), state->allowVideo()},
            {QStringLiteral("allowAudio"), state->allowAudio()},
            {QStringLiteral("isPrivateModeOn"), state->isPrivateModeOn()},
            {QStringLiteral("privateModeShowNrOfGuests"), state->privateModeShowNrOfGuests()},
            {QStringLiteral("attendeeIDs"), QJsonArray::fromStringList(state->attendeeIDs())},
            {QStringLiteral("guestRightsArray"), rights},
            {QStringLiteral("session"), session},
            {QStringLiteral("screen"),
             view ? QString::fromLatin1(view->metaObject()->className()) : QString()},
            {QStringLiteral("shown"), describeScreen(view)},
            {QStringLiteral("popups"), popups},
            {QStringLiteral("documents"), documentsState()},
            {QStringLiteral("meeting"),
             meetingChatAndRights(qobject_cast<const AfterHostLoginView *>(view))},
        });
}

// Message and list popups are closed through their own button handlers, so whatever follows from a
// user's press happens here too. Other types have no known button and are closed through the host.
// False means that no popup was open.
bool HeadlessRunner::closeTopPopup()
{
    const QList<QObject *> open = PopupHost::instance()->popups();
    if (open.isEmpty())
        return false;
    QObject *top = open.last();
    if (auto *message = qobject_cast<MyPopupComponent *>(top)) {
        message->buttonClosePressed();
        return true;
    }
    if (auto *list = qobject_cast<PopUpListContainer *>(top)) {
        list->buttonClosePressed();
        return true;
    }
    PopupHost::instance()->close(top);
    return true;
}

// documents upload PATH | tap NAME | tick NAME | delete | download | list: what a finger does
// in the document pod, names and paths taken whole with their spaces.
bool HeadlessRunner::documentsCommand(const QStringList &words)
{
    AfterHostLoginView *screen = meetingScreen();
    if (!screen) {
        fail(QStringLiteral("documents: the meeting screen is not shown"));
        return false;
    }
    DocumentCenter *pod = screen->documentCenter();
    const QString action = words[1];
    const QString rest = words.mid(2).join(QLatin1Char(' '));
    // Finds the first row whose name matches exactly, upper and lower case included, and gives -1
    // if there is none. The position is looked up anew for each command, because the list may have
    // changed since the last one.
    auto rowOf = [pod](const QString &name) {
        const QList<DocumentRow> &rows = pod->documentCenterList()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].ActualFileName == name)
                return i;
        }
        return -1;
    };
    if (action == QLatin1String("upload") && !rest.isEmpty()) {
        screen->uploadSelectedFile(rest);
    } else if ((action == QLatin1String("tap") || action == QLatin1String("tick")) &&
               !rest.isEmpty()) {
        const int row = rowOf(rest);
        if (row < 0) {
            fail(QStringLiteral("documents: no row named ") + rest);
            return false;
        }
        if (action == QLatin1String("tap"))
            pod->nameTapped(row);
        else
            pod->checkBoxTapped(row);
    } else if (action == QLatin1String("delete") && words.size() == 2) {
        pod->btn_deleteFile_clickHandler();
    } else if (action == QLatin1String("download") && words.size() == 2) {
        pod->btn_downloadFile_clickHandler();
    } else if (action == QLatin1String("uploadButton") && words.size() == 2) {
        pod->btn_UploadFile_clickHandler();
    } else {
        fail(QStringLiteral("documents: upload PATH, tap NAME, tick NAME, delete, download or "
                            "uploadButton"));
        return false;
    }
    return true;
}

// The folders come from the shared state and are reported on any screen; the rows, buttons and
// upload progress are added only while the meeting screen is active.
QJsonObject HeadlessRunner::documentsState()
{
    const UtilityClass *state = UtilityClass::getInstance();
    QJsonObject out{{QStringLiteral("currentFolder"), state->currentFolder()},
                    {QStringLiteral("adminFolder"), state->adminFolder()}};
    AfterHostLoginView *screen = meetingScreen();
    if (!screen)
        return out;
    DocumentCenter *pod = screen->documentCenter();
    QJsonArray rows;
    for (const DocumentRow &row : pod->documentCenterList()->rows()) {
        rows.append(QJsonObject{{QStringLiteral("name"), row.ActualFileName},
                                {QStringLiteral("type"), row.FileType},
                                {QStringLiteral("size"), row.FileSize},
                                {QStringLiteral("user"), row.UserName},
                                {QStringLiteral("selected"), row.selected}});
    }
    out.insert(QStringLiteral("rows"), rows);
    out.insert(QStringLiteral("upload"), pod->btnUploadFile()->visible());
    out.insert(QStringLiteral("download"), pod->btnDownloadFile()->visible());
    out.insert(QStringLiteral("delete"), pod->btnDeleteFile()->visible());
    out.insert(QStringLiteral("progressVisible"), screen->progressVisible());
    out.insert(QStringLiteral("progress"), screen->progressRange());
    return out;
}

// slides area W H | choose INDEX | page INDEX | thumb INDEX | tap X Y | draw X Y X Y... |
// tool draw|point|clear | colour HEX | refresh | delete. Positions are fractions of the slide
// shown; without a drawing the slide has the size that `area` reports for the pod.
bool HeadlessRunner::slidesCommand(const QStringList &words)
{
    AfterHostLoginView *screen = meetingScreen();
    if (!screen) {
        fail(QStringLiteral("slides: the meeting screen is not shown"));
        return false;
    }
    PresentSlideComp *pod = screen->presentSlide();
    const QString action = words[1];
    // Arguments are read as numbers up front, so a bad number is reported before any action has
    // touched the pod.
    QList<qreal> numbers;
    for (const QString &word : words.mid(2)) {
        bool ok = false;
        const qreal number = word.toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            // These two actions take a word and read it from `words` later. Whether a colour
            // happens to parse as a number, as 123456 does, makes no difference to them.
            if (action == QLatin1String("tool") || action == QLatin1String("colour"))
                break;
            fail(QStringLiteral("slides %1: not a number: %2").arg(action, word));
            return false;
        }
        numbers.append(number);
    }
    const qreal width = pod->imgSlideWidth();
    const qreal height = pod->imgSlideHeight();
    // Positions are fractions of the shown size, so with a width or height of 0 they would all
    // collapse onto one edge. Actions that point at the slide ask this first.
    auto onSlide = [&] {
        if (width > 0 && height > 0)
            return true;
        fail(
            QStringLiteral("slides %1: no slide is shown at a size (slides area W H)").arg(action));
        return false;
    };
    // Accepts one whole number from 0 up: 2 and 2.0 pass, 2.5 does not. On refusal it has already
    // ended the run, and -1 tells the caller to return; the upper bound is not tested here.
    auto index = [&] {
        if (numbers.size() == 1 && numbers[0] >= 0 && numbers[0] == std::floor(numbers[0]))
            return int(numbers[0]);
        fail(QStringLiteral("slides %1: expects one index").arg(action));
        return -1;
    };

    if (action == QLatin1String("area") && numbers.size() == 2) {
        pod->setSlideAreaSize(numbers[0], numbers[1]);
    } else if (action == QLatin1String("choose")) {
        const int row = index();
        if (row < 0)
            return false;
        pod->dd_slides_changeHandler(row);
    } else if (action == QLatin1String("page")) {
        const int row = index();
        if (row < 0)
            return false;
        pod->dd_pageNo_changeHandler(row);
    } else if (action == QLatin1String("thumb")) {
        const int row = index();
        if (row < 0)
            return false;
        pod->pageTapped(row);
    } else if (action == QLatin1String("tap") && numbers.size() == 2) {
        if (!onSlide())
            return false;
        // On a slide shown at 800 by 600, tap 0.5 0.25 lands at 400, 150.
        pod->slideTapped(numbers[0] * width, numbers[1] * height);
    } else if (action == QLatin1String("draw") && numbers.size() >= 4 && numbers.size() % 2 == 0) {
        if (!onSlide())
            return false;
        // Replays a stroke: press at the first point, move through the inner ones, release at the
        // last. With three points (6 numbers) the loop runs once, for numbers 2 and 3, and the
        // release uses 4 and 5. With two points there is no move at all.
        pod->slidePressed(numbers[0] * width, numbers[1] * height);
        for (qsizetype i = 2; i + 3 < numbers.size(); i += 2)
            pod->slideMoved(numbers[i] * width, numbers[i + 1] * height);
        pod->slideReleased(numbers[numbers.size() - 2] * width, numbers.last() * height);
    } else if (action == QLatin1String("tool") && words.size() == 3) {
        const QString tool = words[2];
        if (tool == QLatin1String("draw"))
            pod->btnDraw_clickHandler();
        else if (tool == QLatin1String("point"))
            pod->btnPoint_clickHandler();
        else if (tool == QLatin1String("clear"))
            pod->btnClear_clickHandler();
        else {
            fail(QStringLiteral("slides tool: draw, point or clear"));
            return false;
        }
    } else if (action == QLatin1String("colour") && words.size() == 3) {
        ColorPicker *picker = pod->cp();
        // Goes through the picker as a user does: the tap on the swatch comes first, then the text
        // is typed into the callout, and Enter takes it over. Setting the text alone would leave
        // out that last step.
        picker->swatchTapped();
        picker->callout()->setTi(words[2]);
        picker->callout()->tiEnter();
    } else if (action == QLatin1String("refresh") && words.size() == 2) {
        pod->btn_refresh_clickHandler();
    } else if (action == QLatin1String("delete") && words.size() == 2) {
        pod->btn_delete_clickHandler();
    } else {
        // Also reached by a known action with a wrong number of arguments, since the counts are
        // part of the conditions above.
        fail(QStringLiteral("slides: unknown action or wrong arguments: ") + action);
        return false;
    }
    return true;
}
