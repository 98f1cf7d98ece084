// The attendees pod: rows hosts first, the header by the private-mode rule, joins and leaves,
// and camera and microphone icons that change only when the row displays are rebuilt.
#include "Views/renderers/AttendeesComponent.h"
#include "model/vocs/UtilityClass.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using rtmp::amf::Value;

namespace {

// NAME-i, ID-i, OPERATOR-i from "name:id:operator" entries, with the given TOTAL.
Value attendeeList(const QStringList &entries, const Value &total)
{
    Value list = Value::object();
    for (int i = 0; i < entries.size(); ++i) {
        // parts.value() gives an empty string for a piece that is not there, so a short entry such
        // as "Ann:a" makes an empty OPERATOR instead of failing.
        const QStringList parts = entries.at(i).split(QLatin1Char(':'));
        const std::string index = std::to_string(i);
        list.set("NAME-" + index, Value(parts.value(0).toStdString()));
        list.set("ID-" + index, Value(parts.value(1).toStdString()));
        list.set("OPERATOR-" + index, Value(parts.value(2).toStdString()));
    }
    // An undefined total leaves the field out altogether, which is how the "no total" row gets a
    // list without TOTAL.
    if (!total.isUndefined())
        list.set("TOTAL", total);
    return list;
}

Value attendee(const char *name, const char *id, const char *op)
{
    return Value::object({{"NAME", Value(name)}, {"ID", Value(id)}, {"OPERATOR", Value(op)}});
}

// Reads the rows through data() as a view would, so one comparison checks the order, the names and
// the " (Host)" ending together.
QStringList labels(const AttendeesComponent &pod)
{
    QStringList out;
    for (int i = 0; i < pod.rowCount(); ++i)
        out << pod.data(pod.index(i), AttendeesComponent::LabelRole).toString();
    return out;
}

} // namespace

class tst_AttendeesComponent : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The instance is shared by the whole run and headerFollowsPrivateMode() changes it, so
        // both flags are put back before each test and each data row.
        UtilityClass *state = UtilityClass::getInstance();
        state->setIsPrivateModeOn(false);
        state->setPrivateModeShowNrOfGuests(true);
    }

    void fullList_data();
    void fullList();
    void headerFollowsPrivateMode();
    void joinsAndLeaves();
    void iconsChangeOnlyWhenRebuilt();
};

void tst_AttendeesComponent::fullList_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<Value>("total");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("header");

    // Bob's operator is neither "true" nor "false"; he counts as a guest, since only "true" makes
    // a host.
    const QStringList meeting{"Ann:a:false", "Hal:h1:true", "Bob:b:guest", "Ivy:h2:true"};
    // Every host goes to the top in turn: several stand in reverse order of the list.
    QTest::newRow("hosts first") << meeting << Value(4)
                                 << QStringList{"Ivy (Host)", "Hal (Host)", "Ann", "Bob"}
                                 << "Attendees (4)";
    QTest::newRow("total as text")
        << meeting.mid(0, 2) << Value("2") << QStringList{"Hal (Host)", "Ann"} << "Attendees (2)";
    // TOTAL, not the entries present, decides how many rows are read: four entries with a total of
    // 0 give none. A missing or unreadable total acts as 0.
    QTest::newRow("total zero") << meeting << Value(0) << QStringList{} << "Attendees (0)";
    QTest::newRow("no total") << meeting << Value() << QStringList{} << "Attendees (0)";
    QTest::newRow("total not a number")
        << meeting << Value("many") << QStringList{} << "Attendees (0)";
    QTest::newRow("operator TRUE is a guest")
        << QStringList{"Tom:t:TRUE"} << Value(1) << QStringList{"Tom"} << "Attendees (1)";
}

