#pragma once

#include "model/vocs/InvitationRequest.h"
#include "mvc/Mediator.h"
#include "mvc/Notification.h"

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

#include "media/VideoSurface.h"
#include "model/vocs/StreamRecord.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AddressBookPopup;
class AfterHostLoginView;
class MyPopupComponent;
class VideoTile;
class NetStream;

// The meeting screen's mediator. The instance registered at start-up turns the reports of the
// media-server session and of the web-service proxies into calls on the meeting screen that the
// navigator shows; the screen makes an unregistered instance of its own whose operations each
// send one request.
class AfterHostLoginMediator : public mvc::Mediator
{
    Q_DECLARE_TR_FUNCTIONS(AfterHostLoginMediator)

public:
    static constexpr const char *NAME = "afterHostLoginView";

    static constexpr const char *LOSS_TITLE =
        QT_TRANSLATE_NOOP("AfterHostLoginMediator", "Server Connection Interrupted");
    static constexpr const char *LOSS_MESSAGE = QT_TRANSLATE_NOOP(
        "AfterHostLoginMediator",
        "Your connection may experience technical difficulties, please try again.");
    static constexpr const char *LOSS_BUTTON = QT_TRANSLATE_NOOP("AfterHostLoginMediator", "OK");

    explicit AfterHostLoginMediator(AfterHostLoginView *viewComponent = nullptr);

    std::vector<std::string> listNotificationInterests() const override;
    void handleNotification(const mvc::Notification &notification) override;

    // The screen this mediator was made with.
    AfterHostLoginView *afterHostLoginView() const;

    // Requests of the meeting screen; each sends one notification.
    // kind "cam": publishVideo follows the camera button (btn_webcam), then "startWebcam" with
    // the camera name; any other kind: publishAudio follows the microphone button
    // (btn_handfree), then "startAudio".
    void startStream(const QString &kind, const QString &cameraName = QString());
    void sendChatMessage(const rtmp::amf::Value &chatMessage);
    void userStartedTyping(const QString &recipientId);
    void userStoppedTyping(const QString &recipientId);
    void logOut();
    void updateGuestRights();
    void updateSingleGuestRights(const QVariantMap &guestRights);
    void updateScreenLayout(const QString &layoutName);
    void deleteFiles(const QStringList &files);
    void fileUploadedFiles();
    void deletePresentation(const QString &presentationId);
    void updatePresentSlideObject(const rtmp::amf::Value &list);
    void updatePresentVideoObject(const rtmp::amf::Value &record);
    void addOnlineVideoLink(const QVariantMap &nameAndUrl);
    void removeSelectedVideo(const QString &url);
    void sendInvitations(const InvitationRequest &request);
    void getAddressBook();
    // Builds the address-book popup's rows from an address-book answer.
    void setAddressListDataProvider(const QString &answer);

    // The document pod's rows from a listing answer; a guest's delete button is hidden.
    void populateDocumentCenter(const QString &listing);

    // Refits the shared-desktop picture into the main video area (when the area or the
    // picture changes size).
    void resizeShareDesktopStream();

    // The guest rights: the meeting-wide record on a guest's screen, and one user's record on
    // whichever screen receives it; both act on the shown meeting screen.
    void setGuestRights(const QVariantMap &guestRights);
    void setSpecificGuestRights(const QVariantMap &guestRights);
    // Starts the blinking of the collapsed bar's toggle when the record changes whether the
    // microphone or the camera may be used.
    static void checkBlinkButtonin(AfterHostLoginView *meeting, const QVariantMap &guestRights);

    // The meeting screen on display, or null while another screen is shown.
    static AfterHostLoginView *activeMeetingScreen();

    // Data model.
    bool isVideoFullScreen() const { return videoFullScreen; }
    QString uicomponentName() const { return fullScreenName; }
    NetStream *shareDesktopStream() const { return desktopStream.data(); }
    media::VideoSurface *videoObject() const { return desktopSurface.get(); }
    qint32 videoWidth() const { return desktopWidth; }
    qint32 videoHeight() const { return desktopHeight; }

    // A tile of that name is shown: on the stage, or in the container that holds the tiles
    // now (the live-video pod while it is shown, else the strip).
    static bool isTileShown(AfterHostLoginView *meeting, const QString &name);

private:
    using Handler = void (AfterHostLoginMediator::*)(const mvc::Notification &);
    struct Route
    {
        Handler handler;
        // Most reports act on the meeting screen only while it is shown.
        bool needsMeetingScreen;
    };
    static const std::unordered_map<std::string, Route> &routes();

    void saveMediaServerUrl(const mvc::Notification &);
    void populateAttendeesList(const mvc::Notification &);
    void updateAttendeesHeaderText(const mvc::Notification &);
    void newUserConnected(const mvc::Notification &);
    void newUserDisconnected(const mvc::Notification &);
    void netStreamReceived(const mvc::Notification &);
    void changeCammicIconReport(const mvc::Notification &);
    void removeCamView(const mvc::Notification &);
    void changeScreenLayoutReport(const mvc::Notification &);
    void playShareScreenStream(const mvc::Notification &);
    void stopShareScreenStream(const mvc::Notification &);
    void slidePresenterOptionChanged(const mvc::Notification &);
    void connectionLost(const mvc::Notification &);
    void invitationsSent(const mvc::Notification &);
    void guestEmailSent(const mvc::Notification &);

    void changeCammicIcon(AfterHostLoginView *meeting, const QString &name, bool mic, bool cam);
    void addNetStream(AfterHostLoginView *meeting, const StreamRecord &record);
    void removeCameraView(AfterHostLoginView *meeting, const QString &name);
    void onDoubleClick(VideoTile *tile);
    void addShareDesktopStream(AfterHostLoginView *meeting, const StreamRecord &record);
    void removeShareDesktopScreen(AfterHostLoginView *meeting);
    void showConnectionLossPopup();

    void populateUploadedFiles(const mvc::Notification &);
    void presentSlideResult(const mvc::Notification &);

    QPointer<AfterHostLoginView> screen;
    bool videoFullScreen = false;
    QString fullScreenName;
    QPointer<NetStream> desktopStream;
    std::unique_ptr<media::VideoSurface> desktopSurface;
    qint32 desktopWidth = 0;
    qint32 desktopHeight = 0;

    // Invitations and the address book.
    void addressBookRead(const mvc::Notification &);
    void guestsRemoved(const mvc::Notification &);
    void invitationsFailed(const mvc::Notification &);
    void guestEmailFailed(const mvc::Notification &);
    void addressBookFailed(const mvc::Notification &);
    void guestRemovalFailed(const mvc::Notification &);
    static AddressBookPopup *addressBookPopup(bool make);
    static void reenableInvitationPopup();
    static void reenableAddressBookPopup();
    void receiveEntireMessages(const mvc::Notification &);
    void newMessage(const mvc::Notification &);
    void removeMeetingRoomChat(const mvc::Notification &);
    void updateTypingStatus(const mvc::Notification &);
    void setGuestRightsReport(const mvc::Notification &);
    void changeSpecificGuestRightReport(const mvc::Notification &);
    // Online video.
    void updateVideoStatus(const mvc::Notification &);
};
