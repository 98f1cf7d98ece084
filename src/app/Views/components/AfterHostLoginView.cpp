#include "Views/components/AfterHostLoginView.h"

#include "ApplicationFacade.h"
#include "Views/components/BrowseFilePopup.h"
#include "Views/components/InviteGuestView.h"
#include "Views/components/PopUpListContainer.h"
#include "Views/components/ScreenLogo.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "media/MediaDevices.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"
#include "util/Platform.h"
#include "util/layout/Scaling.h"

#include <QDateTime>
#include <QUrl>

AfterHostLoginView::AfterHostLoginView(QObject *parent) : QObject(parent)
{
    auto button = [this](const char *name) {
        return new ScreenButton(QString::fromLatin1(name), this);
    };
    buttons = {button("btn_home"),         button("btn_videoConferencing"),
               button("btn_presentSlide"), button("btn_presentVideo"),
               button("btn_docCenter"),    button("btn_handfree"),
               button("btn_webcam"),       button("btn_tools"),
               button("btn_GuestRights"),  button("btn_hide_show")};
    // The collapse toggle is revealed by the first pod switch; it starts with the bar shown.
    buttons.hideShow->setVisible(false);
    buttons.hideShow->setSelected(true);
    buttons.hideShow->useCollapseSkin();

    pods.home = new MeetingPod(QStringLiteral("home_main"), this);
    pods.liveVideo = new LiveConferencingComp(this);
    pods.slides = new PresentSlideComp(this);
    pods.onlineVideo = new PresentVideoComp(this);
    pods.documents = new DocumentCenter(this);
    connect(pods.documents, &DocumentCenter::deleteFileRequested, this,
            &AfterHostLoginView::onDeleteFileBtnClick);
    connect(pods.documents, &DocumentCenter::uploadFileRequested, this,
            &AfterHostLoginView::onUploadFile);
    strip = new VideoDisplyComp(this);
    desktopArea = new ShareDesktopArea(this);
    linkSign = new LinkQualitySign(this);
    linkSign->watchSession(true);
    attendees = new AttendeesComponent(this);
    chat = new ChatComponent(this);
    connect(chat, &ChatComponent::sendChatMessage, this, &AfterHostLoginView::chatSend);
    connect(chat, &ChatComponent::textChanged, this, &AfterHostLoginView::chatTyped);
    connect(chat, &ChatComponent::controlsChanged, this,
            &AfterHostLoginView::controlsEnabledChanged);
    rightsPanel = new GuestRightsTool(this);
    connect(rightsPanel, &GuestRightsTool::updateSingleGuestRights, this,
            [this](const QVariantMap &record) { requests()->updateSingleGuestRights(record); });
    connect(this, &AfterHostLoginView::guestRightsPopupRequested, this,
            &AfterHostLoginView::openGuestRightsPopup);
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this,
            &AfterHostLoginView::sizeGuestRightsPanel);

    // The screen opens on the home pod, its strip first, without asking for a layout: a host's
    // sign-in must not move every guest.
    pods.home->maincontent()->append(strip);
    pods.home->maincontent()->append(desktopArea);
    pods.home->setVisible(true);

    for (MeetingPod *pod : std::initializer_list<MeetingPod *>{
             pods.home, pods.liveVideo, pods.slides, pods.onlineVideo, pods.documents}) {
        connect(pod, &MeetingPod::visibleChanged, this, &AfterHostLoginView::activePodChanged);
        connect(pod, &MeetingPod::visibleChanged, this, &AfterHostLoginView::refreshTileVisibility);
        connect(pod, &MeetingPod::holdsStripChanged, this,
                &AfterHostLoginView::refreshTileVisibility);
    }
    connect(strip, &ElementList::countChanged, this, &AfterHostLoginView::refreshTileVisibility);
    connect(pods.slides, &PresentSlideComp::deletePresentationEvent, this, [this] {
        if (const auto entry = pods.slides->selectedItem())
            requests()->deletePresentation(entry->id.value_or(QString()));
    });
    connect(pods.slides, &PresentSlideComp::updatePresenterSharedObject, this,
            [this](const UpdatePresenterSlideObjectEvent &event) {
                requests()->updatePresentSlideObject(event.sharedObjectdata);
            });
    connect(pods.liveVideo->maincontent(), &ElementList::countChanged, this,
            &AfterHostLoginView::refreshTileVisibility);
    connect(pods.onlineVideo, &PresentVideoComp::updateParesentVideoObject, this,
            [this](const UpdatePresentVideoObjectEvent &event) {
                requests()->updatePresentVideoObject(event.youTubeObject);
            });
    connect(pods.onlineVideo, &PresentVideoComp::addOnlineVideoLink, this,
            [this](const QString &encodedName, const QString &encodedUrl) {
                requests()->addOnlineVideoLink(QVariantMap{{QStringLiteral("name"), encodedName},
                                                           {QStringLiteral("url"), encodedUrl}});
            });
    connect(pods.onlineVideo, &PresentVideoComp::removeSelectedVideo, this,
            [this](const QString &url) { requests()->removeSelectedVideo(url); });

    connect(desktopArea, &ShareDesktopArea::sizeChanged, this, [] {
        // The registered mediator keeps the desktop picture; the screen only says it moved.
        if (auto *shared =
                ApplicationFacade::getInstance().retrieveMediator<AfterHostLoginMediator>(
                    AfterHostLoginMediator::NAME))
            shared->resizeShareDesktopStream();
    });
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this,
            &AfterHostLoginView::logoSourceChanged);
    connect(UtilityClass::getInstance(), &UtilityClass::connectionPhaseChanged, this,
            &AfterHostLoginView::connectionStateChanged);
    connect(this, &AfterHostLoginView::invitationPopupRequested, this,
            &AfterHostLoginView::openInvitationPopup);
}