void tst_AttendeesComponent::fullList()
{
    QFETCH(QStringList, entries);
    QFETCH(Value, total);
    QFETCH(QStringList, expected);
    QFETCH(QString, header);

    AttendeesComponent pod;
    QAbstractItemModelTester tester(&pod, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The first list is there to be replaced. If the second call added to it, "Old" would still
    // stand among the labels.
    pod.setDataProvider(attendeeList({"Old:o:false"}, Value(1)));
    pod.setDataProvider(attendeeList(entries, total));
    QCOMPARE(labels(pod), expected);
    QCOMPARE(pod.headerText(), header);
}

void tst_AttendeesComponent::headerFollowsPrivateMode()
{
    AttendeesComponent pod;
    pod.setDataProvider(attendeeList({"Ann:a:false", "Bob:b:false", "Hal:h:true"}, Value(3)));
    QCOMPARE(pod.headerText(), QStringLiteral("Attendees (3)"));

    UtilityClass *state = UtilityClass::getInstance();
    state->setIsPrivateModeOn(true);
    state->setPrivateModeShowNrOfGuests(false);
    // The flags live outside the pod, so the test asks for the header again after each change of
    // them before it reads the text.
    pod.updateHeaderText();
    QCOMPARE(pod.headerText(), QStringLiteral("Attendees"));
    // The count goes on in the background and shows again with the number.
    pod.addConnectedUser(attendee("Cat", "c", "false"));
    QCOMPARE(pod.headerText(), QStringLiteral("Attendees"));
    state->setPrivateModeShowNrOfGuests(true);
    pod.updateHeaderText();
    QCOMPARE(pod.headerText(), QStringLiteral("Attendees (4)"));
}

void tst_AttendeesComponent::joinsAndLeaves()
{
    AttendeesComponent pod;
    QAbstractItemModelTester tester(&pod, QAbstractItemModelTester::FailureReportingMode::QtTest);
    pod.setDataProvider(attendeeList({"Ann:a:false", "Hal:h:true"}, Value(2)));

    pod.addConnectedUser(attendee("Bob", "b", "false"));
    pod.addConnectedUser(attendee("Ivy", "i", "true"));
    // Bob is a guest and goes to the end, Ivy is a host and goes to the top, above Hal who was
    // already there.
    QCOMPARE(labels(pod), (QStringList{"Ivy (Host)", "Hal (Host)", "Ann", "Bob"}));
    QCOMPARE(pod.attendeeCount(), 4);

    // A leave of someone without a row changes nothing, the count included.
    pod.removeDisconnectedUser(attendee("Zed", "z", "false"));
    QCOMPARE(pod.rowCount(), 4);
    QCOMPARE(pod.attendeeCount(), 4);

    // A second join of one ID makes a second row; a leave takes the first of them.
    pod.addConnectedUser(attendee("Ann again", "a", "false"));
    pod.removeDisconnectedUser(attendee("Ann", "a", "false"));
    // Five rows stood here before the leave: Ivy, Hal, Ann, Bob, Ann again. The match is by ID
    // "a", so the upper one goes and the count returns from 5 to 4.
    QCOMPARE(labels(pod), (QStringList{"Ivy (Host)", "Hal (Host)", "Bob", "Ann again"}));
    QCOMPARE(pod.attendeeCount(), 4);
    QCOMPARE(pod.headerText(), QStringLiteral("Attendees (4)"));
}

void tst_AttendeesComponent::iconsChangeOnlyWhenRebuilt()
{
    AttendeesComponent pod;
    QAbstractItemModelTester tester(&pod, QAbstractItemModelTester::FailureReportingMode::QtTest);
    pod.setDataProvider(attendeeList({"Ann:a:false", "Bob:b:false", "Cat:c:false"}, Value(3)));
    // The spy starts after the list is filled, so signals from the filling are not counted.
    QSignalSpy changes(&pod, &QAbstractItemModel::dataChanged);

    // The first flag is the microphone, the second the camera. The state is stored for Bob's ID,
    // but his shown row keeps its old value until the refresh.
    pod.showHideCammicIcon(true, false, QStringLiteral("b"));
    QCOMPARE(pod.shownRow(1).value("mic").toBool(), false);
    QCOMPARE(changes.count(), 0);

    pod.forceRefreshOfAttendees();
    QCOMPARE(pod.shownRow(1).value("mic").toBool(), true);
    QCOMPARE(pod.shownRow(1).value("cam").toBool(), false);
    // Only the row that changed is drawn again.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changes.first().at(1).toModelIndex().row(), 1);

    // Nothing was reported since the last refresh, so the rebuilt displays equal the old ones and
    // no second signal comes.
    pod.forceRefreshOfAttendees();
    QCOMPARE(changes.count(), 1);
    // The camera state has three values: Bob's was reported as off and holds false, while Ann's
    // was never reported and holds nothing.
    QCOMPARE(pod.attendeeRows()[1].cam, std::optional<bool>(false));
    QVERIFY(!pod.attendeeRows()[0].cam.has_value());
}

QTEST_GUILESS_MAIN(tst_AttendeesComponent)
#include "tst_AttendeesComponent.moc"
