// The invitation and address-book popups with the meeting screen and its mediator, without
// QML: the rows of an address-book answer, the sizes, the link on the clipboard, what is sent
// and when the fields come back.
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/AddressBookPopup.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/InviteGuestView.h"
#include "Views/components/PopUpListContainer.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/GuestEmailRequest.h"
#include "model/vocs/InvitationRequest.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "mvc/Command.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingClipboard.h"
#include "util/layout/Scaling.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// One request as it left the application: the notification name and a copy of its body. The body
// stays in a std::any, so a test has to cast it to the exact type that was sent, or the cast
// throws.
struct Sent
{
    QString name;
    std::any body;
};

// The facade gets the recording command by type, so a test holds no instance to ask. This one list
// is shared by all of them. It outlives a single test and is emptied in init.
QList<Sent> &sent()
{
    static QList<Sent> list;
    return list;
}

// Takes the place of the web requests, so that the test sees exactly what would go out.
class RecordRequest : public mvc::Command
{
public:
    // Copies name and body and answers nothing. A popup that waits for a report keeps waiting
    // until the test sends the notice itself, which makes the waiting state observable.
    void execute(const mvc::Notification &n) override
    {
        sent().append({QString::fromStdString(n.getName()), n.getBody()});
    }
};

// Two records in the format of the address-book answer. Lines within a record are separated by one
// CRLF, records by three. The first has two lines, address and number; the second has a name in
// front of them.
constexpr const char *TWO_GUESTS = "a@x.example\r\n7\r\n\r\n\r\nBob Guest\r\nb@y.example\r\n3";

} // namespace

// Lets the row list serve as a test data column. It has to stand outside the unnamed namespace and
// before the first use of the type.
Q_DECLARE_METATYPE(QList<AddressBookRow>)

class tst_InvitationPopups : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addressBookAnswer_data();
    void addressBookAnswer();
    void addressBookListPassesTheModelTester();
    void inviteSizes_data();
    void inviteSizes();
    void addressBookSizes_data();
    void addressBookSizes();
    void inviteEntryOpensTheKeptPopupWithTheDecodedLink();
    void copyPutsTheLinkOnTheClipboard();
    void sendDisablesTheFieldsUntilTheReport_data();
    void sendDisablesTheFieldsUntilTheReport();
    void nothingIsSentForEmptyOrWrongAddresses_data();
    void nothingIsSentForEmptyOrWrongAddresses();
    void validityListChoosesTheDays();
    void closeResetsAndKeepsThePopup();
    void leavingTheMeetingClosesThePopups();
    void addressBookOpensOnlyOverTheMeeting();
    void selectAllDeleteAndRebuild();
    void emailToTickedGuests_data();
    void emailToTickedGuests();
    void closingEmptiesTheAddressBook();
    void removalFailureSaysHowFarItGot_data();
    void removalFailureSaysHowFarItGot();

private:
    AfterHostLoginView *openMeeting();
    InviteGuestView *openInvitePopup(AfterHostLoginView *meeting);
    AddressBookPopup *openAddressBook(const QString &answer);
    QStringList sentNames() const;
    QStringList alerts() const;

    SessionFixture fixture;
    // Held here as well as by PlatformServices, so that a test can read what was written to it.
    std::shared_ptr<RecordingClipboard> clipboard;
};

