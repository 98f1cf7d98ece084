/*
 * Holds one shared set of settings, filled first from the compiled constants and then, if an INI
 * file exists, from the keys found there. The first use of the singleton triggers a load, and a
 * later load rewrites the same fields in place. Base URLs pass an acceptance check before they
 * replace a default. Each load ends by bringing the process-wide TLS trust in line with the CA
 * file setting and by normalising the base URLs.
 */
#include "platform/Settings.h"

#include <algorithm>

#include "BuildSettings.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {

QString withTrailingSlash(QString url)
{
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

// Blank entries vanish in two steps: the split drops empty parts, the trim catches those made of
// spaces. "a.org, ,b.org" gives two hosts, and an empty text gives an empty list.
QStringList splitHosts(const QString &list)
{
    QStringList result;
    for (const QString &host : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = host.trimmed();
        if (!trimmed.isEmpty())
            result << trimmed;
    }
    return result;
}

// Makes HTTPS trust the system's CAs and those of the file; returns how many the file gave.
int trustCertificatesOf(const QString &pemFile)
{
    // The first default is the system's; later loads start from it again.
    static const QSslConfiguration systemDefault = QSslConfiguration::defaultConfiguration();
    // Working on a copy of the untouched default means that CAs from a previously loaded file do
    // not pile up.
    QSslConfiguration configuration = systemDefault;
    QList<QSslCertificate> extra;
    if (!pemFile.isEmpty()) {
        extra = QSslCertificate::fromPath(pemFile, QSsl::Pem,
                                          QSslCertificate::PatternSyntax::FixedString);
        if (extra.isEmpty())
            qWarning("development/trustedCaFile %s holds no PEM certificate; nothing added",
                     qPrintable(pemFile));
        // Adding to the list ends Qt's loading of the system's roots on demand, so they go in
        // explicitly: the file's CAs are trusted besides them, not instead.
        if (!extra.isEmpty())
            configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    QSslConfiguration::setDefaultConfiguration(configuration);
    return int(extra.size());
}

} // namespace

Settings &Settings::instance()
{
    static Settings settings;
    return settings;
}

Settings::Settings()
{
    reload();
}

void Settings::reload()
{
    // An unset variable reads as an empty string, which leaves the compiled defaults alone.
    loadFrom(qEnvironmentVariable("CONFERENCE_SETTINGS"));
}

void Settings::loadFrom(const QString &iniPath)
{
    // Every setting is reset before the INI is read; otherwise a key missing from the new file
    // would keep its value from an earlier load.
    mainUrl = QString::fromUtf8(buildsettings::baseUrlMain);
    stage1Url = QString::fromUtf8(buildsettings::baseUrlStage1);
    player = QString::fromUtf8(buildsettings::playerUrl);
    hosts = splitHosts(QString::fromUtf8(buildsettings::videoHosts));
    shortHosts = splitHosts(QString::fromUtf8(buildsettings::videoShortHosts));
    prefix = QString::fromUtf8(buildsettings::hashPrefix);
    suffix = QString::fromUtf8(buildsettings::hashSuffix);
    folderSuffix = QString::fromUtf8(buildsettings::docFolderSuffix);
    signInWait = buildsettings::signInWaitMs;
    version = QString::fromUtf8(buildsettings::versionText);
    camera = false;
    microphone = false;
    microphoneFile.clear();
    microphoneEchoMs = 0;
    processVoice = true;
    caFile.clear();

    if (!iniPath.isEmpty() && QFileInfo::exists(iniPath)) {
        QSettings ini(iniPath, QSettings::IniFormat);
        auto text = [&ini](const char *key, const QString &fallback) {
            const QVariant v = ini.value(QLatin1String(key));
            // A comma list arrives as a QStringList from QSettings.
            if (v.userType() == QMetaType::QStringList)
                return v.toStringList().join(QLatin1Char(','));
            // A key that is present but empty is still valid, so it overrides the fallback with an
            // empty text.
            return v.isValid() ? v.toString() : fallback;
        };
        auto baseUrl = [&](const char *key, const QString &fallback) {
            const QString value = text(key, fallback);
            return isAcceptableBaseUrl(value) ? value : fallback;
        };
        mainUrl = baseUrl("service/baseUrlMain", mainUrl);
        stage1Url = baseUrl("service/baseUrlStage1", stage1Url);
        player = text("service/playerUrl", player);
        // Testing for the key separates a missing one, which keeps the default hosts, from an
        // empty one, which clears the list.
        if (ini.contains(QStringLiteral("service/videoHosts")))
            hosts = splitHosts(text("service/videoHosts", {}));
        if (ini.contains(QStringLiteral("service/videoShortHosts")))
            shortHosts = splitHosts(text("service/videoShortHosts", {}));
        prefix = text("service/hashPrefix", prefix);
        suffix = text("service/hashSuffix", suffix);
        folderSuffix = text("service/docFolderSuffix", folderSuffix);
        bool waitOk = false;
        // A missing or non-numeric value fails the conversion and 0 or less is refused, so the
        // compiled wait stays in these cases.
        const int wait = text("service/signInWaitMs", {}).toInt(&waitOk);
        if (waitOk && wait > 0)
            signInWait = wait;
        version = text("app/version", version);
        camera = ini.value(QStringLiteral("media/syntheticCamera"), camera).toBool();
        microphone = ini.value(QStringLiteral("media/syntheticMicrophone"), microphone).toBool();
        microphoneFile = text("media/syntheticMicrophoneFile", {});
        // Out-of-range values are pulled to the nearest limit: 800 becomes 500 and -20 becomes 0.
        microphoneEchoMs = std::clamp(
            ini.value(QStringLiteral("media/syntheticMicrophoneEchoMs"), 0).toInt(), 0, 500);
        processVoice = ini.value(QStringLiteral("media/voiceProcessing"), processVoice).toBool();
        caFile = text("development/trustedCaFile", {});
    }
    // Only touched when some load asked for it, so that runs without one keep Qt's own state.
    static bool everTrusted = false;
    // Once a CA file has been applied, a load without one must also pass through here, because
    // that is what puts the system default back.
    if (!caFile.isEmpty() || everTrusted) {
        everTrusted = true;
        caCount = trustCertificatesOf(caFile);
    } else {
        caCount = 0;
    }
    // Done after the INI so that compiled and overridden addresses alike get the slash.
    mainUrl = withTrailingSlash(mainUrl);
    stage1Url = withTrailingSlash(stage1Url);
}

bool Settings::isAcceptableBaseUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = parsed.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
