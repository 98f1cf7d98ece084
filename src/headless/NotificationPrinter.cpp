/*
 * Turns the notifications of the listed names into output lines, one per delivery. The name list
 * serves as the mediator's interests, so a delivery reaches the handler by its name, is written
 * with its body as JSON, and is then passed by name to the callback given at construction. Nothing
 * about a delivery is kept between calls.
 */
#include "NotificationPrinter.h"

#include "ApplicationFacade.h"
#include "BodyJson.h"
#include "JsonLines.h"
#include "model/vocs/NoticeBoard.h"

#include <QJsonObject>

// The callback may be empty; deliveries are then still written, and nobody is told of them.
NotificationPrinter::NotificationPrinter(std::function<void(const QString &)> delivered)
    : mvc::Mediator(NAME), onDelivered(std::move(delivered))
{}

const std::vector<std::string> &NotificationPrinter::allNames()
{
    using F = ApplicationFacade;
    using B = NoticeBoard;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The list is kept by hand: a name missing here is not among the interests, and
    // its notifications would not be printed.
    static const std::vector<std::string> names{
        F::START_UP,
        F::TRY_USER_LOGIN,
        F::SET_LOGIN_FLAG,
        F::LOGOUT_USER_STATUS,
        F::GET_SERVER_PATH,
        F::SEND_INVITATIONS,
        F::GET_ADDRESS_BOOK_DATA,
        F::DELETE_GUEST_INVITATION,
        F::SEND_GUEST_EMAIL,
        F::CONNECT_REMOTE_OBJECT,
        F::START_WEBCAM,
        F::START_AUDIO,
        F::LOGOUT_USER,
        F::SEND_CHAT_MESSAGE,
        F::UPDATE_GUEST_RIGHTS,
        F::UPDATE_SINGLE_GUEST_RIGHTS,
        F::UPDATE_FILES_OBJECT,
        F::UPDATE_LAYOUT,
        F::USER_STARTED_TYPING,
        F::USER_STOPPED_TYPING,
        F::UPDATE_SLIDE_SHARED_OBJECT,
        F::UPDATE_PRESENT_VIDEO_SHARED_OBJECT,
        F::GET_UPLOADED_DOCUMENTS,
        F::DELETE_SELECTED_FILES,
        F::GET_PRESENTER_SLIDES,
        F::DELETE_PRESENTETION,
        F::GET_PRESENT_VIDEO_DATA,
        F::ADD_ONLINE_VIDEO,
        F::REMOVE_ONLINE_VIDEO,
        B::LOGIN_RESULT_COMPLETED,
        B::LOGIN_SERVICE_UNREACHABLE,
        B::LOGOUT_SUCCESS,
        B::LOGOUT_ENDMEETING,
        B::SAVE_MEDIA_SERVER_URL,
        B::INVITATIONS_SEND_SUCCESS,
        B::GET_ADDRESSBOOK_SUCCESS,
        B::DELETE_GUEST_INVITATION_SUCCESS,
        B::SEND_EMAIL_GUEST_SUCCESS,
        B::POPULATE_ATTENDEES_LIST,
        B::UPDATE_ATTENDEES_HEADER_TEXT,
        B::UPDATE_ATTENDEES_INFO,
        B::NEW_USER_CONNECTED,
        B::NEW_USER_DISCONNECTED,
        B::NETSTREAM_PUBLISHED,
        B::NETSTREAM_RECEIVED,
        B::CHANGE_CAMMIC_ICON,
        B::REMOVE_CAM_VIEW,
        B::RECEIVE_ENTIRE_MESSAGES,
        B::NEW_MESSAGE,
        B::UPDATE_TYPING_STATUS,
        B::SET_GUEST_RIGHTS,
        B::CHANGE_SPECIFIC_GUEST_RIGHT,
        B::CHANGE_SCREEN_LAYOUT,
        B::PLAY_SHARE_SCREEN_STREAM,
        B::STOP_SHARE_SCREEN_STREAM,
        B::REMOVE_MEETING_ROOM_CHAT,
        B::NETCONNECTION_LOST,
        B::POPULATE_UPLOADED_FILES,
        B::PRESENT_SLIDE_RESULT,
        B::SLIDE_PRESENTER_OPTION_CHANGED,
        B::POPULATE_PRESENT_VIDEO_RESULT,
        B::VIDEO_LINK_ADDED,
        B::UPDATE_VIDEO_STATUS,
    };
    return names;
}

// Hands out a copy of the shared list, so a caller may change its own without affecting later
// calls.
std::vector<std::string> NotificationPrinter::listNotificationInterests() const
{
    return allNames();
}

void NotificationPrinter::handleNotification(const mvc::Notification &notification)
{
    const QString name = QString::fromStdString(notification.getName());
    // The line is written before the callback runs, so whatever the callback prints or triggers
    // comes after the notification that caused it. The callback gets the name alone; the body goes
    // only into the line.
    JsonLines::event(QStringLiteral("notification"),
                     {{QStringLiteral("name"), name},
                      {QStringLiteral("body"), BodyJson::fromAny(notification.getBody())}});
    if (onDelivered)
        onDelivered(name);
}
