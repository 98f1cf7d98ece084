/*
 * Stores single values of the shared state and tells listeners about them. The setters follow one
 * pattern: compare with the stored value, return if it is equal, otherwise store and then emit.
 * The comparison lets a listener write a value back without starting an endless round of signals,
 * and the store comes before the signal because directly connected slots run inside the emit and
 * read the getter.
 */
#include "model/vocs/UtilityClass.h"

// Plain setters: each announces a real change only.

void UtilityClass::setIsHost(bool value)
{
    if (host == value)
        return;
    host = value;
    emit isHostChanged();
}

void UtilityClass::setUserName(const QString &value)
{
    if (userNameText == value)
        return;
    userNameText = value;
    emit userNameChanged();
}

void UtilityClass::setLoginConfiguration(const KeyValueRecord &value)
{
    // Compares the records by content through their own operator==, so an equal record parsed a
    // second time is not announced.
    if (loginRecord == value)
        return;
    loginRecord = value;
    emit loginConfigurationChanged();
}

void UtilityClass::setMediaServerConfig(const KeyValueRecord &value)
{
    if (mediaServerRecord == value)
        return;
    mediaServerRecord = value;
    emit mediaServerConfigChanged();
}

void UtilityClass::setClientID(const QString &value)
{
    if (clientIdText == value)
        return;
    clientIdText = value;
    emit clientIDChanged();
}

void UtilityClass::setIsLogoutClick(bool value)
{
    if (logoutClick == value)
        return;
    logoutClick = value;
    emit isLogoutClickChanged();
}

void UtilityClass::setPublishVideo(bool value)
{
    if (videoPublishing == value)
        return;
    videoPublishing = value;
    emit publishVideoChanged();
}

void UtilityClass::setPublishAudio(bool value)
{
    if (audioPublishing == value)
        return;
    audioPublishing = value;
    emit publishAudioChanged();
}

void UtilityClass::setAllowVideo(bool value)
{
    if (videoAllowed == value)
        return;
    videoAllowed = value;
    emit allowVideoChanged();
}

void UtilityClass::setAllowAudio(bool value)
{
    if (audioAllowed == value)
        return;
    audioAllowed = value;
    emit allowAudioChanged();
}

void UtilityClass::setCameraName(const QString &value)
{
    if (cameraNameText == value)
        return;
    cameraNameText = value;
    emit cameraNameChanged();
}

void UtilityClass::setCameraQuality(qint32 value)
{
    // Stored without a range check; limits are a matter for the code that supplies or uses the
    // number.
    if (cameraQualityValue == value)
        return;
    cameraQualityValue = value;
    emit cameraQualityChanged();
}

void UtilityClass::setCameraResolution(qint32 value)
{
    if (cameraResolutionValue == value)
        return;
    cameraResolutionValue = value;
    emit cameraResolutionChanged();
}

void UtilityClass::setStreamsArray(const StreamMap &value)
{
    // Equality covers the keys and the addresses of the streams, not the state of the streams. A
    // stream that changes inside therefore announces nothing here, while the same name with
    // another object does.
    if (streams == value)
        return;
    streams = value;
    emit streamsArrayChanged();
}

void UtilityClass::setStreamName(const QString &value)
{
    if (streamNameText == value)
        return;
    streamNameText = value;
    emit streamNameChanged();
}

void UtilityClass::setCammicSO(QObject *value)
{
    // The comparison uses the pointer as it stands now. If the old object has been deleted, data()
    // is already null, so setting null stores nothing and emits nothing.
    if (cammicSharedObject.data() == value)
        return;
    cammicSharedObject = value;
    emit cammicSOChanged();
}

void UtilityClass::setGuestRights(const QVariantMap &value)
{
    if (defaultGuestRights == value)
        return;
    defaultGuestRights = value;
    emit guestRightsChanged();
}

void UtilityClass::setGuestRightsArray(const GuestRightsMap &value)
{
    // Replaces the whole table. Attendees absent from the new map lose their entry; nothing is
    // merged.
    if (rightsByAttendee == value)
        return;
    rightsByAttendee = value;
    emit guestRightsArrayChanged();
}

void UtilityClass::setUpdateGuestRights(const QVariantMap &value)
{
    if (editedGuestRights == value)
        return;
    editedGuestRights = value;
    emit updateGuestRightsChanged();
}

void UtilityClass::setIsPrivateModeOn(bool value)
{
    if (privateMode == value)
        return;
    privateMode = value;
    emit isPrivateModeOnChanged();
}

void UtilityClass::setPrivateModeShowNrOfGuests(bool value)
{
    if (showNrOfGuests == value)
        return;
    showNrOfGuests = value;
    emit privateModeShowNrOfGuestsChanged();
}

void UtilityClass::setCurrentFolder(const QString &value)
{
    if (currentFolderText == value)
        return;
    currentFolderText = value;
    emit currentFolderChanged();
}

void UtilityClass::setAdminFolder(const QString &value)
{
    if (adminFolderText == value)
        return;
    adminFolderText = value;
    emit adminFolderChanged();
}

void UtilityClass::setFilePathForSelecteFile(const QString &value)
{
    if (selectedFilePath == value)
        return;
    selectedFilePath = value;
    emit filePathForSelecteFileChanged();
}

void UtilityClass::setInvitationPopup(QObject *value)
{
    // The popup is remembered, not owned: replacing the pointer neither closes nor deletes the
    // popup that was stored before.
    if (invitationPopupObject.data() == value)
        return;
    invitationPopupObject = value;
    emit invitationPopupChanged();
}

void UtilityClass::setAddressPopup(QObject *value)
{
    if (addressPopupObject.data() == value)
        return;
    addressPopupObject = value;
    emit addressPopupChanged();
}

void UtilityClass::setConnectionPhase(const QString &value)
{
    // Two equal phases in a row are announced once. For example, "connecting", "connecting",
    // "connected" gives two signals, so listeners must not count attempts by them.
    if (connectionPhaseText == value)
        return;
    connectionPhaseText = value;
    emit connectionPhaseChanged();
}
