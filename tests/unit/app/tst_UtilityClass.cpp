/*
 * Runs UtilityClass through its public calls: parsing of key=value answers, guest rights, change
 * signals and popups. The object under test is one shared instance that outlives each test, so
 * state set by one test is still there for the next unless init puts it back. Qt Test runs the
 * slots in the order they are declared, which lets startValues look at the instance before the
 * later tests alter it. The table-driven tests pair a _data slot with a slot of the same name, and
 * every row gets its own init.
 */
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using Pairs = QList<QPair<QString, QString>>;

class tst_UtilityClass : public QObject
{
    Q_OBJECT

private slots:
    // Called by Qt Test before each test function and each data row. It resets just the role, the
    // client ID, the guest rights, the attendee list and the open popups; a test that changes
    // another field of the shared instance has to put it back itself or leave it harmless.
    void init()
    {
        UtilityClass *s = UtilityClass::getInstance();
        s->setIsHost(true);
        s->setClientID(QString());
        s->setGuestRights({});
        s->addAttendeeIDs({});
        PopupHost::instance()->closeAll();
    }

    // Must stay the first test. Apart from clientID, which init has just set, these fields are
    // read as the instance first made them, so a test placed before this one could change what is
    // found here.
    void startValues()
    {
        UtilityClass *s = UtilityClass::getInstance();
        QCOMPARE(s->clientID(), QString(""));
        QCOMPARE(s->isLogoutClick(), false);
        QCOMPARE(s->publishVideo(), false);
        QCOMPARE(s->allowAudio(), false);
        QCOMPARE(s->privateModeShowNrOfGuests(), true);
        QCOMPARE(s->isPrivateModeOn(), false);
        QCOMPARE(s->cameraQuality(), 0);
        QVERIFY(s->streamsArray().isEmpty());
        QCOMPARE(s->netConnection(), nullptr);
        QCOMPARE(s->currentFolder(), QString(""));
    }

    void singleGuardedInstance()
    {
        QVERIFY(UtilityClass::getInstance());
        QCOMPARE(UtilityClass::getInstance(), UtilityClass::getInstance());
        QCOMPARE(NoticeBoard::getInstance(), NoticeBoard::getInstance());
        // Runs make and returns the text of the logic_error it throws, or an empty string if it
        // returns normally. One comparison thus fails both when a second object can be built and
        // when the message differs. An exception of another type is not caught here.
        auto refused = [](auto make) {
            try {
                make();
            } catch (const std::logic_error &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        // Both classes must refuse with the same words. Their instances already exist at this
        // point, through the getInstance calls above.
        const QString text = QStringLiteral("Error: use getInstance instead");
        QCOMPARE(refused([] { UtilityClass second; }), text);
        QCOMPARE(refused([] { NoticeBoard second; }), text);
    }

    void keyValueAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        // Expected is a list of pairs rather than a map, so the rows also fix the order in which
        // the record returns its keys.
        QTest::addColumn<Pairs>("expected");
        QTest::newRow("login answer")
            << "status=1&user_id=7&conference_id=abc"
            << Pairs{{"status", "1"}, {"user_id", "7"}, {"conference_id", "abc"}};
        // Piece by piece: b yields no pair, =3 is stored under an empty key, and a=4 replaces the
        // value from the first piece. The key a keeps its first place, so it comes before the
        // empty key although its final value was read last.
        QTest::newRow("later key wins, second = cut, piece without = skipped")
            << "a=1=2&b&=3&a=4" << Pairs{{"a", "4"}, {"", "3"}};
        QTest::newRow("empty answer") << "" << Pairs{};
        QTest::newRow("no equals sign at all") << "Service unavailable" << Pairs{};
        QTest::newRow("empty pieces") << "&&x=1&&" << Pairs{{"x", "1"}};
        // An equals sign is enough to make a pair, even with nothing on one side or on both,
        // unlike the piece b in the row above.
        QTest::newRow("empty value and lone =") << "k=&=" << Pairs{{"k", ""}, {"", ""}};
        // Only & ends a piece. The line breaks stay in the values, and extra becomes part of the
        // _port value because no & stands before it.
        QTest::newRow("CR LF inside a value")
            << "_ip=10.0.0.1\r\n&_port=1935\r\nextra"
            << Pairs{{"_ip", "10.0.0.1\r\n"}, {"_port", "1935\r\nextra"}};
        QTest::newRow("nothing trimmed or decoded")
            << " k = v%20 &n=a+b" << Pairs{{" k ", " v%20 "}, {"n", "a+b"}};
    }
    // Both methods are held to the same expected pairs. That works because init made the instance
    // a host: for a guest, the login record would lose conference_id in the first row.
    void keyValueAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(Pairs, expected);
        UtilityClass *s = UtilityClass::getInstance();
        QSignalSpy login(s, &UtilityClass::loginConfigurationChanged);
        QSignalSpy media(s, &UtilityClass::mediaServerConfigChanged);
        s->preserveSuccessLoginState(answer);
        s->preserveMediaServerConfig(answer);
        QCOMPARE(s->loginConfiguration().pairs(), expected);
        QCOMPARE(s->mediaServerConfig().pairs(), expected);
        // One signal per call, even if the record comes out the same. The row without an equals
        // sign follows the empty answer, so an empty record replaces an empty one there and must
        // still be announced.
        QCOMPARE(login.count(), 1);
        QCOMPARE(media.count(), 1);
    }

