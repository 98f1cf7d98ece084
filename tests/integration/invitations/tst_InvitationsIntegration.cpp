// The host's invitations, the address book, its removals and the guest e-mail, from the meeting
// screen's popups through the real web requests to meeting-service, whose control interface
// tells what it recorded.
#include "HeadlessMeeting.h"

#include "ApplicationFacade.h"
#include "Views/components/AddressBookPopup.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/InviteGuestView.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/LoginCredentials.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingClipboard.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int answerTimeoutMs = 20000;
// Chosen here and handed to createMeeting, so the control queries of both tests can name the
// meeting without reading it back.
const QString conferenceId = QStringLiteral("invite1");

// Each open message popup as "title / message"; other popups, such as the invite form, fail the
// cast and are left out. The messages stay open, so closeAlerts() has to follow, or the next
// comparison sees the old ones too.
QStringList alerts()
{
    QStringList texts;
    for (QObject *popup : PopupHost::instance()->popups()) {
        if (auto *message = qobject_cast<MyPopupComponent *>(popup))
            texts << message->title() + QStringLiteral(" / ") + message->message();
    }
    return texts;
}

// Closes the messages through their own close handler and leaves the invite form or address book
// under test open.
void closeAlerts()
{
    for (QObject *popup : PopupHost::instance()->popups()) {
        if (auto *message = qobject_cast<MyPopupComponent *>(popup))
            message->buttonClosePressed();
    }
}

} // namespace

// The client core runs in the test process here; the fixture gives the service and the meeting.
class tst_InvitationsIntegration : public QObject, private HeadlessMeeting
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs the slots in the order declared here: this one ends with no invitations in the
    // shared meeting, and the next counts on that.
    void inviteListEmailAndRemove();
    void refusedInvitationLeavesTheFieldsEnabled();

private:
    QJsonArray invitations();
    QJsonArray emails(const QString &kind);
    InviteGuestView *openInvitePopup();

    QTemporaryDir dataDir;
    Meeting invited;
    // Held together with PlatformServices, so the test can read what the client wrote.
    std::shared_ptr<RecordingClipboard> clipboard;
    AfterHostLoginView *meeting = nullptr;
};

// The service and the meeting come first, because the client's base URL and the host's credentials
// are taken from them. One sign-in and one meeting view then serve both tests.
void tst_InvitationsIntegration::initTestCase()
{
    QVERIFY(dataDir.isValid());
    QVERIFY2(start(dataDir.path()), qPrintable(errorText));
    invited = createMeeting(QStringLiteral("Invitation test"),
                            {{"name", "Ivy Host"}, {"email", "ivy@host.example"}}, conferenceId);
    QVERIFY2(invited.conferenceId == conferenceId, qPrintable(errorText));

    clipboard = std::make_shared<RecordingClipboard>();
    PlatformServices::setClipboard(clipboard);
    PlatformServices::setBrowser(std::make_shared<RecordingBrowser>());
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());
    ServicesUrl::BASE_URL = service().baseUrl();
    ApplicationFacade::getInstance().startApplication(nullptr);

    // The host's verification, with no login screen shown: the answer is only stored.
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->setViewSize(QSizeF(360, 640));
    navigator->pushView([] { return new QObject; });
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(true);
    ApplicationFacade::getInstance().sendNotification(
        ApplicationFacade::TRY_USER_LOGIN,
        LoginCredentials{invited.hostUser, invited.hostPassword});
    // The answer comes over the network, so this runs the event loop until the status is stored;
    // the conference id is compared only after that.
    QTRY_COMPARE_WITH_TIMEOUT(state->loginConfiguration().value("status"), QStringLiteral("1"),
                              answerTimeoutMs);
    QCOMPARE(state->loginConfiguration().value("conference_id"), conferenceId);

    navigator->pushView([] { return new AfterHostLoginView; });
    meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    QVERIFY(meeting);
    meeting->initialize();
}

// Views go before popups, and objects waiting for deleteLater() are deleted explicitly, while the
// application object still exists. The service stops last.
void tst_InvitationsIntegration::cleanupTestCase()
{
    ScreenNavigator::instance()->clear();
    PopupHost::instance()->closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stop();
}

// Read from the service's control interface, so it shows what was recorded, not what the client
// displays. An answer without the key reads as an empty array.
QJsonArray tst_InvitationsIntegration::invitations()
{
    return service()
        .control("GET", QStringLiteral("/invitations?conference_id=") + conferenceId)
        .value("invitations")
        .toArray();
}

// The service lists all mail of the meeting together. Filtering by kind keeps the two invitation
// mails out of the count when the two guest e-mails are checked later.
QJsonArray tst_InvitationsIntegration::emails(const QString &kind)
{
    QJsonArray out;
    const QJsonArray all =
        service()
            .control("GET", QStringLiteral("/emails?conference_id=") + conferenceId)
            .value("emails")
            .toArray();
    for (const QJsonValue &email : all) {
        if (email["kind"].toString() == kind)
            out.append(email);
    }
    return out;
}

// Goes through the tools menu's handlers, then fetches the popup from UtilityClass, as the
// handlers' results are not used. Null if there is no popup or it has another type, so callers
// check it first.
InviteGuestView *tst_InvitationsIntegration::openInvitePopup()
{
    meeting->btn_tools_clickHandler();
    meeting->inviteGuests_clickHandler();
    return qobject_cast<InviteGuestView *>(UtilityClass::getInstance()->invitationPopup());
}

