#pragma once

#include "mvc/Facade.h"

#include <memory>

class QObject;

// The one facade of the client: every request name below is mapped to its command when the
// instance is first made. Report names live in NoticeBoard and are mapped to nothing.
//
// Bodies: START_UP carries the login screen (QObject *); TRY_USER_LOGIN a LoginCredentials;
// SEND_INVITATIONS an InvitationRequest; SEND_GUEST_EMAIL a GuestEmailRequest;
// GET_ADDRESS_BOOK_DATA a QVariantMap with "conference_id"; DELETE_GUEST_INVITATION and
// DELETE_SELECTED_FILES a QStringList; DELETE_PRESENTETION and REMOVE_ONLINE_VIDEO a QString;
// ADD_ONLINE_VIDEO a QVariantMap with the encoded "url" and "name". Text bodies may also be
// std::string or const char * (see NotificationBody).
class ApplicationFacade : public mvc::Facade
{
public:
    static constexpr const char *START_UP = "START_UP";
    static constexpr const char *TRY_USER_LOGIN = "tryHostLogin";
    static constexpr const char *SET_LOGIN_FLAG = "setLoginFlag";
    static constexpr const char *LOGOUT_USER_STATUS = "logoutUserStatus";
    static constexpr const char *GET_SERVER_PATH = "getServerPath";
    static constexpr const char *SEND_INVITATIONS = "sendInvitaionsEmails";
    static constexpr const char *GET_ADDRESS_BOOK_DATA = "getAddressBookData";
    static constexpr const char *DELETE_GUEST_INVITATION = "deleteGuestInvitations";
    static constexpr const char *SEND_GUEST_EMAIL = "sendGuestEmail";
    static constexpr const char *CONNECT_REMOTE_OBJECT = "connectRemoteObject";
    static constexpr const char *START_WEBCAM = "startWebcam";
    static constexpr const char *START_AUDIO = "startAudio";
    static constexpr const char *LOGOUT_USER = "logoutUser";
    static constexpr const char *SEND_CHAT_MESSAGE = "sendChatMessage";
    static constexpr const char *UPDATE_GUEST_RIGHTS = "updateGuestRights";
    static constexpr const char *UPDATE_SINGLE_GUEST_RIGHTS = "updateSingleGuestRights";
    static constexpr const char *UPDATE_FILES_OBJECT = "updateFilesObject";
    static constexpr const char *UPDATE_LAYOUT = "updateScreenLayout";
    static constexpr const char *USER_STARTED_TYPING = "userStartedTyping";
    static constexpr const char *USER_STOPPED_TYPING = "userStoppedTyping";
    static constexpr const char *UPDATE_SLIDE_SHARED_OBJECT = "updateSlideSharedObject";
    static constexpr const char *UPDATE_PRESENT_VIDEO_SHARED_OBJECT =
        "updatePresentVideoSharedObject";
    static constexpr const char *GET_UPLOADED_DOCUMENTS = "getUploadedDocuments";
    static constexpr const char *DELETE_SELECTED_FILES = "deleteSelectedFiles";
    static constexpr const char *GET_PRESENTER_SLIDES = "getPresenterSlides";
    static constexpr const char *DELETE_PRESENTETION = "deletePresentation";
    static constexpr const char *GET_PRESENT_VIDEO_DATA = "getPresentVideoData";
    static constexpr const char *ADD_ONLINE_VIDEO = "addOnlineVideo";
    static constexpr const char *REMOVE_ONLINE_VIDEO = "removeOnlineVideo";

    static ApplicationFacade &getInstance();

    // Sends START_UP with the login screen as body; the login screen calls it each time it
    // becomes the active screen.
    void startApplication(QObject *loginView);

    // The commands and the proxy of the media-server session. Defined in
    // ApplicationFacadeNetConnection.cpp, which belongs to the media-server session.
    void registerNetConnectionCommands();
    static std::shared_ptr<mvc::Proxy> createNetConnectionProxy();

protected:
    // Replaced proxies are released from the event loop, never while their code may still run.
    void retire(std::shared_ptr<void> object) override;

private:
    ApplicationFacade();
    void initializeController();
};
