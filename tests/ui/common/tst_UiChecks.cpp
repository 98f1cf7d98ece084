// The shared UI checks over small scenes that hold exactly one fault, or the look-alike case
// that must pass.
#include "UiChecks.h"
#include "UiFixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Builds each scene from a QML string in a window of its own and holds one check, one picture
// comparison or one round of finger actions against the expected result. The engine and the
// temporary folder are shared by the whole run, while a window lives only as long as the test
// function that asked show() for it. initTestCase() must come first, since it points the
// environment at that folder, which also gives the scenes their base URL. The finger tests attach
// a UiFixture to such a window instead of starting the application.
class tst_UiChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls a slot ending in _data first and then runs the slot without that ending once
    // per row, so the names must stay paired.
    void findings_data();
    void findings();
    void reference_data();
    void reference();
    void fingerReachesWhatIsShown_data();
    void fingerReachesWhatIsShown();
    void typingAndFlicking();

private:
    std::unique_ptr<QQuickWindow> show(const QByteArray &body);

    // Has to outlive the windows created through it; they are locals of the test functions, so
    // they go first.
    QQmlEngine engine;
    QTemporaryDir sourceDir;
};

void tst_UiChecks::initTestCase()
{
    QVERIFY(sourceDir.isValid());
    // Set for the whole process and not put back, so the later test functions see the same folder
    // under both names.
    qputenv("CONFERENCE_SOURCE_DIR", sourceDir.path().toUtf8());
    qputenv("CONFERENCE_BINARY_DIR", sourceDir.path().toUtf8());
}

// Pastes the body straight between the braces of the Window, so it may declare properties of the
// window (such as `presses`) as well as items. The caller owns the result and must test it: null
// means that the QML did not load or the window was not exposed in time.
std::unique_ptr<QQuickWindow> tst_UiChecks::show(const QByteArray &body)
{
    QQmlComponent component(&engine);
    // The text comes from memory, so scene.qml need not exist; its URL only serves for relative
    // paths and error messages. The body starts on the fourth line of the composed text, which is
    // where errors in its first line are reported.
    component.setData("import QtQuick\nimport QtQuick.Controls\n"
                      "Window { width: 360; height: 640; visible: true; color: 'white'\n" +
                          body + "\n}",
                      QUrl::fromLocalFile(sourceDir.filePath(QStringLiteral("scene.qml"))));
    // create() gives nothing while the component is still loading. An error ends the loading too,
    // so a broken scene does not use up the ten seconds.
    QTest::qWaitFor([&] { return !component.isLoading(); }, 10000);
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        qWarning() << component.errors();
        return nullptr;
    }
    // Pictures and input need a window that is really on screen.
    if (!QTest::qWaitForWindowExposed(window.get())) {
        return nullptr;
    }
    return window;
}