AfterHostLoginView::~AfterHostLoginView()
{
    keepDeviceAwake(false);
}

AfterHostLoginView *AfterHostLoginView::getInstance()
{
    static AfterHostLoginView *shared = new AfterHostLoginView;
    return shared;
}

void AfterHostLoginView::viewActivate()
{
    initialize();
    sizeGuestRightsPanel();
}

void AfterHostLoginView::viewDeactivate()
{
    // However the meeting is left (logout, removal, end of meeting), the device goes back
    // to its normal idle behaviour.
    keepDeviceAwake(false);
}

void AfterHostLoginView::initialize()
{
    if (initDone)
        return;
    keepDeviceAwake(true);
    ownMediator = std::make_unique<AfterHostLoginMediator>(this);
    host = UtilityClass::getInstance()->isHost();
    if (!host)
        applyGuestControls();
    initDone = true;
    emit initializedChanged();
}

void AfterHostLoginView::applyGuestControls()
{
    // meetingControls follows the role; the microphone, camera and chat recipients wait for
    // the guest's rights.
    buttons.tools->setVisible(false);
    buttons.guestRights->setVisible(false);
    buttons.handfree->setEnabled(false);
    buttons.webcam->setEnabled(false);
    chat->setUserListEnabled(false);
    emit controlsEnabledChanged();
}

AfterHostLoginMediator *AfterHostLoginView::requests()
{
    if (!ownMediator)
        ownMediator = std::make_unique<AfterHostLoginMediator>(this);
    return ownMediator.get();
}

MeetingPod *AfterHostLoginView::podOf(Pod pod) const
{
    switch (pod) {
    case Pod::Home:
        return pods.home;
    case Pod::LiveVideo:
        return pods.liveVideo;
    case Pod::Slides:
        return pods.slides;
    case Pod::OnlineVideo:
        return pods.onlineVideo;
    case Pod::Documents:
        return pods.documents;
    }
    return pods.home;
}

ScreenButton *AfterHostLoginView::buttonOf(Pod pod) const
{
    switch (pod) {
    case Pod::Home:
        return buttons.home;
    case Pod::LiveVideo:
        return buttons.videoConferencing;
    case Pod::Slides:
        return buttons.presentSlide;
    case Pod::OnlineVideo:
        return buttons.presentVideo;
    case Pod::Documents:
        return buttons.docCenter;
    }
    return buttons.home;
}

