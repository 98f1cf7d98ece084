// The chat pod with links, own and private lines and a typing line, the meeting-wide rights
// popup and the per-guest panel, drawn by their QML on an X server at phone and tablet sizes in
// both orientations. Each check is one a user would notice: text cut off, a control under
// another, a target smaller than a finger; every shot is compared with its reviewed reference.

#include "ReadmeShots.h"
#include "SessionFixture.h"
#include "UiChecks.h"

#include "Conference.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/GuestRights.h"
#include "Views/components/LoginSelectionView.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "util/layout/Scaling.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using rtmp::amf::Value;

// One window serves all sizes: initTestCase() loads the application once, each row resizes it and
// opens a new meeting, and cleanup() takes the screens away again. A row goes through the chat,
// the rights popup and the guest panel in turn, measuring controls before each picture. Screen
// controls are found through screenItem(), popup controls through popupItem().
class tst_ChatRightsUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void chatAndRights_data();
    void chatAndRights();

private:
    QQuickItem *screenItem(const char *objectName) const;
    QQuickItem *popupItem(const char *objectName) const;
    AfterHostLoginView *openMeeting();
    void checkFingerSized(QQuickItem *control, const char *what);
    void checkInside(QQuickItem *control, const char *what);

    SessionFixture fixture;
    std::unique_ptr<Conference> conference;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Belongs to the engine as its root object, so it is not to be used after cleanupTestCase()
    // resets the engine.
    QQuickWindow *window = nullptr;
};