// Each row runs only the check it names, so its scene may break the rule of another check without
// failing.
void tst_UiChecks::findings_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<QByteArray>("scene");
    QTest::addColumn<int>("faults");

    // Copied into plain ints because a value streamed into a row must have exactly the type its
    // column was declared with.
    const int clip = UiChecks::ClippedText, overlap = UiChecks::OverlappingText,
              target = UiChecks::TouchTarget, name = UiChecks::AccessibleName;
    QTest::newRow("elided") << clip
                            << QByteArray("Text { width: 40; elide: Text.ElideRight; "
                                          "text: 'a rather long name' }")
                            << 1;
    // The same text as in the row before; the mayElide property alone turns one fault into none.
    QTest::newRow("elided where meant")
        << clip
        << QByteArray("Text { property bool mayElide: true; width: 40; elide: Text.ElideRight; "
                      "text: 'a rather long name' }")
        << 0;
    QTest::newRow("runs out of its box")
        << clip << QByteArray("Text { width: 40; text: 'a rather long name' }") << 1;
    QTest::newRow("shrinks to fit")
        << clip
        << QByteArray("Text { width: 40; height: 20; fontSizeMode: Text.Fit; "
                      "minimumPixelSize: 2; text: 'a rather long name' }")
        << 0;
    // The text has no width of its own and so fits its own box; the cut comes from the parent,
    // which is 30 wide.
    QTest::newRow("cut by a clipping parent")
        << clip
        << QByteArray("Item { width: 30; height: 40; clip: true; "
                      "Text { text: 'a rather long name' } }")
        << 1;
    // Only 10 of the view's 30 pixels are left below y 20, yet this is no fault, because scrolling
    // brings the rest of the row into view.
    QTest::newRow("row scrolled half out of a list")
        << clip
        << QByteArray("Flickable { width: 200; height: 30; clip: true; contentHeight: 100; "
                      "Text { y: 20; text: 'row' } }")
        << 0;
    QTest::newRow("hidden text is not looked at")
        << clip << QByteArray("Text { visible: false; width: 4; text: 'hidden' }") << 0;
    QTest::newRow("two texts on each other")
        << overlap << QByteArray("Text { text: 'first' } Text { x: 5; text: 'second' }") << 1;
    QTest::newRow("text under an opaque sheet")
        << overlap
        << QByteArray("Text { text: 'pod' } Rectangle { property bool coversBelow: true; "
                      "width: 200; height: 40; Text { x: 5; text: 'sheet' } }")
        << 0;
    // coversBelow excuses overlaps with what lies under the sheet, not those between two texts on
    // the sheet itself.
    QTest::newRow("two texts on one sheet")
        << overlap
        << QByteArray("Rectangle { property bool coversBelow: true; width: 200; height: 40; "
                      "Text { text: 'first' } Text { x: 5; text: 'second' } }")
        << 1;
    QTest::newRow("two texts side by side")
        << overlap << QByteArray("Text { text: 'first' } Text { x: 100; text: 'second' }") << 0;
    QTest::newRow("button too flat")
        << target << QByteArray("Button { width: 200; height: 30; text: 'OK' }") << 1;
    // Exactly the limit of 44 that findings() passes, so the limit itself still counts as large
    // enough.
    QTest::newRow("button a finger tall")
        << target << QByteArray("Button { width: 200; height: 44; text: 'OK' }") << 0;
    QTest::newRow("link taps only its text")
        << target << QByteArray("Text { text: 'Privacy'; MouseArea { anchors.fill: parent } }")
        << 1;
    QTest::newRow("backdrop over the window")
        << target << QByteArray("MouseArea { anchors.fill: parent }") << 0;
    QTest::newRow("disabled control")
        << target << QByteArray("Button { enabled: false; height: 10; text: 'OK' }") << 0;
    QTest::newRow("picture tapped without a name")
        << name << QByteArray("Rectangle { width: 60; height: 60; TapHandler {} }") << 1;
    QTest::newRow("picture tapped with a name")
        << name
        << QByteArray("Rectangle { width: 60; height: 60; Accessible.name: 'Camera'; "
                      "TapHandler {} }")
        << 0;
    QTest::newRow("link named by its text")
        << name << QByteArray("Text { text: 'Privacy'; MouseArea { anchors.fill: parent } }") << 0;
    QTest::newRow("button named by its text") << name << QByteArray("Button { text: 'OK' }") << 0;
    QTest::newRow("field named by its placeholder")
        << name << QByteArray("TextField { placeholderText: 'User name' }") << 0;
    // What was typed into a field is its content and not its name, unlike the text of a button.
    QTest::newRow("field without a name")
        << name << QByteArray("TextField { text: 'typed here' }") << 1;
}

