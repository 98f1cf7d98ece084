/*
 * Tests the list of open popups, which is also a Qt item model and a single shared instance.
 * open() takes ownership and puts a popup last, which is the top; close() removes it and deletes
 * it later, while dismiss() removes it but leaves it alive for another opening. Since the instance
 * outlives each test, init() empties it first. Deletions are carried out by hand with
 * sendPostedEvents(), as no event loop is running. The final test covers the lookup of a QML file
 * by class.
 */
#include "platform/PopupHost.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

class BasePopup : public QObject
{
    Q_OBJECT
};

// Declares nothing new: only its place below BasePopup in the meta-object chain matters, for the
// lookup by class name.
class DerivedPopup : public BasePopup
{
    Q_OBJECT
};

class tst_PopupHost : public QObject
{
    Q_OBJECT

private:
    PopupHost *host() { return PopupHost::instance(); }

private slots:
    void init()
    {
        host()->closeAll();
        // closeAll() leaves deletions pending; this carries them out for all objects, so none is
        // left to strike in the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void opensInOrderAndOwns()
    {
        // Watches the model's signals during the whole test and reports a failure when rows change
        // without the matching begin and end notifications.
        QAbstractItemModelTester tester(host(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *a = new QObject;
        auto *b = new QObject;
        QSignalSpy opened(host(), &PopupHost::opened);
        host()->open(a);
        host()->open(b);
        QCOMPARE(host()->count(), 2);
        QCOMPARE(host()->popups(), (QList<QObject *>{a, b}));
        QCOMPARE(a->parent(), host());
        QCOMPARE(opened.count(), 2);
        QCOMPARE(host()->data(host()->index(1), PopupHost::PopupRole).value<QObject *>(), b);

        // Opening again brings to the top, without a second entry.
        host()->open(a);
        QCOMPARE(host()->popups(), (QList<QObject *>{b, a}));
        // Moving a popup to the top is not an opening, so the signal count stays at 2.
        QCOMPARE(opened.count(), 2);
    }

    void closeRemovesAndDeletesLater()
    {
        QAbstractItemModelTester tester(host(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // QPointer turns null when its object is destroyed, which lets the test tell "removed from
        // the list" from "deleted".
        QPointer<QObject> a = new QObject;
        QPointer<QObject> b = new QObject;
        host()->open(a);
        host()->open(b);
        QSignalSpy closed(host(), &PopupHost::closed);
        host()->close(a);
        QCOMPARE(host()->popups(), (QList<QObject *>{b.data()}));
        QCOMPARE(closed.count(), 1);
        QVERIFY(!a.isNull()); // its own close handlers may still run
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a.isNull());
        QVERIFY(!host()->isOpen(a));

        auto *stranger = new QObject(this);
        host()->close(stranger); // not open: ignored, not deleted
        host()->close(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The stranger was never opened, so the host must neither adopt it nor delete it: it still
        // has the test as its parent after the pending deletions have run.
        QCOMPARE(stranger->parent(), this);
    }

    void dismissKeepsThePopupForTheNextOpening()
    {
        QAbstractItemModelTester tester(host(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QPointer<QObject> kept = new QObject;
        host()->open(kept);
        QSignalSpy closed(host(), &PopupHost::closed);
        host()->dismiss(kept);
        // Listeners are told of a dismissal in the same way as of a close; the difference is only
        // in what happens to the object.
        QCOMPARE(closed.count(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!kept.isNull());
        QVERIFY(!host()->isOpen(kept));
        host()->open(kept);
        QCOMPARE(host()->popups(), (QList<QObject *>{kept.data()}));
        // Ends the popup's life after the dismissals. The deletion itself is done by the next
        // init().
        host()->close(kept);
    }

    void popupDeletedElsewhereLeavesTheList()
    {
        QAbstractItemModelTester tester(host(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *a = new QObject;
        auto *b = new QObject;
        host()->open(a);
        host()->open(b);
        // A direct delete, with no close() and no event loop turn: the host has to drop the dying
        // object at once or keep a dangling pointer.
        delete a;
        QCOMPARE(host()->count(), 1);
        QCOMPARE(host()->popups(), (QList<QObject *>{b}));
    }

    void qmlFileFoundByNearestClass()
    {
        PopupHost::registerPopupQml("BasePopup", QUrl("qrc:/base.qml"));
        DerivedPopup derived;
        QObject plain;
        // DerivedPopup has no entry of its own yet, so the search climbs to BasePopup. This check
        // must come before the registration below, which takes precedence from then on. A plain
        // QObject finds nothing on its way up and gives an empty URL.
        QCOMPARE(PopupHost::popupQml(&derived), QUrl("qrc:/base.qml"));
        QCOMPARE(PopupHost::popupQml(&plain), QUrl());
        PopupHost::registerPopupQml("DerivedPopup", QUrl("qrc:/derived.qml"));
        QCOMPARE(PopupHost::popupQml(&derived), QUrl("qrc:/derived.qml"));
        QCOMPARE(host()->roleNames().value(PopupHost::SourceRole), QByteArray("source"));
    }
};

QTEST_GUILESS_MAIN(tst_PopupHost)
#include "tst_PopupHost.moc"
