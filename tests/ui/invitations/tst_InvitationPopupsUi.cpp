// The invite and address-book popups over the meeting screen, drawn by their QML files under the
// offscreen platform at phone and tablet sizes in both orientations, with screenshots.
#include "ApplicationFacade.h"
#include "Conference.h"
#include "UiChecks.h"
#include "Views/components/AddressBookPopup.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/InviteGuestView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "mvc/Command.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingClipboard.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// The requests go nowhere here; the popups are what is looked at.
class IgnoredRequest : public mvc::Command
{
public:
    void execute(const mvc::Notification &) override {}
};

// Three guests with a name, an address and a number on a line each, and two blank lines between
// the records. The second has no name and the third is long in both name and address, to strain
// the layout.
constexpr const char *GUESTS =
    "Gina Guest\r\ngina@guests.example\r\n7\r\n\r\n\r\nhal@guests.example\r\n3\r\n\r\n\r\n"
    "Kim Long-Surname Example\r\nkim.long.surname@a-rather-long-domain.example\r\n30";

} // namespace

namespace {

// Every control of the window at least a finger in size, except the buttons whose size their
// skins set (the popups' close buttons): the skins come with a change of their own, and their
// size is checked there.
QStringList smallTargetsBesideSkins(QQuickWindow *window)
{
    // Takes the full list of small targets and drops the faults of the skinned buttons by the text
    // of the message. The name must stand between ": " and a space, so a longer name that merely
    // begins with btnClose is still reported.
    QStringList faults = UiChecks::smallTargets(window->contentItem(), UiChecks::fingerSize());
    faults.removeIf([](const QString &fault) {
        for (const char *skinned : {"btnClose"})
            if (fault.contains(QLatin1String(": ") + QLatin1String(skinned) + QLatin1Char(' ')))
                return true;
        return false;
    });
    return faults;
}

} // namespace

// Both tests share one application and differ in how the popup opens: the invitation by the
// meeting view's click handler, the address book by a notification that the mediator answers. Each
// row fills the popup, measures it and takes a shot.
class tst_InvitationPopupsUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before each row, so a row that stopped half way leaves no popup or meeting screen to
    // the next.
    void init();

    void invitePopup_data();
    void invitePopup();
    void addressBookPopup_data();
    void addressBookPopup();

private:
    void addSizes();
    void resize(const QSize &size);
    AfterHostLoginView *openMeeting();
    QQuickItem *item(const char *objectName) const;
    void verifyShot(const QString &name);

    std::unique_ptr<Conference> conference;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // The engine owns this window as its root object; it is gone after engine.reset().
    QQuickWindow *window = nullptr;
};

void tst_InvitationPopupsUi::initTestCase()
{
    // The doubles are put in place before the Conference is created, so that its start already
    // finds them instead of the platform's real services.
    auto network = std::make_shared<RecordingNetworkInfo>();
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());
    PlatformServices::setBrowser(std::make_shared<RecordingBrowser>());
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());
    PlatformServices::setClipboard(std::make_shared<RecordingClipboard>());

    conference = std::make_unique<Conference>();
    LoginSelectionView::registerScreens();
    conference->initialize();
    Conference::registerQmlTypes();
    ApplicationFacade &facade = ApplicationFacade::getInstance();
    // Registered after conference->initialize(), as these empty commands have to stand in for
    // whatever the start set up under the same names.
    for (const char *name :
         {ApplicationFacade::SEND_INVITATIONS, ApplicationFacade::GET_ADDRESS_BOOK_DATA,
          ApplicationFacade::DELETE_GUEST_INVITATION, ApplicationFacade::SEND_GUEST_EMAIL})
        facade.registerCommand(
            name, [] { return std::unique_ptr<mvc::Command>(std::make_unique<IgnoredRequest>()); });
    // The registered meeting mediator opens the address book.
    facade.startApplication(nullptr);
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
    QCOMPARE(engine->rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    conference->applicationComplete();
    // The splash screen runs in real time here, so the wait is far longer than the five seconds
    // QTRY_VERIFY would give it.
    QTRY_VERIFY_WITH_TIMEOUT(!conference->splashVisible(), 20000);

    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(true);
    // A meeting that is under way, not one still connecting.
    state->setConnectionPhase(QStringLiteral("connected"));
    // The guest link is percent-encoded, with %3A for the colon and %2F for a slash; invitePopup()
    // expects it decoded in the link field.
    state->setLoginConfiguration(KeyValueRecord::parse(
        QStringLiteral("status=1&user_id=7&conference_id=12&email=host@x.example&name=Ann Host"
                       "&publicguesthashID=https%3A%2F%2Fmeet.example%2Fguest%2F5f2c9a1e")));
}