void tst_UiChecks::findings()
{
    QFETCH(int, check);
    QFETCH(QByteArray, scene);
    QFETCH(int, faults);
    auto window = show(scene);
    QVERIFY(window);
    QQuickItem *root = window->contentItem();
    QStringList found;
    // A further flag used in the rows needs its own case here: without one `found` stays empty,
    // and a row that expects 0 would pass unchecked.
    switch (check) {
    case UiChecks::ClippedText:
        found = UiChecks::clippedTexts(root);
        break;
    case UiChecks::OverlappingText:
        found = UiChecks::overlappingTexts(root);
        break;
    case UiChecks::TouchTarget:
        found = UiChecks::smallTargets(root, 44);
        break;
    case UiChecks::AccessibleName:
        found = UiChecks::unnamedControls(root);
        break;
    }
    QVERIFY2(found.size() == faults,
             qPrintable(found.join(QLatin1Char('\n')) + QStringLiteral(" / ") +
                        QString::number(found.size())));
}

void tst_UiChecks::reference_data()
{
    QTest::addColumn<QByteArray>("later");
    QTest::addColumn<bool>("matches");

    // A navy square of 80 by 80. Moving it 40 to the right changes two strips of 40 by 80, 6400
    // pixels of the window's 230400 at a scale of 1, while the red patch changes only 4.
    const QByteArray before = "Rectangle { x: 100; y: 100; width: 80; height: 80; color: 'navy' }";
    QTest::newRow("same picture") << before << true;
    QTest::newRow("a pixel off")
        << before + " Rectangle { x: 10; y: 10; width: 2; height: 2; color: 'red' }" << true;
    QTest::newRow("a block moved")
        << QByteArray("Rectangle { x: 140; y: 100; width: 80; height: 80; color: 'navy' }")
        << false;
    // The body is the same as before because reference() itself recolours the volatile item, from
    // green to orange.
    QTest::newRow("a change inside a volatile item") << before << true;
}

void tst_UiChecks::reference()
{
    QFETCH(QByteArray, later);
    QFETCH(bool, matches);
    // Gives each row a picture of its own, for example "a-pixel-off", so that no row compares
    // against another's.
    const QString name =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    {
        // The reviewed picture also had the volatile item, in another colour.
        auto window = show("Rectangle { x: 100; y: 100; width: 80; height: 80; color: 'navy' } "
                           "Rectangle { property bool volatileLook: true; x: 0; y: 300; "
                           "width: 200; height: 200; color: 'green' }");
        QVERIFY(window);
        qputenv("CONFERENCE_UPDATE_REFERENCES", "1");
        const QString written =
            UiChecks::compareWithReference(window.get(), window->grabWindow(), "checks", name);
        // Taken back before the check below, which leaves the function when it fails and would
        // otherwise keep the variable set for the rows that follow.
        qunsetenv("CONFERENCE_UPDATE_REFERENCES");
        QVERIFY2(written.isEmpty(), qPrintable(written));
    }
    // Only the volatile item's colour differs from the reviewed picture's.
    auto window = show(later + " Rectangle { property bool volatileLook: true; x: 0; y: 300; "
                               "width: 200; height: 200; color: 'orange' }");
    QVERIFY(window);
    const QString result =
        UiChecks::compareWithReference(window.get(), window->grabWindow(), "checks", name);
    // An empty result means a match; a moved block that goes unnoticed therefore fails the row
    // just as a false alarm does.
    QVERIFY2(result.isEmpty() == matches, qPrintable(result));
}

