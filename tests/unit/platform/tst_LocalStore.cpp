/*
 * Tests that QtLocalStore keeps values on disk, in one file per store name inside a given folder,
 * and that RecordingLocalStore imitates the step from held to saved. Values are written with
 * setValue() or remove(), pushed out with flush(), and then read through a new store object on the
 * same folder, which plays the part of a restarted program. File names are checked through
 * filePath().
 */
#include "platform/QtLocalStore.h"
#include "platform/doubles/RecordingLocalStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class tst_LocalStore : public QObject
{
    Q_OBJECT

private slots:
    void survivesARestart()
    {
        QTemporaryDir dir;
        {
            QtLocalStore store(dir.path());
            store.setValue("startupInfo", "showCheckbox", "true");
            QVERIFY(store.flush("startupInfo"));
        }
        QtLocalStore again(dir.path());
        QCOMPARE(again.value("startupInfo", "showCheckbox").toString(), QString("true"));
        QCOMPARE(again.keys("startupInfo"), QStringList{"showCheckbox"});
        again.remove("startupInfo", "showCheckbox");
        QVERIFY(again.flush("startupInfo"));
        QtLocalStore third(dir.path());
        // The third store sees the removal only because it was flushed. A missing key gives an
        // invalid QVariant, or the default when one is passed.
        QVERIFY(!third.value("startupInfo", "showCheckbox").isValid());
        QCOMPARE(third.value("startupInfo", "showCheckbox", "absent").toString(),
                 QString("absent"));
    }

    void storesAreSeparate()
    {
        QTemporaryDir dir;
        QtLocalStore store(dir.path());
        store.setValue("one", "key", "1");
        store.setValue("two", "key", "2");
        QCOMPARE(store.value("one", "key").toString(), QString("1"));
        QCOMPARE(store.value("two", "key").toString(), QString("2"));
        QVERIFY(store.keys("three").isEmpty());
    }

    void hostileNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../../escape";
        QTest::newRow("absolute") << "/tmp/elsewhere";
        QTest::newRow("backslash") << "..\\..\\x";
        QTest::newRow("dots") << "..";
        QTest::newRow("empty") << "";
        QTest::newRow("unicode") << QString::fromUtf8("Ünïcødé store");
    }
    void hostileNamesStayInTheFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QtLocalStore store(dir.path());
        const QFileInfo file(store.filePath(name));
        // The file's direct parent must be the store folder itself, so separators and dots in a
        // name may not act as a path: "/tmp/elsewhere" has to become a single file name in there.
        QCOMPARE(file.absoluteDir().absolutePath(), QDir(dir.path()).absolutePath());
        store.setValue(name, "k", "v");
        QVERIFY(store.flush(name));
        // QFileInfo caches what it learns from disk, so existence is asked for only after the
        // flush has made the file.
        QVERIFY(file.exists());
        QtLocalStore again(dir.path());
        QCOMPARE(again.value(name, "k").toString(), QString("v"));
    }

    void distinctNamesGetDistinctFiles()
    {
        // Only paths are compared and nothing is written, so the folder need not exist.
        QtLocalStore store("/nonexistent");
        QVERIFY(store.filePath("a/b") != store.filePath("a_b"));
        // The escape character needs escaping too. If "/" became "%2F" while "%" was left alone,
        // both names would end up as "a%2Fb" and share a file.
        QVERIFY(store.filePath("a%2Fb") != store.filePath("a/b"));
    }

    void recordingDoubleSeparatesSavedFromHeld()
    {
        RecordingLocalStore store;
        store.setValue("s", "k", "v");
        QVERIFY(store.saved.value("s").isEmpty());
        QVERIFY(store.flush("s"));
        QCOMPARE(store.saved.value("s").value("k").toString(), QString("v"));
        store.failFlush = true;
        store.setValue("s", "k", "w");
        QVERIFY(!store.flush("s"));
        // After the failed flush the saved copy still has the old "v", although "w" was set. The
        // failed attempt counts as well, which makes 2.
        QCOMPARE(store.saved.value("s").value("k").toString(), QString("v"));
        QCOMPARE(store.flushCount.value("s"), 2);
    }
};

QTEST_GUILESS_MAIN(tst_LocalStore)
#include "tst_LocalStore.moc"