// The screens go before the engine, the engine before the Conference, and the doubles last, when
// nothing that may call them is left.
void tst_InvitationPopupsUi::cleanupTestCase()
{
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    engine.reset();
    conference.reset();
    PlatformServices::reset();
}

void tst_InvitationPopupsUi::init()
{
    // A KeptPopup is closed through its own close() first; closeAll() then takes whatever is still
    // open.
    for (QObject *popup : PopupHost::instance()->popups()) {
        if (auto *kept = qobject_cast<KeptPopup *>(popup))
            kept->close();
    }
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    // Deletes the dropped screens and popups now; item() searches by name and could otherwise come
    // upon one from the row before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_InvitationPopupsUi::addSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone-portrait") << QSize(360, 640);
    QTest::newRow("phone-landscape") << QSize(640, 360);
    QTest::newRow("tablet-landscape") << QSize(1280, 800);
    QTest::newRow("tablet-portrait") << QSize(800, 1280);
}

void tst_InvitationPopupsUi::resize(const QSize &size)
{
    window->resize(size);
    // The view size changes only after events have run. The widths measured later are fractions of
    // this size, so it has to be in force first.
    QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(size));
}

// Puts the meeting on top of the login screen that init() left, and gives null if another view is
// active.
AfterHostLoginView *tst_InvitationPopupsUi::openMeeting()
{
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    return qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
}

