/*
 * Follows the message popup from its show calls to its closing: texts, size and place, the
 * darkening behind it, and the stored state of its check box. A show call hands the popup to
 * PopupHost, which becomes its parent, and sizes it from the view of ScreenNavigator.
 * buttonClosePressed() takes it out of the host and emits closed; the object itself goes later,
 * with the deferred deletes. Host and navigator are singletons, so init() empties both before each
 * test.
 */
#include "Views/renderers/MyPopupComponent.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingLocalStore.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace shelltest {

// Stands for the meeting screen: only its class name and its backdrop property matter here.
class AfterHostLoginView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool backgroundBlackVisible MEMBER backgroundBlackVisible)

public:
    // Exposed as a property, so it can be set by name on a plain QObject. The class sits in a
    // namespace, and Qt reports its name as shelltest::AfterHostLoginView.
    bool backgroundBlackVisible = false;
};

// Has the same property as the meeting screen, so a test can show that the class decides and not
// the presence of the property.
class OtherScreen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool backgroundBlackVisible MEMBER backgroundBlackVisible)

public:
    bool backgroundBlackVisible = false;
};

} // namespace shelltest

class tst_MyPopupComponent : public QObject
{
    Q_OBJECT

private:
    ScreenNavigator *nav() { return ScreenNavigator::instance(); }
    std::shared_ptr<RecordingLocalStore> store;

    // Makes a screen of type S the active one and returns it, still owned elsewhere. The result is
    // null if the active view is not an S.
    template<class S>
    S *push()
    {
        nav()->pushView([]() -> QObject * { return new S; });
        return qobject_cast<S *>(nav()->activeView());
    }

private slots:
    void init()
    {
        // Popups go before the screens they lie over. The deferred deletes are then run by hand,
        // since no event loop runs between these lines, so nothing left from the last test reacts
        // to the new size.
        PopupHost::instance()->closeAll();
        nav()->clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Set anew each time because some tests change the size of the shared navigator.
        nav()->setViewSize(QSizeF(360, 640));
        store = std::make_shared<RecordingLocalStore>();
        PlatformServices::setLocalStore(store);
    }
    void cleanupTestCase() { PlatformServices::reset(); }

    void showDefaults()
    {
        auto *popup = new MyPopupComponent;
        popup->show();
        QCOMPARE(popup->title(), QString("Information"));
        QCOMPARE(popup->message(), QString());
        QCOMPARE(popup->closeLabel(), QString("Close"));
        QVERIFY(!popup->checkBoxVisible());
        QVERIFY(!popup->removeView());
        QVERIFY(popup->isOpen());
        QVERIFY(PopupHost::instance()->isOpen(popup));
        // The host is now the parent and so the owner, which is why the tests create popups with
        // new and do not delete them.
        QCOMPARE(popup->parent(), PopupHost::instance());
    }

    void showMessageDefaultsAndFlag()
    {
        auto *plain = new MyPopupComponent;
        plain->showMessage();
        QCOMPARE(plain->title(), QString("Information"));
        QCOMPARE(plain->closeLabel(), QString("Close"));
        QVERIFY(!plain->removeView());

        auto *leaving = new MyPopupComponent;
        // The last argument asks for the active screen to be left when the popup closes; it is
        // false by default, as the plain call above shows.
        leaving->showMessage("Information", "The meeting has ended.", "OK", true);
        QVERIFY(leaving->removeView());
        QCOMPARE(leaving->message(), QString("The meeting has ended."));
        QCOMPARE(leaving->closeLabel(), QString("OK"));
    }

    void showWithCheckboxFields()
    {
        auto *popup = new MyPopupComponent;
        // The third text is the label of the check box, and the fourth is the name of the store
        // its state goes to.
        popup->showWithCheckbox("Tips for Best Performance", "Use Wi-Fi.", "Do not show again",
                                "startupInfo", "OK");
        QVERIFY(popup->checkBoxVisible());
        QCOMPARE(popup->noShowMessage(), QString("Do not show again"));
        QCOMPARE(popup->uniqueID(), QString("startupInfo"));
        QCOMPARE(popup->title(), QString("Tips for Best Performance"));
        QCOMPARE(popup->closeLabel(), QString("OK"));

        auto *defaults = new MyPopupComponent;
        defaults->showWithCheckbox();
        QCOMPARE(defaults->title(), QString("Information"));
        QCOMPARE(defaults->closeLabel(), QString("Close"));
        QCOMPARE(defaults->noShowMessage(), QString());
    }

