// Guest rights: the meeting-wide popup, the per-guest panel, and how a screen follows the
// meeting-wide and the per-guest record (chat controls, toggles, streams, the blink).
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/GuestRights.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using rtmp::amf::Value;

namespace {

// Thirteen field names that make up a complete rights record here. The popup and the panel each
// show twelve of them: the popup has no row for COBROWSER, the panel none for CHAT_ONLY_WITH_HOST.
// Both tests rely on that difference.
const QStringList allRights{"VOIP",
                            "LIVE_VIDEO",
                            "NOTES",
                            "UPLOAD_FILES",
                            "DOWNLOAD_FILES",
                            "WHITEBOARD",
                            "COBROWSER",
                            "RAISE_HAND",
                            "RECORD",
                            "DOCCENTER_LIVE_LINKS",
                            "CHAT_ONLY_WITH_HOST",
                            "PRIVATE_TEXT_CHAT",
                            "TEXT_CHAT"};

// Builds a complete record, so that a right which is not granted is present with a text value
// instead of missing. Values are the texts "true" and "false", not booleans, because a boolean
// does not count as granted. A name in granted that is not in allRights is dropped.
QVariantMap record(const QStringList &granted, const QString &others = QStringLiteral("false"))
{
    QVariantMap out;
    for (const QString &field : allRights)
        out.insert(field, granted.contains(field) ? QStringLiteral("true") : others);
    return out;
}

// Lays the people out as one flat object: the number of people under TOTAL, then numbered keys
// counted from 0. Two people give TOTAL 2 and the keys NAME-0, ID-0, OPERATOR-0, NAME-1, ID-1,
// OPERATOR-1. The host flag travels as text, like the rights.
Value attendees(const QList<std::tuple<QString, QString, bool>> &people)
{
    Value list = Value::object();
    list.set("TOTAL", Value(double(people.size())));
    for (int k = 0; k < people.size(); ++k) {
        const std::string n = std::to_string(k);
        list.set("NAME-" + n, Value(std::get<0>(people[k]).toStdString()));
        list.set("ID-" + n, Value(std::get<1>(people[k]).toStdString()));
        list.set("OPERATOR-" + n, Value(std::get<2>(people[k]) ? "true" : "false"));
    }
    return list;
}

} // namespace

// Tests of a whole screen go through openMeeting, feed the screen with notices as the session
// would, and then read the widgets, the shared UtilityClass state and the requests the fixture
// recorded. Tests of a single popup or panel build it on the stack without a session. Qt runs
// cleanup after each test function and each data row, so it also follows those that never called
// setUp.
class tst_GuestRights : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { fixture.tearDown(); }

    void grantedOnlyByTheTextTrue_data();
    void grantedOnlyByTheTextTrue();
    void popupChatExclusivity_data();
    void popupChatExclusivity();
    void popupOkWritesTheRecordInPlace();
    void everyCloseRequestsTheUpdate_data();
    void everyCloseRequestsTheUpdate();
    void ownEntryHasEveryRight();
    void panelRows();
    void panelTapSendsTheWholeRecord();
    void panelHeightOnSmallScreens_data();
    void panelHeightOnSmallScreens();
    void meetingWideRecordOnAGuest_data();
    void meetingWideRecordOnAGuest();
    void hostIgnoresTheMeetingWideRecord();
    void perGuestRecord_data();
    void perGuestRecord();
    void modelsPassTheModelTester();

private:
    AfterHostLoginView *openMeeting(bool host);
    // Counts the deliveries of one notification since the last clearDelivered, so a test has to
    // clear after its preparation and before the step it measures.
    int requests(const char *name) const { return fixture.count(QString::fromLatin1(name)); }

    SessionFixture fixture;
};

// Sets the role and the client ID before the meeting screen is pushed, so that both are in place
// when it is created. A plain QObject goes beneath it as the screen below. The record of
// deliveries is cleared last, which makes the counts in the tests start at zero. The ID "me" is
// the one that the per-guest record and the attendee lists below refer to.
AfterHostLoginView *tst_GuestRights::openMeeting(bool host)
{
    fixture.setUp(host);
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(host);
    state->setClientID(QStringLiteral("me"));
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    fixture.clearDelivered();
    return meeting;
}