// Runs before every test function and every data row. The login record supplies the values that
// the requests are later compared with: conference, host address, host name and the guest link.
void tst_InvitationPopups::init()
{
    fixture.setUp(true);
    UtilityClass *state = UtilityClass::getInstance();
    // The record is a chain of key=value pairs joined by &. The link is percent-encoded inside it,
    // so its own = (%3D) and ? (%3F) do not disturb the pairs. The popup is expected to show it
    // decoded, with %20 as a blank.
    state->setLoginConfiguration(KeyValueRecord::parse(
        QStringLiteral("status=1&user_id=7&conference_id=12&email=host@x.example&name=Ann Host"
                       "&publicguesthashID=https%3A%2F%2Fmeet.example%2Fguest%2Fab%20c%3Fk%3D1")));
    clipboard = std::make_shared<RecordingClipboard>();
    PlatformServices::setClipboard(clipboard);
    ApplicationFacade &facade = ApplicationFacade::getInstance();
    // Registered after the fixture is set up, so these are the latest registrations for the four
    // names and no test reaches the network.
    for (const char *name :
         {ApplicationFacade::SEND_INVITATIONS, ApplicationFacade::GET_ADDRESS_BOOK_DATA,
          ApplicationFacade::DELETE_GUEST_INVITATION, ApplicationFacade::SEND_GUEST_EMAIL})
        facade.registerCommand<RecordRequest>(name);
    sent().clear();
}

void tst_InvitationPopups::cleanup()
{
    // The popups are kept for the run; each test starts without them.
    UtilityClass *state = UtilityClass::getInstance();
    // The popups go before the session is torn down. Deleting a null pointer does nothing, so a
    // test need not have opened both.
    delete state->invitationPopup();
    delete state->addressPopup();
    fixture.tearDown();
    PlatformServices::setClipboard(nullptr);
}

// Puts a plain object beneath the meeting, so that a test can pop the meeting and still have a
// screen below. The popups open over whatever this leaves as the active view.
AfterHostLoginView *tst_InvitationPopups::openMeeting()
{
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    meeting->initialize();
    return meeting;
}

// Takes the way of a user, through the tools panel and its entry. The popup is then fetched from
// the shared state, where it is kept between openings, so two calls can return the same object.
InviteGuestView *tst_InvitationPopups::openInvitePopup(AfterHostLoginView *meeting)
{
    meeting->btn_tools_clickHandler();
    meeting->inviteGuests_clickHandler();
    return qobject_cast<InviteGuestView *>(UtilityClass::getInstance()->invitationPopup());
}

// Feeds in the answer directly, without a request before it. The popup is returned whether or not
// it opened, so a test that needs it visible has to check isOpen.
AddressBookPopup *tst_InvitationPopups::openAddressBook(const QString &answer)
{
    SessionFixture::send(NoticeBoard::GET_ADDRESSBOOK_SUCCESS, answer);
    return qobject_cast<AddressBookPopup *>(UtilityClass::getInstance()->addressPopup());
}

QStringList tst_InvitationPopups::sentNames() const
{
    QStringList names;
    for (const Sent &s : sent())
        names << s.name;
    return names;
}

// Joins title and message of each open alert with " / ", so that a single comparison covers the
// number of alerts, their order and their text.
QStringList tst_InvitationPopups::alerts() const
{
    QStringList texts;
    for (MyPopupComponent *popup : SessionFixture::popups())
        texts << popup->title() + QStringLiteral(" / ") + popup->message();
    return texts;
}

void tst_InvitationPopups::addressBookAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<AddressBookRow>>("rows");
    QTest::newRow("empty") << QString() << QList<AddressBookRow>{};
    // A record of two lines has no name and leaves that field empty; with three lines the first is
    // the name.
    QTest::newRow("two and three lines")
        << QString::fromLatin1(TWO_GUESTS)
        << QList<AddressBookRow>{{"", "a@x.example", "7"}, {"Bob Guest", "b@y.example", "3"}};
    QTest::newRow("one guest per record, in answer order")
        << QStringLiteral(
               "c@x.example\r\n1\r\n\r\n\r\na@x.example\r\n9\r\n\r\n\r\nb@x.example\r\n4")
        << QList<AddressBookRow>{
               {"", "c@x.example", "1"}, {"", "a@x.example", "9"}, {"", "b@x.example", "4"}};
    // The separator after the last record must not produce an extra empty row.
    QTest::newRow("trailing separator") << QStringLiteral("a@x.example\r\n7\r\n\r\n\r\n")
                                        << QList<AddressBookRow>{{"", "a@x.example", "7"}};
    // One line or four lines do not form a guest. Such a record still yields a row without values,
    // so the rows after it keep the position they have in the answer: here the valid guest stays
    // at index 1.
    QTest::newRow("odd records keep their place without values")
        << QStringLiteral("lonely\r\n\r\n\r\na@x.example\r\n7\r\n\r\n\r\n1\r\n2\r\n3\r\n4")
        << QList<AddressBookRow>{{}, {"", "a@x.example", "7"}, {}};
    // Without a triple break this is one record of four lines, hence a single empty row and not
    // two guests.
    QTest::newRow("a single line break is not a record separator")
        << QStringLiteral("a@x.example\r\n7\r\nb@x.example\r\n3") << QList<AddressBookRow>{{}};
}