    // The second answer has one key, and nothing from the first may survive it. Merging the
    // answers would leave opID and email behind.
    void answerReplacesTheRecord()
    {
        UtilityClass *s = UtilityClass::getInstance();
        s->preserveSuccessLoginState("status=1&opID=9&email=h@x");
        s->preserveSuccessLoginState("status=0");
        QCOMPARE(s->loginConfiguration().keys(), QStringList{"status"});
        QVERIFY(s->loginConfiguration().value("opID").isNull());
    }

    void guestConferenceIdComesFromSessionId_data()
    {
        QTest::addColumn<bool>("isHost");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("conferenceId");
        QTest::addColumn<bool>("present");
        // For a guest, S9 from session_id takes the place of X under conference_id.
        QTest::newRow("guest with session_id") << false << "status=1&session_id=S9&conference_id=X"
                                               << "S9" << true;
        // Without a session_id the guest's conference_id is removed; the X that the answer carried
        // must not remain.
        QTest::newRow("guest without session_id")
            << false << "status=1&conference_id=X" << QString() << false;
        QTest::newRow("host keeps conference_id")
            << true << "status=1&session_id=S9&conference_id=X"
            << "X" << true;
    }
    void guestConferenceIdComesFromSessionId()
    {
        QFETCH(bool, isHost);
        QFETCH(QString, answer);
        QFETCH(QString, conferenceId);
        QFETCH(bool, present);
        UtilityClass *s = UtilityClass::getInstance();
        // init left the instance a host, so the guest rows need this call before the answer is
        // stored.
        s->setIsHost(isHost);
        s->preserveSuccessLoginState(answer);
        // Checked apart from the value, because QCOMPARE treats a null string and an empty one as
        // equal and could not tell a missing key from an empty value.
        QCOMPARE(s->loginConfiguration().contains("conference_id"), present);
        QCOMPARE(s->loginConfiguration().value("conference_id"), conferenceId);
    }

    void attendeeIdsAndGuestRights_data()
    {
        QTest::addColumn<QVariantMap>("list");
        QTest::addColumn<QString>("clientID");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("withDefaultRights");
        // The list holds its size under TOTAL and the IDs under ID-0, ID-1 and so on. Across the
        // rows TOTAL comes as a string, an integer and a double, and each form must be read as a
        // number.
        QTest::newRow("two attendees")
            << QVariantMap{{"TOTAL", "2"}, {"ID-0", "u1"}, {"ID-1", "u2"}} << "me"
            << QStringList{"u1", "u2"} << QStringList{"u1", "u2"};
        // The own ID stays in the attendee list but is left out of withDefaultRights, since the
        // client gets the full set of rights instead of the guest defaults.
        QTest::newRow("own ID among them")
            << QVariantMap{{"TOTAL", 2}, {"ID-0", "u1"}, {"ID-1", "u2"}} << "u1"
            << QStringList{"u1", "u2"} << QStringList{"u2"};
        // An unreadable count means zero attendees, even with an ID-0 present.
        QTest::newRow("TOTAL not a number") << QVariantMap{{"TOTAL", "two"}, {"ID-0", "u1"}} << "me"
                                            << QStringList{} << QStringList{};
        QTest::newRow("TOTAL missing")
            << QVariantMap{{"ID-0", "u1"}} << "me" << QStringList{} << QStringList{};
        // The count limits the reading: with 1.0, ID-0 is taken and ID-1 is ignored.
        QTest::newRow("TOTAL smaller than the list")
            << QVariantMap{{"TOTAL", 1.0}, {"ID-0", "u1"}, {"ID-1", "u2"}} << "me"
            << QStringList{"u1"} << QStringList{"u1"};
        // A count far above the entries present yields the one ID found, with no blank entries for
        // the missing keys.
        QTest::newRow("hostile TOTAL") << QVariantMap{{"TOTAL", "2000000000"}, {"ID-0", "u1"}}
                                       << "me" << QStringList{"u1"} << QStringList{"u1"};
    }
    void attendeeIdsAndGuestRights()
    {
        QFETCH(QVariantMap, list);
        QFETCH(QString, clientID);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, withDefaultRights);
        UtilityClass *s = UtilityClass::getInstance();
        // VOIP is false here so that the defaults cannot be mistaken for the client's own rights,
        // which must all be true.
        const QVariantMap defaults{{"VOIP", "false"}, {"TEXT_CHAT", "true"}};
        s->setGuestRights(defaults);
        s->setClientID(clientID);
        s->addAttendeeIDs(list);
        QCOMPARE(s->attendeeIDs(), ids);
        // Created after the setup calls, so that it counts signals from addGuestRights alone.
        QSignalSpy changed(s, &UtilityClass::guestRightsArrayChanged);
        s->addGuestRights();
        QCOMPARE(changed.count(), 1);