void tst_GuestRights::grantedOnlyByTheTextTrue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("granted");
    QTest::newRow("true") << QVariant(QStringLiteral("true")) << true;
    QTest::newRow("TRUE") << QVariant(QStringLiteral("TRUE")) << false;
    QTest::newRow("yes") << QVariant(QStringLiteral("yes")) << false;
    // QVariant(true).toString() gives "true", so a check that merely converted the value to text
    // would accept this row. The type has to count as well.
    QTest::newRow("boolean") << QVariant(true) << false;
    QTest::newRow("absent") << QVariant() << false;
}

void tst_GuestRights::grantedOnlyByTheTextTrue()
{
    QFETCH(QVariant, value);
    QFETCH(bool, granted);
    QVariantMap rights;
    // An invalid variant stands for a missing field: the map stays empty and the lookup has to
    // cope with the absent key.
    if (value.isValid())
        rights.insert(QStringLiteral("VOIP"), value);
    QCOMPARE(GuestRights::granted(rights, "VOIP"), granted);

    // The popup ticks exactly the granted boxes.
    GuestRightsPopup popup;
    popup.checkBoxes()->tick(rights);
    QCOMPARE(popup.checkBoxes()->isChecked(QStringLiteral("VOIP")), granted);
}

// Chat with the host excludes both of the other chat rights, while private and public text chat
// can stand together. Only ticking a box clears others; unticking one leaves its neighbours alone.
void tst_GuestRights::popupChatExclusivity_data()
{
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<QStringList>("ticked");
    QTest::newRow("host chat unticks both")
        << QStringList{"PRIVATE_TEXT_CHAT", "TEXT_CHAT"} << QStringList{"CHAT_ONLY_WITH_HOST"}
        << QStringList{"CHAT_ONLY_WITH_HOST"};
    // Starts with nothing ticked. The first tap ticks the host chat, the second ticks the text
    // chat and thereby clears the host chat, so one box is left.
    QTest::newRow("text chat then unticks host chat")
        << QStringList{} << QStringList{"CHAT_ONLY_WITH_HOST", "TEXT_CHAT"}
        << QStringList{"TEXT_CHAT"};
    QTest::newRow("private chat unticks host chat")
        << QStringList{"CHAT_ONLY_WITH_HOST"} << QStringList{"PRIVATE_TEXT_CHAT"}
        << QStringList{"PRIVATE_TEXT_CHAT"};
    QTest::newRow("unticking text chat with private still on")
        << QStringList{"PRIVATE_TEXT_CHAT", "TEXT_CHAT"} << QStringList{"TEXT_CHAT"}
        << QStringList{"PRIVATE_TEXT_CHAT"};
    QTest::newRow("unticking host chat changes nothing else")
        << QStringList{"CHAT_ONLY_WITH_HOST"} << QStringList{"CHAT_ONLY_WITH_HOST"}
        << QStringList{};
}

void tst_GuestRights::popupChatExclusivity()
{
    QFETCH(QStringList, start);
    QFETCH(QStringList, taps);
    QFETCH(QStringList, ticked);
    GuestRightsPopup popup;
    RightsCheckList *boxes = popup.checkBoxes();
    // The complete record sets every box explicitly, and the taps then look up their rows by field
    // name, so the test does not depend on the order of the rows.
    boxes->tick(record(start));
    for (const QString &field : taps)
        boxes->toggle(boxes->rowOf(field));
    QStringList now;
    // Collects the ticked chat boxes in this fixed order, whatever the order of the taps. An
    // expected list in the data must therefore name PRIVATE_TEXT_CHAT before TEXT_CHAT.
    for (const char *field : {"CHAT_ONLY_WITH_HOST", "PRIVATE_TEXT_CHAT", "TEXT_CHAT"}) {
        if (boxes->isChecked(QString::fromLatin1(field)))
            now << QString::fromLatin1(field);
    }
    QCOMPARE(now, ticked);
}