void tst_InvitationPopups::addressBookAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QList<AddressBookRow>, rows);
    QCOMPARE(AddressBookList::parse(answer), rows);
}

void tst_InvitationPopups::addressBookListPassesTheModelTester()
{
    AddressBookList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Watches the number of rows announced to the view. Ticking, selecting all and disabling the
    // list must not trigger it.
    QSignalSpy counted(&list, &AddressBookList::countChanged);
    list.setDataProvider(QString::fromLatin1(TWO_GUESTS));
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.data(list.index(1), AddressBookList::NameRole).toString(), "Bob Guest");
    list.setChecked(1, true);
    QCOMPARE(list.checkedEmails(), QStringList{"b@y.example"});
    list.selectAll();
    // The addresses come in row order, not in the order of ticking: row 1 was ticked first but is
    // listed second.
    QCOMPARE(list.checkedEmails(), (QStringList{"a@x.example", "b@y.example"}));
    list.setEnabled(false);
    list.setChecked(0, false); // a disabled list takes no ticks
    QCOMPARE(list.checkedEmails().size(), 2);
    list.setEnabled(true);
    list.setDataProvider(QStringLiteral("a@x.example\r\n7"));
    QCOMPARE(list.checkedEmails(), QStringList{}); // new rows come unticked
    list.clear();
    QCOMPARE(list.rowCount(), 0);
    // Three announcements for three changes of content: 0 to 2 rows, 2 to 1, and 1 to 0.
    QCOMPARE(counted.count(), 3);
}

void tst_InvitationPopups::inviteSizes_data()
{
    QTest::addColumn<QSizeF>("screen");
    QTest::newRow("phone") << QSizeF(360, 640);
    QTest::newRow("phone landscape") << QSizeF(640, 360);
    QTest::newRow("tablet") << QSizeF(800, 1280);
}

void tst_InvitationPopups::inviteSizes()
{
    QFETCH(QSizeF, screen);
    // The size is set before the screen and the popup exist, so this part checks the layout on
    // opening. The turn at the end checks the update of an open popup.
    ScreenNavigator::instance()->setViewSize(screen);
    InviteGuestView *popup = openInvitePopup(openMeeting());
    QVERIFY(popup && popup->isOpen());
    // The popup itself covers the whole screen; the visible box is its content, centred within it.
    // On a 360 wide phone the box is 270 wide. Its height is a scaled constant and does not depend
    // on the screen.
    QCOMPARE(QSizeF(popup->width(), popup->height()), screen);
    const QRectF box = popup->content();
    QCOMPARE(box.width(), screen.width() * 0.75);
    QCOMPARE(box.height(), Scaling::rescale(320));
    QCOMPARE(box.center(), QPointF(screen.width() / 2, screen.height() / 2));
    // It follows a turn of the device while open.
    ScreenNavigator::instance()->setViewSize(screen.transposed());
    // After the turn the former height is the width: 640 * 0.75 = 480 for the first row.
    QCOMPARE(popup->content().width(), screen.height() * 0.75);
}