        const UtilityClass::GuestRightsMap rights = s->guestRightsArray();
        // The extra entry is the client's own. With u1 as own ID among two attendees that makes u2
        // plus u1, so 2; with no attendees it is 1.
        QCOMPARE(rights.size(), withDefaultRights.size() + 1);
        for (const QString &id : withDefaultRights)
            QCOMPARE(rights.value(id), defaults);
        const QVariantMap own = rights.value(clientID);
        // The size together with the loop below proves that the own rights are exactly the listed
        // names: a missing name would read as an empty string, and an additional one would raise
        // the count.
        QCOMPARE(own.size(), 13);
        QCOMPARE(QStringList(own.keys()).size(), UtilityClass::guestRightNames().size());
        for (const QString &right : UtilityClass::guestRightNames())
            QCOMPARE(own.value(right).toString(), QStringLiteral("true"));
    }

    void fieldsAnnounceRealChangesOnly()
    {
        UtilityClass *s = UtilityClass::getInstance();
        QSignalSpy spy(s, &UtilityClass::publishVideoChanged);
        s->setPublishVideo(true);
        s->setPublishVideo(true);
        // Going from false to true and back gives two signals, and the repeated true gives none.
        // This also returns the field to its starting value.
        s->setPublishVideo(false);
        QCOMPARE(spy.count(), 2);

        QSignalSpy streams(s, &UtilityClass::streamsArrayChanged);
        // A local object, so its entry has to be gone from the shared instance before the function
        // returns.
        QObject stream;
        s->setStream("s1", &stream);
        s->setStream("s1", &stream);
        QCOMPARE(streams.count(), 1);
        QCOMPARE(s->stream("s1"), &stream);
        // Storing a null pointer keeps the key in the map; it takes removeStream to drop it.
        s->setStream("s1", nullptr);
        QVERIFY(s->streamsArray().contains("s1"));
        s->removeStream("s1");
        QVERIFY(!s->streamsArray().contains("s1"));
    }

    void alertsOpenNewPopups()
    {
        UtilityClass *s = UtilityClass::getInstance();
        s->showAlert("Warning",
                     "This folder has been created by an administrator and is read-only.", "OK");
        s->showMessage("Information", "The meeting has ended.", "Close", true);
        // init closed earlier popups, so these are the two opened here, in the order of the calls.
        const QList<QObject *> popups = PopupHost::instance()->popups();
        QCOMPARE(popups.size(), 2);
        auto *alert = qobject_cast<MyPopupComponent *>(popups[0]);
        auto *message = qobject_cast<MyPopupComponent *>(popups[1]);
        // qobject_cast gives null for an object of another class, so this check has to come before
        // the pointers are used.
        QVERIFY(alert && message && alert != message);
        QCOMPARE(alert->title(), QStringLiteral("Warning"));
        QCOMPARE(
            alert->message(),
            QStringLiteral("This folder has been created by an administrator and is read-only."));
        QCOMPARE(alert->closeLabel(), QStringLiteral("OK"));
        QCOMPARE(alert->removeView(), false);
        QCOMPARE(message->removeView(), true);
        QCOMPARE(message->closeLabel(), QStringLiteral("Close"));
    }
};

// The moc include must follow in this file, because the Q_OBJECT class is defined here and not in
// a header.
QTEST_MAIN(tst_UtilityClass)
#include "tst_UtilityClass.moc"
