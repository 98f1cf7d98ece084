// The invite and address-book popups over the meeting screen, drawn by their QML files under the
// offscreen platform at phone and tablet sizes in both orientations, with screenshots. The
// addresses and messages are typed, the validity chosen, the rows ticked and the popups closed
// through the scene.
#include "ApplicationFacade.h"
#include "Conference.h"
#include "UiChecks.h"
#include "UiFixture.h"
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

// Three line breaks part the guests. The first and last have a name, an address and a number on
// lines of their own; the middle one starts at its address, so a row without a name is drawn as
// well. addressBookPopup() counts on this order: rows 0 and 2 are the two named guests.
constexpr const char *GUESTS =
    "Gina Guest\r\ngina@guests.example\r\n7\r\n\r\n\r\nhal@guests.example\r\n3\r\n\r\n\r\n"
    "Kim Long-Surname Example\r\nkim.long.surname@a-rather-long-domain.example\r\n30";

} // namespace

// Qt Test calls init() before each data row, so each size starts from a fresh login screen with no
// popup left open. A test then resizes the window, opens the meeting above the login screen, opens
// its popup, and checks what was typed or ticked against the C++ view that the popup's QML reports
// to.
class tst_InvitationPopupsUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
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

    UiFixture ui;
    // Taken from ui once it has started. item() reads it unchecked, so it must not be called
    // before initTestCase() has succeeded.
    QQuickWindow *window = nullptr;
};

// The recording services go in before ui.start(), so whatever the start asks of the platform meets
// a double.
void tst_InvitationPopupsUi::initTestCase()
{
    auto network = std::make_shared<RecordingNetworkInfo>();
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());
    PlatformServices::setBrowser(std::make_shared<RecordingBrowser>());
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());
    PlatformServices::setClipboard(std::make_shared<RecordingClipboard>());

    QVERIFY2(ui.start(), qPrintable(ui.error()));
    window = ui.window();
    ApplicationFacade &facade = ApplicationFacade::getInstance();
    // Each name gets a factory that makes a new ignored command whenever the facade asks for one.
    for (const char *name :
         {ApplicationFacade::SEND_INVITATIONS, ApplicationFacade::GET_ADDRESS_BOOK_DATA,
          ApplicationFacade::DELETE_GUEST_INVITATION, ApplicationFacade::SEND_GUEST_EMAIL})
        facade.registerCommand(
            name, [] { return std::unique_ptr<mvc::Command>(std::make_unique<IgnoredRequest>()); });
    // The registered meeting mediator opens the address book.
    facade.startApplication(nullptr);

    // This state is shared by all rows: init() does not set it again, so a test that changes it
    // must put it back.
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(true);
    // A meeting that is under way, not one still connecting.
    state->setConnectionPhase(QStringLiteral("connected"));
    // The guest link is percent-encoded because the record is itself a query string. invitePopup()
    // expects it decoded, with its colon and slashes back.
    state->setLoginConfiguration(KeyValueRecord::parse(
        QStringLiteral("status=1&user_id=7&conference_id=12&email=host@x.example&name=Ann Host"
                       "&publicguesthashID=https%3A%2F%2Fmeet.example%2Fguest%2F5f2c9a1e")));
}

// Reverse order of the set-up: the interface stops while the recording services are still in
// place.
void tst_InvitationPopupsUi::cleanupTestCase()
{
    ui.stop();
    PlatformServices::reset();
}

void tst_InvitationPopupsUi::init()
{
    for (QObject *popup : PopupHost::instance()->popups()) {
        // The cast gives null for a popup of another type, which is left to closeAll() below.
        if (auto *kept = qobject_cast<KeptPopup *>(popup))
            kept->close();
    }
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    // Objects given to deleteLater() live until their event is handled. Handling it now for all
    // receivers keeps items of the last row's screen from being found by name in the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The row name becomes the data tag and ends the picture's name, as in "invite-phone-portrait", so
// renaming a row renames its pictures.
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
    QVERIFY2(ui.resize(size), qPrintable(ui.error()));
}

// Null when the view on top is not a meeting; both tests check for that before going on.
AfterHostLoginView *tst_InvitationPopupsUi::openMeeting()
{
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    return qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
}