void tst_InvitationPopups::addressBookSizes_data()
{
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<qreal>("buttonHeight");
    QTest::addColumn<qreal>("gap");
    // The height of the screen decides, not its width: 800 x 480 gets the low buttons, 360 x 640
    // the high ones. The small gap is a plain 15, not scaled like the others, and is written 15.0
    // because the column holds qreal values.
    QTest::newRow("480 high") << QSizeF(800, 480) << Scaling::rescale(44) << 15.0;
    QTest::newRow("599 high") << QSizeF(360, 599) << Scaling::rescale(44) << 15.0;
    QTest::newRow("phone") << QSizeF(360, 640) << Scaling::rescale(48) << Scaling::rescale(20);
    QTest::newRow("tablet") << QSizeF(800, 1280) << Scaling::rescale(48) << Scaling::rescale(20);
}

void tst_InvitationPopups::addressBookSizes()
{
    QFETCH(QSizeF, screen);
    QFETCH(qreal, buttonHeight);
    QFETCH(qreal, gap);
    ScreenNavigator::instance()->setViewSize(screen);
    openMeeting();
    AddressBookPopup *popup = openAddressBook(QString::fromLatin1(TWO_GUESTS));
    QVERIFY(popup && popup->isOpen());
    QCOMPARE(QSizeF(popup->width(), popup->height()), screen);
    // The box is a share of the screen in both directions, unlike that of the invitation popup:
    // 360 x 640 gives 252 x 608.
    QCOMPARE(popup->content().size(), QSizeF(screen.width() * 0.70, screen.height() * 0.95));
    QCOMPARE(popup->content().center(), QPointF(screen.width() / 2, screen.height() / 2));
    QCOMPARE(popup->buttonHeight(), buttonHeight);
    QCOMPARE(popup->gap(), gap);
}

void tst_InvitationPopups::inviteEntryOpensTheKeptPopupWithTheDecodedLink()
{
    AfterHostLoginView *meeting = openMeeting();
    InviteGuestView *popup = openInvitePopup(meeting);
    QVERIFY(popup);
    // Choosing the entry also folds the tools panel away and releases its button, so the popup
    // does not lie over an open panel.
    QVERIFY(!meeting->meetingToolsVisible());
    QVERIFY(!meeting->btnTools()->selected());
    QCOMPARE(popup->guestUrl(), QStringLiteral("https://meet.example/guest/ab c?k=1"));
    QCOMPARE(popup->activeView(), meeting);
    QVERIFY(PopupHost::instance()->isOpen(popup));
    popup->setEmails(QStringLiteral("typed@x.example"));
    popup->btnClose_clickHandler();
    QVERIFY(!popup->isOpen());
    // Lets pending events run, so that a deletion deferred by the close would take effect before
    // the popup is asked for again.
    SessionFixture::processEvents();

    // A later meeting screen shows the same popup again.
    ScreenNavigator::instance()->popView();
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    auto *again = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    // The same object has to come back, now attached to the new screen. Had it kept the old one,
    // activeView would still refer to a screen that was popped.
    QCOMPARE(openInvitePopup(again), popup);
    QCOMPARE(popup->activeView(), again);
    QVERIFY(popup->isOpen());
}

void tst_InvitationPopups::copyPutsTheLinkOnTheClipboard()
{
    InviteGuestView *popup = openInvitePopup(openMeeting());
    popup->btn_copyToClipboard_clickHandler();
    // Comparing with the whole list shows that there was exactly one write and that it held the
    // decoded link, not the encoded form of the login record.
    QCOMPARE(clipboard->written, QStringList{"https://meet.example/guest/ab c?k=1"});
    QCOMPARE(alerts(), QStringList{"Link Copied / The guest login link has been copied to the "
                                   "clipboard."});
    QCOMPARE(SessionFixture::popups().first()->closeLabel(), QStringLiteral("OK"));
}

