// The collapse toggle's skin holds its blink: the red picture on start, full opacity at the
// end, and the normal look back after a tap, whether or not it blinked.
#include "Views/Skins/collapseButtonSkin.h"
#include "Views/components/ScreenButton.h"

#include <QSignalSpy>
#include <QTest>

class tst_CollapseSkin : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTheNormalLook()
    {
        collapseButtonSkin skin(nullptr);
        QCOMPARE(skin.upImgCtnr()->source(), skin.upImg());
        QCOMPARE(skin.opacity(), 1.0);
        QVERIFY(!skin.blinking()->isPlaying());
        QVERIFY(!skin.callingAttention());
        // The tests tell the looks apart by comparing sources, which only works while the two
        // pictures differ.
        QVERIFY(skin.upImg() != skin.upImgRed());
    }

    void startingPutsTheRedPictureUpAndPulses()
    {
        collapseButtonSkin skin(nullptr);
        skin.blinking()->play();
        // The red picture is there as soon as play() returns, while the opacity falls with time
        // and has to be polled below.
        QCOMPARE(skin.upImgCtnr()->source(), skin.upImgRed());
        QVERIFY(skin.blinking()->isPlaying());
        QVERIFY(skin.callingAttention());
        QTRY_VERIFY_WITH_TIMEOUT(skin.opacity() < 0.6, 5000);
    }

    void endingRestoresFullOpacity_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("during the pulse") << true;
        QTest::newRow("never started") << false;
    }
    void endingRestoresFullOpacity()
    {
        QFETCH(bool, started);
        collapseButtonSkin skin(nullptr);
        QSignalSpy ended(skin.blinking(), &BlinkEffect::effectEnd);
        if (started) {
            skin.blinking()->play();
            QTRY_VERIFY_WITH_TIMEOUT(skin.opacity() < 0.9, 5000);
        }
        // end() reports effectEnd even if the effect never ran, so listeners can count on the
        // signal in both rows.
        skin.blinking()->end();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(skin.opacity(), 1.0);
        QVERIFY(!skin.blinking()->isPlaying());
        // The end of the pulses leaves the call for attention to the red picture.
        QCOMPARE(skin.upImgCtnr()->source(), started ? skin.upImgRed() : skin.upImg());
        QCOMPARE(skin.callingAttention(), started);
    }

    void theEffectEndsOnItsOwnAtFullOpacity()
    {
        collapseButtonSkin skin(nullptr);
        QSignalSpy ended(skin.blinking(), &BlinkEffect::effectEnd);
        skin.blinking()->play();
        // Waits for the full length of all pulses plus five seconds of slack, so a slow machine
        // does not fail the test.
        QVERIFY(ended.wait(BlinkEffect::PULSE_MS * BlinkEffect::PULSES + 5000));
        QCOMPARE(skin.opacity(), 1.0);
        QCOMPARE(skin.upImgCtnr()->source(), skin.upImgRed());
        QVERIFY(skin.callingAttention());
    }

    void aTapRestoresTheNormalLook_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("during the blink") << true;
        QTest::newRow("without a blink") << false;
    }
    void aTapRestoresTheNormalLook()
    {
        QFETCH(bool, started);
        ScreenButton toggle(QStringLiteral("btn_hide_show"), nullptr);
        // The skin exists only after this call. A button without it returns null from
        // collapseSkin(), as the last test shows.
        toggle.useCollapseSkin();
        collapseButtonSkin *skin = toggle.collapseSkin();
        QSignalSpy changed(&toggle, &ScreenButton::changed);
        if (started) {
            skin->blinking()->play();
            QVERIFY(toggle.blinking());
            // The button passes the start of the blink on through its own changed signal, so its
            // users need not watch the skin.
            QVERIFY(changed.count() > 0);
            QTRY_VERIFY_WITH_TIMEOUT(skin->opacity() < 0.9, 5000);
        }
        // Goes further than end(): besides stopping the pulses and restoring the opacity, it puts
        // the normal picture back, which is what ends the call for attention.
        skin->restoreNormalLook();
        QCOMPARE(skin->upImgCtnr()->source(), skin->upImg());
        QCOMPARE(skin->opacity(), 1.0);
        QVERIFY(!skin->blinking()->isPlaying());
        QVERIFY(!toggle.blinking());
    }

    void otherControlsHaveNoBlink()
    {
        ScreenButton button(QStringLiteral("btn_home"), nullptr);
        QVERIFY(!button.collapseSkin());
        QVERIFY(!button.blinking());
    }
};

// Runs on a core application without a GUI. Its event loop is enough to drive the effect's timing.
QTEST_GUILESS_MAIN(tst_CollapseSkin)
#include "tst_CollapseSkin.moc"