const char *AfterHostLoginView::layoutOf(Pod pod)
{
    switch (pod) {
    case Pod::Home:
        return LAYOUT_HOME;
    case Pod::LiveVideo:
        return LAYOUT_LIVE_VIDEO;
    case Pod::Slides:
        return LAYOUT_SLIDES;
    case Pod::OnlineVideo:
        return LAYOUT_ONLINE_VIDEO;
    case Pod::Documents:
        return LAYOUT_DOCUMENTS;
    }
    return LAYOUT_HOME;
}

QString AfterHostLoginView::activePod() const
{
    for (Pod pod : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents}) {
        if (podOf(pod)->visible())
            return QString::fromLatin1(layoutOf(pod));
    }
    return QString();
}

void AfterHostLoginView::btn_home_clickHandler()
{
    switchTo(Pod::Home);
}

void AfterHostLoginView::btn_videoConferencing_clickHandler()
{
    switchTo(Pod::LiveVideo);
}

void AfterHostLoginView::btn_presentSlide_clickHandler()
{
    switchTo(Pod::Slides);
}

void AfterHostLoginView::btn_presentVideo_clickHandler()
{
    switchTo(Pod::OnlineVideo);
}

void AfterHostLoginView::btn_docCenter_clickHandler()
{
    switchTo(Pod::Documents);
}

void AfterHostLoginView::switchTo(Pod target)
{
    MeetingPod *pod = podOf(target);
    if (target != Pod::OnlineVideo)
        buttons.hideShow->setVisible(true);
    if (target == Pod::LiveVideo)
        updateLVCPod();
    else if (pods.liveVideo->visible())
        updateWebcamList();
    upAllButtons();
    hideAllViews();
    pod->setVisible(true);
    // Home is never left selected, so that every received "screenShare" runs it again.
    buttonOf(target)->setSelected(target != Pod::Home);
    if (target == Pod::OnlineVideo)
        pod->podShown();
    if (target != Pod::LiveVideo && pod->maincontent()->first() != strip)
        placeStrip(pod);
    requests()->updateScreenLayout(QString::fromLatin1(layoutOf(target)));
}

void AfterHostLoginView::changeScreenLayout(const QString &layout)
{
    if (layout == QLatin1String(LAYOUT_HOME)) {
        btn_home_clickHandler();
        return;
    }
    for (Pod pod : {Pod::Documents, Pod::Slides, Pod::OnlineVideo, Pod::LiveVideo}) {
        if (layout != QLatin1String(layoutOf(pod)))
            continue;
        if (!buttonOf(pod)->selected()) {
            buttonOf(pod)->setSelected(true);
            switchTo(pod);
        }
        return;
    }
}

void AfterHostLoginView::setToggleView(const QString &fullscreen)
{
    setLeftPodsVisible(fullscreen != QLatin1String("true"));
}

void AfterHostLoginView::changePresentSlide()
{
    if (!pods.slides->visible())
        return;
    if (pods.liveVideo->visible()) {
        buttons.videoConferencing->setSelected(false);
        updateWebcamList();
        pods.liveVideo->setVisible(false);
    }
    if (pods.documents->visible()) {
        pods.documents->setVisible(false);
        if (pods.documents->maincontent()->contains(strip))
            placeStrip(pods.slides);
    } else if (pods.home->maincontent()->count() > 1) {
        if (pods.home->maincontent()->contains(strip))
            placeStrip(pods.slides);
    }
}

void AfterHostLoginView::upAllButtons()
{
    for (Pod pod : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents})
        buttonOf(pod)->setSelected(false);
}

void AfterHostLoginView::hideAllViews()
{
    for (Pod pod : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents})
        podOf(pod)->setVisible(false);
    pods.onlineVideo->podsHidden();
}

void AfterHostLoginView::updateWebcamList()
{
    if (!pods.liveVideo->visible())
        return;
    for (QObject *tile : pods.liveVideo->maincontent()->takeAll())
        strip->append(tile);
}

void AfterHostLoginView::updateLVCPod()
{
    for (QObject *tile : strip->takeAll())
        pods.liveVideo->maincontent()->append(tile);
}

