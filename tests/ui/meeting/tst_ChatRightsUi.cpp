// The chat pod with links, own and private lines and a typing line, the meeting-wide rights
// popup and the per-guest panel, drawn by their QML on an X server at phone and tablet sizes in
// both orientations. Each check is one a user would notice: text cut off, a control under
// another, a target smaller than a finger; every shot is compared with its reviewed reference.
// A message is typed into the input and sent with the send button through the scene.

#include "ReadmeShots.h"
#include "SessionFixture.h"
#include "UiChecks.h"
#include "UiFixture.h"

#include "Conference.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/GuestRights.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/renderers/ChatComponent.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "util/layout/Scaling.h"

#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using rtmp::amf::Value;

class tst_ChatRightsUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void chatAndRights_data();
    void chatAndRights();
    void typedMessageIsSentWithTheButton_data();
    void typedMessageIsSentWithTheButton();
    void emptyChatSaysWhatWillAppear_data();
    void emptyChatSaysWhatWillAppear();

private:
    void addSizes();
    QQuickItem *screenItem(const char *objectName) const;
    QQuickItem *popupItem(const char *objectName) const;
    AfterHostLoginView *openMeeting();
    void showChat(AfterHostLoginView *meeting);
    void checkFingerSized(QQuickItem *control, const char *what);
    void checkInside(QQuickItem *control, const char *what);

    SessionFixture fixture;
    UiFixture ui;
    QQuickWindow *window = nullptr;
};

void tst_ChatRightsUi::initTestCase()
{
    fixture.setUp(true);
    fixture.network->add(QStringLiteral("WIFI"), true);
    QVERIFY2(ui.start([this] { fixture.timers->advance(5000); }), qPrintable(ui.error()));
    window = ui.window();
}

void tst_ChatRightsUi::cleanupTestCase()
{
    ui.stop();
    fixture.tearDown();
}

void tst_ChatRightsUi::cleanup()
{
    ui.reset();
}

void tst_ChatRightsUi::addSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone-portrait") << QSize(360, 640);
    QTest::newRow("phone-landscape") << QSize(640, 360);
    QTest::newRow("tablet-portrait") << QSize(800, 1280);
    QTest::newRow("tablet-landscape") << QSize(1280, 800);
}

QQuickItem *tst_ChatRightsUi::screenItem(const char *objectName) const
{
    QQuickItem *screen = ui.screen();
    return screen ? screen->findChild<QQuickItem *>(QString::fromLatin1(objectName)) : nullptr;
}