void tst_InvitationPopups::sendDisablesTheFieldsUntilTheReport_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("alert");
    // Qt Test stores a plain C string in a data row as a QString, which is why these rows match
    // the QString columns.
    QTest::newRow("sent") << NoticeBoard::INVITATIONS_SEND_SUCCESS
                          << "Information / The Invitation(s) have been sent.";
    QTest::newRow("refused") << NoticeBoard::INVITATIONS_SEND_FAILED
                             << "Warning / The invitation(s) could not be sent. Nothing was "
                                "sent; please try again.";
}

void tst_InvitationPopups::sendDisablesTheFieldsUntilTheReport()
{
    QFETCH(QString, report);
    QFETCH(QString, alert);
    InviteGuestView *popup = openInvitePopup(openMeeting());
    popup->setEmails(QStringLiteral("a@x.example, Bob <b@y.example>"));
    popup->setMessage(QStringLiteral("Join us & bring slides"));
    popup->setSelectedIndex(3);
    popup->btn_sendInvitation_clickHandler();

    QCOMPARE(sentNames(), QStringList{ApplicationFacade::SEND_INVITATIONS});
    // Conference and host come from the login record set in init, the rest from the fields of the
    // popup. The addresses are passed on as typed, names and brackets included, and the & in the
    // message is still unencoded at this point.
    const auto request = std::any_cast<InvitationRequest>(sent().first().body);
    QCOMPARE(request.conference_id, QStringLiteral("12"));
    QCOMPARE(request.emails, QStringLiteral("a@x.example, Bob <b@y.example>"));
    // The days are read from the validity list itself, so the test holds whatever period the
    // fourth entry stands for.
    QCOMPARE(request.days, InviteGuestView::validityItems().at(3).days);
    QCOMPARE(request.msg, QStringLiteral("Join us & bring slides"));
    QCOMPARE(request.host_email, QStringLiteral("host@x.example"));
    QCOMPARE(request.host_name, QStringLiteral("Ann Host"));
    QVERIFY(!popup->fieldsEnabled());
    // Neither a second send nor the close button act while the answer is awaited.
    popup->btn_sendInvitation_clickHandler();
    popup->btnClose_clickHandler();
    QCOMPARE(sent().size(), 1);
    QVERIFY(popup->isOpen());

    // The notice name is needed as a C string. The temporary byte array lives until the end of
    // this statement, which covers the whole send.
    SessionFixture::send(report.toLatin1().constData());
    QVERIFY(popup->fieldsEnabled());
    QCOMPARE(alerts(), QStringList{alert});
    // The entries survive a failure as well as a success, so the user can send again without
    // typing them anew.
    QCOMPARE(popup->emails(), QStringLiteral("a@x.example, Bob <b@y.example>"));
    QCOMPARE(popup->message(), QStringLiteral("Join us & bring slides"));
    QCOMPARE(popup->selectedIndex(), 3);
}

// The second column is the text that the warning has to quote. Where it is empty, the popup is
// expected to stay silent as well as send nothing.
void tst_InvitationPopups::nothingIsSentForEmptyOrWrongAddresses_data()
{
    QTest::addColumn<QString>("emails");
    QTest::addColumn<QString>("named");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "  \n "
                                 << "";
    // One wrong address holds back the whole invitation, including the valid one, and the warning
    // names just the wrong part.
    QTest::newRow("one of two wrong") << "a@x.example, nobody"
                                      << "nobody";
    QTest::newRow("no top-level domain") << "a@x"
                                         << "a@x";
    QTest::newRow("two at signs") << "a@b@x.example"
                                  << "a@b@x.example";
    // With an unclosed bracket the warning quotes the text in front of it, whereas text after a
    // closed bracket makes it quote the entire entry.
    QTest::newRow("unclosed bracket") << "Bob <b@y.example"
                                      << "Bob";
    QTest::newRow("text after bracket") << "Bob <b@y.example> x"
                                        << "Bob <b@y.example> x";
    QTest::newRow("empty domain label") << "a@x..example"
                                        << "a@x..example";
}