void AfterHostLoginView::placeStrip(MeetingPod *pod)
{
    for (Pod each : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents}) {
        if (podOf(each) != pod)
            podOf(each)->maincontent()->remove(strip);
    }
    pod->maincontent()->insert(0, strip);
}

void AfterHostLoginView::refreshTileVisibility()
{
    bool stripShown = false;
    for (Pod pod : {Pod::Home, Pod::Slides, Pod::OnlineVideo, Pod::Documents}) {
        if (podOf(pod)->visible() && podOf(pod)->holdsStrip())
            stripShown = true;
    }
    auto mark = [this](const QList<QObject *> &tiles, bool shown) {
        for (QObject *each : tiles) {
            if (auto *tile = qobject_cast<VideoTile *>(each))
                tile->setOnScreen(shown || tile == stageTile);
        }
    };
    mark(strip->items(), stripShown);
    mark(pods.liveVideo->maincontent()->items(), pods.liveVideo->visible());
    if (stageTile)
        stageTile->setOnScreen(true);
}

void AfterHostLoginView::button_WebCam_clickHandler(const QString &kind)
{
    UtilityClass *state = UtilityClass::getInstance();
    if (kind == QLatin1String("mic")) {
        state->setPublishAudio(buttons.handfree->selected());
        if (host)
            state->setAllowAudio(true);
        if (!state->allowAudio())
            state->setPublishAudio(false);
        requests()->startStream(QStringLiteral("mic"));
        return;
    }
    const bool selected = buttons.webcam->selected();
    state->setPublishVideo(selected);
    if (host)
        state->setAllowVideo(true);
    if (!state->allowVideo() || !selected) {
        state->setPublishVideo(false);
        requests()->startStream(QStringLiteral("cam"));
        return;
    }
    // The camera choice: the device's own names on iOS, the two sides elsewhere.
    auto *choice = new PopUpListContainer;
    connect(choice, &PopUpListContainer::closed, this, &AfterHostLoginView::cameraChosen);
    choice->show(tr("Select Camera"), tr("Cancel"),
                 Platform::isIos()
                     ? media::MediaDevices::cameraNames(media::MediaDevices::Naming::Description)
                     : QStringList{tr("Front"), tr("Back")});
}

void AfterHostLoginView::cameraChosen(bool hasResult, const QString &item)
{
    UtilityClass *state = UtilityClass::getInstance();
    if (!hasResult) {
        buttons.webcam->setSelected(false);
        state->setPublishVideo(false);
        return;
    }
    const QString camera = Platform::isIos()
                               ? item
                               : (item == tr("Front") ? QStringLiteral("1") : QStringLiteral("0"));
    if (state->allowVideo() || state->isHost())
        requests()->startStream(QStringLiteral("cam"), camera);
}

void AfterHostLoginView::btn_handfree_clickHandler()
{
    if (!buttons.handfree->enabled())
        return;
    buttons.handfree->setSelected(!buttons.handfree->selected());
    button_WebCam_clickHandler(QStringLiteral("mic"));
}

void AfterHostLoginView::btn_webcam_clickHandler()
{
    if (!buttons.webcam->enabled())
        return;
    buttons.webcam->setSelected(!buttons.webcam->selected());
    button_WebCam_clickHandler(QStringLiteral("cam"));
}

void AfterHostLoginView::btn_hide_show_clickHandler()
{
    barShown = !barShown;
    buttons.hideShow->setSelected(barShown);
    buttons.hideShow->collapseSkin()->restoreNormalLook();
    emit bottomBarChanged();
}

qreal AfterHostLoginView::bottomBarHeight() const
{
    return barShown ? Scaling::rescale(BOTTOM_BAR_HEIGHT) : 0;
}

qreal AfterHostLoginView::podsBottomMargin() const
{
    return Scaling::rescale(barShown ? PODS_MARGIN_WITH_BAR : PODS_MARGIN_WITHOUT_BAR);
}

void AfterHostLoginView::btn_tools_clickHandler()
{
    buttons.tools->setSelected(!buttons.tools->selected());
    setMeetingToolsVisible(buttons.tools->selected());
}

