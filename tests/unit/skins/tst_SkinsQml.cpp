// The skins as QML draws them, loaded without a window: the states each starts in and takes
// from its button, the toggle's selected look and label size, the login button's corners, the
// guest picture by density and the collapse skin following its state.
#include "Conference.h"
#include "Views/Skins/SkinRules.h"
#include "Views/components/ScreenButton.h"
#include "platform/PlatformServices.h"
#include "platform/doubles/RecordingDevice.h"
#include "util/layout/Scaling.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {
// Spelling and order both matter. typeOf raises the first letter and keeps the rest, so a name has
// to match its QML type letter for letter, and pictureSkinsShowTheirPictures skips the first two
// entries by position. A new skin that shows a picture belongs after them.
const QStringList fourStateSkins{
    "guestLoginButttonSkin",    "LoginButtonSkin",      "lockedButtonSkin",     "openButtonSkin",
    "helpButtonSkin",           "logoutButtonSkin",     "endMettingButtonSkin", "closeButtonSkin",
    "previousSlidesButtonSkin", "nextSlidesButtonSkin", "drawButtonSkin",       "pointerButtonSkin",
    "clearButtonSkin",          "playButtonSkin",       "pauseButtonSkin",      "stopButtonSkin",
    "volumeButtonSkin"};
// The four base states and their selected forms. The list begins with "up", so a skin that starts
// as "disabled" has to change at the first step.
const QStringList toggleStates{"up",
                               "over",
                               "down",
                               "disabled",
                               "upAndSelected",
                               "overAndSelected",
                               "downAndSelected",
                               "disabledAndSelected"};
} // namespace

// Skins are built from short QML texts and inspected through the properties they expose, so a
// renamed property in a skin breaks the tests here. Engine and device are shared by the tests,
// while skins and buttons are locals that go before the engine does.
class tst_SkinsQml : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase after the QML types are registered, and dropped first in
    // cleanupTestCase.
    std::unique_ptr<QQmlEngine> engine;
    // PlatformServices holds this same object, so a test changes the screen by writing to its
    // fields and need not set the device again.
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();

    // Builds one item from QML text and hands it to the caller. The result is null when the text
    // does not compile or its root is not a visual item, which is why callers check it with
    // QVERIFY before use.
    std::unique_ptr<QQuickItem> load(const QString &qml)
    {
        QQmlComponent component(engine.get());
        // The text comes from memory, so no file of this name has to exist. The URL serves as the
        // base for relative addresses and as the name in error messages.
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/tests/skin.qml")));
        std::unique_ptr<QObject> made(component.create());
        if (!made)
            qWarning().noquote() << component.errorString();
        auto *item = qobject_cast<QQuickItem *>(made.get());
        // Ownership moves to the returned pointer only after the cast has succeeded. With a root
        // of another kind, made keeps the object and deletes it on return.
        if (item)
            made.release();
        return std::unique_ptr<QQuickItem>(item);
    }
    // The body lands between the braces of the type, so several settings in it are separated by
    // semicolons. Both texts go in with one arg call, so a percent sign in the body is not taken
    // for another placeholder.
    std::unique_ptr<QQuickItem> loadSkin(const QString &type, const QString &body = QString())
    {
        return load(QStringLiteral("import QtQuick\nimport Conference.Skins 1.0\n%1 { %2 }")
                        .arg(type, body));
    }
    // QML type names begin with a capital: "helpButtonSkin" becomes "HelpButtonSkin", and a name
    // that has one already stays as it is.
    static QString typeOf(const QString &file) { return file.left(1).toUpper() + file.mid(1); }
    // Reaches an inner item through a property of the skin, not by searching its children. A
    // missing property, or one that holds no object, gives null.
    static QObject *part(QObject *skin, const char *name)
    {
        return skin->property(name).value<QObject *>();
    }

