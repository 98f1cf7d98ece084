// The slide pod inside the meeting screen, reached through the application's notifications: the
// host's presentation list, a guest's received slide record bringing the pod forward, and the
// host's own records going out as the shared-object request.
#include "SessionFixture.h"
#include "SlideHttpServer.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/PresentSlideComp.h"
#include "Views/components/ScreenButton.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"

#include <QtTest>

using rtmp::amf::Value;

namespace {

// Builds a received record with its four places: the slide change, the transition and two nulls.
// The types matter as much as the order, as the slide count travels as text inside
// slideViewerInfo, while the slide number is an integer in the transition.
Value changeSlide(const QString &url, int slides, int number)
{
    const Value viewer = Value::array({Value::string(url.toStdString()), Value::string("Deck"),
                                       Value::string("3"), Value::string(std::to_string(slides))});
    return Value::array({Value::object({{"name", Value::string("slideChange")},
                                        {"slideViewerInfo", viewer},
                                        {"transitionInfo", Value::array()}}),
                         Value::object({{"name", Value::string("transition")},
                                        {"number", Value::integer(number)},
                                        {"to", Value::string("right")}}),
                         Value::null(), Value::null()});
}

} // namespace

// Each test opens a meeting in one role, sends a notification or presses a button, and reads the
// outcome from the pods or from the fixture's list of delivered notifications. The session is torn
// down after each row, so no pod or record carries over.
class tst_SlideWiring : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { fixture.tearDown(); }

    void listAnswerFillsThePod();
    void receivedRecordBringsThePodForward_data();
    void receivedRecordBringsThePodForward();
    void emptyRecordChangesNothing();
    void hostRecordsGoOut();

private:
    AfterHostLoginView *openMeeting(bool host);

    SessionFixture fixture;
};

// The client ID is set directly here, with no connection made. The role is set before the screen
// is built, and the delivered list is cleared last, so counts start at zero for the test.
AfterHostLoginView *tst_SlideWiring::openMeeting(bool host)
{
    fixture.setUp(host);
    UtilityClass::getInstance()->setIsHost(host);
    UtilityClass::getInstance()->setClientID(QStringLiteral("me"));
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    fixture.clearDelivered();
    return meeting;
}

// The answer is plain text with four lines to a presentation and a blank line between two of them.
// The last one ends without a line break and must still be read: entry 1 is Results with 7 slides.
void tst_SlideWiring::listAnswerFillsThePod()
{
    AfterHostLoginView *meeting = openMeeting(true);
    SessionFixture::send(NoticeBoard::PRESENT_SLIDE_RESULT,
                         QStringLiteral("4\r\nIntro\r\nhttp://127.0.0.1:9/4\r\n2\r\n\r\n"
                                        "5\r\nResults\r\nhttp://127.0.0.1:9/5\r\n7"));
    PresentationList *list = meeting->presentSlide()->ddSlides();
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->entry(1).name.value_or(QString()), QStringLiteral("Results"));
    QCOMPARE(list->entry(1).slideCount(), 7);
}

// The first column serves twice, as the object name of the button and, with "_clickHandler" added,
// as the name of the method to call. The two must therefore stay in step in the screen.
void tst_SlideWiring::receivedRecordBringsThePodForward_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("layout");
    QTest::newRow("from live video") << "btn_videoConferencing"
                                     << "liveVideo";
    QTest::newRow("from the documents") << "btn_docCenter"
                                        << "documentCenter";
    QTest::newRow("from home") << "btn_home"
                               << "screenShare";
    QTest::newRow("from the online video") << "btn_presentVideo"
                                           << "presentVideo";
}