void AfterHostLoginView::btn_GuestRights_clickHandler()
{
    buttons.guestRights->setSelected(!buttons.guestRights->selected());
    if (guestRightsPanel != buttons.guestRights->selected()) {
        guestRightsPanel = buttons.guestRights->selected();
        emit guestRightsToolVisibleChanged();
    }
    rightsPanel->reset();
}

void AfterHostLoginView::inviteGuests_clickHandler()
{
    setMeetingToolsVisible(false);
    buttons.tools->setSelected(false);
    emit invitationPopupRequested();
}

void AfterHostLoginView::addressBook_clickHandler()
{
    setMeetingToolsVisible(false);
    buttons.tools->setSelected(false);
    requests()->getAddressBook();
}

void AfterHostLoginView::guestRightsForEveryone_clickHandler()
{
    // The menu stays open behind the rights popup.
    emit guestRightsPopupRequested();
}

void AfterHostLoginView::setMeetingToolsVisible(bool visible)
{
    if (visible == toolsMenu)
        return;
    toolsMenu = visible;
    emit meetingToolsVisibleChanged();
}

void AfterHostLoginView::btn_logout_clickHandler()
{
    UtilityClass::getInstance()->setIsLogoutClick(true);
    requests()->logOut();
    pods.onlineVideo->meetingLeft();
    ScreenNavigator *navigator = ScreenNavigator::instance();
    if (navigator->activeView() == this)
        navigator->popView();
    keepDeviceAwake(false);
}

void AfterHostLoginView::btn_help_clickHandler()
{
    PlatformServices::browser()->openUrl(QUrl(ServicesUrl::url(ServicesUrl::HELP)));
}

void AfterHostLoginView::showLeftPane(const QString &pane)
{
    if (pane != QLatin1String("attendees") && pane != QLatin1String("chat"))
        return;
    if (pane == shownLeftPane)
        return;
    shownLeftPane = pane;
    emit leftPaneChanged();
}

void AfterHostLoginView::setStageSize(qreal width, qreal height)
{
    if (qFuzzyCompare(stageW + 1, width + 1) && qFuzzyCompare(stageH + 1, height + 1))
        return;
    stageW = width;
    stageH = height;
    if (stageTile)
        stageTile->setSize(stageW, stageH);
}

void AfterHostLoginView::setFullScreenTile(VideoTile *tile)
{
    if (stageTile == tile)
        return;
    if (stageTile)
        stageTile->setFullScreen(false);
    stageTile = tile;
    if (tile)
        tile->setFullScreen(true);
    emit fullScreenTileChanged();
    refreshTileVisibility();
}

void AfterHostLoginView::setProgress(bool visible, int percent)
{
    percent = qBound(0, percent, 100);
    if (visible == progressShown && percent == progressPercent)
        return;
    progressShown = visible;
    progressPercent = percent;
    emit progressChanged();
}

QString AfterHostLoginView::lblValue() const
{
    return QStringLiteral("%1%").arg(progressPercent);
}

QString AfterHostLoginView::connectionState() const
{
    const QString phase = UtilityClass::getInstance()->connectionPhase();
    return phase.isEmpty() ? QStringLiteral("connecting") : phase;
}

QString AfterHostLoginView::calculateSource() const
{
    return ScreenLogo::forActiveScreenArea();
}

void AfterHostLoginView::setBackgroundBlackVisible(bool visible)
{
    if (visible == backdrop)
        return;
    backdrop = visible;
    emit backgroundBlackVisibleChanged();
}

void AfterHostLoginView::setBtnHandfreeEnabled(bool enabled)
{
    if (enabled == buttons.handfree->enabled())
        return;
    buttons.handfree->setEnabled(enabled);
    emit controlsEnabledChanged();
}

void AfterHostLoginView::setBtnWebcamEnabled(bool enabled)
{
    if (enabled == buttons.webcam->enabled())
        return;
    buttons.webcam->setEnabled(enabled);
    emit controlsEnabledChanged();
}