void tst_GuestRights::popupOkWritesTheRecordInPlace()
{
    AfterHostLoginView *meeting = openMeeting(true);
    UtilityClass *state = UtilityClass::getInstance();
    // Prepares two fields that have no box in the popup, COBROWSER and the unknown EXTRA. If the
    // popup built a new record from its boxes instead of changing the existing one, both would be
    // lost on OK.
    QVariantMap wide = record({"VOIP", "COBROWSER"});
    wide.insert(QStringLiteral("EXTRA"), QStringLiteral("kept"));
    state->setGuestRights(wide);
    meeting->guestRightsForEveryone_clickHandler();
    // value(0) yields a null pointer when no popup is open, so the check that follows fails
    // cleanly where an index access would be out of range.
    auto *popup = qobject_cast<GuestRightsPopup *>(PopupHost::instance()->popups().value(0));
    QVERIFY(popup);
    QCOMPARE(popup->title(), QStringLiteral("Guest Rights"));
    QCOMPARE(popup->closeLabel(), QStringLiteral("OK"));
    // Twelve rows are the thirteen rights without COBROWSER. For a field without a row, rowOf
    // answers -1.
    QCOMPARE(popup->checkBoxes()->rowCount(), 12);
    QCOMPARE(popup->checkBoxes()->rowOf(QStringLiteral("COBROWSER")), -1);
    QVERIFY(popup->checkBoxes()->isChecked(QStringLiteral("VOIP")));
    // One right is taken away and one is given, so that both directions of the change must reach
    // the record when OK closes the popup.
    popup->checkBoxes()->toggle(popup->checkBoxes()->rowOf(QStringLiteral("VOIP")));
    popup->checkBoxes()->toggle(popup->checkBoxes()->rowOf(QStringLiteral("TEXT_CHAT")));
    popup->buttonClose();

    const QVariantMap now = state->guestRights();
    QCOMPARE(now.value("VOIP"), QVariant("false"));
    QCOMPARE(now.value("TEXT_CHAT"), QVariant("true"));
    // The co-browser right passes through the popup, and so does a field it does not know.
    QCOMPARE(now.value("COBROWSER"), QVariant("true"));
    QCOMPARE(now.value("EXTRA"), QVariant("kept"));
    // After OK three places hold the same record: the current rights, the copy kept for the
    // update, and the body of the one request that went out.
    QCOMPARE(state->updateGuestRights(), now);
    QVERIFY(PopupHost::instance()->popups().isEmpty());
    QCOMPARE(requests(ApplicationFacade::UPDATE_GUEST_RIGHTS), 1);
    QCOMPARE(AmfVariant::toVariantMap(
                 fixture.lastRecord(QString::fromLatin1(ApplicationFacade::UPDATE_GUEST_RIGHTS))),
             now);
}

// Closing the popup sends the update even when nothing was confirmed, provided a record has
// arrived before. With an empty record there is nothing to send and the count stays 0.
void tst_GuestRights::everyCloseRequestsTheUpdate_data()
{
    QTest::addColumn<bool>("synchronised");
    QTest::addColumn<int>("updates");
    QTest::newRow("after a synchronisation") << true << 1;
    QTest::newRow("before any record") << false << 0;
}

