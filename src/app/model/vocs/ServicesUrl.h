#pragma once

#include <QString>

// The service's base URLs and the path of every script and page the client uses.
// A URL is the plain concatenation of BASE_URL and a path; the two paths that begin with "/"
// therefore give two slashes after the host part, and are sent that way.
class ServicesUrl
{
public:
    static constexpr const char *CHANGE_PASSWORD = "cp/h/recover-password.php";
    static constexpr const char *HELP = "help/fl/index.html";
    static constexpr const char *CONTROL_PANEL = "cp/h/login.php";
    static constexpr const char *AGREEMENT = "tos.html";
    static constexpr const char *PRIVACY = "privacy.html";
    static constexpr const char *CHECK_USER_LOGIN = "cp/users/checkMobile.php";
    static constexpr const char *SEND_INVITATION = "cp/invite/invite.php";
    static constexpr const char *FIND_GUESTS = "cp/addressbook/findguests.php";
    static constexpr const char *REMOVE_GUEST = "cp/addressbook/removeguest.php";
    static constexpr const char *SEND_EMAIL = "cp/addressbook/sendmail.php";
    static constexpr const char *GET_URL_FILE_PATH = "swf/ip.txt";
    static constexpr const char *GET_UPLOADED_FILES = "cp/doccenter/dc.php";
    static constexpr const char *DELETE_FILE = "cp/doccenter/deldoc.php";
    static constexpr const char *DOWNLOAD_FILE = "documentcenter/getdocument.php";
    static constexpr const char *UPLOAD_FILE = "cp/doccenter/dc.php";
    static constexpr const char *FLAG_URL = "cp/users/flag.php";
    static constexpr const char *LOGOUT_URL = "logout.html";
    static constexpr const char *DISMISS_URL = "dismiss.html";
    static constexpr const char *BAN_URL = "ban.html";
    static constexpr const char *ENDMEETING_URL = "endmeeting.html";
    static constexpr const char *SIGN_UP = "subscribe.html";
    static constexpr const char *SLIDE_PRESENTER = "cp/slidepresenter/sp.php";
    static constexpr const char *VIDEO_PRESENT_PATH = "cp/presentvideo/url/geturls.php";
    static constexpr const char *ADD_VIDEO_PATH = "/cp/presentvideo/url/addurl.php";
    static constexpr const char *REMOVE_VIDEO_PATH = "/cp/presentvideo/url/delurl.php";

    // Start values come from Settings; BASE_URL starts as BASE_URL_STAGE1.
    static QString BASE_URL;
    static QString BASE_URL_MAIN;
    static QString BASE_URL_STAGE1;
    // Page opened when the meeting ends; the media-server session may point it at the meeting's
    // own end page.
    static QString endMeetingURL;

    static QString url(const char *path);
    static QString url(const QString &path);

    // Switches BASE_URL for the rest of the run; an end-meeting page that was still the default
    // follows the new base URL. The login screen uses this to choose between the two sites.
    static void setBaseUrl(const QString &baseUrl);
    // BASE_URL followed by ENDMEETING_URL.
    static QString defaultEndMeetingUrl();
    // Reads the four values from Settings again (tests and the settings file's reload).
    static void reset();
};