void AfterHostLoginView::setChatRecipientsEnabled(bool enabled)
{
    chat->setUserListEnabled(enabled);
}

void AfterHostLoginView::setLeftPodsVisible(bool visible)
{
    if (visible == leftPods)
        return;
    leftPods = visible;
    emit leftPodsVisibleChanged();
}

void AfterHostLoginView::setImgMainLogoVisible(bool visible)
{
    if (visible == logoShown)
        return;
    logoShown = visible;
    emit imgMainLogoVisibleChanged();
}

void AfterHostLoginView::keepDeviceAwake(bool awake)
{
    if (awake == holdsDeviceAwake)
        return;
    holdsDeviceAwake = awake;
    PlatformServices::device()->setKeepAwake(awake);
}

void AfterHostLoginView::onDeleteFileBtnClick()
{
    if (!pods.documents->hasSelection())
        return;
    const QStringList files = pods.documents->getSelectedFilesForDelete();
    if (!files.isEmpty())
        requests()->deleteFiles(files);
}

void AfterHostLoginView::onUploadFile()
{
    if (!UtilityClass::getInstance()->adminFolder().isEmpty()) {
        UtilityClass::getInstance()->showAlert(QLatin1String(DocumentCenter::READ_ONLY_TITLE),
                                               QLatin1String(DocumentCenter::READ_ONLY_MESSAGE),
                                               QLatin1String(DocumentCenter::ALERT_CLOSE));
        return;
    }
    // The popup host owns the browser once it is open; each upload gets a fresh one.
    auto *browser = new BrowseFilePopup;
    connect(browser, &BrowseFilePopup::uploadselectedFile, this,
            &AfterHostLoginView::uploadSelectedFile);
    browser->show();
}

void AfterHostLoginView::uploadSelectedFile(const QString &filePath)
{
    if (!documentUpload) {
        documentUpload = new DocumentUpload(this);
        connect(documentUpload, &DocumentUpload::progress, this, [this](qint64 sent, qint64 total) {
            setProgress(true, DocumentUpload::percentOf(sent, total));
        });
        connect(documentUpload, &DocumentUpload::completed, this, [this] {
            setProgress(false, progressPercent);
            requests()->fileUploadedFiles();
        });
        connect(documentUpload, &DocumentUpload::failed, this, [this] {
            // No bar may stay standing at its last value behind the alert.
            setProgress(false, progressPercent);
            UtilityClass::getInstance()->showAlert(QLatin1String(UPLOAD_FAILED_TITLE),
                                                   QLatin1String(UPLOAD_FAILED_MESSAGE),
                                                   QLatin1String(UPLOAD_FAILED_CLOSE));
        });
    }
    setProgress(true, 0);
    documentUpload->start(filePath);
}

InviteGuestView *AfterHostLoginView::invitationPopup() const
{
    return qobject_cast<InviteGuestView *>(UtilityClass::getInstance()->invitationPopup());
}

void AfterHostLoginView::openInvitationPopup()
{
    UtilityClass *state = UtilityClass::getInstance();
    InviteGuestView *popup = invitationPopup();
    if (!popup) {
        popup = new InviteGuestView;
        state->setInvitationPopup(popup);
    }
    // The popup outlives this screen; each screen that opens it listens once.
    connect(popup, &InviteGuestView::inviteGuest, this, &AfterHostLoginView::inviteGuestFromPopup,
            Qt::UniqueConnection);
    connect(popup, &InviteGuestView::closeinvitationspopup, this,
            &AfterHostLoginView::closeInvitationPopup, Qt::UniqueConnection);
    const QString hash = state->loginConfiguration().value(QStringLiteral("publicguesthashID"));
    popup->show(QUrl::fromPercentEncoding(hash.toUtf8()));
}

void AfterHostLoginView::inviteGuestFromPopup()
{
    InviteGuestView *popup = invitationPopup();
    if (!popup || popup->activeView() != this)
        return;
    const KeyValueRecord login = UtilityClass::getInstance()->loginConfiguration();
    InvitationRequest request;
    request.conference_id = login.value(QStringLiteral("conference_id"));
    request.emails = popup->emails();
    request.days = popup->selectedDays();
    request.msg = popup->message();
    request.host_email = login.value(QStringLiteral("email"));
    request.host_name = login.value(QStringLiteral("name"));
    popup->setFieldsEnable(false);
    requests()->sendInvitations(request);
}

