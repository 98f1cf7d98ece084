#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>

#include "Views/components/DocumentCenter.h"
#include "Views/components/DocumentUpload.h"
#include "Views/components/ElementList.h"
#include "Views/components/GuestRights.h"
#include "Views/components/LinkQualitySign.h"
#include "Views/components/LiveConferencingComp.h"
#include "Views/components/MeetingPod.h"
#include "Views/components/MutedHint.h"
#include "Views/components/PresentSlideComp.h"
#include "Views/components/PresentVideoComp.h"
#include "Views/components/ScreenButton.h"
#include "Views/components/ShareDesktopArea.h"
#include "Views/components/VideoDisplyComp.h"
#include "Views/components/VideoTile.h"
#include "Views/renderers/AttendeesComponent.h"
#include "Views/renderers/ChatComponent.h"

class AfterHostLoginMediator;
class InviteGuestView;

// The screen of a running meeting, for hosts and guests alike. The sign-in flow opens a fresh
// one on every successful sign-in; getInstance() is the one shared instance that start-up hands
// to the registered meeting mediator, which acts on whichever meeting screen is displayed.
//
// It holds the toolbar and bottom-bar controls (ScreenButton children under their names), the
// left column with the attendees and chat pods, and five pods of which one is shown at a time;
// the webcam strip travels with the shown pod. Everything its QML draws is state held here, so
// the headless runner and the tests drive exactly what a finger drives.
//
// Initialisation runs when a screen is first displayed: the device is kept awake until logout,
// and a guest's role-bound controls are hidden (taking no room) or disabled. The device's back
// key never leaves this screen.
class AfterHostLoginView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool backgroundBlackVisible READ backgroundBlackVisible WRITE
                   setBackgroundBlackVisible NOTIFY backgroundBlackVisibleChanged)
    Q_PROPERTY(bool swallowsBackKey READ swallowsBackKey CONSTANT)
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
    Q_PROPERTY(bool isHost READ isHost NOTIFY initializedChanged)
    Q_PROPERTY(bool meetingControlsVisible READ meetingControlsVisible NOTIFY initializedChanged)
    Q_PROPERTY(bool btnToolsVisible READ btnToolsVisible NOTIFY initializedChanged)
    Q_PROPERTY(bool btnGuestRightsVisible READ btnGuestRightsVisible NOTIFY initializedChanged)
    Q_PROPERTY(bool btnHandfreeEnabled READ btnHandfreeEnabled WRITE setBtnHandfreeEnabled NOTIFY
                   controlsEnabledChanged)
    Q_PROPERTY(bool btnWebcamEnabled READ btnWebcamEnabled WRITE setBtnWebcamEnabled NOTIFY
                   controlsEnabledChanged)
    Q_PROPERTY(bool chatRecipientsEnabled READ chatRecipientsEnabled NOTIFY controlsEnabledChanged)
    Q_PROPERTY(QString logoSource READ calculateSource NOTIFY logoSourceChanged)

    Q_PROPERTY(ScreenButton *btn_home READ btnHome CONSTANT)
    Q_PROPERTY(ScreenButton *btn_videoConferencing READ btnVideoConferencing CONSTANT)
    Q_PROPERTY(ScreenButton *btn_presentSlide READ btnPresentSlide CONSTANT)
    Q_PROPERTY(ScreenButton *btn_presentVideo READ btnPresentVideo CONSTANT)
    Q_PROPERTY(ScreenButton *btn_docCenter READ btnDocCenter CONSTANT)
    Q_PROPERTY(ScreenButton *btn_handfree READ btnHandfree CONSTANT)
    Q_PROPERTY(ScreenButton *btn_webcam READ btnWebcam CONSTANT)
    Q_PROPERTY(ScreenButton *btn_tools READ btnTools CONSTANT)
    Q_PROPERTY(ScreenButton *btn_GuestRights READ btnGuestRights CONSTANT)
    Q_PROPERTY(ScreenButton *btn_hide_show READ btnHideShow CONSTANT)

    Q_PROPERTY(MeetingPod *home_main READ homeMain CONSTANT)
    Q_PROPERTY(LiveConferencingComp *videoConferencing READ videoConferencing CONSTANT)
    Q_PROPERTY(PresentSlideComp *presentSlide READ presentSlide CONSTANT)
    Q_PROPERTY(PresentVideoComp *presentVideo READ presentVideo CONSTANT)
    Q_PROPERTY(DocumentCenter *documentCenter READ documentCenter CONSTANT)
    Q_PROPERTY(VideoDisplyComp *videoComp READ videoComp CONSTANT)
    Q_PROPERTY(ShareDesktopArea *mainGroupVideo READ mainGroupVideo CONSTANT)
    Q_PROPERTY(LinkQualitySign *linkQuality READ linkQuality CONSTANT)
    Q_PROPERTY(AttendeesComponent *attendeesList READ attendeesList CONSTANT)
    Q_PROPERTY(MutedHint *mutedHint READ mutedHint CONSTANT)
    Q_PROPERTY(ChatComponent *chatComponent READ chatComponent CONSTANT)
    Q_PROPERTY(GuestRightsTool *guestRightsTool READ guestRightsTool CONSTANT)
    Q_PROPERTY(QVariantMap documentCenterRights READ documentCenterRights NOTIFY
                   documentCenterRightsChanged)
    Q_PROPERTY(QString activePod READ activePod NOTIFY activePodChanged)

    Q_PROPERTY(bool leftPodsVisible READ leftPodsVisible NOTIFY leftPodsVisibleChanged)
    Q_PROPERTY(QString leftPane READ leftPane NOTIFY leftPaneChanged)
    Q_PROPERTY(bool meetingToolsVisible READ meetingToolsVisible NOTIFY meetingToolsVisibleChanged)
    Q_PROPERTY(bool guestRightsToolVisible READ guestRightsToolVisible NOTIFY
                   guestRightsToolVisibleChanged)
    Q_PROPERTY(bool imgMainLogoVisible READ imgMainLogoVisible NOTIFY imgMainLogoVisibleChanged)
    Q_PROPERTY(qreal bottomBarHeight READ bottomBarHeight NOTIFY bottomBarChanged)
    Q_PROPERTY(qreal podsBottomMargin READ podsBottomMargin NOTIFY bottomBarChanged)
    Q_PROPERTY(bool progressVisible READ progressVisible NOTIFY progressChanged)
    Q_PROPERTY(int progressRange READ progressRange NOTIFY progressChanged)
    Q_PROPERTY(QString lblValue READ lblValue NOTIFY progressChanged)
    Q_PROPERTY(VideoTile *fullScreenTile READ fullScreenTile NOTIFY fullScreenTileChanged)
    Q_PROPERTY(bool stageDoubleTapEnabled READ stageDoubleTapEnabled NOTIFY fullScreenTileChanged)
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionStateChanged)

    // A phone: the shown pod takes the screen between the toolbar and the bottom bar, and the
    // attendees and the chat are sheets over it; a tablet keeps the left column.
    Q_PROPERTY(bool compact READ compact NOTIFY layoutModeChanged)
    Q_PROPERTY(bool portrait READ portrait NOTIFY layoutModeChanged)
    // The sheet open over the pod: "attendees", "chat" or empty.
    Q_PROPERTY(QString sheet READ sheet NOTIFY sheetChanged)
    // Chat lines of others that arrived while the chat was out of sight.
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(int bottomBarRows READ bottomBarRows NOTIFY bottomBarChanged)
    // "Leave the meeting?" stands over the screen.
    Q_PROPERTY(
        bool leaveConfirmationVisible READ leaveConfirmationVisible NOTIFY leaveConfirmationChanged)