    void sizeAndPlace_data()
    {
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qreal>("height");
        // The heights stand in for what QML would report after drawing the text. They are given,
        // not worked out from the message.
        QTest::newRow("phone, short") << QSizeF(360, 640) << "Hi" << qreal(100);
        QTest::newRow("phone, long") << QSizeF(360, 640) << QString(2000, 'x') << qreal(500);
        QTest::newRow("tablet") << QSizeF(1280, 800) << "A message" << qreal(180);
    }
    void sizeAndPlace()
    {
        QFETCH(QSizeF, screen);
        QFETCH(QString, message);
        QFETCH(qreal, height);
        nav()->setViewSize(screen);
        auto *popup = new MyPopupComponent;
        popup->show("Information", message, "OK");
        // Three quarters of the screen wide and centred: on 360 by 640 the width is 270 and x is
        // 180 - 135 = 45.
        QCOMPARE(popup->width(), screen.width() * 0.75);
        QCOMPARE(popup->x(), screen.width() / 2 - popup->width() / 2);
        // The drawn height arrives from QML; the popup stays centred.
        popup->setHeight(height);
        // The position follows the height: 100 on a 640 high screen gives y = 320 - 50 = 270. The
        // width stays as it was.
        QCOMPARE(popup->y(), screen.height() / 2 - height / 2);
        QCOMPARE(popup->width(), screen.width() * 0.75);
    }

    void followsAScreenThatChangesSize()
    {
        auto *popup = new MyPopupComponent;
        popup->show();
        // The popup is already open when the size changes, so it must follow without a second
        // show(): 640 * 0.75 = 480.
        nav()->setViewSize(QSizeF(640, 360));
        QCOMPARE(popup->width(), 480.0);
    }

    void eachCallMakesItsOwnPopup()
    {
        auto *first = new MyPopupComponent;
        auto *second = new MyPopupComponent;
        first->show("One", "first");
        second->show("Two", "second");
        QCOMPARE(PopupHost::instance()->count(), 2);
        QCOMPARE(first->title(), QString("One"));
        QCOMPARE(second->title(), QString("Two"));
        // Watches the popup that is not pressed: closing one must neither announce nor close the
        // other.
        QSignalSpy firstClosed(first, &MyPopupComponent::closed);
        second->buttonClosePressed();
        QCOMPARE(firstClosed.count(), 0);
        QVERIFY(PopupHost::instance()->isOpen(first));
    }

    void backdropWithTwoPopupsOverTheMeeting()
    {
        // The screen has to be active before show(), which picks the view it will darken.
        auto *meeting = push<shelltest::AfterHostLoginView>();
        QVERIFY(meeting);
        auto *first = new MyPopupComponent;
        auto *second = new MyPopupComponent;
        first->show("Warning", "one");
        QVERIFY(meeting->backgroundBlackVisible);
        QCOMPARE(first->activeView(), meeting);
        // The meeting darkens itself; the popup's layer adds no second darkening.
        QVERIFY(!first->dimsScreen());
        second->show("Warning", "two");
        QVERIFY(meeting->backgroundBlackVisible);
        // Any button removes the darkening, even with the other popup still open.
        second->buttonClosePressed();
        // The backdrop is one flag on the screen and not a count of open popups, so closing the
        // second popup clears it for the first as well. The first one's own close then finds it
        // already cleared.
        QVERIFY(!meeting->backgroundBlackVisible);
        QVERIFY(first->isOpen());
        first->buttonClosePressed();
        QVERIFY(!meeting->backgroundBlackVisible);
        QCOMPARE(PopupHost::instance()->count(), 0);
    }

