#include "Views/mediators/AfterHostLoginMediator.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"

#include <QObject>
#include <QVariant>

AfterHostLoginMediator::AfterHostLoginMediator(AfterHostLoginView *viewComponent)
    : mvc::Mediator(NAME, viewComponent), screen(viewComponent)
{}

std::vector<std::string> AfterHostLoginMediator::listNotificationInterests() const
{
    return {
        NoticeBoard::INVITATIONS_SEND_SUCCESS,
        NoticeBoard::GET_ADDRESSBOOK_SUCCESS,
        NoticeBoard::SEND_EMAIL_GUEST_SUCCESS,
        NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS,
        NoticeBoard::SAVE_MEDIA_SERVER_URL,
        NoticeBoard::POPULATE_ATTENDEES_LIST,
        NoticeBoard::NETSTREAM_PUBLISHED,
        NoticeBoard::NETSTREAM_RECEIVED,
        NoticeBoard::NEW_USER_CONNECTED,
        NoticeBoard::NEW_USER_DISCONNECTED,
        NoticeBoard::UPDATE_ATTENDEES_INFO,
        NoticeBoard::CHANGE_CAMMIC_ICON,
        NoticeBoard::REMOVE_CAM_VIEW,
        NoticeBoard::RECEIVE_ENTIRE_MESSAGES,
        NoticeBoard::NEW_MESSAGE,
        NoticeBoard::SET_GUEST_RIGHTS,
        NoticeBoard::CHANGE_SPECIFIC_GUEST_RIGHT,
        NoticeBoard::POPULATE_UPLOADED_FILES,
        NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED,
        NoticeBoard::CHANGE_SCREEN_LAYOUT,
        NoticeBoard::PLAY_SHARE_SCREEN_STREAM,
        NoticeBoard::STOP_SHARE_SCREEN_STREAM,
        NoticeBoard::REMOVE_MEETING_ROOM_CHAT,
        NoticeBoard::NETCONNECTION_LOST,
        NoticeBoard::UPDATE_TYPING_STATUS,
        NoticeBoard::PRESENT_SLIDE_RESULT,
        NoticeBoard::POPULATE_PRESENT_VIDEO_RESULT,
        NoticeBoard::UPDATE_VIDEO_STATUS,
        NoticeBoard::VIDEO_LINK_ADDED,
        NoticeBoard::UPDATE_ATTENDEES_HEADER_TEXT,
    };
}

void AfterHostLoginMediator::handleNotification(const mvc::Notification &notification)
{
    const std::string &name = notification.getName();
    if (name == NoticeBoard::SAVE_MEDIA_SERVER_URL)
        sendNotification(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    else if (name == NoticeBoard::NETCONNECTION_LOST)
        showConnectionLossPopup();
    // The other reports reach the meeting screen's pods, which arrive with those pods.
}

AfterHostLoginView *AfterHostLoginMediator::afterHostLoginView() const
{
    return screen.data();
}

AfterHostLoginView *AfterHostLoginMediator::activeMeetingScreen()
{
    return qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
}

void AfterHostLoginMediator::showConnectionLossPopup()
{
    // The popup host owns the popup once it is shown.
    auto *popup = new MyPopupComponent;
    QObject::connect(popup, &MyPopupComponent::closed, popup, [] {
        if (AfterHostLoginView *meeting = activeMeetingScreen())
            meeting->btn_logout_clickHandler();
    });
    popup->show(QString::fromLatin1(LOSS_TITLE), QString::fromLatin1(LOSS_MESSAGE),
                QString::fromLatin1(LOSS_BUTTON));
}

bool AfterHostLoginMediator::buttonSelected(const char *buttonName) const
{
    QObject *view = screen ? static_cast<QObject *>(screen.data()) : activeMeetingScreen();
    if (!view)
        return false;
    QObject *button = view->findChild<QObject *>(QString::fromLatin1(buttonName));
    return button && button->property("selected").toBool();
}

void AfterHostLoginMediator::startStream(const QString &kind, const QString &cameraName)
{
    UtilityClass *state = UtilityClass::getInstance();
    if (kind == QLatin1String("cam")) {
        state->setPublishVideo(buttonSelected("btn_webcam"));
        sendNotification(ApplicationFacade::START_WEBCAM, cameraName);
    } else {
        state->setPublishAudio(buttonSelected("btn_handfree"));
        sendNotification(ApplicationFacade::START_AUDIO);
    }
}

void AfterHostLoginMediator::sendChatMessage(const rtmp::amf::Value &chatMessage)
{
    sendNotification(ApplicationFacade::SEND_CHAT_MESSAGE, chatMessage);
}

void AfterHostLoginMediator::userStartedTyping(const QString &recipientId)
{
    sendNotification(ApplicationFacade::USER_STARTED_TYPING, recipientId);
}

void AfterHostLoginMediator::userStoppedTyping(const QString &recipientId)
{
    sendNotification(ApplicationFacade::USER_STOPPED_TYPING, recipientId);
}

void AfterHostLoginMediator::logOut()
{
    sendNotification(ApplicationFacade::LOGOUT_USER);
}

void AfterHostLoginMediator::updateGuestRights()
{
    sendNotification(ApplicationFacade::UPDATE_GUEST_RIGHTS,
                     UtilityClass::getInstance()->updateGuestRights());
}

void AfterHostLoginMediator::updateSingleGuestRights(const QVariantMap &guestRights)
{
    sendNotification(ApplicationFacade::UPDATE_SINGLE_GUEST_RIGHTS, guestRights);
}

void AfterHostLoginMediator::updateScreenLayout(const QString &layoutName)
{
    sendNotification(ApplicationFacade::UPDATE_LAYOUT, layoutName);
}

void AfterHostLoginMediator::deleteFiles(const QStringList &files)
{
    sendNotification(ApplicationFacade::DELETE_SELECTED_FILES, files);
}

void AfterHostLoginMediator::fileUploadedFiles()
{
    sendNotification(ApplicationFacade::UPDATE_FILES_OBJECT);
}

void AfterHostLoginMediator::deletePresentation(const QString &presentationId)
{
    sendNotification(ApplicationFacade::DELETE_PRESENTETION, presentationId);
}

void AfterHostLoginMediator::updatePresentSlideObject(const rtmp::amf::Value &list)
{
    sendNotification(ApplicationFacade::UPDATE_SLIDE_SHARED_OBJECT, list);
}

void AfterHostLoginMediator::updatePresentVideoObject(const rtmp::amf::Value &record)
{
    sendNotification(ApplicationFacade::UPDATE_PRESENT_VIDEO_SHARED_OBJECT, record);
}

void AfterHostLoginMediator::addOnlineVideoLink(const QVariantMap &nameAndUrl)
{
    sendNotification(ApplicationFacade::ADD_ONLINE_VIDEO, nameAndUrl);
}

void AfterHostLoginMediator::removeSelectedVideo(const QString &url)
{
    sendNotification(ApplicationFacade::REMOVE_ONLINE_VIDEO, url);
}

void AfterHostLoginMediator::sendInvitations(const InvitationRequest &request)
{
    sendNotification(ApplicationFacade::SEND_INVITATIONS, request);
}

void AfterHostLoginMediator::getAddressBook()
{
    const QString meeting =
        UtilityClass::getInstance()->loginConfiguration().value(QStringLiteral("conference_id"));
    sendNotification(ApplicationFacade::GET_ADDRESS_BOOK_DATA,
                     QVariantMap{{QStringLiteral("conference_id"), meeting}});
}
