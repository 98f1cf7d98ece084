#pragma once

#include "model/vocs/InvitationRequest.h"
#include "mvc/Mediator.h"
#include "mvc/Notification.h"

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

class AfterHostLoginView;
class MyPopupComponent;

// The meeting screen's mediator. The instance registered at start-up turns the reports of the
// media-server session and of the web-service proxies into calls on the meeting screen that the
// navigator shows; the screen makes an unregistered instance of its own whose operations each
// send one request.
class AfterHostLoginMediator : public mvc::Mediator
{
public:
    static constexpr const char *NAME = "afterHostLoginView";

    static constexpr const char *LOSS_TITLE = "Server Connection Interrupted";
    static constexpr const char *LOSS_MESSAGE =
        "Your connection may experience technical difficulties, please try again.";
    static constexpr const char *LOSS_BUTTON = "OK";

    explicit AfterHostLoginMediator(AfterHostLoginView *viewComponent = nullptr);

    std::vector<std::string> listNotificationInterests() const override;
    void handleNotification(const mvc::Notification &notification) override;

    // The screen this mediator was made with.
    AfterHostLoginView *afterHostLoginView() const;

    // Requests of the meeting screen; each sends one notification.
    // kind "cam": publishVideo follows the camera button (btn_webcam), then "startWebcam" with
    // the camera name; any other kind: publishAudio follows the microphone button
    // (btn_handfree), then "startAudio". A button is a child object of the screen with that
    // object name and a "selected" property.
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

    // The meeting screen on display, or null while another screen is shown.
    static AfterHostLoginView *activeMeetingScreen();

private:
    void showConnectionLossPopup();
    bool buttonSelected(const char *buttonName) const;

    QPointer<AfterHostLoginView> screen;
};
