#pragma once

// Names of the reports that proxies send and mediators receive. No report is mapped to a command.
class NoticeBoard
{
public:
    static constexpr const char *LOGIN_RESULT_COMPLETED = "loginResultComplete";
    // The verification got no answer: the connection failed, or nothing came within the wait.
    static constexpr const char *LOGIN_SERVICE_UNREACHABLE = "loginServiceUnreachable";
    static constexpr const char *LOGOUT_SUCCESS = "logoutSuccess";
    static constexpr const char *LOGOUT_ENDMEETING = "logoutEndMeeting";
    static constexpr const char *SAVE_MEDIA_SERVER_URL = "saveMediaServerUrl";
    static constexpr const char *INVITATIONS_SEND_SUCCESS = "invitationsSendSuccess";
    static constexpr const char *GET_ADDRESSBOOK_SUCCESS = "getAddressBookSuccess";
    static constexpr const char *DELETE_GUEST_INVITATION_SUCCESS = "deleteGuestInvitationSuccess";
    static constexpr const char *SEND_EMAIL_GUEST_SUCCESS = "sendEmailGuestSuccess";
    // The invitation requests that failed or were refused; the body of the removal's report
    // is a QVariantMap with "removed" (guests removed before the failure) and "total".
    static constexpr const char *INVITATIONS_SEND_FAILED = "invitationsSendFailed";
    static constexpr const char *GET_ADDRESSBOOK_FAILED = "getAddressBookFailed";
    static constexpr const char *SEND_EMAIL_GUEST_FAILED = "sendEmailGuestFailed";
    static constexpr const char *DELETE_GUEST_INVITATION_FAILED = "deleteGuestInvitationFailed";
    static constexpr const char *POPULATE_ATTENDEES_LIST = "populateAttendeesList";
    static constexpr const char *UPDATE_ATTENDEES_HEADER_TEXT = "updateAttendeesHeaderText";
    static constexpr const char *UPDATE_ATTENDEES_INFO = "updateAttendeesInfo";
    static constexpr const char *NEW_USER_CONNECTED = "newUserConnected";
    static constexpr const char *NEW_USER_DISCONNECTED = "newUserDisconnected";
    static constexpr const char *NETSTREAM_PUBLISHED = "netStreamPublished";
    static constexpr const char *NETSTREAM_RECEIVED = "netStreamReceied";
    static constexpr const char *CHANGE_CAMMIC_ICON = "changeCammicIcon";
    static constexpr const char *REMOVE_CAM_VIEW = "removeCamView";
    static constexpr const char *RECEIVE_ENTIRE_MESSAGES = "receiveEntireMessages";
    static constexpr const char *NEW_MESSAGE = "newMessage";
    static constexpr const char *UPDATE_TYPING_STATUS = "updateTypingStatus";
    static constexpr const char *SET_GUEST_RIGHTS = "setGuestRights";
    static constexpr const char *CHANGE_SPECIFIC_GUEST_RIGHT = "changeSpecificGuestRights";
    static constexpr const char *CHANGE_SCREEN_LAYOUT = "changeScreenLayout";
    static constexpr const char *PLAY_SHARE_SCREEN_STREAM = "playShareScrenStream";
    static constexpr const char *STOP_SHARE_SCREEN_STREAM = "stopShareScrenStream";
    static constexpr const char *REMOVE_MEETING_ROOM_CHAT = "removeMeetingRoomChat";
    static constexpr const char *NETCONNECTION_LOST = "netconnectionDestroyed";
    static constexpr const char *POPULATE_UPLOADED_FILES = "populateUploadedFiles";
    static constexpr const char *PRESENT_SLIDE_RESULT = "presentSlideResultComplete";
    static constexpr const char *SLIDE_PRESENTER_OPTION_CHANGED = "slidePresenterOptionsChange";
    static constexpr const char *POPULATE_PRESENT_VIDEO_RESULT = "populatePresentSlideResult";
    static constexpr const char *VIDEO_LINK_ADDED = "videoLinkAdded";
    static constexpr const char *UPDATE_VIDEO_STATUS = "updateVideoStatus";

    // Nothing needs an instance; the accessor exists for symmetry with the session state.
    static NoticeBoard *getInstance();

    // Throws std::logic_error("Error: use getInstance instead") unless called by getInstance().
    NoticeBoard();
};
