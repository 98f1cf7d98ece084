/*
 * Keeps one observable object whose private members are read through getters and changed through
 * setters that pair with a change signal. Getters return copies of values and maps, so shared
 * state changes only when a whole new value goes through a setter or one of the helper methods.
 * QObject members are held in guarded pointers: the store does not own them, and they read as null
 * once the object is deleted. Guest rights flow from the default record, the attendee IDs and the
 * own client ID through addGuestRights() into the table per attendee.
 */
#pragma once

#include "model/vocs/KeyValueRecord.h"
#include "platform/rtmp/NetConnection.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The one store of what sign-in, the media-server session and the meeting screen share.
// Every field announces its changes, so screens can bind to it.
class UtilityClass : public QObject
{
    Q_OBJECT

public:
    // Streams played for other participants, by stream name; an entry may hold none.
    using StreamMap = QMap<QString, QPointer<QObject>>;
    // Attendee ID to guest-rights record (the thirteen rights as "true"/"false" texts).
    using GuestRightsMap = QMap<QString, QVariantMap>;

private:
    // The private section does not hide these properties: the meta-object exposes them to QML and
    // to property() by name. The two map types carry their class name because the meta-object
    // system keeps a property's type as the text written here, and that text has to resolve
    // outside the class.
    Q_PROPERTY(bool isHost READ isHost WRITE setIsHost NOTIFY isHostChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(KeyValueRecord loginConfiguration READ loginConfiguration WRITE setLoginConfiguration
                   NOTIFY loginConfigurationChanged)
    Q_PROPERTY(KeyValueRecord mediaServerConfig READ mediaServerConfig WRITE setMediaServerConfig
                   NOTIFY mediaServerConfigChanged)
    Q_PROPERTY(QString clientID READ clientID WRITE setClientID NOTIFY clientIDChanged)
    Q_PROPERTY(NetConnection *netConnection READ netConnection WRITE setNetConnection NOTIFY
                   netConnectionChanged)
    Q_PROPERTY(
        bool isLogoutClick READ isLogoutClick WRITE setIsLogoutClick NOTIFY isLogoutClickChanged)
    Q_PROPERTY(bool publishVideo READ publishVideo WRITE setPublishVideo NOTIFY publishVideoChanged)
    Q_PROPERTY(bool publishAudio READ publishAudio WRITE setPublishAudio NOTIFY publishAudioChanged)
    Q_PROPERTY(bool allowVideo READ allowVideo WRITE setAllowVideo NOTIFY allowVideoChanged)
    Q_PROPERTY(bool allowAudio READ allowAudio WRITE setAllowAudio NOTIFY allowAudioChanged)
    Q_PROPERTY(QString cameraName READ cameraName WRITE setCameraName NOTIFY cameraNameChanged)
    Q_PROPERTY(
        qint32 cameraQuality READ cameraQuality WRITE setCameraQuality NOTIFY cameraQualityChanged)
    Q_PROPERTY(qint32 cameraResolution READ cameraResolution WRITE setCameraResolution NOTIFY
                   cameraResolutionChanged)
    Q_PROPERTY(UtilityClass::StreamMap streamsArray READ streamsArray WRITE setStreamsArray NOTIFY
                   streamsArrayChanged)
    Q_PROPERTY(QString streamName READ streamName WRITE setStreamName NOTIFY streamNameChanged)
    Q_PROPERTY(QObject *cammicSO READ cammicSO WRITE setCammicSO NOTIFY cammicSOChanged)
    Q_PROPERTY(
        QVariantMap guestRights READ guestRights WRITE setGuestRights NOTIFY guestRightsChanged)
    Q_PROPERTY(UtilityClass::GuestRightsMap guestRightsArray READ guestRightsArray WRITE
                   setGuestRightsArray NOTIFY guestRightsArrayChanged)
    Q_PROPERTY(QVariantMap updateGuestRights READ updateGuestRights WRITE setUpdateGuestRights
                   NOTIFY updateGuestRightsChanged)
    Q_PROPERTY(bool isPrivateModeOn READ isPrivateModeOn WRITE setIsPrivateModeOn NOTIFY
                   isPrivateModeOnChanged)
    Q_PROPERTY(bool privateModeShowNrOfGuests READ privateModeShowNrOfGuests WRITE
                   setPrivateModeShowNrOfGuests NOTIFY privateModeShowNrOfGuestsChanged)
    Q_PROPERTY(
        QString currentFolder READ currentFolder WRITE setCurrentFolder NOTIFY currentFolderChanged)
    Q_PROPERTY(QString adminFolder READ adminFolder WRITE setAdminFolder NOTIFY adminFolderChanged)
    Q_PROPERTY(QString filePathForSelecteFile READ filePathForSelecteFile WRITE
                   setFilePathForSelecteFile NOTIFY filePathForSelecteFileChanged)
    Q_PROPERTY(QObject *invitationPopup READ invitationPopup WRITE setInvitationPopup NOTIFY
                   invitationPopupChanged)
    Q_PROPERTY(
        QObject *addressPopup READ addressPopup WRITE setAddressPopup NOTIFY addressPopupChanged)
    Q_PROPERTY(QString connectionPhase READ connectionPhase WRITE setConnectionPhase NOTIFY
                   connectionPhaseChanged)

public:
    // The thirteen guest rights, in their order.
    static const QStringList &guestRightNames();

    static UtilityClass *getInstance();

    // Throws std::logic_error("Error: use getInstance instead") unless called by getInstance().
    UtilityClass();
    ~UtilityClass() override;

    // Replaces loginConfiguration by the parsed answer; for a guest, conference_id becomes the
    // answer's session_id (absent when the answer has none).
    void preserveSuccessLoginState(const QString &answer);
    // Replaces mediaServerConfig by the parsed configuration text.
    void preserveMediaServerConfig(const QString &text);
    // Stores ID-0 .. ID-(TOTAL-1) of an attendee list record, in that order.
    void addAttendeeIDs(const QVariantMap &attendeeList);
    // This list is neither a property nor tied to a change signal, so nothing can bind to it. Code
    // that depends on it has to read it again after addAttendeeIDs().
    QStringList attendeeIDs() const { return attendeeIdList; }
    // Rebuilds guestRightsArray: every stored attendee gets guestRights, the own clientID all
    // rights.
    void addGuestRights();

    // Each opens a new message popup.
    Q_INVOKABLE void showAlert(const QString &title, const QString &message,
                               const QString &closeLabel);
    Q_INVOKABLE void showMessage(const QString &title, const QString &message,
                                 const QString &closeLabel, bool removeView);

    bool isHost() const { return host; }
    void setIsHost(bool value);
    QString userName() const { return userNameText; }
    void setUserName(const QString &value);
    // The record is returned by value. Changing the returned copy leaves the store as it was; pass
    // the changed record to setLoginConfiguration() to have it stored and announced.
    KeyValueRecord loginConfiguration() const { return loginRecord; }
    void setLoginConfiguration(const KeyValueRecord &value);
    KeyValueRecord mediaServerConfig() const { return mediaServerRecord; }
    void setMediaServerConfig(const KeyValueRecord &value);
    // Besides naming the own connection, this ID decides which attendee receives all rights in
    // addGuestRights(), so it has to be set before the table is built.
    QString clientID() const { return clientIdText; }
    void setClientID(const QString &value);
    // The media-server connection from a connect to the next disconnect, or none.
    NetConnection *netConnection() const;
    void setNetConnection(NetConnection *value);
    bool isLogoutClick() const { return logoutClick; }
    void setIsLogoutClick(bool value);
    bool publishVideo() const { return videoPublishing; }
    void setPublishVideo(bool value);
    bool publishAudio() const { return audioPublishing; }
    void setPublishAudio(bool value);
    bool allowVideo() const { return videoAllowed; }
    void setAllowVideo(bool value);
    bool allowAudio() const { return audioAllowed; }
    void setAllowAudio(bool value);
    QString cameraName() const { return cameraNameText; }
    void setCameraName(const QString &value);
    qint32 cameraQuality() const { return cameraQualityValue; }
    void setCameraQuality(qint32 value);
    qint32 cameraResolution() const { return cameraResolutionValue; }
    void setCameraResolution(qint32 value);

    // Inserting into the returned map changes only the caller's copy. Use setStream() or
    // removeStream() for one entry, or hand a complete map to setStreamsArray().
    StreamMap streamsArray() const { return streams; }
    void setStreamsArray(const StreamMap &value);
    // One entry of streamsArray; none clears the stream but keeps the entry.
    void setStream(const QString &name, QObject *stream);
    // Null has three possible causes: the name has no entry, its entry was cleared, or the stream
    // object has been deleted. Only streamsArray().contains(name) tells the first from the other
    // two. The lookup itself never adds an entry.
    QObject *stream(const QString &name) const { return streams.value(name); }
    void removeStream(const QString &name);

    QString streamName() const { return streamNameText; }
    void setStreamName(const QString &value);
    QObject *cammicSO() const { return cammicSharedObject; }
    void setCammicSO(QObject *value);
    // Three sets of rights live side by side: this one is the default given to attendees,
    // guestRightsArray holds the result for each attendee, and updateGuestRights holds an edited
    // set. Storing one of them does not change the other two.
    QVariantMap guestRights() const { return defaultGuestRights; }
    void setGuestRights(const QVariantMap &value);
    GuestRightsMap guestRightsArray() const { return rightsByAttendee; }
    void setGuestRightsArray(const GuestRightsMap &value);
    QVariantMap updateGuestRights() const { return editedGuestRights; }
    void setUpdateGuestRights(const QVariantMap &value);
    bool isPrivateModeOn() const { return privateMode; }
    void setIsPrivateModeOn(bool value);
    bool privateModeShowNrOfGuests() const { return showNrOfGuests; }
    void setPrivateModeShowNrOfGuests(bool value);
    QString currentFolder() const { return currentFolderText; }
    void setCurrentFolder(const QString &value);
    QString adminFolder() const { return adminFolderText; }
    void setAdminFolder(const QString &value);
    QString filePathForSelecteFile() const { return selectedFilePath; }
    void setFilePathForSelecteFile(const QString &value);
    QObject *invitationPopup() const { return invitationPopupObject; }
    void setInvitationPopup(QObject *value);
    QObject *addressPopup() const { return addressPopupObject; }
    void setAddressPopup(QObject *value);
    // Where the media-server session stands, for what the screen tells the user: "" before a
    // connect, "connecting", "connected", "reconnecting" (an immediate reconnection is under way)
    // or "lost".
    QString connectionPhase() const { return connectionPhaseText; }
    // The text is stored as given, so a caller has to pass one of the texts listed above exactly.
    void setConnectionPhase(const QString &value);

signals:
    // The signals carry no value; a receiver reads the matching getter. The plain setters store
    // before they emit, so a directly connected slot already sees the new value.
    void isHostChanged();
    void userNameChanged();
    void loginConfigurationChanged();
    void mediaServerConfigChanged();
    void clientIDChanged();
    void netConnectionChanged();
    void isLogoutClickChanged();
    void publishVideoChanged();
    void publishAudioChanged();
    void allowVideoChanged();
    void allowAudioChanged();
    void cameraNameChanged();
    void cameraQualityChanged();
    void cameraResolutionChanged();
    void streamsArrayChanged();
    void streamNameChanged();
    void cammicSOChanged();
    void guestRightsChanged();
    void guestRightsArrayChanged();
    void updateGuestRightsChanged();
    void isPrivateModeOnChanged();
    void privateModeShowNrOfGuestsChanged();
    void currentFolderChanged();
    void adminFolderChanged();
    void filePathForSelecteFileChanged();
    void invitationPopupChanged();
    void addressPopupChanged();
    void connectionPhaseChanged();

private:
    // Starts as true, so setIsHost(true) on a fresh store announces nothing; the first signal
    // comes when a guest signs in and the value turns false.
    bool host = true;
    QString userNameText;
    KeyValueRecord loginRecord;
    KeyValueRecord mediaServerRecord;
    QString clientIdText = QStringLiteral("");
    // Held as a plain QObject, while the accessors speak of NetConnection. The guard empties
    // itself when the connection is deleted, but QPointer emits nothing, so netConnectionChanged
    // does not accompany that; only setting the value can announce it.
    QPointer<QObject> connection;
    bool logoutClick = false;
    bool videoPublishing = false;
    bool audioPublishing = false;
    bool videoAllowed = false;
    bool audioAllowed = false;
    QString cameraNameText;
    qint32 cameraQualityValue = 0;
    qint32 cameraResolutionValue = 0;
    // When a stream is deleted, its key stays here with an empty pointer and no signal is sent.
    // Code that walks the map must therefore test each pointer, and removeStream() is what drops
    // the key.
    StreamMap streams;
    QString streamNameText = QStringLiteral("");
    QPointer<QObject> cammicSharedObject;
    QVariantMap defaultGuestRights;
    // Derived from attendeeIdList, defaultGuestRights and clientIdText. The setters of the last
    // two only store and announce; the table follows them when addGuestRights() runs.
    // setGuestRightsArray() can also replace it as a whole.
    GuestRightsMap rightsByAttendee;
    QVariantMap editedGuestRights;
    bool privateMode = false;
    // Starts as true, unlike the other switches apart from host, so only a change to false is
    // announced at first.
    bool showNrOfGuests = true;
    QString currentFolderText = QStringLiteral("");
    QString adminFolderText = QStringLiteral("");
    QString selectedFilePath = QStringLiteral("");
    QPointer<QObject> invitationPopupObject;
    QPointer<QObject> addressPopupObject;
    // Position follows the numbering of the attendee record: for a TOTAL of 2 the list holds the
    // values of ID-0 and ID-1.
    QStringList attendeeIdList;
    QString connectionPhaseText = QStringLiteral("");
};