private slots:
    void initTestCase()
    {
        // Device and factor are in place before the first skin is built, because skins read both.
        // Registration likewise has to come before QML text that imports the skins is loaded.
        PlatformServices::setDevice(device);
        Scaling::setScalingFactor(1);
        Conference::registerQmlTypes();
        engine = std::make_unique<QQmlEngine>();
    }
    void cleanupTestCase()
    {
        // The engine goes while the services it may still use are in place.
        engine.reset();
        PlatformServices::reset();
        Scaling::setScalingFactor(1);
    }
    void init()
    {
        // Runs before each data row too. toggleLabelSizeWhenShown leaves factors such as 1.5
        // behind, and the 44 unit check on buttons would otherwise depend on which test ran before
        // it.
        Scaling::setScalingFactor(1);
        // A missing picture or a broken binding only shows as a warning.
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("Cannot open|not a type|Error|Binding loop|Unable to assign")));
    }

    void fourStateSkinsStartDisabledAndTakeTheirButtonsState_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &file : fourStateSkins)
            QTest::newRow(qPrintable(file)) << file;
    }
    // Covers the two ways a skin gets its state: written straight into skinState on a skin that
    // stands alone, and taken from the button that has the skin as its content.
    void fourStateSkinsStartDisabledAndTakeTheirButtonsState()
    {
        QFETCH(QString, file);
        auto skin = loadSkin(typeOf(file));
        QVERIFY(skin);
        QCOMPARE(skin->state(), QStringLiteral("disabled"));
        // The list ends with "disabled", so the way back to the starting state is checked as well.
        for (const char *state : {"up", "over", "down", "disabled"}) {
            skin->setProperty("skinState", QString::fromLatin1(state));
            QCOMPARE(skin->state(), QString::fromLatin1(state));
        }

        // Inside a skinned button the skin follows the button.
        auto button = load(QStringLiteral("import QtQuick\nimport Conference.Skins 1.0\n"
                                          "SkinnedButton { text: \"x\"; contentItem: %1 {} }")
                               .arg(typeOf(file)));
        QVERIFY(button);
        auto *inner = button->property("contentItem").value<QQuickItem *>();
        QVERIFY(inner);
        // A new button is enabled and has no pointer on it, hence "up" without anything being set.
        // This also shows that the skin has left its own starting state, "disabled".
        QCOMPARE(inner->state(), QStringLiteral("up"));
        button->setProperty("enabled", false);
        QCOMPARE(inner->state(), QStringLiteral("disabled"));
        // The smallest size a finger can hit. init has set the factor to 1, so this is 44 here,
        // and the implicit size is tested because no width or height is given.
        const qreal finger = 44 * Scaling::scalingFactor();
        QVERIFY(button->implicitWidth() >= finger);
        QVERIFY(button->implicitHeight() >= finger);
    }

    void pictureSkinsShowTheirPictures_data()
    {
        QTest::addColumn<QString>("file");
        // Leaves out the guest login and login skins, the first two of the list, which have tests
        // of their own. 15 of the 17 names remain.
        for (const QString &file : fourStateSkins.mid(2))
            QTest::newRow(qPrintable(file)) << file;
    }
    void pictureSkinsShowTheirPictures()
    {
        QFETCH(QString, file);
        auto skin = loadSkin(typeOf(file), QStringLiteral("text: \"Label\""));
        QVERIFY(skin);
        // Both properties have to exist on each of these skins, since they are read without a null
        // check, but one of the two may have an empty source.
        const QUrl picture = part(skin.get(), "picture")->property("source").toUrl();
        const QUrl mark = part(skin.get(), "mark")->property("source").toUrl();
        QVERIFY2(!picture.isEmpty() || !mark.isEmpty(), "shows nothing");
        for (const QUrl &url : {picture, mark}) {
            if (url.isEmpty())
                continue;
            // A resource URL such as qrc:/a/b.png has the path /a/b.png, and QFile finds the same
            // resource under :/a/b.png. The lookup catches a picture that is named in QML but not
            // built into the resources.
            QFile asset(QLatin1Char(':') + url.path());
            QVERIFY2(asset.exists(), qPrintable(url.toString()));
        }
    }

    void labelledSkinsGiveTheirLabelRoom_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *file : {"lockedButtonSkin", "openButtonSkin", "helpButtonSkin",
                                 "logoutButtonSkin", "endMettingButtonSkin"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    // The button's text is bound through to the skin, and the width the label needs has to come
    // back up to the button. A skin that cut off or squeezed its label would fail one of the width
    // checks.
    void labelledSkinsGiveTheirLabelRoom()
    {
        QFETCH(QString, file);
        auto button = load(QStringLiteral("import QtQuick\nimport Conference.Skins 1.0\n"
                                          "SkinnedButton { id: b; text: \"End Meeting\"\n"
                                          "  contentItem: %1 { text: b.text } }")
                               .arg(typeOf(file)));
        QVERIFY(button);
        auto *label = qobject_cast<QQuickItem *>(
            part(button->property("contentItem").value<QObject *>(), "label"));
        QVERIFY(label->isVisible());
        // Guards the comparisons that follow, which an empty label of width 0 would pass.
        QVERIFY(label->implicitWidth() > 0);
        QCOMPARE(label->width(), label->implicitWidth());
        QVERIFY(button->width() >= label->implicitWidth());
    }

    // Three things vary separately. Both disabled states halve the face opacity, the four selected
    // states have the warm face, and the active picture appears in just two of those, up and down.
    void toggleSkinStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("activePicture");
        QTest::addColumn<double>("faceOpacity");
        QTest::addColumn<bool>("warm");
        QTest::newRow("up") << "up" << false << 1.0 << false;
        QTest::newRow("over") << "over" << false << 1.0 << false;
        QTest::newRow("down") << "down" << false << 1.0 << false;
        QTest::newRow("disabled") << "disabled" << false << 0.5 << false;
        QTest::newRow("upAndSelected") << "upAndSelected" << true << 1.0 << true;
        QTest::newRow("overAndSelected") << "overAndSelected" << false << 1.0 << true;
        QTest::newRow("downAndSelected") << "downAndSelected" << true << 1.0 << true;
        // Combines both sides: faded like "disabled", warm like the other selected states, and
        // without the active picture, as in "overAndSelected".
        QTest::newRow("disabledAndSelected") << "disabledAndSelected" << false << 0.5 << true;
    }
    void toggleSkinStates()
    {
        QFETCH(QString, state);
        QFETCH(bool, activePicture);
        QFETCH(double, faceOpacity);
        QFETCH(bool, warm);
        // A fixed size of 96 by 48 gives the active picture something definite to fill. Without it
        // the size comparison could pass with zeros.
        auto skin = loadSkin(QStringLiteral("ToggleSkin"),
                             QStringLiteral("text: \"Slides\"; width: 96; height: 48"));
        QVERIFY(skin);
        // This is the starting state, so the "disabled" row sets a value that is already there and
        // the other rows make a real change.
        QCOMPARE(skin->state(), QStringLiteral("disabled"));
        skin->setProperty("skinState", state);
        QCOMPARE(skin->state(), state);
        auto *active = qobject_cast<QQuickItem *>(part(skin.get(), "activeImg"));
        QCOMPARE(active->isVisible(), activePicture);
        if (activePicture) {
            // Laid over the border: the whole button.
            QCOMPARE(active->width(), skin->width());
            QCOMPARE(active->height(), skin->height());
        }
        QCOMPARE(part(skin.get(), "face")->property("opacity").toDouble(), faceOpacity);
        // A selected toggle has a dark label on its warm face, an unselected one a light label.
        const QColor label = part(skin.get(), "label")->property("color").value<QColor>();
        // Lightness runs from 0 to 255, so below 128 counts as dark. Comparing the result with
        // warm checks both directions in one line: a selected toggle must be dark and an
        // unselected one must not.
        QCOMPARE(label.lightness() < 128, warm);
    }

    // Here the skin is the background of a plain Button, not the content of a SkinnedButton. It
    // learns enabled or disabled through control and the selection through selected, two separate
    // inputs that have to meet in one state name.
    void toggleSkinFollowsItsButton()
    {
        auto button = load(QStringLiteral(
            "import QtQuick\nimport QtQuick.Controls\nimport Conference.Skins 1.0\n"
            "Button { id: b; property bool on: false\n"
            "  contentItem: Item {}\n"
            "  background: ToggleSkin { objectName: \"skin\"; control: b; selected: b.on; "
            "text: \"Mic\" } }"));
        QVERIFY(button);
        auto *skin = button->findChild<QQuickItem *>(QStringLiteral("skin"));
        QCOMPARE(skin->state(), QStringLiteral("up"));
        button->setProperty("on", true);
        QCOMPARE(skin->state(), QStringLiteral("upAndSelected"));
        // The toggle stays on while it is disabled, so the selected half of the name must survive
        // the change.
        button->setProperty("enabled", false);
        QCOMPARE(skin->state(), QStringLiteral("disabledAndSelected"));
    }

    // In the last two rows the factor changes between creation and showing, and the expected size
    // belongs to the second number: created at 2 and shown at 1.5 gives 16, not 20.
    void toggleLabelSizeWhenShown_data()
    {
        QTest::addColumn<double>("atCreation");
        QTest::addColumn<double>("whenShown");
        QTest::addColumn<int>("size");
        QTest::newRow("2") << 2.0 << 2.0 << 20;
        QTest::newRow("1.5") << 1.5 << 1.5 << 16;
        QTest::newRow("1") << 1.0 << 1.0 << 12;
        QTest::newRow("changed to 2 before shown") << 1.0 << 2.0 << 20;
        QTest::newRow("changed to 1.5 before shown") << 2.0 << 1.5 << 16;
    }
    void toggleLabelSizeWhenShown()
    {
        QFETCH(double, atCreation);
        QFETCH(double, whenShown);
        QFETCH(int, size);
        Scaling::setScalingFactor(atCreation);
        // Created hidden, so that setVisible further down is the moment the skin is first shown.
        auto skin = loadSkin(QStringLiteral("ToggleSkin"),
                             QStringLiteral("text: \"Home\"; visible: false"));
        QVERIFY(skin);
        // The factor has to change before the skin becomes visible. The other order would test a
        // change on a skin already on screen, which these rows do not describe.
        Scaling::setScalingFactor(whenShown);
        skin->setVisible(true);
        const QFont font = part(skin.get(), "label")->property("font").value<QFont>();
        QCOMPARE(font.pixelSize(), size);
    }

    // One property on the skin drives the corners of two layers. The face takes the radius
    // exactly, while the gloss may be up to one unit smaller: for 8 it has to lie between 7 and 8.
    void loginButtonCornerRadius()
    {
        auto skin = loadSkin(QStringLiteral("LoginButtonSkin"),
                             QStringLiteral("text: \"Login\"; width: 200; height: 48"));
        QVERIFY(skin);
        QObject *face = part(skin.get(), "face");
        QObject *gloss = part(skin.get(), "gloss");
        QCOMPARE(skin->property("cornerRadius").toDouble(), 2.0);
        QCOMPARE(face->property("radius").toDouble(), 2.0);
        // The radius goes from 8 down to 0 and up again to 12, so square corners and growing back
        // from them are both covered.
        for (double radius : {8.0, 0.0, 12.0}) {
            skin->setProperty("cornerRadius", radius);
            QCOMPARE(face->property("radius").toDouble(), radius);
            QVERIFY(gloss->property("radius").toDouble() <= radius);
            QVERIFY(gloss->property("radius").toDouble() >= radius - 1);
        }
    }

    void loginButtonStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("faceOpacity");
        QTest::newRow("up") << "up" << 1.0;
        QTest::newRow("down") << "down" << 1.0;
        QTest::newRow("disabled") << "disabled" << 0.5;
    }
    void loginButtonStates()
    {
        QFETCH(QString, state);
        QFETCH(double, faceOpacity);
        auto skin = loadSkin(QStringLiteral("LoginButtonSkin"), QStringLiteral("text: \"Login\""));
        QVERIFY(skin);
        skin->setProperty("skinState", state);
        QCOMPARE(part(skin.get(), "face")->property("opacity").toDouble(), faceOpacity);
        const QColor label = part(skin.get(), "label")->property("color").value<QColor>();
        // The exact colour is fixed for the resting state only. The other states may use another
        // tone as long as it stays dark.
        if (state == QLatin1String("up"))
            QCOMPARE(label, QColor(Qt::black));
        // Readable in every state, disabled included.
        QVERIFY(label.lightness() < 100);
    }

    void guestLoginPictureChosenOnceByDensity_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("picture");
        // The picture constants and state names are plain C strings. QTest stores those as
        // QString, which is why they fit a QString column.
        QTest::newRow("240 dpi") << 240.0 << 1280 << SkinRules::GUEST_LOGIN_160;
        QTest::newRow("320 dpi, 800 tall") << 320.0 << 800 << SkinRules::GUEST_LOGIN_240;
        QTest::newRow("320 dpi, 801 tall") << 320.0 << 801 << SkinRules::GUEST_LOGIN_320;
        QTest::newRow("300 dpi") << 300.0 << 1280 << SkinRules::GUEST_LOGIN_240;
        QTest::newRow("100 dpi") << 100.0 << 1280 << SkinRules::GUEST_LOGIN_160;
    }
    void guestLoginPictureChosenOnceByDensity()
    {
        QFETCH(double, dpi);
        QFETCH(int, height);
        QFETCH(QString, picture);
        // The screen has to be set before the skin is loaded, since the picture is chosen while
        // the skin is being created.
        device->dpi = dpi;
        device->size = QSize(480, height);
        auto skin =
            loadSkin(QStringLiteral("GuestLoginButttonSkin"), QStringLiteral("text: \"Join\""));
        QVERIFY(skin);
        QObject *image = part(skin.get(), "picture");
        QCOMPARE(image->property("source").toUrl(), QUrl(picture));
        // The address being right is not enough, so the picture is also looked up in the
        // resources.
        QVERIFY(QFile::exists(QLatin1Char(':') + QUrl(picture).path()));
        // Chosen once: a later change of the screen leaves the picture alone.
        device->dpi = dpi >= 320 ? 100 : 480;
        device->size = QSize(480, 2000);
        // The screen is now on the other side of 320 dpi: 320 has dropped to 100, and lower values
        // have risen to 480 with a height of 2000. A state change follows, so a picture that was
        // picked again with the state would show up here.
        skin->setProperty("skinState", QStringLiteral("up"));
        QCOMPARE(image->property("source").toUrl(), QUrl(picture));
    }

    void collapseSkinDrawsItsState_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("tap during the blink") << true;
        QTest::newRow("tap without a blink") << false;
    }
    // Joins the two halves of the collapse button: the object from ScreenButton that holds the
    // pictures and the blinking, and the QML skin that draws it. toggle is declared before skin,
    // so the skin is destroyed first and does not outlive its model.
    void collapseSkinDrawsItsState()
    {
        QFETCH(bool, started);
        ScreenButton toggle(QStringLiteral("btn_hide_show"), nullptr);
        toggle.useCollapseSkin();
        collapseButtonSkin *state = toggle.collapseSkin();
        // The name has to be known to the context before the skin is loaded, because the skin's
        // text refers to collapseState.
        engine->rootContext()->setContextProperty(QStringLiteral("collapseState"), state);
        auto skin =
            loadSkin(QStringLiteral("CollapseButtonSkin"), QStringLiteral("model: collapseState"));
        QVERIFY(skin);
        QObject *container = part(skin.get(), "upImgCtnr");
        QCOMPARE(skin->state(), QStringLiteral("disabled"));
        QCOMPARE(skin->opacity(), 0.5);
        skin->setProperty("skinState", QStringLiteral("up"));
        QCOMPARE(container->property("source").toUrl(), QUrl(state->upImg()));
        QCOMPARE(skin->opacity(), 1.0);

        if (started) {
            // The red picture must be there at once, while the fading takes time. The opacity is
            // therefore polled for up to five seconds until it drops below 0.9.
            state->blinking()->play();
            QCOMPARE(container->property("source").toUrl(), QUrl(state->upImgRed()));
            QTRY_VERIFY_WITH_TIMEOUT(skin->opacity() < 0.9, 5000);
        }
        // Called in both rows. After a blink it has to bring back the normal picture and full
        // opacity without delay, and without one it has to leave them as they are.
        state->restoreNormalLook();
        QCOMPARE(container->property("source").toUrl(), QUrl(state->upImg()));
        QCOMPARE(skin->opacity(), 1.0);

        // Selected: the arrow instead of the picture; disabled at half opacity.
        auto *arrow = qobject_cast<QQuickItem *>(part(skin.get(), "selectedImg"));
        skin->setProperty("skinState", QStringLiteral("upAndSelected"));
        QVERIFY(arrow->isVisible());
        // The picture's container stays in the skin and is merely hidden, so it can be asked for
        // its visibility.
        QVERIFY(!qobject_cast<QQuickItem *>(container)->isVisible());
        skin->setProperty("skinState", QStringLiteral("disabledAndSelected"));
        QCOMPARE(skin->opacity(), 0.5);
        // The engine outlives this test but toggle does not, so the context must not keep pointing
        // at the object taken from it.
        engine->rootContext()->setContextProperty(QStringLiteral("collapseState"), nullptr);
    }

    // The part names are QByteArray because part wants a C string. The toggle's resting part is
    // its label, as it has no separate picture for the resting look.
    void selectedLookLeftAfterTheSkinIsShown_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("selectedPart");
        QTest::addColumn<QByteArray>("restingPart");
        QTest::newRow("collapse") << "CollapseButtonSkin" << QByteArray("selectedImg")
                                  << QByteArray("upImgCtnr");
        QTest::newRow("toggle") << "ToggleSkin" << QByteArray("activeImg") << QByteArray("label");
    }
    void selectedLookLeftAfterTheSkinIsShown()
    {
        // A skin that takes its selected state while still hidden, as every skin does while
        // its screen is being built, must show its resting look once deselected.
        QFETCH(QString, type);
        QFETCH(QByteArray, selectedPart);
        QFETCH(QByteArray, restingPart);
        // Both settings are in the text, so the selected state is entered while the skin is
        // hidden. An item under a hidden parent reports itself as not visible, and a state that
        // saved this value and restored it later would leave the resting part hidden.
        auto skin = loadSkin(type, QStringLiteral("visible: false; skinState: \"upAndSelected\""));
        QVERIFY(skin);
        skin->setVisible(true);
        auto *selected = qobject_cast<QQuickItem *>(part(skin.get(), selectedPart.constData()));
        auto *resting = qobject_cast<QQuickItem *>(part(skin.get(), restingPart.constData()));
        // Confirms that the selected look is really on screen first. Otherwise the check after
        // deselecting would prove nothing.
        QVERIFY(selected->isVisible());
        skin->setProperty("skinState", QStringLiteral("up"));
        QVERIFY(!selected->isVisible());
        QVERIFY(resting->isVisible());
    }

    void collapseSkinHasTheEightToggleStates()
    {
        // Loaded without a model, so this checks the state names alone and none of the pictures.
        auto skin = loadSkin(QStringLiteral("CollapseButtonSkin"));
        QVERIFY(skin);
        for (const QString &name : toggleStates) {
            skin->setProperty("skinState", name);
            QCOMPARE(skin->state(), name);
        }
    }
};

// Fonts and visual items need a full GUI application, which the guiless main used for the plain
// rules does not provide.
QTEST_MAIN(tst_SkinsQml)
#include "tst_SkinsQml.moc"