// Starts from each other pod in turn, lets a guest receive a record for three slides, and then
// sends the layout value that leads back.
void tst_SlideWiring::receivedRecordBringsThePodForward()
{
    QFETCH(QString, before);
    QFETCH(QString, layout);
    SlideHttpServer server;
    server.autoReply = true;
    // Serves /S/Slide1.jpg to /S/Slide3.jpg, matching the base address and the count of 3 given to
    // changeSlide. Each picture has its own hue: 90, 180 and 270.
    for (int n = 1; n <= 3; ++n)
        server.decks.insert(QStringLiteral("/S/Slide%1.jpg").arg(n),
                            SlideHttpServer::jpeg({64, 48}, QColor::fromHsv(n * 90, 200, 200)));
    AfterHostLoginView *meeting = openMeeting(false);
    // Calling by name returns false if the method is unknown or not invokable, so a wrong name in
    // a row fails here.
    QVERIFY(
        QMetaObject::invokeMethod(meeting, (before + QLatin1String("_clickHandler")).toLatin1()));
    QCOMPARE(meeting->activePod(), layout);
    auto *beforeButton = meeting->findChild<ScreenButton *>(before);
    QVERIFY(beforeButton->highlighted());

    SessionFixture::send(NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED,
                         changeSlide(server.base(QStringLiteral("S")), 3, 1));
    PresentSlideComp *pod = meeting->presentSlide();
    // The pod is shown before the screen makes room for it, or the other pod would stay.
    QVERIFY(pod->visible());
    // Lists the pods that must give way. A pod added to the screen has to be added here too, or
    // this check will not cover it.
    const QList<MeetingPod *> others{meeting->homeMain(), meeting->videoConferencing(),
                                     meeting->presentVideo(), meeting->documentCenter()};
    for (MeetingPod *other : others)
        QVERIFY2(!other->visible(), qPrintable(other->objectName()));
    QCOMPARE(meeting->activePod(), QStringLiteral("slidePresenter"));
    // The video component has moved along into the slide pod and stands first in its content.
    QCOMPARE(pod->maincontent()->first(), meeting->videoComp());
    // The bar names the slides at once; no button is selected by the record.
    QVERIFY(meeting->btnPresentSlide()->highlighted());
    QVERIFY(!meeting->btnPresentSlide()->selected());
    QVERIFY(!beforeButton->highlighted());
    QVERIFY(!beforeButton->selected());
    // The pictures come over HTTP, so this keeps the event loop running until all three are there.
    // The checks above need no waiting.
    QTRY_COMPARE(pod->arrivedCount(), 3);
    QCOMPARE(pod->currentSlide(), 1);
    QVERIFY(!pod->imgSlide().isEmpty());
    // A guest must only follow; answering a received record with one of its own would send it
    // round the meeting again.
    QCOMPARE(fixture.count(QString::fromLatin1(ApplicationFacade::UPDATE_SLIDE_SHARED_OBJECT)), 0);

    // The host's layout value for the earlier pod brings it back.
    SessionFixture::send(NoticeBoard::CHANGE_SCREEN_LAYOUT,
                         Value::object({{"bigBoxVisible", Value(layout.toStdString())}}));
    QCOMPARE(meeting->activePod(), layout);
    QVERIFY(!pod->visible());
    QVERIFY(beforeButton->highlighted());
}

// The notification comes without a body here. The live video pod is opened first so that there is
// a visible pod that could wrongly be replaced.
void tst_SlideWiring::emptyRecordChangesNothing()
{
    AfterHostLoginView *meeting = openMeeting(false);
    meeting->btn_videoConferencing_clickHandler();
    SessionFixture::send(NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED);
    QVERIFY(!meeting->presentSlide()->visible());
    QVERIFY(meeting->videoConferencing()->visible());
}

// Refreshing with no presentation chosen still sends a full record of four places, the shape
// changeSlide builds, with the text "None" where the address would be.
void tst_SlideWiring::hostRecordsGoOut()
{
    AfterHostLoginView *meeting = openMeeting(true);
    meeting->presentSlide()->btn_refresh_clickHandler();
    const Value record =
        fixture.lastRecord(QString::fromLatin1(ApplicationFacade::UPDATE_SLIDE_SHARED_OBJECT));
    QVERIFY(record.isArray());
    QCOMPARE(record.size(), std::size_t(4));
    QCOMPARE(record.at(0).get("slideViewerInfo").at(0).toText(), std::string("None"));
}

QTEST_MAIN(tst_SlideWiring)
#include "tst_SlideWiring.moc"