    void noBackdropOverOtherScreens()
    {
        auto *other = push<shelltest::OtherScreen>();
        auto *popup = new MyPopupComponent;
        popup->show();
        QVERIFY(!other->backgroundBlackVisible);
        // Other screens have no backdrop of their own: the popup's layer darkens them.
        QVERIFY(popup->dimsScreen());
        QVERIFY(MyPopupComponent::isMeetingScreen(new shelltest::AfterHostLoginView));
        QVERIFY(!MyPopupComponent::isMeetingScreen(other));
        // Null is a valid question and means no meeting screen, so callers need not check for an
        // active view first.
        QVERIFY(!MyPopupComponent::isMeetingScreen(nullptr));
    }

    void buttonClosesAndIsAnnounced()
    {
        // The QPointer turns null when the popup is deleted, which the last check relies on.
        QPointer<MyPopupComponent> popup = new MyPopupComponent;
        popup->show();
        QSignalSpy closed(popup.data(), &MyPopupComponent::closed);
        popup->buttonClosePressed();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!popup->isOpen());
        QCOMPARE(PopupHost::instance()->count(), 0);
        popup->buttonClosePressed(); // a second press before deletion does nothing more
        QCOMPARE(closed.count(), 1);
        // Closing does not delete at once: the object lives until the deferred deletes run, and
        // until then a second press has to be harmless.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(popup.isNull());
    }

    void removeViewPopsTheActiveScreen()
    {
        push<shelltest::OtherScreen>();
        auto *meeting = push<shelltest::AfterHostLoginView>();
        // Two screens, so that leaving the meeting has somewhere to go back to.
        QCOMPARE(nav()->depth(), 2);
        auto *popup = new MyPopupComponent;
        popup->showMessage("Information", "The meeting has ended.", "OK", true);
        QVERIFY(meeting->backgroundBlackVisible);
        QSignalSpy closed(popup, &MyPopupComponent::closed);
        popup->buttonClosePressed();
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(qobject_cast<shelltest::OtherScreen *>(nav()->activeView()));
        // The flag is cleared once used, so it cannot take a second screen away.
        QVERIFY(!popup->removeView());
        // The meeting is read here after it was popped, so the navigator must not destroy a popped
        // screen at once.
        QVERIFY(!meeting->backgroundBlackVisible); // hidden before the screen was left
        QCOMPARE(closed.count(), 1);
    }

    void withoutTheFlagTheScreenStays()
    {
        // Two screens again, so that a pop by mistake would show as depth 1.
        push<shelltest::OtherScreen>();
        push<shelltest::OtherScreen>();
        auto *popup = new MyPopupComponent;
        popup->showMessage("Information", "Stay.", "OK", false);
        popup->buttonClosePressed();
        QCOMPARE(nav()->depth(), 2);
    }

    void checkBoxWritesTheStoreOnEachPress()
    {
        auto *popup = new MyPopupComponent;
        popup->showWithCheckbox("Tips for Best Performance", "Use Wi-Fi.", "Do not show again",
                                "startupInfo", "OK");
        // The state is saved on the press itself, not when the popup closes, as the text "true" or
        // "false" in the store named by uniqueID.
        popup->checkBoxPressed(true);
        QCOMPARE(store->saved.value("startupInfo").value("showCheckbox").toString(),
                 QString("true"));
        QVERIFY(popup->checked());
        popup->checkBoxPressed(false);
        QCOMPARE(store->saved.value("startupInfo").value("showCheckbox").toString(),
                 QString("false"));
        // Repeats the value already stored. It is still written and flushed, which makes three of
        // each for three presses.
        popup->checkBoxPressed(false);
        QCOMPARE(store->flushCount.value("startupInfo"), 3);
        QCOMPARE(store->writeCount.value("startupInfo"), 3);
        QCOMPARE(store->saved.size(), 1); // no other store touched
    }
};

// The popup is tested without its QML, so an application object without a GUI will do. The moc
// include below is needed because the Q_OBJECT classes are declared in this .cpp.
QTEST_GUILESS_MAIN(tst_MyPopupComponent)
#include "tst_MyPopupComponent.moc"