void tst_GuestRights::everyCloseRequestsTheUpdate()
{
    QFETCH(bool, synchronised);
    QFETCH(int, updates);
    AfterHostLoginView *meeting = openMeeting(true);
    UtilityClass *state = UtilityClass::getInstance();
    // UtilityClass is shared, so both records are set here explicitly instead of relying on what
    // it held before.
    state->setUpdateGuestRights({});
    state->setGuestRights(synchronised ? record({"VOIP"}) : QVariantMap());
    meeting->btn_GuestRights_clickHandler();
    QVERIFY(meeting->guestRightsToolVisible());
    meeting->guestRightsForEveryone_clickHandler();
    auto *popup = qobject_cast<GuestRightsPopup *>(PopupHost::instance()->popups().value(0));
    QVERIFY(popup);
    // Leaves an unconfirmed tick behind. The close below still sends one update in the
    // synchronised case, but the rights must not contain this change.
    popup->checkBoxes()->toggle(0);
    popup->btnClose();
    // Closing the popup also puts the panel away: the tool disappears, its button is released and
    // the list for a single guest is hidden.
    QVERIFY(!meeting->guestRightsToolVisible());
    QVERIFY(!meeting->btnGuestRights()->selected());
    QVERIFY(!meeting->guestRightsTool()->singleGuestRightListVisible());
    QCOMPARE(requests(ApplicationFacade::UPDATE_GUEST_RIGHTS), updates);
    // A close without OK leaves the rights as they were.
    QCOMPARE(state->guestRights(), synchronised ? record({"VOIP"}) : QVariantMap());
}

// Withdraws every right for the whole meeting and then builds the per-person table. The entry
// under the own client ID must nevertheless say "true" in all thirteen fields. The attendees have
// to be known before addGuestRights, since the table has one entry per person.
void tst_GuestRights::ownEntryHasEveryRight()
{
    openMeeting(true);
    UtilityClass *state = UtilityClass::getInstance();
    SessionFixture::send(NoticeBoard::POPULATE_ATTENDEES_LIST,
                         attendees({{"Me", "me", true}, {"G", "g", false}}));
    state->setGuestRights(record({}));
    state->addGuestRights();
    const UtilityClass::GuestRightsMap table = state->guestRightsArray();
    for (const QString &field : allRights)
        QCOMPARE(table.value(QStringLiteral("me")).value(field), QVariant("true"));
}

void tst_GuestRights::panelRows()
{
    AfterHostLoginView *meeting = openMeeting(true);
    SessionFixture::send(NoticeBoard::POPULATE_ATTENDEES_LIST,
                         attendees({{"G1", "g1", false}, {"H1", "h1", true}, {"H2", "h2", true}}));
    // Reads the rows afresh at each call, so the same helper serves before and after every notice.
    auto names = [&] {
        QStringList out;
        for (const auto &row : meeting->guestRightsTool()->lstGuestRights()->rowsShown())
            out << row.name;
        return out;
    };
    // The first list is sorted into hosts, marked "(Host)", and then guests, although G1 came
    // first in the answer. Within the hosts the order of the answer is kept.
    QCOMPARE(names(), (QStringList{"H1 (Host)", "H2 (Host)", "G1"}));
    SessionFixture::send(NoticeBoard::NEW_USER_CONNECTED,
                         Value::object({{"NAME", "H3"}, {"ID", "h3"}, {"OPERATOR", "true"}}));
    SessionFixture::send(NoticeBoard::NEW_USER_CONNECTED,
                         Value::object({{"NAME", "G2"}, {"ID", "g2"}, {"OPERATOR", "false"}}));
    // Someone who connects later is placed differently: a host goes to the very top and gets no
    // "(Host)" mark, a guest goes to the end.
    QCOMPARE(names(), (QStringList{"H3", "H1 (Host)", "H2 (Host)", "G1", "G2"}));
    // The notice of a departure carries just the ID, so the row has to be found by that and not by
    // name.
    SessionFixture::send(NoticeBoard::NEW_USER_DISCONNECTED, Value::object({{"ID", "g1"}}));
    QCOMPARE(names(), (QStringList{"H3", "H1 (Host)", "H2 (Host)", "G2"}));
}