namespace {

// Delegates of a list are its items' visual children, not always their object children.
QQuickItem *findItem(QQuickItem *under, const QString &name)
{
    // Searches depth first: a child, then all below it, then its next sibling. The starting item
    // itself is not tested, and a hidden item counts as found.
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Starts at the window's root and so reaches both the screen and the popups above it. Where both
// use a name, the first in tree order is returned.
QQuickItem *tst_InvitationPopupsUi::item(const char *objectName) const
{
    return findItem(window->contentItem(), QString::fromLatin1(objectName));
}

void tst_InvitationPopupsUi::verifyShot(const QString &name)
{
    UI_SETTLE(window);
    // The touch check is masked out of the common set and made separately below, where the skinned
    // close buttons can be left out; the other checks stay on.
    UI_VERIFY_SHOT(window, "invitations", name,
                   UiChecks::Checks(UiChecks::All) & ~UiChecks::Checks(UiChecks::TouchTarget));
    const QStringList small = smallTargetsBesideSkins(window);
    QVERIFY2(small.isEmpty(), qPrintable(small.join(QLatin1Char('\n'))));
}

void tst_InvitationPopupsUi::invitePopup_data()
{
    addSizes();
}

void tst_InvitationPopupsUi::invitePopup()
{
    QFETCH(QSize, size);
    resize(size);
    AfterHostLoginView *meeting = openMeeting();
    QVERIFY(meeting);
    meeting->inviteGuests_clickHandler();
    auto *popup = qobject_cast<InviteGuestView *>(UtilityClass::getInstance()->invitationPopup());
    QVERIFY(popup);
    // One bare address and one with a name before it, the two ways a host may write them.
    popup->setEmails(QStringLiteral("gina@guests.example, Hal <hal@guests.example>"));
    popup->setMessage(QStringLiteral("Please join the planning meeting at ten."));
    popup->setSelectedIndex(2);
    QTRY_VERIFY(item("btn_sendInvitation"));
    QQuickItem *content = item("content");
    QVERIFY(content);
    // Three quarters of the window: 270 pixels at 360, 960 at 1280.
    QCOMPARE(content->width(), size.width() * 0.75);
    QCOMPARE(content->height(), popup->contentHeight());
    auto *link = item("tfGuestUrl");
    QVERIFY(link);
    QCOMPARE(link->property("text").toString(),
             QStringLiteral("https://meet.example/guest/5f2c9a1e"));
    // The link can be read and copied but not typed over.
    QCOMPARE(link->property("readOnly").toBool(), true);
    // Everything drawn inside the box.
    QQuickItem *send = item("btn_sendInvitation");
    // The button's lower edge is turned into the box's own coordinates, so it does not matter
    // where the popup stands in the window.
    const QPointF bottom = send->mapToItem(content, QPointF(0, send->height()));
    QVERIFY2(bottom.y() <= content->height(), qPrintable(QString::number(bottom.y())));
    verifyShot(QStringLiteral("invite-") + QString::fromLatin1(QTest::currentDataTag()));

    // Done after the shot, so that the picture shows the fields enabled.
    popup->setFieldsEnable(false);
    QTRY_VERIFY(!item("taEmails")->isEnabled());
    QVERIFY(!item("btnClose")->isEnabled());
    // Enabled again before closing, so that a locked state cannot carry over to the next row.
    popup->setFieldsEnable(true);
    popup->btnClose_clickHandler();
}

void tst_InvitationPopupsUi::addressBookPopup_data()
{
    addSizes();
}

void tst_InvitationPopupsUi::addressBookPopup()
{
    QFETCH(QSize, size);
    resize(size);
    QVERIFY(openMeeting());
    // Stands for the arrival of the address book. The popup is looked up right after, without a
    // wait, so it has to be opened while the notification is being sent.
    ApplicationFacade::getInstance().sendNotification(NoticeBoard::GET_ADDRESSBOOK_SUCCESS,
                                                      QString::fromLatin1(GUESTS));
    auto *popup = qobject_cast<AddressBookPopup *>(UtilityClass::getInstance()->addressPopup());
    QVERIFY(popup && popup->isOpen());
    // Rows 0 and 2 are ticked and row 1 is not, which puts both states in the picture.
    popup->addressBookList()->setChecked(0, true);
    popup->addressBookList()->setChecked(2, true);
    popup->setMessage(QStringLiteral("We start in five minutes."));
    // Index 2 is the last of the three guests, so the wait covers the whole list.
    QTRY_VERIFY(item("dataGroupRenderer2"));
    QQuickItem *row = item("dataGroupRenderer0");
    QCOMPARE(row->height(), UiChecks::fingerSize());
    QCOMPARE(row->width(), item("addressBookList")->width());
    // Seven tenths of the window: 252 pixels at 360, 896 at 1280.
    QCOMPARE(item("mainContent")->width(), size.width() * 0.70);
    // The slide pod behind has a delete button of its own: look inside the popup.
    QCOMPARE(item("mainContent")->findChild<QQuickItem *>(QStringLiteral("btn_delete"))->height(),
             popup->buttonHeight());
    // Of the four sizes only phone-landscape, 360 high, falls under this; phone-portrait has 640.
    if (size.height() < 600)
        QCOMPARE(item("btn_sendEmail")->height(), UiChecks::fingerSize());
    QQuickItem *box = item("mainContent");
    QQuickItem *send = item("btn_sendEmail");
    QVERIFY(send->mapToItem(box, QPointF(0, send->height())).y() <= box->height());
    verifyShot(QStringLiteral("addressbook-") + QString::fromLatin1(QTest::currentDataTag()));
    popup->btnClose_clickHandler();
}

QTEST_MAIN(tst_InvitationPopupsUi)
#include "tst_InvitationPopupsUi.moc"