void tst_InvitationPopups::nothingIsSentForEmptyOrWrongAddresses()
{
    QFETCH(QString, emails);
    QFETCH(QString, named);
    InviteGuestView *popup = openInvitePopup(openMeeting());
    popup->setEmails(emails);
    popup->btn_sendInvitation_clickHandler();
    QCOMPARE(sent().size(), 0);
    // The fields stay usable, because no answer is on its way that could enable them again.
    QVERIFY(popup->fieldsEnabled());
    if (named.isEmpty()) {
        QCOMPARE(alerts(), QStringList{});
    } else {
        QCOMPARE(alerts().size(), 1);
        // Compares just the beginning, up to the quoted entry, and prints the actual alert when it
        // differs.
        QVERIFY2(alerts().first().startsWith(QStringLiteral("Warning / \"%1\"").arg(named)),
                 qPrintable(alerts().first()));
    }
    QCOMPARE(popup->emails(), emails);
}

void tst_InvitationPopups::validityListChoosesTheDays()
{
    InviteGuestView *popup = openInvitePopup(openMeeting());
    QCOMPARE(popup->selectedIndex(), 0);
    popup->spinnerList_clickHandler();
    PopUpListContainer *list = nullptr;
    // The invitation popup is open too, so the list has to be picked out by its type; the first
    // match is kept.
    for (QObject *open : PopupHost::instance()->popups())
        list = list ? list : qobject_cast<PopUpListContainer *>(open);
    QVERIFY(list);
    QCOMPARE(list->items(), popup->validityLabels());
    list->itemTapped(2);
    // Index 2 is the third entry. Its days are handled as the text "7", the form in which the
    // request carries them, while the label is for display.
    QCOMPARE(popup->selectedIndex(), 2);
    QCOMPARE(popup->selectedDays(), QStringLiteral("7"));
    QCOMPARE(popup->selectedLabel(), QStringLiteral("1 week"));
}

void tst_InvitationPopups::closeResetsAndKeepsThePopup()
{
    InviteGuestView *popup = openInvitePopup(openMeeting());
    // A QPointer turns null when its object is deleted. That makes it possible to prove, after the
    // pending events have run, that closing did not destroy the popup, before the plain pointer is
    // used again.
    QPointer<InviteGuestView> kept(popup);
    popup->setEmails(QStringLiteral("a@x.example"));
    popup->setMessage(QStringLiteral("Hello"));
    popup->setSelectedIndex(4);
    popup->btnClose_clickHandler();
    SessionFixture::processEvents();
    QVERIFY(kept);
    QVERIFY(!popup->isOpen());
    QVERIFY(!PopupHost::instance()->isOpen(popup));
    QCOMPARE(popup->emails(), QString());
    QCOMPARE(popup->message(), QString());
    // The validity goes back to the first entry, along with the emptied texts, so the next
    // invitation starts fresh.
    QCOMPARE(popup->selectedIndex(), 0);
    QCOMPARE(sent().size(), 0);
}

// Brings both popups into the waiting state and then removes the meeting beneath them. The close
// button is ignored while an answer is awaited, but leaving the meeting must close them anyway and
// enable the fields, or a kept popup would stay locked for the next meeting.
void tst_InvitationPopups::leavingTheMeetingClosesThePopups()
{
    InviteGuestView *invite = openInvitePopup(openMeeting());
    invite->setEmails(QStringLiteral("a@x.example"));
    invite->btn_sendInvitation_clickHandler();
    QVERIFY(!invite->fieldsEnabled());
    AddressBookPopup *book = openAddressBook(QString::fromLatin1(TWO_GUESTS));
    book->addressBookList()->setChecked(0, true);
    book->btn_sendEmail_clickHandler();
    QVERIFY(!book->fieldsEnabled());

    // Sent out of the meeting before either answer came: the next meeting finds them usable.
    ScreenNavigator::instance()->popView();
    SessionFixture::processEvents();
    QVERIFY(!invite->isOpen());
    QVERIFY(!book->isOpen());
    QVERIFY(invite->fieldsEnabled());
    QVERIFY(book->fieldsEnabled());
    // The list has its own enabled state besides the fields of the popup. If it stayed off, it
    // would take no ticks next time.
    QVERIFY(book->addressBookList()->enabled());
    QCOMPARE(invite->emails(), QString());
    QCOMPARE(book->addressBookList()->rowCount(), 0);
}