void tst_GuestRights::panelTapSendsTheWholeRecord()
{
    AfterHostLoginView *meeting = openMeeting(true);
    UtilityClass *state = UtilityClass::getInstance();
    SessionFixture::send(NoticeBoard::POPULATE_ATTENDEES_LIST,
                         attendees({{"Me", "me", true}, {"G", "g", false}, {"K", "k", false}}));
    state->setGuestRights(record({"VOIP", "CHAT_ONLY_WITH_HOST", "COBROWSER"}));
    state->addGuestRights();
    GuestRightsTool *tool = meeting->guestRightsTool();
    // Hosts come first, so the rows are Me, G and K, and row 1 is the guest with the ID "g".
    tool->rowTapped(1);
    QVERIFY(tool->singleGuestRightListVisible());
    RightsCheckList *boxes = tool->singleGuestRightList();
    QCOMPARE(boxes->rowCount(), 12);
    QCOMPARE(boxes->rowOf(QStringLiteral("CHAT_ONLY_WITH_HOST")), -1);
    QVERIFY(boxes->isChecked(QStringLiteral("VOIP")));
    QVERIFY(boxes->isChecked(QStringLiteral("COBROWSER")));

    // Unlike the popup, the panel has no OK: each tap sends a request at once, hence two requests
    // for two taps.
    boxes->toggle(boxes->rowOf(QStringLiteral("VOIP")));
    boxes->toggle(boxes->rowOf(QStringLiteral("TEXT_CHAT")));
    const QList<SessionFixture::Delivered> sent =
        fixture.delivered(QString::fromLatin1(ApplicationFacade::UPDATE_SINGLE_GUEST_RIGHTS));
    QCOMPARE(sent.size(), 2);
    const QVariantMap last = std::any_cast<QVariantMap>(sent.last().body);
    // The last request holds both taps together, not just the latest one. CHAT_ONLY_WITH_HOST was
    // granted at the start and has no row in the panel, yet it ends as "false" once TEXT_CHAT is
    // ticked. The ID tells whose record it is and is also stored in the table.
    QVariantMap expected = record({"COBROWSER", "TEXT_CHAT"});
    expected.insert(QStringLiteral("ID"), QStringLiteral("g"));
    QCOMPARE(last, expected);
    QCOMPARE(state->guestRightsArray().value(QStringLiteral("g")), expected);
    // The panel toggle clears the selection.
    meeting->btn_GuestRights_clickHandler();
    QCOMPARE(tool->selectedIndex(), -1);
    QVERIFY(!tool->singleGuestRightListVisible());
}

void tst_GuestRights::panelHeightOnSmallScreens_data()
{
    QTest::addColumn<qreal>("screenHeight");
    QTest::addColumn<qreal>("boxesHeight");
    // On a screen lower than 600 the boxes take 0.6 of the second height passed to size, which the
    // test sets to the screen height minus 60: 360 gives 0.6 * 300 = 180, and 599 gives 0.6 * 539
    // = 323.4. From 600 on the answer is -1. The explicit qreal matters, because Qt Test insists
    // on the exact column type.
    QTest::newRow("phone landscape") << qreal(360) << qreal(0.6 * 300);
    QTest::newRow("just under") << qreal(599) << qreal(0.6 * 539);
    QTest::newRow("600 and more: their own") << qreal(600) << qreal(-1);
}

void tst_GuestRights::panelHeightOnSmallScreens()
{
    QFETCH(qreal, screenHeight);
    QFETCH(qreal, boxesHeight);
    GuestRightsTool tool;
    tool.size(screenHeight, screenHeight - 60);
    QCOMPARE(tool.singleGuestRightListHeight(), boxesHeight);
}

void tst_GuestRights::meetingWideRecordOnAGuest_data()
{
    QTest::addColumn<bool>("micOn");
    QTest::addColumn<bool>("tapped");
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<QStringList>("granted");
    QTest::addColumn<bool>("micEnabled");
    QTest::addColumn<int>("audioRequests");
    QTest::addColumn<bool>("blinking");
    QTest::addColumn<bool>("chatShown");

    // The microphone button changes while the bar that holds it is collapsed, so the collapse
    // toggle blinks. The next row differs in the bar being shown, and there the same withdrawal
    // does not blink.
    QTest::newRow("voice withdrawn while speaking, bar collapsed")
        << true << true << false << QStringList{"TEXT_CHAT"} << false << 1 << true << true;
    QTest::newRow("voice withdrawn while speaking, bar shown")
        << true << true << true << QStringList{} << false << 1 << false << false;
    // A new screen over a session that still publishes (a reconnection) has sent nothing yet.
    QTest::newRow("voice withdrawn, speaking since before this screen")
        << true << false << false << QStringList{} << false << 1 << true << false;
    // Getting the right back enables the button and blinks, but does not start the microphone: no
    // audio request goes out.
    QTest::newRow("voice granted while silent: only enabled")
        << false << false << false << QStringList{"VOIP"} << true << 0 << true << false;
    QTest::newRow("nothing changes, nothing blinks")
        << false << false << false << QStringList{} << false << 0 << false << false;
}

