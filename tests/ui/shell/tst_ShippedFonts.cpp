// The families the layouts name draw the faces the application carries, in every weight and
// slant it carries, also where the system has faces of the same families (run once as is and
// once with such faces added through fontconfig).
#include "Conference.h"
#include "ShippedFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRawFont>
#include <QTest>

// Checks in three stages: which files were loaded, whether the system offers rival faces when the
// run says so, and which face a Text using the theme's names really ends up with.
class tst_ShippedFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyFileIsLoaded();
    void systemFacesArePresentWhenExpected();
    void themeFamiliesDrawTheShippedFiles_data();
    void themeFamiliesDrawTheShippedFiles();

private:
    std::unique_ptr<Conference> conference;
    // Only builds single Text elements; no window is needed to ask which font they resolve to.
    std::unique_ptr<QQmlEngine> engine;
};

void tst_ShippedFonts::initTestCase()
{
    conference = std::make_unique<Conference>();
    conference->initialize();
    // Makes the Conference.Theme import in the tested QML resolve.
    Conference::registerQmlTypes();
    engine = std::make_unique<QQmlEngine>();
}

void tst_ShippedFonts::cleanupTestCase()
{
    // The engine goes first, while what Conference set up is still there.
    engine.reset();
    conference.reset();
}

void tst_ShippedFonts::everyFileIsLoaded()
{
    QStringList files = ShippedFonts::loadedFiles();
    // Sorted so that the order of loading does not matter. The names below are therefore written
    // in sorted order; Verdana-Bold comes before Verdana-BoldItalic because the dot of ".ttf"
    // sorts before a capital I.
    files.sort();
    const QString folder = QString::fromLatin1(ShippedFonts::FOLDER) + QLatin1Char('/');
    QStringList expected;
    for (const char *name : {"Tahoma-Bold", "Tahoma-Regular", "Verdana-Bold", "Verdana-BoldItalic",
                             "Verdana-Italic", "Verdana-Regular"}) {
        expected.append(folder + QString::fromLatin1(name) + QStringLiteral(".ttf"));
    }
    QCOMPARE(files, expected);
    QStringList families = ShippedFonts::loadedFamilies();
    families.sort();
    // Six files but two families: weights and slants are styles within a family, not families of
    // their own.
    QCOMPARE(families, (QStringList{u"Tahoma"_qs, u"Verdana"_qs}));
    // The licences travel with the faces.
    for (const char *licence : {"Tahoma-LICENSE.txt", "Verdana-LICENSE.txt"}) {
        QFile file(folder + QString::fromLatin1(licence));
        QVERIFY2(file.open(QIODevice::ReadOnly), licence);
        // Catches an empty or stub licence file, which would still open.
        QVERIFY(file.size() > 1000);
    }
}

void tst_ShippedFonts::systemFacesArePresentWhenExpected()
{
    // An unset variable reads as 0, so a plain run skips this test instead of failing on a machine
    // without such faces.
    if (qEnvironmentVariableIntValue("CONFERENCE_EXPECT_SYSTEM_FACES") != 1) {
        QSKIP("run without system faces of the shipped families");
    }
    // Qt names the foundries once a family has more than one: the system's face is there.
    const QStringList families = QFontDatabase::families();
    for (const char *family : {"Tahoma", "Verdana"}) {
        const QString shipped = ShippedFonts::familyFor(QString::fromLatin1(family));
        QCOMPARE(shipped, QString::fromLatin1(family) + QStringLiteral(" [CONF]"));
        // One entry is the shipped "Tahoma [CONF]", so at least one more with another foundry must
        // be listed; on failure all families are printed.
        QVERIFY2(families.filter(QString::fromLatin1(family) + QStringLiteral(" [")).size() >= 2,
                 qPrintable(families.join(u", ")));
    }
}

// One row for each shipped file. Tahoma has no italic rows because no italic file of it is
// carried.
void tst_ShippedFonts::themeFamiliesDrawTheShippedFiles_data()
{
    QTest::addColumn<QString>("themeFamily");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("file");
    QTest::newRow("Tahoma") << "titleFamily" << false << false << "Tahoma-Regular.ttf";
    QTest::newRow("Tahoma bold") << "titleFamily" << true << false << "Tahoma-Bold.ttf";
    QTest::newRow("Verdana") << "textFamily" << false << false << "Verdana-Regular.ttf";
    QTest::newRow("Verdana bold") << "textFamily" << true << false << "Verdana-Bold.ttf";
    QTest::newRow("Verdana italic") << "textFamily" << false << true << "Verdana-Italic.ttf";
    QTest::newRow("Verdana bold italic")
        << "textFamily" << true << true << "Verdana-BoldItalic.ttf";
}

void tst_ShippedFonts::themeFamiliesDrawTheShippedFiles()
{
    QFETCH(QString, themeFamily);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, file);

    // A text as the layouts write one, so that the theme's names are what is tried.
    QQmlComponent component(engine.get());
    // The first row, for example, gives "font.family: Theme.titleFamily; font.bold: false;
    // font.italic: false".
    component.setData(
        QStringLiteral("import QtQuick\nimport Conference.Theme 1.0\n"
                       "Text { text: \"Tivora\"; font.pixelSize: 15; "
                       "font.family: Theme.%1; font.bold: %2; font.italic: %3 }")
            .arg(themeFamily, bold ? u"true"_qs : u"false"_qs, italic ? u"true"_qs : u"false"_qs)
            .toUtf8(),
        QUrl());
    std::unique_ptr<QObject> text(component.create());
    // create() returns null when the QML does not compile, for instance on an unknown import; the
    // component's own error text is then the message.
    QVERIFY2(text, qPrintable(component.errorString()));
    const QFont font = text->property("font").value<QFont>();

    // QFontInfo reports the font that was matched, whereas QFont only repeats what was asked for.
    const QFontInfo info(font);
    const QString family =
        themeFamily == QLatin1String("titleFamily") ? u"Tahoma"_qs : u"Verdana"_qs;
    // Both spellings are right: the foundry is added only when the system has the family too.
    QVERIFY2(info.family() == family || info.family() == family + QStringLiteral(" [CONF]"),
             qPrintable(info.family()));
    QCOMPARE(info.bold(), bold);
    QCOMPARE(info.italic(), italic);

    // The face drawn is the shipped file itself: its naming table is that file's.
    QFile shippedFile(QString::fromLatin1(ShippedFonts::FOLDER) + QLatin1Char('/') + file);
    QVERIFY(shippedFile.open(QIODevice::ReadOnly));
    // Made straight from the file's bytes, so the system's font matching has no part in the
    // reference.
    const QRawFont shipped(shippedFile.readAll(), 15);
    QVERIFY(shipped.isValid());
    const QRawFont drawn = QRawFont::fromFont(font);
    QVERIFY(drawn.isValid());
    // This table holds the family, style and version texts, so it tells a regular face from a bold
    // one and the shipped face from a system face of the same family. Bold thickened artificially
    // from Tahoma-Regular would carry the regular file's table and fail here.
    QCOMPARE(drawn.fontTable("name"), shipped.fontTable("name"));
}

QTEST_MAIN(tst_ShippedFonts)
#include "tst_ShippedFonts.moc"