void AfterHostLoginView::closeInvitationPopup()
{
    InviteGuestView *popup = invitationPopup();
    if (!popup || popup->activeView() != this)
        return;
    popup->resetAllFields();
    popup->close();
}

void AfterHostLoginView::chatSend()
{
    UtilityClass *state = UtilityClass::getInstance();
    const bool privateMode = state->isPrivateModeOn();
    if (!privateMode && !chat->hasRecipient())
        return;
    const QString text = chat->textToSend();
    const QString to =
        privateMode ? QString::fromLatin1(ChatComponent::HOSTS_ONLY) : chat->selectedUid();
    const rtmp::amf::Value message = rtmp::amf::Value::object({
        {"newMessage", rtmp::amf::Value(text.toStdString())},
        {"date", rtmp::amf::Value::date(double(QDateTime::currentMSecsSinceEpoch()))},
        {"from", rtmp::amf::Value(state->clientID().toStdString())},
        {"to", rtmp::amf::Value(to.toStdString())},
        {"user", rtmp::amf::Value(state->userName().toStdString())},
        {"conference_id",
         rtmp::amf::Value(
             state->loginConfiguration().value(QStringLiteral("conference_id")).toStdString())},
    });
    chat->addOwnLine(state->userName(), text, to,
                     host ? ChatText::COLOUR_HOST : ChatText::COLOUR_PLAIN);
    chat->clearInput();
    requests()->sendChatMessage(message);
    if (chat->hasRecipient())
        requests()->userStoppedTyping(chat->selectedUid());
}

void AfterHostLoginView::chatTyped(const QString &text)
{
    if (!chat->hasRecipient())
        return;
    if (text.size() == 1)
        requests()->userStartedTyping(chat->selectedUid());
    else if (text.isEmpty())
        requests()->userStoppedTyping(chat->selectedUid());
}

void AfterHostLoginView::setListDataProvider(const rtmp::amf::Value &attendeeList)
{
    rightsPanel->setListDataProvider(attendeeList);
}

void AfterHostLoginView::addConnectedUser(const rtmp::amf::Value &user)
{
    rightsPanel->addConnectedUser(user);
}

void AfterHostLoginView::removeDisconnectedUser(const rtmp::amf::Value &user)
{
    rightsPanel->removeDisconnectedUser(user);
}

void AfterHostLoginView::setDocumentCenterRights(const QVariantMap &record)
{
    if (record == docRights)
        return;
    docRights = record;
    pods.documents->setGuestRights(record);
    emit documentCenterRightsChanged();
}

void AfterHostLoginView::openGuestRightsPopup()
{
    auto *popup = new GuestRightsPopup;
    connect(popup, &GuestRightsPopup::closed, this, &AfterHostLoginView::guestRightsPopupClosed);
    popup->show(tr("Guest Rights"), tr("OK"), UtilityClass::getInstance()->guestRights());
}

void AfterHostLoginView::guestRightsPopupClosed()
{
    if (guestRightsPanel) {
        guestRightsPanel = false;
        emit guestRightsToolVisibleChanged();
    }
    rightsPanel->reset();
    buttons.guestRights->setSelected(false);
    // A close before any OK sends the record every client holds now, so it changes nothing;
    // before the first synchronisation there is nothing to send.
    UtilityClass *state = UtilityClass::getInstance();
    if (state->updateGuestRights().isEmpty()) {
        if (state->guestRights().isEmpty())
            return;
        state->setUpdateGuestRights(state->guestRights());
    }
    requests()->updateGuestRights();
}

void AfterHostLoginView::sizeGuestRightsPanel()
{
    const QSizeF view = ScreenNavigator::instance()->viewSize();
    // The panel hangs under the toolbar; what is below it is the room it has.
    rightsPanel->size(view.height(), qMax<qreal>(0, view.height() - Scaling::rescale(60)));
}
