#pragma once

#include <QString>
#include <QStringList>

// Compiled defaults from BuildSettings.h, overridden for development by the INI file that the
// environment variable CONFERENCE_SETTINGS names. Keys (group/key): service/baseUrlMain,
// service/baseUrlStage1, service/playerUrl, service/videoHosts (comma list: watch links),
// service/videoShortHosts (comma list: short links), service/hashPrefix,
// service/hashSuffix, service/docFolderSuffix, service/signInWaitMs, app/version,
// media/syntheticCamera, media/syntheticMicrophone, media/syntheticMicrophoneFile,
// media/syntheticMicrophoneEchoMs, media/voiceProcessing, development/trustedCaFile. A base URL
// must be https, or http to a loopback address; any other value is refused and the default kept.
// A base URL always ends in "/".
//
// development/trustedCaFile names a PEM file of CA certificates that HTTPS trusts besides the
// system's, so that a test service with a certificate of its own CA can be reached. It has no
// compiled default and is read from the development INI only; certificates are still checked
// (chain, dates, host name), no TLS error is ever ignored.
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
    // Longest wait for the sign-in verification's answer, in ms (at least 1).
    int signInWaitMs() const { return signInWait; }
    QString appVersion() const { return version; }
    bool syntheticCamera() const { return camera; }
    bool syntheticMicrophone() const { return microphone; }
    // A WAV file (16-bit mono PCM) that the synthetic microphone plays in a loop instead of its
    // tone; empty: the tone.
    QString syntheticMicrophoneFile() const { return microphoneFile; }
    // Above 0, the synthetic microphone also hears what the loudspeaker plays, that many
    // milliseconds later and through a small room: a device without a headset, for the tests.
    int syntheticMicrophoneEchoMs() const { return microphoneEchoMs; }
    // Echo cancellation, noise suppression and gain on the microphone (on unless switched off,
    // as for a headset).
    bool voiceProcessing() const { return processVoice; }
    QString trustedCaFile() const { return caFile; }
    // How many certificates of trustedCaFile HTTPS trusts now (0 when none or unreadable).
    int trustedCaCount() const { return caCount; }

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
    int signInWait = 0;
    QString version;
    bool camera = false;
    bool microphone = false;
    QString microphoneFile;
    int microphoneEchoMs = 0;
    bool processVoice = true;
    QString caFile;
    int caCount = 0;
};