namespace {

// Delegates of a list are its items' visual children, not always their object children.
QQuickItem *findItem(QQuickItem *under, const QString &name)
{
    // Depth first: a child is compared before its own children, and the first match wins even if
    // it is hidden. The starting item must not be null.
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Searches the whole window, popups and the screen behind them alike. A name used in both needs a
// narrower search, as for "btn_delete" below.
QQuickItem *tst_InvitationPopupsUi::item(const char *objectName) const
{
    return findItem(window->contentItem(), QString::fromLatin1(objectName));
}

void tst_InvitationPopupsUi::verifyShot(const QString &name)
{
    UI_SHOOT(ui, "invitations", name);
}

void tst_InvitationPopupsUi::invitePopup_data()
{
    addSizes();
}

// The handler is called directly, while the fields, the list and the close button are worked
// through the scene.
void tst_InvitationPopupsUi::invitePopup()
{
    QFETCH(QSize, size);
    resize(size);
    AfterHostLoginView *meeting = openMeeting();
    QVERIFY(meeting);
    meeting->inviteGuests_clickHandler();
    auto *popup = qobject_cast<InviteGuestView *>(UtilityClass::getInstance()->invitationPopup());
    QVERIFY(popup);
    QVERIFY(ui.waitFor(QStringLiteral("taEmails")));
    UI_TAP(ui, QStringLiteral("taEmails"));
    UI_TYPE(ui, QStringLiteral("gina@guests.example, Hal <hal@guests.example>"));
    // Typed text reaches the view by way of the event loop, so the comparison is retried until it
    // holds or times out. The second address has a display name and angle brackets, and both must
    // arrive as typed.
    QTRY_COMPARE(popup->emails(), QStringLiteral("gina@guests.example, Hal <hal@guests.example>"));
    UI_TAP(ui, QStringLiteral("taMessage"));
    UI_TYPE(ui, QStringLiteral("Please join the planning meeting at ten."));
    QTRY_COMPARE(popup->message(), QStringLiteral("Please join the planning meeting at ten."));
    ui.closeKeyboard();
    // The validity from its list.
    UI_TAP(ui, QStringLiteral("spinnerList"));
    // Item names count from zero: "listItem2" is the third entry and must give index 2.
    QVERIFY(ui.waitFor(QStringLiteral("listItem2")));
    UI_TAP(ui, QStringLiteral("listItem2"));
    QTRY_COMPARE(popup->selectedIndex(), 2);
    // The list has to be gone before the box is measured and its picture taken.
    QTRY_VERIFY(!ui.find(QStringLiteral("listItem2")));
    QTRY_VERIFY(item("btn_sendInvitation"));
    QQuickItem *content = item("content");
    QVERIFY(content);
    // Three quarters of the window's width: 270 on a window 360 wide, 960 on one 1280 wide.
    QCOMPARE(content->width(), size.width() * 0.75);
    QCOMPARE(content->height(), popup->contentHeight());
    auto *link = item("tfGuestUrl");
    QVERIFY(link);
    QCOMPARE(link->property("text").toString(),
             QStringLiteral("https://meet.example/guest/5f2c9a1e"));
    QCOMPARE(link->property("readOnly").toBool(), true);
    // Everything drawn inside the box.
    QQuickItem *send = item("btn_sendInvitation");
    // The button's lower left corner in the box's own coordinates. A value above the box's height
    // would mean that the button sticks out below.
    const QPointF bottom = send->mapToItem(content, QPointF(0, send->height()));
    QVERIFY2(bottom.y() <= content->height(), qPrintable(QString::number(bottom.y())));
    verifyShot(QStringLiteral("invite-") + QString::fromLatin1(QTest::currentDataTag()));

    // Disabling the fields covers the close button too, so they are enabled again before it is
    // tapped; a disabled item takes no clicks.
    popup->setFieldsEnable(false);
    QTRY_VERIFY(!item("taEmails")->isEnabled());
    QVERIFY(!item("btnClose")->isEnabled());
    popup->setFieldsEnable(true);
    UI_TAP(ui, QStringLiteral("btnClose"));
    // The view is still read after it closes, so closing must not delete it at once.
    QTRY_VERIFY(!popup->isOpen());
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
    // The guest list arrives as a notification, as if the request had been answered, and the
    // meeting's mediator opens the popup in response. That is why the meeting must be open first.
    ApplicationFacade::getInstance().sendNotification(NoticeBoard::GET_ADDRESSBOOK_SUCCESS,
                                                      QString::fromLatin1(GUESTS));
    auto *popup = qobject_cast<AddressBookPopup *>(UtilityClass::getInstance()->addressPopup());
    QVERIFY(popup && popup->isOpen());
    // Waiting for the last of the three rows makes sure that the list has been filled.
    QVERIFY(ui.waitFor(QStringLiteral("dataGroupRenderer2")));
    // Row 1 stays unticked, so the comparison below also shows that an unticked guest is left out.
    for (const char *row : {"dataGroupRenderer0", "dataGroupRenderer2"}) {
        QQuickItem *rowItem = ui.find(QString::fromLatin1(row));
        QVERIFY(rowItem);
        // The checkbox is looked up inside its row, since the rows share that object name.
        UI_TAP(ui, rowItem->findChild<QQuickItem *>(QStringLiteral("checkbox")));
    }
    QTRY_COMPARE(
        popup->addressBookList()->checkedEmails(),
        (QStringList{"gina@guests.example", "kim.long.surname@a-rather-long-domain.example"}));
    UI_TAP(ui, QStringLiteral("taMessage"));
    UI_TYPE(ui, QStringLiteral("We start in five minutes."));
    QTRY_COMPARE(popup->message(), QStringLiteral("We start in five minutes."));
    ui.closeKeyboard();
    QQuickItem *row = item("dataGroupRenderer0");
    QCOMPARE(row->height(), UiChecks::fingerSize());
    QCOMPARE(row->width(), item("addressBookList")->width());
    // Seven tenths of the window's width: 252 on a window 360 wide, 896 on one 1280 wide.
    QCOMPARE(item("mainContent")->width(), size.width() * 0.70);
    // The slide pod behind has a delete button of its own: look inside the popup.
    QCOMPARE(item("mainContent")->findChild<QQuickItem *>(QStringLiteral("btn_delete"))->height(),
             popup->buttonHeight());
    // Of the four sizes only phone-landscape, 360 high, comes in here; phone-portrait is 640 high
    // and does not.
    if (size.height() < 600)
        QCOMPARE(item("btn_sendEmail")->height(), UiChecks::fingerSize());
    QQuickItem *box = item("mainContent");
    QQuickItem *send = item("btn_sendEmail");
    QVERIFY(send->mapToItem(box, QPointF(0, send->height())).y() <= box->height());
    verifyShot(QStringLiteral("addressbook-") + QString::fromLatin1(QTest::currentDataTag()));
    UI_TAP(ui, QStringLiteral("btnClose"));
    QTRY_VERIFY(!popup->isOpen());
}

// Supplies main(). The moc file is included below because a class with Q_OBJECT is defined in this
// source file.
QTEST_MAIN(tst_InvitationPopupsUi)
#include "tst_InvitationPopupsUi.moc"