// The order matters: the doubles come before the application that uses them, and the QML types are
// registered before the engine loads a file that needs them.
void tst_ChatRightsUi::initTestCase()
{
    fixture.setUp(true);
    fixture.network->add(QStringLiteral("WIFI"), true);
    conference = std::make_unique<Conference>();
    LoginSelectionView::registerScreens();
    conference->initialize();
    Conference::registerQmlTypes();
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
    // load() returns nothing; a QML file that fails to load shows up here as a missing root
    // object.
    QCOMPARE(engine->rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    conference->applicationComplete();
    // Timers are recorded ones that move only when told to, so the splash's time is passed by hand
    // instead of being waited for.
    fixture.timers->advance(5000);
    QTRY_VERIFY(!conference->splashVisible());
}

// Popups and screens go first, then the engine with its QML objects, then the application they
// were shown for, and the doubles last.
void tst_ChatRightsUi::cleanupTestCase()
{
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    engine.reset();
    conference.reset();
    fixture.tearDown();
}

void tst_ChatRightsUi::cleanup()
{
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    // Carries out pending deleteLater() calls now, so that the next row does not meet views of
    // this one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Goes from the loader to the screen it holds and searches that screen's object tree. It gives
// null while the loader or its screen is not there, which lets callers poll for an item, and it
// also returns hidden items, so visibility is checked separately.
QQuickItem *tst_ChatRightsUi::screenItem(const char *objectName) const
{
    auto *loader = window->findChild<QQuickItem *>(QStringLiteral("screenLoader"));
    auto *screen = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    return screen ? screen->findChild<QQuickItem *>(QString::fromLatin1(objectName)) : nullptr;
}

namespace {

// Delegates of a list are its items' visual children, not always their object children.
QQuickItem *findItem(QQuickItem *under, const QString &name)
{
    for (QQuickItem *child : under->childItems()) {
        // A hidden match is passed over, but its children are still searched. Waiting on this
        // lookup therefore waits until the item is visible, not merely created.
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

// Takes null as well and reports it under the given name, so callers can pass a lookup straight
// in.
void tst_ChatRightsUi::checkFingerSized(QQuickItem *control, const char *what)
{
    QVERIFY2(control, what);
    // Half a pixel is allowed for rounding: where 48 units scale to 48 pixels, 47.5 passes and 47
    // fails.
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
    // Scene coordinates include the offsets of all parents, so the rectangle can be compared with
    // the window itself.
    const QRectF place = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    const QRectF shown(0, 0, window->width(), window->height());
    // The window is widened by half a pixel on each side: at 360 wide, a right edge at 360.5
    // passes and one at 361 fails.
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

// Sets the shared state before the view is made, and sends the attendees only once the view is
// there to receive them. Returns null if the meeting did not become the active view.
AfterHostLoginView *tst_ChatRightsUi::openMeeting()
{
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(true);
    // The same ID as Hanna Host in the list below, which makes this user the host. A message
    // addressed to "c1" is thus one for this user alone.
    state->setClientID(QStringLiteral("c1"));
    state->setConnectionPhase(QStringLiteral("connected"));
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    if (!meeting)
        return nullptr;
    // TOTAL must match the number of people below. Each person is spread over numbered keys: index
    // 1 gives NAME-1 "Gustav Guest", ID-1 "c2" and OPERATOR-1 "false".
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
    // Rights are the strings "true" and "false", not booleans. All thirteen start as "false"; the
    // second loop overwrites four of them, since inserting an existing key replaces its value.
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
    // The three guests start with equal rights; the host has no entry.
    for (const char *id : {"c2", "c3", "c4"})
        table.insert(QLatin1String(id), rights);
    state->setGuestRightsArray(table);
    return meeting;
}

void tst_ChatRightsUi::chatAndRights_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone-portrait") << QSize(360, 640);
    QTest::newRow("phone-landscape") << QSize(640, 360);
    QTest::newRow("tablet-portrait") << QSize(800, 1280);
    QTest::newRow("tablet-landscape") << QSize(1280, 800);
}

// The steps build on each other: the chat is filled and pictured first, the rights popup is opened
// and closed, and the guest panel comes last.
void tst_ChatRightsUi::chatAndRights()
{
    QFETCH(QSize, size);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    window->resize(size);
    // The views take their layout from the navigator's size, so the meeting is opened only when
    // the new size has arrived there.
    QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(size));
    AfterHostLoginView *meeting = openMeeting();
    QVERIFY(meeting);
    QTRY_VERIFY(screenItem("chatContainer"));
    // Where the column is short, the chat stands behind its tab; on a phone it is a sheet
    // that slides up.
    meeting->showLeftPane(QStringLiteral("chat"));
    // The sheet must have stopped moving, or the places measured below would be those of a slide
    // still under way.
    if (QQuickItem *sheet = screenItem("sheet"))
        QTRY_VERIFY(sheet->property("settled").toBool());

    // Stands in for a line arriving from the server. "to" is either "Everyone" or one client's ID.
    auto deliver = [](const char *from, const char *user, const char *to, const char *text) {
        SessionFixture::send(NoticeBoard::NEW_MESSAGE,
                             Value::object({{"from", Value(from)},
                                            {"user", Value(user)},
                                            {"to", Value(to)},
                                            {"chatMessage", Value(text)}}));
    };
    deliver("c2", "Gustav Guest", "Everyone",
            "Good morning! The agenda is on www.example.org/agenda");
    // A long name, a link with a query and text that looks like markup, all in one line, to put
    // the layout under strain.
    deliver("c3", "Maximiliane Annabelle von Langenamen-Lindqvist", "Everyone",
            "Slides: https://example.com/deck?id=42&lang=en and a <b>bold</b> claim");
    deliver("c4", "Ola", "c1", "Private: can you share the notes after the call?");
    // The user's own line does not arrive as a message here but is added to the chat directly.
    meeting->chatComponent()->addOwnLine(QStringLiteral("Hanna Host"),
                                         QStringLiteral("Sure, I will send them to everyone."),
                                         QStringLiteral("Everyone"), 0);
    SessionFixture::send(
        NoticeBoard::UPDATE_TYPING_STATUS,
        Value::object({{"totalTyping", Value(1)}, {"userName", Value("Maximiliane Annabelle")}}));
    // Three delivered lines and the own one. The typing line is a separate item and does not
    // count.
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
    // Text that is not shortened may still run past its item, so the drawn width is compared as
    // well, with half a pixel to spare.
    QVERIFY2(shownRecipient->property("contentWidth").toReal() <= shownRecipient->width() + 0.5,
             "the recipient is wider than its place");
    SHOOT(QStringLiteral("chat-") + tag);
    ReadmeShots::keep(window, QStringLiteral("chat"));

    meeting->guestRightsForEveryone_clickHandler();
    // The popup is drawn outside the screen's loader, where screenItem() would not find it.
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
    // The popup has to go before the guest panel opens, or it would cover the panel in the next
    // picture.
    PopupHost::instance()->closeAll();

    meeting->btn_GuestRights_clickHandler();
    QTRY_VERIFY(screenItem("lstGuestRights") && screenItem("lstGuestRights")->isVisible());
    meeting->guestRightsTool()->rowTapped(1);
    QTRY_VERIFY(screenItem("singleGuestRightList")->isVisible());
    for (const char *box : {"chbVoice", "chbLiveVideo"}) {
        // The rights popup used these names too, so the search is kept to the panel's own list.
        checkFingerSized(findItem(screenItem("singleGuestRightList"), QString::fromLatin1(box)),
                         box);
    }
    // The panel stands over the pods and the column on purpose.
    SHOOT(QStringLiteral("guest-panel-") + tag,
          UiChecks::Checks(UiChecks::All).setFlag(UiChecks::OverlappingText, false));
}

QTEST_MAIN(tst_ChatRightsUi)
#include "tst_ChatRightsUi.moc"