namespace {

// Delegates of a list are its items' visual children, not always their object children.
QQuickItem *findItem(QQuickItem *under, const QString &name)
{
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

QQuickItem *tst_ChatRightsUi::popupItem(const char *objectName) const
{
    // Popups are drawn above the screen, outside its loader.
    return findItem(window->contentItem(), QString::fromLatin1(objectName));
}

// Waits for the window to settle, then saves and checks the picture.
#define SHOOT(name, ...)                                                                           \
    do {                                                                                           \
        UI_SETTLE(window);                                                                         \
        UI_VERIFY_SHOT(window, QStringLiteral("chat"), name, ##__VA_ARGS__);                       \
    } while (false)

void tst_ChatRightsUi::checkFingerSized(QQuickItem *control, const char *what)
{
    QVERIFY2(control, what);
    const qreal finger = Scaling::rescale(48) - 0.5;
    QVERIFY2(control->width() >= finger && control->height() >= finger,
             qPrintable(QStringLiteral("%1 is %2x%3, below a finger (%4)")
                            .arg(QLatin1String(what))
                            .arg(control->width())
                            .arg(control->height())
                            .arg(finger)));
}

void tst_ChatRightsUi::checkInside(QQuickItem *control, const char *what)
{
    QVERIFY2(control, what);
    const QRectF place = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    const QRectF shown(0, 0, window->width(), window->height());
    QVERIFY2(shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(place),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves the %6x%7 window")
                            .arg(QLatin1String(what))
                            .arg(place.x())
                            .arg(place.y())
                            .arg(place.width())
                            .arg(place.height())
                            .arg(window->width())
                            .arg(window->height())));
}

AfterHostLoginView *tst_ChatRightsUi::openMeeting()
{
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(true);
    state->setClientID(QStringLiteral("c1"));
    state->setConnectionPhase(QStringLiteral("connected"));
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    if (!meeting)
        return nullptr;
    Value list = Value::object({{"TOTAL", Value(4)}});
    const char *people[][3] = {{"Hanna Host", "c1", "true"},
                               {"Gustav Guest", "c2", "false"},
                               {"Maximiliane Annabelle von Langenamen-Lindqvist", "c3", "false"},
                               {"Ola", "c4", "false"}};
    for (int i = 0; i < 4; ++i) {
        const std::string index = std::to_string(i);
        list.set("NAME-" + index, Value(people[i][0]));
        list.set("ID-" + index, Value(people[i][1]));
        list.set("OPERATOR-" + index, Value(people[i][2]));
    }
    SessionFixture::send(NoticeBoard::POPULATE_ATTENDEES_LIST, list);
    QVariantMap rights;
    for (const char *field :
         {"VOIP", "LIVE_VIDEO", "NOTES", "UPLOAD_FILES", "DOWNLOAD_FILES", "WHITEBOARD",
          "COBROWSER", "RAISE_HAND", "RECORD", "DOCCENTER_LIVE_LINKS", "CHAT_ONLY_WITH_HOST",
          "PRIVATE_TEXT_CHAT", "TEXT_CHAT"})
        rights.insert(QLatin1String(field), QStringLiteral("false"));
    for (const char *field : {"VOIP", "TEXT_CHAT", "PRIVATE_TEXT_CHAT", "DOWNLOAD_FILES"})
        rights.insert(QLatin1String(field), QStringLiteral("true"));
    state->setGuestRights(rights);
    UtilityClass::GuestRightsMap table;
    for (const char *id : {"c2", "c3", "c4"})
        table.insert(QLatin1String(id), rights);
    state->setGuestRightsArray(table);
    return meeting;
}

void tst_ChatRightsUi::chatAndRights_data()
{
    addSizes();
}

void tst_ChatRightsUi::chatAndRights()
{
    QFETCH(QSize, size);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY2(ui.resize(size), qPrintable(ui.error()));
    AfterHostLoginView *meeting = openMeeting();
    QVERIFY(meeting);
    QTRY_VERIFY(screenItem("chatContainer"));
    showChat(meeting);

    auto deliver = [](const char *from, const char *user, const char *to, const char *text) {
        SessionFixture::send(NoticeBoard::NEW_MESSAGE,
                             Value::object({{"from", Value(from)},
                                            {"user", Value(user)},
                                            {"to", Value(to)},
                                            {"chatMessage", Value(text)}}));
    };
    deliver("c2", "Gustav Guest", "Everyone",
            "Good morning! The agenda is on www.example.org/agenda");
    deliver("c3", "Maximiliane Annabelle von Langenamen-Lindqvist", "Everyone",
            "Slides: https://example.com/deck?id=42&lang=en and a <b>bold</b> claim");
    deliver("c4", "Ola", "c1", "Private: can you share the notes after the call?");
    meeting->chatComponent()->addOwnLine(QStringLiteral("Hanna Host"),
                                         QStringLiteral("Sure, I will send them to everyone."),
                                         QStringLiteral("Everyone"), 0);
    SessionFixture::send(
        NoticeBoard::UPDATE_TYPING_STATUS,
        Value::object({{"totalTyping", Value(1)}, {"userName", Value("Maximiliane Annabelle")}}));
    QTRY_COMPARE(screenItem("chatContainer")->property("count").toInt(), 4);
    QTRY_VERIFY(screenItem("lblTypingStatus")->isVisible());
    checkInside(screenItem("lblTypingStatus"), "the typing line");
    checkInside(screenItem("tf_TextToSend"), "the chat input");
    checkFingerSized(screenItem("tf_TextToSend"), "the chat input");
    checkFingerSized(screenItem("userList"), "the recipient list");
    // The chosen recipient reads in full, "Everyone" included, in the narrowest column.
    auto *shownRecipient = screenItem("userList")->property("contentItem").value<QQuickItem *>();
    QVERIFY(shownRecipient);
    QCOMPARE(shownRecipient->property("text").toString(), QStringLiteral("Everyone"));
    QVERIFY2(!shownRecipient->property("truncated").toBool(), "the recipient is cut short");
    QVERIFY2(shownRecipient->property("contentWidth").toReal() <= shownRecipient->width() + 0.5,
             "the recipient is wider than its place");
    SHOOT(QStringLiteral("chat-") + tag);
    ReadmeShots::keep(window, QStringLiteral("chat"));

    meeting->guestRightsForEveryone_clickHandler();
    QTRY_VERIFY(popupItem("buttonClose"));
    checkInside(popupItem("buttonClose"), "the popup's OK");
    checkFingerSized(popupItem("buttonClose"), "the popup's OK");
    checkFingerSized(popupItem("btnClose"), "the popup's close");
    for (const char *box : {"chbVoice", "chbLiveVideo"}) {
        checkInside(popupItem(box), box);
        checkFingerSized(popupItem(box), box);
    }
    SHOOT(QStringLiteral("rights-popup-") + tag);
    ReadmeShots::keep(window, QStringLiteral("rights-popup"));
    // A finger on a box flips that right, and OK gives the record to the meeting.
    auto *rights = qobject_cast<GuestRightsPopup *>(PopupHost::instance()->popups().last());
    QVERIFY(rights);
    const bool liveVideo = rights->checkBoxes()->isChecked(QStringLiteral("LIVE_VIDEO"));
    UI_TAP(ui, QStringLiteral("chbLiveVideo"));
    QTRY_COMPARE(rights->checkBoxes()->isChecked(QStringLiteral("LIVE_VIDEO")), !liveVideo);
    fixture.clearDelivered();
    UI_TAP(ui, QStringLiteral("buttonClose"));
    QTRY_COMPARE(PopupHost::instance()->count(), 0);
    QCOMPARE(fixture.count(QStringLiteral("updateGuestRights")), 1);
    QCOMPARE(UtilityClass::getInstance()->guestRights().value(QStringLiteral("LIVE_VIDEO")),
             QVariant(liveVideo ? QStringLiteral("false") : QStringLiteral("true")));

    meeting->btn_GuestRights_clickHandler();
    QTRY_VERIFY(screenItem("lstGuestRights") && screenItem("lstGuestRights")->isVisible());
    // The guest's row, tapped.
    std::function<QQuickItem *(QQuickItem *)> rowOf = [&](QQuickItem *under) -> QQuickItem * {
        for (QQuickItem *child : under->childItems()) {
            if (child->inherits("QQuickItemDelegate") &&
                child->property("text").toString() == QLatin1String("Gustav Guest"))
                return child;
            if (QQuickItem *found = rowOf(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = rowOf(screenItem("lstGuestRights"))));
    UI_TAP(ui, row);
    QTRY_COMPARE(meeting->guestRightsTool()->selectedIndex(), 1);
    QTRY_VERIFY(screenItem("singleGuestRightList")->isVisible());
    for (const char *box : {"chbVoice", "chbLiveVideo"}) {
        checkFingerSized(findItem(screenItem("singleGuestRightList"), QString::fromLatin1(box)),
                         box);
    }
    // The panel stands over the pods and the column on purpose.
    SHOOT(QStringLiteral("guest-panel-") + tag,
          UiChecks::Checks(UiChecks::All).setFlag(UiChecks::OverlappingText, false));
}

// Where the column is short, the chat stands behind its tab; where the screen shows it as a
// sheet, the sheet has come up in full.
void tst_ChatRightsUi::showChat(AfterHostLoginView *meeting)
{
    meeting->showLeftPane(QStringLiteral("chat"));
    if (QQuickItem *sheet = screenItem("sheet"))
        QTRY_VERIFY(sheet->property("settled").toBool());
}

void tst_ChatRightsUi::typedMessageIsSentWithTheButton_data()
{
    addSizes();
}

// A finger taps the input, the keyboard types, the send button sends: the line stands in the
// column as the user's own, the input is empty again and the button waits for the next text.
void tst_ChatRightsUi::typedMessageIsSentWithTheButton()
{
    QFETCH(QSize, size);
    QVERIFY2(ui.resize(size), qPrintable(ui.error()));
    AfterHostLoginView *meeting = openMeeting();
    QVERIFY(meeting);
    showChat(meeting);
    QVERIFY(ui.waitFor(QStringLiteral("chatContainer")));
    ChatComponent *chat = meeting->chatComponent();
    // The user himself is no recipient.
    for (const ChatRecipients::Entry &entry : chat->userList()->entries())
        QVERIFY2(entry.uid != QLatin1String("c1"), qPrintable(entry.name));

    QQuickItem *send = ui.waitFor(QStringLiteral("btnSend"));
    QVERIFY(send);
    checkFingerSized(send, "the send button");
    checkInside(send, "the send button");
    QVERIFY2(!send->isEnabled(), "the send button is enabled without text");
    fixture.clearDelivered();
    UI_TAP(ui, QStringLiteral("tf_TextToSend"));
    QTRY_VERIFY(ui.find(QStringLiteral("tf_TextToSend"))->hasActiveFocus());
    UI_TYPE(ui, QStringLiteral("See you at ten"));
    QCOMPARE(chat->textToSend(), QStringLiteral("See you at ten"));
    QCOMPARE(fixture.count(QStringLiteral("userStartedTyping")), 1);
    QTRY_VERIFY(send->isEnabled());
    UI_TAP(ui, send);

    QTRY_COMPARE(chat->totalMessages(), 1);
    const ChatLines::Line &line = chat->chatContainer()->lines().back();
    QVERIFY(line.own);
    QCOMPARE(line.text.message(), QStringLiteral("See you at ten"));
    QVERIFY(line.arrived.isValid());
    QCOMPARE(fixture.count(QStringLiteral("sendChatMessage")), 1);
    QCOMPARE(chat->textToSend(), QString());
    QTRY_COMPARE(ui.find(QStringLiteral("tf_TextToSend"))->property("text").toString(), QString());
    QTRY_VERIFY(!send->isEnabled());
    // The keyboard stays with the input for the next message.
    QVERIFY(ui.find(QStringLiteral("tf_TextToSend"))->hasActiveFocus());
    QVERIFY(ui.waitFor(QStringLiteral("ownBubble")));
    QTRY_VERIFY(ui.find(QStringLiteral("lblTime")));
    QCOMPARE(ui.find(QStringLiteral("lblTime"))->property("text").toString(),
             ChatLines::timeText(line.arrived.time()));

    // Spaces alone are nothing to send.
    UI_TYPE(ui, QStringLiteral("   "));
    QVERIFY(!send->isEnabled());
    QVERIFY(!ui.tap(send));
    QCOMPARE(fixture.count(QStringLiteral("sendChatMessage")), 1);
}

void tst_ChatRightsUi::emptyChatSaysWhatWillAppear_data()
{
    addSizes();
}

void tst_ChatRightsUi::emptyChatSaysWhatWillAppear()
{
    QFETCH(QSize, size);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY2(ui.resize(size), qPrintable(ui.error()));
    AfterHostLoginView *meeting = openMeeting();
    QVERIFY(meeting);
    showChat(meeting);
    QVERIFY(ui.waitFor(QStringLiteral("chatContainer")));
    QQuickItem *empty = ui.waitFor(QStringLiteral("chatEmpty"));
    QVERIFY(empty);
    // One short line.
    QCOMPARE(empty->property("lineCount").toInt(), 1);
    SHOOT(QStringLiteral("chat-empty-") + tag);
    meeting->chatComponent()->addOwnLine(QStringLiteral("Hanna Host"), QStringLiteral("Hello"),
                                         QStringLiteral("Everyone"), 0);
    QTRY_VERIFY(!ui.find(QStringLiteral("chatEmpty")));
}

QTEST_MAIN(tst_ChatRightsUi)
#include "tst_ChatRightsUi.moc"