public:
    // The five layout values, each naming the pod it shows.
    static constexpr const char *LAYOUT_HOME = "screenShare";
    static constexpr const char *LAYOUT_LIVE_VIDEO = "liveVideo";
    static constexpr const char *LAYOUT_SLIDES = "slidePresenter";
    static constexpr const char *LAYOUT_ONLINE_VIDEO = "presentVideo";
    static constexpr const char *LAYOUT_DOCUMENTS = "documentCenter";

    static constexpr qreal BOTTOM_BAR_HEIGHT = 51;
    static constexpr qreal PODS_MARGIN_WITH_BAR = 60;
    static constexpr qreal PODS_MARGIN_WITHOUT_BAR = 9;
    // Screens whose shorter side is below this many layout units are phones.
    static constexpr qreal COMPACT_BELOW = 600;
    // A column strip's tiles grow this much over their smallest size on a tablet.
    static constexpr qreal TABLET_STRIP_GROWTH = 1.25;
    static constexpr const char *SHEET_ATTENDEES = "attendees";
    static constexpr const char *SHEET_CHAT = "chat";

    explicit AfterHostLoginView(QObject *parent = nullptr);
    ~AfterHostLoginView() override;

    // The shared instance, made on first use; never displayed by the navigator itself.
    static AfterHostLoginView *getInstance();

    // Navigator hooks.
    Q_INVOKABLE void viewActivate();
    Q_INVOKABLE void viewDeactivate();

    // Runs the initialisation once; later calls do nothing.
    void initialize();

    // Pod switches: the pod's taps and what the mediator runs on a guest's behalf.
    Q_INVOKABLE void btn_home_clickHandler();
    Q_INVOKABLE void btn_videoConferencing_clickHandler();
    Q_INVOKABLE void btn_presentSlide_clickHandler();
    Q_INVOKABLE void btn_presentVideo_clickHandler();
    Q_INVOKABLE void btn_docCenter_clickHandler();
    // A received layout value ("bigBoxVisible").
    void changeScreenLayout(const QString &layout);
    // The "fullscreen" text: "true" hides the left column.
    void setToggleView(const QString &fullscreen);
    // After the slide pod showed itself on a guest.
    void changePresentSlide();
    void upAllButtons();
    void hideAllViews();
    void updateWebcamList();
    void updateLVCPod();

    // The microphone ("mic") and webcam ("cam") toggles after their state changed; also run
    // without a tap when a right is withdrawn.
    void button_WebCam_clickHandler(const QString &kind);
    // Taps on the two toggles: flip, then the handler above.
    Q_INVOKABLE void btn_handfree_clickHandler();
    Q_INVOKABLE void btn_webcam_clickHandler();
    // The camera choice closed: with a result, the chosen item's text.
    void cameraChosen(bool hasResult, const QString &item);

    Q_INVOKABLE void btn_hide_show_clickHandler();
    Q_INVOKABLE void btn_tools_clickHandler();
    Q_INVOKABLE void btn_GuestRights_clickHandler();
    // Entries of the tools menu.
    Q_INVOKABLE void inviteGuests_clickHandler();
    Q_INVOKABLE void addressBook_clickHandler();
    Q_INVOKABLE void guestRightsForEveryone_clickHandler();

    // Leaves the meeting: marks the disconnect as wanted, asks for the logout, stops the
    // online-video playback, returns to the previous screen and lets the device sleep again.
    Q_INVOKABLE void btn_logout_clickHandler();
    Q_INVOKABLE void btn_help_clickHandler();

    // Where the left column has no room for both, it shows one of them: "attendees" or "chat".
    // On a phone this opens that pane's sheet.
    QString leftPane() const { return shownLeftPane; }
    Q_INVOKABLE void showLeftPane(const QString &pane);

    // The bottom bar's sheet controls: each opens its sheet, or closes it when it is open.
    Q_INVOKABLE void btn_attendees_clickHandler();
    Q_INVOKABLE void btn_chat_clickHandler();
    Q_INVOKABLE void closeSheet();
    bool compact() const { return isCompact; }
    bool portrait() const { return isPortrait; }
    QString sheet() const { return openSheet; }
    int unreadCount() const { return unread; }
    int bottomBarRows() const;

    // Leave: asks first; the answer leaves (btn_logout_clickHandler) or stays.
    Q_INVOKABLE void btn_leave_clickHandler();
    Q_INVOKABLE void confirmLeave();
    Q_INVOKABLE void cancelLeave();
    bool leaveConfirmationVisible() const { return leaveAsked; }

    // The visible way back from a tile on the stage, as its double tap.
    Q_INVOKABLE void closeFullScreen();
    // The device's back key: closes what stands over the pods, innermost first; the meeting
    // itself is never left by it. False when there was nothing to close.
    Q_INVOKABLE bool backKeyPressed();

    // The stage's size, from the QML that draws the screen (or a test).
    Q_INVOKABLE void setStageSize(qreal width, qreal height);
    qreal stageWidth() const { return stageW; }
    qreal stageHeight() const { return stageH; }
    // The tile on the stage, or none; set by the mediator.
    void setFullScreenTile(VideoTile *tile);
    VideoTile *fullScreenTile() const { return stageTile.data(); }
    bool stageDoubleTapEnabled() const { return !stageTile.isNull(); }

    // The upload progress group (0 to 100).
    void setProgress(bool visible, int percent);

    // The large logo on screens taller than 800 pixels, else the medium one.
    QString calculateSource() const;

    // The screen's own, unregistered mediator: it only sends the screen's requests. Made on first
    // use, so that the rights handlers can stop a stream on a screen that has asked nothing yet.
    AfterHostLoginMediator *mediator() { return requests(); }

    ScreenButton *btnHome() const { return buttons.home; }
    ScreenButton *btnVideoConferencing() const { return buttons.videoConferencing; }
    ScreenButton *btnPresentSlide() const { return buttons.presentSlide; }
    ScreenButton *btnPresentVideo() const { return buttons.presentVideo; }
    ScreenButton *btnDocCenter() const { return buttons.docCenter; }
    ScreenButton *btnHandfree() const { return buttons.handfree; }
    ScreenButton *btnWebcam() const { return buttons.webcam; }
    ScreenButton *btnTools() const { return buttons.tools; }
    ScreenButton *btnGuestRights() const { return buttons.guestRights; }
    ScreenButton *btnHideShow() const { return buttons.hideShow; }

    MeetingPod *homeMain() const { return pods.home; }
    LiveConferencingComp *videoConferencing() const { return pods.liveVideo; }
    PresentSlideComp *presentSlide() const { return pods.slides; }
    PresentVideoComp *presentVideo() const { return pods.onlineVideo; }
    DocumentCenter *documentCenter() const { return pods.documents; }
    VideoDisplyComp *videoComp() const { return strip; }
    ShareDesktopArea *mainGroupVideo() const { return desktopArea; }
    LinkQualitySign *linkQuality() const { return linkSign; }
    AttendeesComponent *attendeesList() const { return attendees; }
    MutedHint *mutedHint() const { return muted; }
    ChatComponent *chatComponent() const { return chat; }
    GuestRightsTool *guestRightsTool() const { return rightsPanel; }

    // The host's per-guest rights list, in step with the attendees.
    void setListDataProvider(const rtmp::amf::Value &attendeeList);
    void addConnectedUser(const rtmp::amf::Value &user);
    void removeDisconnectedUser(const rtmp::amf::Value &user);
    // The rights that the document-centre pod follows (upload and download buttons); kept here
    // for the pod to read whenever it is made or the rights change.
    QVariantMap documentCenterRights() const { return docRights; }
    void setDocumentCenterRights(const QVariantMap &record);
    // The meeting-wide rights popup, made anew each time.
    void openGuestRightsPopup();
    // The layout value of the pod on screen (of two shown, the one drawn over the other), or
    // empty while none is.
    QString activePod() const;

    bool backgroundBlackVisible() const { return backdrop; }
    void setBackgroundBlackVisible(bool visible);
    bool swallowsBackKey() const { return true; }
    bool initialized() const { return initDone; }
    bool isHost() const { return host; }
    bool meetingControlsVisible() const { return host; }
    bool btnToolsVisible() const { return buttons.tools->visible(); }
    bool btnGuestRightsVisible() const { return buttons.guestRights->visible(); }
    bool btnHandfreeEnabled() const { return buttons.handfree->enabled(); }
    void setBtnHandfreeEnabled(bool enabled);
    bool btnWebcamEnabled() const { return buttons.webcam->enabled(); }
    void setBtnWebcamEnabled(bool enabled);
    bool chatRecipientsEnabled() const { return chat->userListEnabled(); }

    bool leftPodsVisible() const { return leftPods; }
    bool meetingToolsVisible() const { return toolsMenu; }
    bool guestRightsToolVisible() const { return guestRightsPanel; }
    bool imgMainLogoVisible() const { return logoShown; }
    void setImgMainLogoVisible(bool visible);
    qreal bottomBarHeight() const;
    qreal podsBottomMargin() const;
    bool progressVisible() const { return progressShown; }
    int progressRange() const { return progressPercent; }
    QString lblValue() const;
    // "connected", "reconnecting" or "connecting": what the bar over the stage tells.
    QString connectionState() const;

    // The document pod's delete and upload buttons; uploadSelectedFile runs when the file
    // browser picked a file.
    void onDeleteFileBtnClick();
    void onUploadFile();
    void uploadSelectedFile(const QString &filePath);
    static constexpr const char *UPLOAD_FAILED_TITLE = "Warning";
    static constexpr const char *UPLOAD_FAILED_MESSAGE =
        "The file could not be uploaded because of an unknown problem. Please try again.";
    static constexpr const char *UPLOAD_FAILED_CLOSE = "OK";