void tst_InvitationPopups::addressBookOpensOnlyOverTheMeeting()
{
    // The active screen is not a meeting here, so the answer creates the popup but must not show
    // it.
    ScreenNavigator::instance()->pushView([] { return new QObject; });
    AddressBookPopup *popup = openAddressBook(QString::fromLatin1(TWO_GUESTS));
    QVERIFY(popup);
    QVERIFY(!popup->isOpen());

    AfterHostLoginView *meeting = openMeeting();
    meeting->btn_tools_clickHandler();
    meeting->addressBook_clickHandler();
    QVERIFY(!meeting->meetingToolsVisible());
    // The menu entry only asks for the data. The popup opens when the answer arrives, which the
    // next line imitates.
    QCOMPARE(sentNames(), QStringList{ApplicationFacade::GET_ADDRESS_BOOK_DATA});
    QCOMPARE(openAddressBook(QString::fromLatin1(TWO_GUESTS)), popup);
    QVERIFY(popup->isOpen());
    QCOMPARE(popup->activeView(), meeting);
    // Two rows and not four, since the second answer replaces the rows of the first.
    QCOMPARE(popup->addressBookList()->rowCount(), 2);
}

void tst_InvitationPopups::selectAllDeleteAndRebuild()
{
    openMeeting();
    AddressBookPopup *popup = openAddressBook(QString::fromLatin1(TWO_GUESTS));
    QAbstractItemModelTester tester(popup->addressBookList(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Attached after the first filling, so the count covers just the rebuild that follows the
    // deletion.
    QSignalSpy rebuilt(popup->addressBookList(), &QAbstractItemModel::modelReset);
    popup->btn_selectAll_clickHandler();
    popup->btn_delete_clickHandler();
    QCOMPARE(sentNames(), QStringList{ApplicationFacade::DELETE_GUEST_INVITATION});
    // A single request carries all ticked addresses as a list of strings, in row order.
    QCOMPARE(std::any_cast<QStringList>(sent().first().body),
             (QStringList{"a@x.example", "b@y.example"}));
    // Unlike sending e-mail, a deletion does not lock the fields while its answer is awaited.
    QVERIFY(popup->fieldsEnabled());

    // The success notice carries the remaining address book in the same format as the first
    // answer. The list is rebuilt from it in one reset, with the new row unticked.
    SessionFixture::send(NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS,
                         QStringLiteral("c@z.example\r\n2"));
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(popup->addressBookList()->rows(),
             (QList<AddressBookRow>{{"", "c@z.example", "2", false}}));
    SessionFixture::send(NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS, QString());
    QCOMPARE(popup->addressBookList()->rowCount(), 0);
}

void tst_InvitationPopups::emailToTickedGuests_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("alert");
    QTest::newRow("sent") << NoticeBoard::SEND_EMAIL_GUEST_SUCCESS
                          << "Information / The Email(s) have been sent.";
    QTest::newRow("refused") << NoticeBoard::SEND_EMAIL_GUEST_FAILED
                             << "Warning / The e-mail(s) could not be sent. Nothing was sent; "
                                "please try again.";
}

void tst_InvitationPopups::emailToTickedGuests()
{
    QFETCH(QString, report);
    QFETCH(QString, alert);
    openMeeting();
    // Appending a triple break and two more lines makes a third record, so the rows 0 and 2 can be
    // ticked with an unticked one between them.
    AddressBookPopup *popup = openAddressBook(QString::fromLatin1(TWO_GUESTS) +
                                              QStringLiteral("\r\n\r\n\r\nc@z.example\r\n1"));
    // Ticked from the bottom up on purpose: the request must still list the addresses in row
    // order, joined by a comma without a blank.
    popup->addressBookList()->setChecked(2, true);
    popup->addressBookList()->setChecked(0, true);
    popup->setMessage(QStringLiteral("See you at ten"));
    popup->btn_sendEmail_clickHandler();
    QCOMPARE(sentNames(), QStringList{ApplicationFacade::SEND_GUEST_EMAIL});
    const auto request = std::any_cast<GuestEmailRequest>(sent().first().body);
    QCOMPARE(request.emails, QStringLiteral("a@x.example,c@z.example"));
    QCOMPARE(request.msg, QStringLiteral("See you at ten"));
    QCOMPARE(request.conference_id, QStringLiteral("12"));
    QCOMPARE(request.host_email, QStringLiteral("host@x.example"));
    QCOMPARE(request.host_name, QStringLiteral("Ann Host"));
    QVERIFY(!popup->fieldsEnabled());
    QVERIFY(!popup->addressBookList()->enabled());
    // While the answer is awaited the other button must not act either, so the number of requests
    // stays at one.
    popup->btn_delete_clickHandler();
    QCOMPARE(sent().size(), 1);

    SessionFixture::send(report.toLatin1().constData());
    QVERIFY(popup->fieldsEnabled());
    QVERIFY(popup->addressBookList()->enabled());
    QCOMPARE(alerts(), QStringList{alert});
    QCOMPARE(popup->message(), QStringLiteral("See you at ten"));
}

void tst_InvitationPopups::closingEmptiesTheAddressBook()
{
    openMeeting();
    AddressBookPopup *popup = openAddressBook(QString::fromLatin1(TWO_GUESTS));
    popup->setMessage(QStringLiteral("Hi"));
    popup->btn_sendEmail_clickHandler(); // nothing ticked: the popup says so, sends nothing
    QCOMPARE(sent().size(), 0);
    QCOMPARE(alerts().size(), 1);
    popup->btnClose_clickHandler();
    // Runs pending events before looking at the popup again, as it has to outlive its closing and
    // be returned by the next answer.
    SessionFixture::processEvents();
    QVERIFY(!popup->isOpen());
    QCOMPARE(popup->message(), QString());
    QCOMPARE(popup->addressBookList()->rowCount(), 0);
    QCOMPARE(openAddressBook(QStringLiteral("a@x.example\r\n7")), popup);
    QVERIFY(popup->isOpen());
}

void tst_InvitationPopups::removalFailureSaysHowFarItGot_data()
{
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("alert");
    // Fewer removed than requested: the message gives both numbers, 1 of 3.
    QTest::newRow("second of three refused")
        << 1 << 3
        << "Warning / 1 of 3 guest(s) were removed from the address book; the others were not. "
           "Please try again.";
    // When both numbers are equal, every removal worked and the failure lies in reading the list
    // afterwards, so the message says that instead of giving a count.
    QTest::newRow("reading afterwards failed")
        << 2 << 2
        << "Warning / The guest(s) were removed, but the address book could not be read again. "
           "Please open it again.";
}

void tst_InvitationPopups::removalFailureSaysHowFarItGot()
{
    QFETCH(int, removed);
    QFETCH(int, total);
    QFETCH(QString, alert);
    openMeeting();
    AddressBookPopup *popup = openAddressBook(QString::fromLatin1(TWO_GUESTS));
    // The numbers travel in the notice. The list shows two guests while the first row reports a
    // total of three, so the message has to use the notice and not the row count.
    SessionFixture::send(NoticeBoard::DELETE_GUEST_INVITATION_FAILED,
                         QVariantMap{{"removed", removed}, {"total", total}});
    QCOMPARE(alerts(), QStringList{alert});
    QVERIFY(popup->fieldsEnabled());
}

// As the test class is defined in this source file, its moc output is included below, after the
// full definition.
QTEST_MAIN(tst_InvitationPopups)
#include "tst_InvitationPopups.moc"
