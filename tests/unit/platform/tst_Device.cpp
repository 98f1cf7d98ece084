/*
 * Tests QtDevice against the machine it runs on, and RecordingDevice for the way a change of
 * orientation can be cancelled. The real device is asked for facts that can only be checked
 * loosely, is sent synthetic key events through a window, and has its orientation mapping compared
 * in both directions. The double is driven through turnTo(), with a listener on
 * orientationChanging that vetoes one of the turns.
 */
#include "platform/QtDevice.h"
#include "platform/doubles/RecordingDevice.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class tst_Device : public QObject
{
    Q_OBJECT

private slots:
    void qtDeviceReportsSaneFacts()
    {
        QtDevice device;
        QVERIFY(device.screenDpi() > 0);
        QVERIFY(!device.screenSize().isEmpty());
        QVERIFY(!device.osDescription().isEmpty());
        QVERIFY(!device.cpuArchitecture().isEmpty());
        QCOMPARE(device.runtimeType(), QString("Desktop"));
        // Language tags must not use a hyphen: "en-US" would fail here. An empty list passes,
        // since the loop then checks nothing.
        for (const QString &language : device.preferredLanguages()) {
            QVERIFY2(!language.contains('-'), qPrintable(language));
        }
        device.setKeepAwake(true);
        QVERIFY(device.keepAwake());
        device.setKeepAwake(false);
        QVERIFY(!device.keepAwake());
    }

    void backKeyIsTakenFromTheWindow()
    {
        QtDevice device;
        // The window is never handed to the device, so the device has to notice its key events by
        // an application-wide route.
        QWindow window;
        QSignalSpy pressed(&device, &Device::backKeyPressed);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
        QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        // The signal belongs to the release, not the press. One full press and release of the back
        // key therefore gives one signal, and the release of another key adds none.
        QCOMPARE(pressed.count(), 0);
        QCoreApplication::sendEvent(&window, &release);
        QCoreApplication::sendEvent(&window, &other);
        QCOMPARE(pressed.count(), 1);
    }

    void orientationMapsBothWays_data()
    {
        QTest::addColumn<int>("qt");
        QTest::addColumn<Device::Orientation>("ours");
        QTest::newRow("portrait") << int(Qt::PortraitOrientation) << Device::Orientation::Portrait;
        QTest::newRow("upside down")
            << int(Qt::InvertedPortraitOrientation) << Device::Orientation::PortraitUpsideDown;
        // The pairing is fixed: LandscapeOrientation goes with LandscapeLeft, the inverted one
        // with LandscapeRight. As each row is checked through fromQt() and toQt(), swapping the
        // two in only one of them fails.
        QTest::newRow("landscape")
            << int(Qt::LandscapeOrientation) << Device::Orientation::LandscapeLeft;
        QTest::newRow("inverted landscape")
            << int(Qt::InvertedLandscapeOrientation) << Device::Orientation::LandscapeRight;
    }
    void orientationMapsBothWays()
    {
        QFETCH(int, qt);
        QFETCH(Device::Orientation, ours);
        QCOMPARE(QtDevice::fromQt(Qt::ScreenOrientation(qt)), ours);
        QCOMPARE(int(QtDevice::toQt(ours)), qt);
    }

    void recordingDeviceCancelsOnlyWhileAsked()
    {
        RecordingDevice device;
        device.cancelOrientationChange(); // outside a change: no effect
        QSignalSpy changed(&device, &Device::orientationChanged);
        QVERIFY(device.turnTo(Device::Orientation::LandscapeLeft));
        QCOMPARE(changed.count(), 1);
        // Sender and receiver live in one thread, so the lambda runs inside turnTo(), while the
        // change is still undecided. It cancels only turns that end in Portrait, which lets the
        // last turn below succeed.
        connect(&device, &Device::orientationChanging, &device,
                [&](Device::Orientation, Device::Orientation after) {
                    if (after == Device::Orientation::Portrait) {
                        device.cancelOrientationChange();
                    }
                });
        QVERIFY(!device.turnTo(Device::Orientation::Portrait));
        QCOMPARE(device.orientation(), Device::Orientation::LandscapeLeft);
        // A cancelled turn keeps the old orientation and emits no orientationChanged, so the count
        // stays at the 1 from the first turn.
        QCOMPARE(changed.count(), 1);
        // The early cancel, made outside a change, is not counted: only the vetoed turn is.
        QCOMPARE(device.cancelledChanges, 1);
        QVERIFY(device.turnTo(Device::Orientation::LandscapeRight));
    }
};

QTEST_MAIN(tst_Device)
#include "tst_Device.moc"
