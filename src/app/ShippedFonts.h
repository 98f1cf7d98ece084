#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The faces the application carries under qrc:/app/fonts (Tahoma, regular and bold; Verdana,
// regular, bold, italic and bold italic), so that every machine draws the layouts alike.
// Where the system has faces of the same family, Qt lists the family once per foundry and
// may pick the system's; the name answered here then carries the shipped foundry
// ("Tahoma [CONF]"), so that the shipped face is drawn whatever the system holds.
class ShippedFonts : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString titleFamily READ titleFamily CONSTANT)
    Q_PROPERTY(QString textFamily READ textFamily CONSTANT)

public:
    static constexpr const char *FOLDER = ":/app/fonts";
    // The vendor code the shipped files carry, which Qt shows as their foundry.
    static constexpr const char *FOUNDRY = "CONF";
    static constexpr const char *TITLE_FAMILY = "Tahoma";
    static constexpr const char *TEXT_FAMILY = "Verdana";

    static ShippedFonts *instance();

    // Loads every face of FOLDER once. Needs the GUI application; without one it does nothing.
    static void registerAll();
    // The name to draw `family` with: the family itself, or family and foundry when the
    // system has a face of the same family too. Registers the faces first if need be.
    static QString familyFor(const QString &family);
    // The files loaded, as resource paths, and the families they brought.
    static QStringList loadedFiles();
    static QStringList loadedFamilies();

    QString titleFamily() const { return familyFor(QString::fromLatin1(TITLE_FAMILY)); }
    QString textFamily() const { return familyFor(QString::fromLatin1(TEXT_FAMILY)); }

private:
    explicit ShippedFonts(QObject *parent = nullptr);
};