// One chain in which each step uses what the last one left: two guests are invited, listed in the
// address book, mailed and removed.
void tst_InvitationsIntegration::inviteListEmailAndRemove()
{
    InviteGuestView *invite = openInvitePopup();
    QVERIFY(invite && invite->isOpen());

    // The link that the service gave at sign-in, decoded, is what goes on the clipboard.
    const QString link = QUrl::fromPercentEncoding(
        UtilityClass::getInstance()->loginConfiguration().value("publicguesthashID").toUtf8());
    QVERIFY2(link.startsWith(service().baseUrl() + QStringLiteral("guest/")), qPrintable(link));
    invite->btn_copyToClipboard_clickHandler();
    // Comparing the whole list also proves that the link was written exactly once.
    QCOMPARE(clipboard->written, QStringList{link});
    closeAlerts();

    // Both accepted forms in one field: a name with the address in angle brackets, and a bare
    // address, which is listed later with an empty name.
    invite->setEmails(QStringLiteral("Gina Guest <gina@guests.example>, hal@guests.example"));
    invite->setMessage(QStringLiteral("Please join"));
    invite->setSelectedIndex(2); // one week
    invite->btn_sendInvitation_clickHandler();
    // Checked before the event loop runs again: the fields are disabled at once, so their return
    // to enabled marks the answer's arrival.
    QVERIFY(!invite->fieldsEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(invite->fieldsEnabled(), answerTimeoutMs);
    QCOMPARE(alerts(), QStringList{"Information / The Invitation(s) have been sent."});
    closeAlerts();
    // This local array hides the member of the same name, which holds the meeting.
    const QJsonArray invited = invitations();
    QCOMPARE(invited.size(), 2);
    for (const QJsonValue &guest : invited)
        QCOMPARE(guest["days_left"].toInt(), 7);
    QCOMPARE(emails("invitation").size(), 2);
    invite->btnClose_clickHandler();
    QVERIFY(!invite->isOpen());

    // The address book lists both.
    meeting->btn_tools_clickHandler();
    meeting->addressBook_clickHandler();
    // Unlike the invite form, the address book is waited for before it is used.
    QTRY_VERIFY_WITH_TIMEOUT(UtilityClass::getInstance()->addressPopup(), answerTimeoutMs);
    auto *book = qobject_cast<AddressBookPopup *>(UtilityClass::getInstance()->addressPopup());
    QVERIFY(book && book->isOpen());
    QStringList listed;
    for (const AddressBookRow &row : book->addressBookList()->rows())
        listed << row.name + QLatin1Char('|') + row.email + QLatin1Char('|') + row.days;
    listed.sort();
    QCOMPARE(listed, (QStringList{"Gina Guest|gina@guests.example|7", "|hal@guests.example|7"}));

    // One message to both ticked guests.
    book->btn_selectAll_clickHandler();
    book->setMessage(QStringLiteral("Starting in five minutes"));
    book->btn_sendEmail_clickHandler();
    QVERIFY(!book->fieldsEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(book->fieldsEnabled(), answerTimeoutMs);
    QCOMPARE(alerts(), QStringList{"Information / The Email(s) have been sent."});
    closeAlerts();
    const QJsonArray mailed = emails("guestEmail");
    QCOMPARE(mailed.size(), 2);
    QStringList recipients;
    for (const QJsonValue &email : mailed) {
        recipients << email["recipient"].toString();
        // Only the start of the body is compared; text after the message does not matter.
        QVERIFY(email["body"].toString().startsWith("Starting in five minutes"));
        QCOMPARE(email["sender_email"].toString(), QStringLiteral("ivy@host.example"));
    }
    recipients.sort();
    QCOMPARE(recipients, (QStringList{"gina@guests.example", "hal@guests.example"}));

    // Removing both: the list is built once more, from the reading after the last removal.
    QSignalSpy rebuilt(book->addressBookList(), &QAbstractItemModel::modelReset);
    book->btn_selectAll_clickHandler();
    book->btn_delete_clickHandler();
    QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 1, answerTimeoutMs);
    QCOMPARE(book->addressBookList()->rowCount(), 0);
    QCOMPARE(invitations().size(), 0);
    QVERIFY(alerts().isEmpty());
    // One more round of events gives a second rebuild already queued the chance to show up in the
    // count.
    QCoreApplication::processEvents();
    QCOMPARE(rebuilt.count(), 1);
    book->btnClose_clickHandler();
}

void tst_InvitationsIntegration::refusedInvitationLeavesTheFieldsEnabled()
{
    InviteGuestView *invite = openInvitePopup();
    QVERIFY(invite && invite->isOpen());
    // The service refuses a meeting it does not know (HTTP 404).
    UtilityClass *state = UtilityClass::getInstance();
    // Kept so that the real sign-in can be put back after the made-up meeting below.
    const KeyValueRecord login = state->loginConfiguration();
    state->preserveSuccessLoginState(
        QStringLiteral("status=1&conference_id=nosuchmeeting&email=ivy@host.example&name=Ivy"));
    invite->setEmails(QStringLiteral("kim@guests.example"));
    invite->setMessage(QStringLiteral("Hello"));
    invite->btn_sendInvitation_clickHandler();
    QVERIFY(!invite->fieldsEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(invite->fieldsEnabled(), answerTimeoutMs);
    // Restored ahead of the comparisons, since a failing QCOMPARE leaves the function at once.
    state->setLoginConfiguration(login);
    QCOMPARE(alerts(), QStringList{"Warning / The invitation(s) could not be sent. Nothing was "
                                   "sent; please try again."});
    // The typed address is still there, so the host can send again without retyping it.
    QCOMPARE(invite->emails(), QStringLiteral("kim@guests.example"));
    // Asks about the real meeting, which the test before left with no invitations.
    QCOMPARE(invitations().size(), 0);
    closeAlerts();
}

QTEST_MAIN(tst_InvitationsIntegration)
#include "tst_InvitationsIntegration.moc"
