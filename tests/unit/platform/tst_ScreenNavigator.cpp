/*
 * Tests the stack of screens, which stores factories rather than living objects. Pushing a screen
 * deactivates the one below and destroys it once the event loop turns; going back calls the
 * factory again, so the user gets a fresh screen. The tests count how often a screen was made and
 * activated, in maps that outlive the screens. The navigator is a single shared instance, which
 * init() empties before each test.
 */
#include "platform/ScreenNavigator.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

// A screen that counts how it was made and told about activation.
class Screen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool swallowsBackKey MEMBER swallowsBackKey)

public:
    // The activation counter lives outside the screen, because a covered screen is destroyed and
    // its successor has to go on counting in the same place. Null means nobody counts.
    explicit Screen(QString name, int *activations = nullptr) : activations(activations)
    {
        setObjectName(std::move(name));
    }
    // Invokable, so that it can be called by name on a plain QObject pointer.
    Q_INVOKABLE void viewActivate()
    {
        if (activations) {
            ++*activations;
        }
    }
    Q_INVOKABLE void viewDeactivate() { ++deactivations; }

    int *activations;
    int deactivations = 0;
    bool swallowsBackKey = false;
    // Stands for what a user has typed: it is lost with the screen and shows whether an object is
    // a new one.
    QString field;
};

class tst_ScreenNavigator : public QObject
{
    Q_OBJECT

private:
    ScreenNavigator *nav() { return ScreenNavigator::instance(); }
    QMap<QString, int> made;
    QMap<QString, int> activated;

    ScreenNavigator::Factory factory(const QString &name)
    {
        return [this, name]() -> QObject * {
            ++made[name];
            // QMap keeps its nodes in place when other names are added, so the counter's address
            // stays valid until the map is cleared.
            return new Screen(name, &activated[name]);
        };
    }
    QString activeName() const
    {
        QObject *a = ScreenNavigator::instance()->activeView();
        return a ? a->objectName() : QString();
    }

private slots:
    void init()
    {
        // The order matters: screens hold pointers into the activated map, so they are destroyed
        // before it is cleared.
        nav()->clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        made.clear();
        activated.clear();
    }

    void coveredScreenIsDestroyedAndMadeAnew()
    {
        nav()->pushView(factory("selection"));
        auto *first = qobject_cast<Screen *>(nav()->activeView());
        QVERIFY(first);
        first->field = "typed by the user";
        QPointer<QObject> watch = first;

        nav()->pushView(factory("login"));
        QCOMPARE(activeName(), QString("login"));
        // Reading the covered screen is still allowed here, since its deletion waits for the
        // deferred delete event sent on the next line.
        QCOMPARE(first->deactivations, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());

        nav()->popView();
        auto *again = qobject_cast<Screen *>(nav()->activeView());
        QVERIFY(again);
        QCOMPARE(again->objectName(), QString("selection"));
        // An empty field proves a new object, not the old one shown again.
        QVERIFY(again->field.isEmpty());
        // Made once by the push and once by the return from "login", and activated both times.
        QCOMPARE(made["selection"], 2);
        QCOMPARE(activated["selection"], 2);
        QCOMPARE(made["login"], 1);
    }

    void popToFirstViewMakesOnlyTheBottomScreen()
    {
        nav()->pushView(factory("a"));
        nav()->pushView(factory("b"));
        nav()->pushView(factory("c"));
        QCOMPARE(nav()->depth(), 3);
        // Created after the pushes, so it counts only the signals of popToFirstView(): one jump
        // from "c" to "a", without a stop at "b".
        QSignalSpy changed(nav(), &ScreenNavigator::activeViewChanged);
        nav()->popToFirstView();
        QCOMPARE(activeName(), QString("a"));
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(made["a"], 2);
        QCOMPARE(made["b"], 1); // never made again on the way down
    }

    void bottomScreenIsNeverPopped()
    {
        nav()->pushView(factory("a"));
        QObject *a = nav()->activeView();
        nav()->popView();
        // The same pointer, so popping at depth 1 does not even make the screen again.
        QCOMPARE(nav()->activeView(), a);
        QCOMPARE(nav()->depth(), 1);
        nav()->popView(); // on an empty stack too
        nav()->clear();
        nav()->popView();
        QCOMPARE(nav()->activeView(), nullptr);
    }

    void screenMayPushFromItsOwnHandler()
    {
        nav()->pushView(factory("a"));
        QPointer<QObject> a = nav()->activeView();
        // Still alive during the handler that pushes, gone once the event loop turns.
        QMetaObject::invokeMethod(a, [this, a]() {
            // Runs at once, as a direct call on the screen being covered. Deleting that screen
            // inside pushView() would pull the object away from under its own handler.
            nav()->pushView(factory("b"));
            QVERIFY(!a.isNull());
            QCOMPARE(a->objectName(), QString("a"));
        });
        QCOMPARE(activeName(), QString("b"));
        // Keeps the event loop turning until the deferred deletion has happened or the time runs
        // out.
        QTRY_VERIFY(a.isNull());
    }

    void factoryThatMakesNothingLeavesNoEntry()
    {
        nav()->pushView(factory("a"));
        // The failed push must not cost the user the current screen: "a" is active afterwards and
        // the depth is still 1. A null factory is ignored in the same way.
        nav()->pushView([]() -> QObject * { return nullptr; });
        QCOMPARE(activeName(), QString("a"));
        QCOMPARE(nav()->depth(), 1);
        nav()->pushView(nullptr);
        QCOMPARE(nav()->depth(), 1);
    }

    void backKey_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("swallows");
        QTest::addColumn<bool>("used");
        QTest::addColumn<int>("depthAfter");
        QTest::newRow("on the bottom screen") << 1 << false << false << 1;
        // From depth 2 the key pops one screen and is reported as used. At depth 1 there is
        // nothing to go back to, so it is reported as unused; a screen that swallows it makes it
        // used without a pop.
        QTest::newRow("above the bottom") << 2 << false << true << 1;
        QTest::newRow("screen swallows it") << 2 << true << true << 2;
    }
    void backKey()
    {
        QFETCH(int, depth);
        QFETCH(bool, swallows);
        QFETCH(bool, used);
        QFETCH(int, depthAfter);
        for (int i = 0; i < depth; ++i) {
            nav()->pushView(factory(QString::number(i)));
        }
        // Set by property name on the top screen only, which is the one whose wish counts.
        nav()->activeView()->setProperty("swallowsBackKey", swallows);
        QCOMPARE(nav()->handleBackKey(), used);
        QCOMPARE(nav()->depth(), depthAfter);
    }

    void viewSizeIgnoresEmptySizes()
    {
        QSignalSpy changed(nav(), &ScreenNavigator::viewSizeChanged);
        nav()->setViewSize(QSizeF(800, 1280));
        nav()->setViewSize(QSizeF(0, 0));
        nav()->setViewSize(QSizeF(800, 1280));
        QCOMPARE(nav()->viewSize(), QSizeF(800, 1280));
        // Only the first call changes anything. Had the empty size been taken, it and the return
        // to 800 by 1280 would each have signalled, giving 3. The count also relies on no earlier
        // test having set this same size on the shared instance.
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ScreenNavigator)
#include "tst_ScreenNavigator.moc"
