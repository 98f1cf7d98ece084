#pragma once

#include <QString>
#include <QStringList>

// Compiled defaults from BuildSettings.h, overridden for development by the INI file that the
// environment variable CONFERENCE_SETTINGS names. Keys (group/key): service/baseUrlMain,
// service/baseUrlStage1, service/playerUrl, service/videoHosts (comma list: watch links),
// service/videoShortHosts (comma list: short links), service/hashPrefix,
// service/hashSuffix, service/docFolderSuffix, app/version, media/syntheticCamera,
// media/syntheticMicrophone. A base URL must be https, or http to a loopback address; any other
// value is refused and the default kept. A base URL always ends in "/".
class Settings
{
public:
    static Settings &instance();

    // Reads the defaults and the INI file again.
    void reload();
    // Reads the defaults and then the given INI file (empty: defaults only).
    void loadFrom(const QString &iniPath);

    QString baseUrlMain() const { return mainUrl; }
    QString baseUrlStage1() const { return stage1Url; }
    QString playerUrl() const { return player; }
    QStringList videoHosts() const { return hosts; }
    QStringList videoShortHosts() const { return shortHosts; }
    QString hashPrefix() const { return prefix; }
    QString hashSuffix() const { return suffix; }
    QString docFolderSuffix() const { return folderSuffix; }
    QString appVersion() const { return version; }
    bool syntheticCamera() const { return camera; }
    bool syntheticMicrophone() const { return microphone; }

    // https, or http whose host is a loopback address.
    static bool isAcceptableBaseUrl(const QString &url);

private:
    Settings();

    QString mainUrl;
    QString stage1Url;
    QString player;
    QStringList hosts;
    QStringList shortHosts;
    QString prefix;
    QString suffix;
    QString folderSuffix;
    QString version;
    bool camera = false;
    bool microphone = false;
};