signals:
    void backgroundBlackVisibleChanged();
    void initializedChanged();
    void controlsEnabledChanged();
    void logoSourceChanged();
    void activePodChanged();
    void leftPodsVisibleChanged();
    void leftPaneChanged();
    void meetingToolsVisibleChanged();
    void guestRightsToolVisibleChanged();
    void imgMainLogoVisibleChanged();
    void bottomBarChanged();
    void progressChanged();
    void fullScreenTileChanged();
    void connectionStateChanged();
    void layoutModeChanged();
    void sheetChanged();
    void unreadCountChanged();
    void leaveConfirmationChanged();
    // Tools-menu entries whose popups belong to the invitation and guest-rights parts.
    void invitationPopupRequested();
    void guestRightsPopupRequested();
    void documentCenterRightsChanged();

private:
    enum class Pod { Home, LiveVideo, Slides, OnlineVideo, Documents };

    void applyGuestControls();
    void keepDeviceAwake(bool awake);
    void switchTo(Pod target);
    MeetingPod *podOf(Pod pod) const;
    ScreenButton *buttonOf(Pod pod) const;
    static const char *layoutOf(Pod pod);
    // Moves the webcam strip to the first place of that pod's content, out of any other.
    void placeStrip(MeetingPod *pod);
    void refreshTileVisibility();
    // The pod on screen: of the pods shown, the one shown last (a slide record shows the slide
    // pod over the others). None while every pod is hidden.
    std::optional<Pod> podOnScreen() const;
    void podVisibilityChanged(Pod pod);
    void setLeftPodsVisible(bool visible);
    void setMeetingToolsVisible(bool visible);
    AfterHostLoginMediator *requests();
    // The chat pod's send and the typing rule of its input.
    void chatSend();
    void chatTyped(const QString &text);
    void guestRightsPopupClosed();
    void sizeGuestRightsPanel();
    void updateLayoutMode();
    void setSheet(const QString &pane);
    bool chatInSight() const;
    void setUnread(int count);
    void chatLinesArrived(int first, int last);
    // Names, microphones and the self-view mark of every tile, from the attendees.
    void refreshTileInfo();

    struct Buttons
    {
        ScreenButton *home, *videoConferencing, *presentSlide, *presentVideo, *docCenter;
        ScreenButton *handfree, *webcam, *tools, *guestRights, *hideShow;
    } buttons;
    struct Pods
    {
        MeetingPod *home;
        LiveConferencingComp *liveVideo;
        PresentSlideComp *slides;
        PresentVideoComp *onlineVideo;
        DocumentCenter *documents;
    } pods;
    VideoDisplyComp *strip;
    ShareDesktopArea *desktopArea;
    LinkQualitySign *linkSign;
    AttendeesComponent *attendees;
    MutedHint *muted;
    ChatComponent *chat;
    GuestRightsTool *rightsPanel;
    QVariantMap docRights;

    // When each pod was last shown, counted in pod showings.
    std::array<quint64, 5> shownAt{};
    quint64 showings = 0;
    bool backdrop = false;
    bool initDone = false;
    bool host = true;
    bool holdsDeviceAwake = false;
    bool leftPods = true;
    QString shownLeftPane = QStringLiteral("attendees");
    bool toolsMenu = false;
    bool guestRightsPanel = false;
    bool logoShown = true;
    bool barShown = true;
    bool progressShown = false;
    int progressPercent = 0;
    qreal stageW = 0;
    qreal stageH = 0;
    QPointer<VideoTile> stageTile;
    bool isCompact = false;
    bool isPortrait = true;
    QString openSheet;
    int unread = 0;
    bool leaveAsked = false;
    QMetaObject::Connection backKey;
    std::unique_ptr<AfterHostLoginMediator> ownMediator;
    QPointer<DocumentUpload> documentUpload;

    // The invitation popup, made once and kept in the session state.
    void openInvitationPopup();
    void inviteGuestFromPopup();
    void closeInvitationPopup();
    InviteGuestView *invitationPopup() const;
};