void tst_GuestRights::meetingWideRecordOnAGuest()
{
    QFETCH(bool, micOn);
    QFETCH(bool, tapped);
    QFETCH(bool, barShown);
    QFETCH(QStringList, granted);
    QFETCH(bool, micEnabled);
    QFETCH(int, audioRequests);
    QFETCH(bool, blinking);
    QFETCH(bool, chatShown);
    AfterHostLoginView *meeting = openMeeting(false);
    UtilityClass *state = UtilityClass::getInstance();
    if (micOn) {
        // Gives the right by hand instead of through a granting record, so the record under test
        // is the first one the screen receives.
        meeting->setBtnHandfreeEnabled(true);
        state->setAllowAudio(true);
        if (tapped) {
            meeting->btn_handfree_clickHandler();
        } else {
            // Imitates a stream that is already running: the button and the state say so, but this
            // screen has sent no START_AUDIO. The tapped branch goes through the handler and does
            // send one.
            meeting->btnHandfree()->setSelected(true);
            state->setPublishAudio(true);
        }
        QVERIFY(state->publishAudio());
    }
    if (!barShown)
        meeting->btn_hide_show_clickHandler();
    // Drops the START_AUDIO of the tap above, so the count below covers just what the record
    // causes.
    fixture.clearDelivered();

    SessionFixture::send(NoticeBoard::SET_GUEST_RIGHTS, AmfVariant::fromVariant(record(granted)));
    QCOMPARE(meeting->btnHandfree()->enabled(), micEnabled);
    QVERIFY(!meeting->btnHandfree()->selected() || granted.contains("VOIP"));
    QCOMPARE(state->allowAudio(), granted.contains("VOIP"));
    // START_AUDIO is also the request that ends a stream. A withdrawal therefore shows up as one
    // such request together with publishAudio going off.
    QCOMPARE(requests(ApplicationFacade::START_AUDIO), audioRequests);
    if (audioRequests)
        QVERIFY(!state->publishAudio());
    QCOMPARE(meeting->btnHideShow()->blinking(), blinking);
    QCOMPARE(meeting->chatComponent()->controlsVisible(), chatShown);
    QCOMPARE(meeting->documentCenterRights(), record(granted));
    // A tap on the collapse toggle ends the blinking.
    meeting->btn_hide_show_clickHandler();
    QVERIFY(!meeting->btnHideShow()->blinking());
}

void tst_GuestRights::hostIgnoresTheMeetingWideRecord()
{
    AfterHostLoginView *meeting = openMeeting(true);
    // A host can switch the microphone on without any record having arrived. The empty record that
    // follows would withdraw everything from a guest, but here it must neither release nor disable
    // the button, nor send a request.
    meeting->btn_handfree_clickHandler();
    fixture.clearDelivered();
    SessionFixture::send(NoticeBoard::SET_GUEST_RIGHTS, AmfVariant::fromVariant(record({})));
    QVERIFY(meeting->btnHandfree()->selected());
    QVERIFY(meeting->btnHandfree()->enabled());
    QCOMPARE(requests(ApplicationFacade::START_AUDIO), 0);
}