void tst_UiChecks::fingerReachesWhatIsShown_data()
{
    QTest::addColumn<QByteArray>("scene");
    QTest::addColumn<bool>("touch");
    QTest::addColumn<bool>("reached");

    // `place` may carry further properties besides the position, such as `enabled: false`. Clicks
    // are counted in a property of the window, where the test can read them.
    auto button = [](const char *place) {
        return QByteArray("property int presses: 0\n"
                          "Button { objectName: 'target'; text: 'Go'; ") +
               place + "\n onClicked: presses++ }";
    };
    QTest::newRow("in view") << button("x: 100; y: 100") << false << true;
    QTest::newRow("in view, touched") << button("x: 100; y: 100") << true << true;
    // The window is 360 wide, so a button at x 400 lies wholly outside it.
    QTest::newRow("beyond the window") << button("x: 400; y: 100") << false << false;
    QTest::newRow("disabled") << button("x: 100; y: 100; enabled: false") << false << false;
    QTest::newRow("hidden") << button("x: 100; y: 100; visible: false") << false << false;
    // Below a list's visible part: scrolled into view by the finger first.
    QTest::newRow("scrolled into view")
        << QByteArray("property int presses: 0\n"
                      "Flickable { width: 360; height: 300; clip: true; contentHeight: 1200\n"
                      "  Button { objectName: 'target'; y: 900; text: 'Far'; "
                      "onClicked: presses++ } }")
        << false << true;
    // Under the edge of a clipping frame, where no finger gets at it.
    QTest::newRow("clipped away") << QByteArray(
                                         "property int presses: 0\n"
                                         "Item { width: 200; height: 100; clip: true\n"
                                         "  Button { objectName: 'target'; x: 250; text: 'Cut'; "
                                         "onClicked: presses++ } }")
                                  << false << false;
}

// The fixture taps only what a finger can: shown, enabled, inside the window and its clipping
// frames, scrolled into view where a list holds it.
void tst_UiChecks::fingerReachesWhatIsShown()
{
    QFETCH(QByteArray, scene);
    QFETCH(bool, touch);
    QFETCH(bool, reached);
    auto window = show(scene);
    QVERIFY(window);
    UiFixture ui;
    ui.attach(window.get());
    // Searches the object tree and not what is shown, so that hidden and clipped buttons are found
    // too and handed to the fixture, which has to refuse them.
    const QList<QQuickItem *> all = window->findChildren<QQuickItem *>(QStringLiteral("target"));
    QCOMPARE(all.size(), 1);
    const bool tapped = touch ? ui.touchTap(all.first()) : ui.tap(all.first());
    QCOMPARE(tapped, reached);
    if (reached)
        QTRY_COMPARE(window->property("presses").toInt(), 1);
    else
        QVERIFY(!ui.error().isEmpty());
    // For a refused tap this shows that no click got through in spite of the false result.
    QCOMPARE(window->property("presses").toInt(), reached ? 1 : 0);
}

void tst_UiChecks::typingAndFlicking()
{
    auto window = show("TextField { objectName: 'field'; width: 300; height: 48 }\n"
                       "ListView { objectName: 'list'; y: 100; width: 360; height: 200; "
                       "clip: true; model: 100; delegate: Text { height: 40; text: index } }");
    QVERIFY(window);
    UiFixture ui;
    ui.attach(window.get());
    QVERIFY2(ui.tap(QStringLiteral("field")), qPrintable(ui.error()));
    // Letters outside ASCII and the characters < and & must arrive in the field unchanged.
    QVERIFY2(ui.typeText(QStringLiteral("Grüße, <Ann> & co")), qPrintable(ui.error()));
    QCOMPARE(ui.find(QStringLiteral("field"))->property("text").toString(),
             QStringLiteral("Grüße, <Ann> & co"));
    ui.closeKeyboard();
    QVERIFY(!ui.find(QStringLiteral("field"))->hasActiveFocus());
    // Nothing has the focus any more, so typing has to report failure.
    QVERIFY(!ui.typeText(QStringLiteral("x")));

    QQuickItem *list = ui.find(QStringLiteral("list"));
    // The finger moves up by 150, which raises contentY. The 100 rows of 40 make 4000 pixels in a
    // view of 200, leaving ample room to run on.
    QVERIFY2(ui.flick(list, QPointF(0, -150)), qPrintable(ui.error()));
    // A flick carries the list on past the finger's own way.
    QVERIFY2(list->property("contentY").toReal() > 150,
             qPrintable(QString::number(list->property("contentY").toReal())));
    // flick() returns only once the movement has ended, so this is checked without waiting.
    QVERIFY(!list->property("moving").toBool());
}

// The class is declared in a source file, so its generated meta-object code has to be included
// here as well.
QTEST_MAIN(tst_UiChecks)
#include "tst_UiChecks.moc"
