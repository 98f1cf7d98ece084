/*
 * Loads the font files of one resource folder into Qt's font database and works out the name that
 * selects them. Asking for a family's name registers the files first, so a caller needs only a
 * running GUI application. What was loaded is kept in one state that the static methods share.
 */
#include "ShippedFonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {

struct Loaded
{
    bool done = false;
    QStringList files;
    QStringList families;
};

Loaded &loaded()
{
    static Loaded state;
    return state;
}

} // namespace

ShippedFonts::ShippedFonts(QObject *parent) : QObject(parent) {}

ShippedFonts *ShippedFonts::instance()
{
    static ShippedFonts *fonts = new ShippedFonts;
    return fonts;
}

void ShippedFonts::registerAll()
{
    Loaded &state = loaded();
    // Without a GUI application this returns before done is set, so a later call can still load
    // the fonts.
    if (state.done || !qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return;
    }
    state.done = true;
    const QDir folder(QString::fromLatin1(FOLDER));
    const QStringList files =
        folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    for (const QString &file : files) {
        const QString path = folder.filePath(file);
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qWarning("ShippedFonts: %s is no font Qt can load", qPrintable(path));
            continue;
        }
        state.files.append(path);
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            // A regular and a bold file both report the same family, which is listed once.
            if (!state.families.contains(family)) {
                state.families.append(family);
            }
        }
    }
}

QString ShippedFonts::familyFor(const QString &family)
{
    registerAll();
    // For Tahoma this builds "Tahoma [CONF]"; when the database lists no such name, the plain
    // "Tahoma" is answered.
    const QString withFoundry =
        family + QStringLiteral(" [") + QString::fromLatin1(FOUNDRY) + QLatin1Char(']');
    // Qt names the foundry only where two foundries share the family.
    return QFontDatabase::families().contains(withFoundry) ? withFoundry : family;
}

QStringList ShippedFonts::loadedFiles()
{
    return loaded().files;
}

QStringList ShippedFonts::loadedFamilies()
{
    return loaded().families;
}