void tst_GuestRights::perGuestRecord_data()
{
    QTest::addColumn<QStringList>("granted");
    QTest::addColumn<bool>("camStays");
    QTest::addColumn<bool>("micStays");
    QTest::newRow("both withdrawn") << QStringList{} << false << false;
    QTest::newRow("voice kept: the microphone runs on") << QStringList{"VOIP"} << false << true;
    QTest::newRow("both kept") << QStringList{"VOIP", "LIVE_VIDEO"} << true << true;
}

void tst_GuestRights::perGuestRecord()
{
    QFETCH(QStringList, granted);
    QFETCH(bool, camStays);
    QFETCH(bool, micStays);
    AfterHostLoginView *meeting = openMeeting(false);
    UtilityClass *state = UtilityClass::getInstance();
    // Grants both rights first, because the microphone of a guest is disabled until a record
    // allows it and the tap below needs it enabled.
    SessionFixture::send(NoticeBoard::SET_GUEST_RIGHTS,
                         AmfVariant::fromVariant(record({"VOIP", "LIVE_VIDEO"})));
    meeting->btn_handfree_clickHandler();
    // The camera is marked as running directly in the button and the state, without the handler
    // that would ask for the stream.
    meeting->btnWebcam()->setSelected(true);
    state->setPublishVideo(true);
    fixture.clearDelivered();

    QVariantMap own = record(granted);
    // The ID matches the client ID set in openMeeting, which makes this the record of the local
    // guest.
    own.insert(QStringLiteral("ID"), QStringLiteral("me"));
    SessionFixture::send(NoticeBoard::CHANGE_SPECIFIC_GUEST_RIGHT, AmfVariant::fromVariant(own));
    QCOMPARE(state->publishAudio(), micStays);
    QCOMPARE(meeting->btnHandfree()->selected(), micStays);
    QCOMPARE(meeting->btnHandfree()->enabled(), micStays);
    // A stream whose right is kept must not be touched at all: a second START_AUDIO or
    // START_WEBCAM would count as a failure here, even if the stream were running again
    // afterwards.
    QCOMPARE(requests(ApplicationFacade::START_AUDIO), micStays ? 0 : 1);
    QCOMPARE(state->publishVideo(), camStays);
    QCOMPARE(meeting->btnWebcam()->selected(), camStays);
    QCOMPARE(meeting->btnWebcam()->enabled(), camStays);
    QCOMPARE(requests(ApplicationFacade::START_WEBCAM), camStays ? 0 : 1);
    // A later meeting-wide record applies in full again.
    SessionFixture::send(NoticeBoard::SET_GUEST_RIGHTS,
                         AmfVariant::fromVariant(record({"VOIP", "LIVE_VIDEO"})));
    QVERIFY(meeting->btnHandfree()->enabled());
    QVERIFY(meeting->btnWebcam()->enabled());
}

void tst_GuestRights::modelsPassTheModelTester()
{
    // The testers are attached before any data arrives, so they watch every reset, insertion,
    // removal and change below and report a broken signal sequence as a test failure. Each is
    // declared after its model and is therefore destroyed before it.
    GuestRightsTool tool;
    QAbstractItemModelTester rows(tool.lstGuestRights(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester boxes(tool.singleGuestRightList(),
                                   QAbstractItemModelTester::FailureReportingMode::QtTest);
    GuestRightsPopup popup;
    QAbstractItemModelTester popupBoxes(popup.checkBoxes(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    tool.setListDataProvider(attendees({{"H", "h", true}, {"G", "g", false}}));
    tool.addConnectedUser(Value::object({{"NAME", "K"}, {"ID", "k"}, {"OPERATOR", "true"}}));
    tool.removeDisconnectedUser(Value::object({{"ID", "g"}}));
    tool.rowTapped(0);
    tool.singleGuestRightList()->toggle(3);
    popup.checkBoxes()->tick(record({"TEXT_CHAT"}));
    // Ticking the host chat while TEXT_CHAT is on changes two rows in one tap, which exercises the
    // change signals of both.
    popup.checkBoxes()->toggle(popup.checkBoxes()->rowOf(QStringLiteral("CHAT_ONLY_WITH_HOST")));
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(tst_GuestRights)
#include "tst_GuestRights.moc"
