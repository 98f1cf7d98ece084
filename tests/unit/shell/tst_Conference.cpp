/*
 * Takes the application shell from splash to first screen and then through device and back key
 * events, on recorded timers and a recorded device, so time passes by advance() and nothing is
 * waited for. initialize() sets the scaling and shows the splash; once the minimum time is over
 * and a factory is registered, the factory's screen becomes the active view in ScreenNavigator.
 * The navigator, the platform services and the factory outlive a Conference object, so init()
 * resets them before each test.
 */
#include "Conference.h"
#include "DynamicSplash.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingTimers.h"
#include "util/layout/Scaling.h"

#include <QSignalSpy>
#include <QTest>

class FirstScreen : public QObject
{
    Q_OBJECT
};

// Has no QML registered under its own name, so a lookup has to climb to the base class.
class DerivedScreen : public FirstScreen
{
    Q_OBJECT
};

// Derives from QObject directly, so neither its class nor its base matches the entry for
// FirstScreen.
class SwallowingScreen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool swallowsBackKey READ swallowsBackKey CONSTANT)

public:
    bool swallowsBackKey() const { return true; }
};

class tst_Conference : public QObject
{
    Q_OBJECT

private:
    // Shared with PlatformServices; the test keeps its own pointer to drive the double.
    std::shared_ptr<RecordingTimers> timers;
    std::shared_ptr<RecordingDevice> device;
    int made = 0;

    Conference::ScreenFactory firstScreen()
    {
        return [this]() -> QObject * {
            // The count shows when the factory runs, so a screen built too early, behind the
            // splash, is noticed.
            ++made;
            return new FirstScreen;
        };
    }

private slots:
    void init()
    {
        timers = std::make_shared<RecordingTimers>();
        device = std::make_shared<RecordingDevice>();
        PlatformServices::setTimers(timers);
        PlatformServices::setDevice(device);
        ScreenNavigator::instance()->clear();
        Conference::setFirstScreenFactory(nullptr);
        made = 0;
    }
    void cleanupTestCase() { PlatformServices::reset(); }

    void splashForAtLeastThreeSeconds()
    {
        Conference conference;
        Conference::setFirstScreenFactory(firstScreen());
        conference.initialize();
        QVERIFY(conference.splashVisible());
        // One millisecond short of the minimum, then that one millisecond: this pins the exact
        // moment of the switch.
        timers->advance(DynamicSplash::MINIMUM_TIME_MS - 1);
        QVERIFY(conference.splashVisible());
        QCOMPARE(made, 0);
        QCOMPARE(conference.activeView(), nullptr);
        QSignalSpy splash(&conference, &Conference::splashVisibleChanged);
        timers->advance(1);
        QVERIFY(!conference.splashVisible());
        QCOMPARE(splash.count(), 1);
        QVERIFY(qobject_cast<FirstScreen *>(conference.activeView()));
        QCOMPARE(made, 1);
        QCOMPARE(ScreenNavigator::instance()->depth(), 1);
    }

    void splashStaysUntilAFirstScreenIsRegistered()
    {
        Conference conference;
        conference.initialize();
        timers->advance(60000);
        QVERIFY(conference.splashVisible());
        // The time is long over, so registering the factory is what ends the splash, with no
        // further timer step.
        Conference::setFirstScreenFactory(firstScreen());
        QVERIFY(!conference.splashVisible());
        QVERIFY(conference.activeView());
    }

    void scalingIsSetWhileInitialising()
    {
        device->dpi = 320;
        // Starts from 1, so the 2.0 expected for 320 dpi can come just from initialize(). The
        // factor is static and is put back at the end.
        Scaling::setScalingFactor(1);
        Conference conference;
        conference.initialize();
        QCOMPARE(Scaling::scalingFactor(), 2.0);
        Scaling::setScalingFactor(1);
    }

    void completionSetsTheDevicePolicies()
    {
        Conference conference;
        conference.initialize();
        device->setKeepAwake(true);
        conference.applicationComplete();
        QVERIFY(!device->keepAwake());
        // Both landscape directions and upside-down portrait are allowed. Upright portrait is
        // refused: the device stays as it was, and the one refusal is counted.
        QVERIFY(device->turnTo(Device::Orientation::LandscapeLeft));
        QVERIFY(!device->turnTo(Device::Orientation::Portrait));
        QCOMPARE(device->orientation(), Device::Orientation::LandscapeLeft);
        QVERIFY(device->turnTo(Device::Orientation::PortraitUpsideDown));
        QVERIFY(device->turnTo(Device::Orientation::LandscapeRight));
        QCOMPARE(device->cancelledChanges, 1);
    }

    void backKey()
    {
        Conference conference;
        Conference::setFirstScreenFactory(firstScreen());
        conference.initialize();
        conference.applicationComplete();
        timers->advance(DynamicSplash::MINIMUM_TIME_MS);
        QSignalSpy exit(&conference, &Conference::exitRequested);
        auto *nav = ScreenNavigator::instance();
        // Depth goes from 1 to 2, and the back key pops it to 1 without leaving. Over the
        // swallowing screen the key does nothing; on the last screen it asks to exit and does not
        // pop.
        nav->pushView([]() -> QObject * { return new DerivedScreen; });
        device->pressBackKey();
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(exit.count(), 0);
        nav->pushView([]() -> QObject * { return new SwallowingScreen; });
        device->pressBackKey();
        QCOMPARE(nav->depth(), 2);
        nav->popView();
        device->pressBackKey();
        QCOMPARE(exit.count(), 1);
    }

    void screenQmlByNearestClass()
    {
        Conference conference;
        Conference::registerScreenQml("FirstScreen", QUrl("qrc:/first.qml"));
        DerivedScreen derived;
        SwallowingScreen other;
        QCOMPARE(Conference::screenQml(&derived), QUrl("qrc:/first.qml"));
        QCOMPARE(Conference::screenQml(&other), QUrl());
        Conference::setFirstScreenFactory(firstScreen());
        conference.initialize();
        timers->advance(DynamicSplash::MINIMUM_TIME_MS);
        QCOMPARE(conference.activeViewSource(), QUrl("qrc:/first.qml"));
        QCOMPARE(conference.backgroundColor(), QString("#ffffff"));
    }
};

QTEST_GUILESS_MAIN(tst_Conference)
#include "tst_Conference.moc"
