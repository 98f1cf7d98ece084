/*
 * Holds the state of the meeting screen and turns taps, model changes and window changes into
 * changes of its pods, buttons and video tiles, or into calls on its mediator. A change of pod
 * goes through switchTo(), whether a button or a received layout asked for it; it moves the tiles
 * between the strip and the live-video pod, shows one pod and passes the layout name on. Showing
 * or hiding a pod then drives the highlighted button and the tiles' on-screen marks through
 * signals. The role of the user is read at the first viewActivate(), which also limits a guest's
 * controls. Most setters compare first and signal only on a change, so they can be called
 * repeatedly.
 */
#include "Views/components/AfterHostLoginView.h"

#include "ApplicationFacade.h"
#include "Views/components/BrowseFilePopup.h"
#include "Views/components/InviteGuestView.h"
#include "Views/components/PopUpListContainer.h"
#include "Views/components/ScreenLogo.h"
#include "Views/components/SpeakingIndicators.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "media/MediaDevices.h"
#include "media/MeetingSound.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/Device.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"
#include "util/Platform.h"
#include "util/layout/Scaling.h"

#include <QDateTime>
#include <QUrl>

// Builds the parts first and connects them afterwards. Signals sent before a connection exists are
// lost, so the state they would have brought is set by hand here, by
// podVisibilityChanged(Pod::Home) and updateLayoutMode().
AfterHostLoginView::AfterHostLoginView(QObject *parent) : QObject(parent)
{
    auto button = [this](const char *name) {
        return new ScreenButton(QString::fromLatin1(name), this);
    };
    // The buttons are matched to the fields of the structure by position, not by name, so this
    // order must follow the declaration.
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
    muted = new MutedHint(this);
    new SpeakingIndicators(this);
    // The hint is the context object, so the connection ends with it. It is worked out anew at
    // each change of level from two things: whether the microphone is published and whether it
    // hears speech.
    connect(&media::MeetingSound::instance(), &media::MeetingSound::levelsChanged, muted, [this] {
        muted->update(UtilityClass::getInstance()->publishAudio(),
                      media::MeetingSound::instance().microphoneLevel().speaking);
    });
    chat = new ChatComponent(this);
    connect(chat, &ChatComponent::sendChatMessage, this, &AfterHostLoginView::chatSend);
    connect(chat, &ChatComponent::textChanged, this, &AfterHostLoginView::chatTyped);
    connect(chat, &ChatComponent::controlsChanged, this,
            &AfterHostLoginView::controlsEnabledChanged);
    rightsPanel = new GuestRightsTool(this);
    // The mediator is asked for when the signal arrives, not when the connection is made:
    // initialize() replaces it, and a pointer captured here would then be stale.
    connect(rightsPanel, &GuestRightsTool::updateSingleGuestRights, this,
            [this](const QVariantMap &record) { requests()->updateSingleGuestRights(record); });
    // The screen answers its own signal: guestRightsForEveryone_clickHandler() only emits it, and
    // the popup is opened from here.
    connect(this, &AfterHostLoginView::guestRightsPopupRequested, this,
            &AfterHostLoginView::openGuestRightsPopup);
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this,
            &AfterHostLoginView::sizeGuestRightsPanel);

    // The screen opens on the home pod, its strip first, without asking for a layout: a host's
    // sign-in must not move every guest.
    pods.home->maincontent()->append(strip);
    // Comes after the strip, because the strip has to be the first element of its pod: switchTo()
    // and changePresentSlide() look at first() to tell whether it is already in place.
    pods.home->maincontent()->append(desktopArea);
    pods.home->setVisible(true);

    // The pod is captured by value, so each connection keeps its own. The list is walked after
    // Home was shown, which is why Home's first showing is not reported by these connections.
    for (Pod each : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents}) {
        MeetingPod *pod = podOf(each);
        connect(pod, &MeetingPod::visibleChanged, this,
                [this, each] { podVisibilityChanged(each); });
        connect(pod, &MeetingPod::visibleChanged, this, &AfterHostLoginView::refreshTileVisibility);
        connect(pod, &MeetingPod::holdsStripChanged, this,
                &AfterHostLoginView::refreshTileVisibility);
    }
    connect(strip, &ElementList::countChanged, this, &AfterHostLoginView::refreshTileVisibility);
    // Does by hand what the signal would have done for Home: gives it the first showing number and
    // highlights its button.
    podVisibilityChanged(Pod::Home);
    connect(pods.slides, &PresentSlideComp::deletePresentationEvent, this, [this] {
        // Without a selected slide nothing is asked; a selected one that has no id is sent with an
        // empty string.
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

    // Looks the mediator up by name at each change of size, instead of going through requests(),
    // which could hand back a different object. When none is registered, nothing happens.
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

    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this,
            &AfterHostLoginView::updateLayoutMode);
    connect(Scaling::instance(), &Scaling::scalingFactorChanged, this,
            &AfterHostLoginView::updateLayoutMode);
    // The first run, as no change of view size or scaling factor has been signalled to this screen
    // yet.
    updateLayoutMode();

    connect(chat->chatContainer(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { chatLinesArrived(first, last); });
    // The tiles keep a copy of the attendee's name and microphone state, so each kind of change in
    // the attendee model has to write them again, as does a tile entering or leaving a list.
    connect(attendees, &QAbstractItemModel::modelReset, this, &AfterHostLoginView::refreshTileInfo);
    connect(attendees, &QAbstractItemModel::layoutChanged, this,
            &AfterHostLoginView::refreshTileInfo);
    connect(attendees, &QAbstractItemModel::dataChanged, this,
            &AfterHostLoginView::refreshTileInfo);
    connect(attendees, &QAbstractItemModel::rowsInserted, this,
            &AfterHostLoginView::refreshTileInfo);
    connect(attendees, &QAbstractItemModel::rowsRemoved, this,
            &AfterHostLoginView::refreshTileInfo);
    connect(strip, &ElementList::countChanged, this, &AfterHostLoginView::refreshTileInfo);
    connect(pods.liveVideo->maincontent(), &ElementList::countChanged, this,
            &AfterHostLoginView::refreshTileInfo);
    connect(this, &AfterHostLoginView::fullScreenTileChanged, this,
            &AfterHostLoginView::refreshTileInfo);
}

// Gives back the hold on the device if the screen still has one; after viewDeactivate() or a
// logout this does nothing.
AfterHostLoginView::~AfterHostLoginView()
{
    keepDeviceAwake(false);
}

// The screen is made at the first call and then shared. Nothing here deletes it, so its destructor
// is not what ends a meeting; viewDeactivate() and the logout do that work.
AfterHostLoginView *AfterHostLoginView::getInstance()
{
    static AfterHostLoginView *shared = new AfterHostLoginView;
    return shared;
}

// May run several times in the life of the screen: initialize() does its work only once, and the
// stored connection keeps the back key from being connected twice, which would handle one press
// two times.
void AfterHostLoginView::viewActivate()
{
    initialize();
    sizeGuestRightsPanel();
    if (!backKey)
        backKey = connect(PlatformServices::device(), &Device::backKeyPressed, this,
                          &AfterHostLoginView::backKeyPressed);
}

void AfterHostLoginView::viewDeactivate()
{
    if (backKey) {
        disconnect(backKey);
        // The handle is emptied as well, since viewActivate() tests it to decide whether to
        // connect again.
        backKey = {};
    }
    // However the meeting is left (logout, removal, end of meeting), the device goes back
    // to its normal idle behaviour.
    keepDeviceAwake(false);
}

// The part of the setup that needs the signed-in user, which is why it waits for the first
// activation instead of running in the constructor.
void AfterHostLoginView::initialize()
{
    if (initDone)
        return;
    keepDeviceAwake(true);
    // Destroys a mediator that requests() may have made before the first activation, so a pointer
    // taken from requests() must not be kept across this line.
    ownMediator = std::make_unique<AfterHostLoginMediator>(this);
    // The role is remembered from here on; the microphone and camera handlers and the colour of
    // the user's own chat lines depend on it.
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
    // Sent by hand because the buttons were changed directly, not through setBtnHandfreeEnabled()
    // and setBtnWebcamEnabled(), which signal for themselves.
    emit controlsEnabledChanged();
}

// Makes the mediator on demand, so that a request raised before the first activation still has one
// to go to. The screen keeps ownership.
AfterHostLoginMediator *AfterHostLoginView::requests()
{
    if (!ownMediator)
        ownMediator = std::make_unique<AfterHostLoginMediator>(this);
    return ownMediator.get();
}

// With buttonOf() and layoutOf() this ties a pod to its button and its layout name; a new pod
// needs a case in the three of them and a place in the loops that list the pods. A value outside
// the enumeration falls back to Home.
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

// The same names are sent by switchTo(), compared in changeScreenLayout() and answered by
// activePod(), so a changed name changes what the other participants must understand too.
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

// The layout name of the pod on screen, or an empty string while no pod is visible, as happens for
// a moment in the middle of switchTo().
QString AfterHostLoginView::activePod() const
{
    const std::optional<Pod> pod = podOnScreen();
    return pod ? QString::fromLatin1(layoutOf(*pod)) : QString();
}

// Several pods can be visible at once, so the one shown last wins. With Home shown as number 1 and
// the slides as number 2, the slides are answered; when the slides are hidden, Home is answered
// again, since a hidden pod is passed over whatever its number.
std::optional<AfterHostLoginView::Pod> AfterHostLoginView::podOnScreen() const
{
    std::optional<Pod> last;
    for (Pod pod : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents}) {
        if (podOf(pod)->visible() && (!last || shownAt[int(pod)] > shownAt[int(*last)]))
            last = pod;
    }
    return last;
}

// Runs after a pod was shown or hidden. Only a showing takes a new number; a hidden pod keeps its
// old one, which no longer counts until it is shown again.
void AfterHostLoginView::podVisibilityChanged(Pod pod)
{
    if (podOf(pod)->visible())
        shownAt[int(pod)] = ++showings;
    // The bar names the pod on screen, also when a record showed it without a switch (and so
    // without selecting its button), and Home too, which a switch never leaves selected.
    const std::optional<Pod> onScreen = podOnScreen();
    // An empty answer from podOnScreen() equals no pod, so every pod button loses its highlight
    // while nothing is visible.
    for (Pod each : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents})
        buttonOf(each)->setHighlighted(onScreen == each);
    emit activePodChanged();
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

// The order of the steps matters: tiles move while the old pod is still visible, then the buttons
// are released and the pods hidden, and only then is the target shown and its button selected.
// Choosing the pod already on screen runs through the same steps again.
void AfterHostLoginView::switchTo(Pod target)
{
    MeetingPod *pod = podOf(target);
    if (target != Pod::OnlineVideo)
        buttons.hideShow->setVisible(true);
    // Entering live video takes the tiles out of the strip, leaving it puts them back. This must
    // come before hideAllViews(), because updateWebcamList() does nothing once the live-video pod
    // is hidden, and the tiles would stay behind in it.
    if (target == Pod::LiveVideo)
        updateLVCPod();
    else if (pods.liveVideo->visible())
        updateWebcamList();
    upAllButtons();
    hideAllViews();
    pod->setVisible(true);
    // Home is never left selected, so that every received "screenShare" runs it again.
    buttonOf(target)->setSelected(target != Pod::Home);
    // Told after hideAllViews(), whose last step tells the same pod that the pods were hidden; the
    // other way round that message would have the last word.
    if (target == Pod::OnlineVideo)
        pod->podShown();
    // Live video shows the tiles themselves, so the strip stays in the pod where it last was. For
    // the other pods the test avoids putting in a strip that is already first.
    if (target != Pod::LiveVideo && pod->maincontent()->first() != strip)
        placeStrip(pod);
    // Reached as well when the switch came from changeScreenLayout(), so a followed layout is
    // handed to the mediator just like a tapped one.
    requests()->updateScreenLayout(QString::fromLatin1(layoutOf(target)));
}

// Follows a layout given by name. A selected button means that the layout was already followed, so
// the same value received twice switches once; Home is never left selected and runs again each
// time. A name that belongs to no pod changes nothing.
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

// Only the exact text "true" hides the left pods; any other value, the empty one included, shows
// them.
void AfterHostLoginView::setToggleView(const QString &fullscreen)
{
    setLeftPodsVisible(fullscreen != QLatin1String("true"));
}

// Makes the slide pod the only one shown, without going through switchTo(): no layout is passed to
// the mediator, and the slide button keeps the selection it had. It does nothing while the slide
// pod is hidden.
void AfterHostLoginView::changePresentSlide()
{
    if (!pods.slides->visible())
        return;
    if (pods.liveVideo->visible()) {
        buttons.videoConferencing->setSelected(false);
        // Has to run before the live-video pod is hidden, since it returns the tiles to the strip
        // only while that pod is visible.
        updateWebcamList();
        pods.liveVideo->setVisible(false);
    }
    // The slide pod is the one on screen now: any other pod still shown would be drawn with it
    // or over it, and a button left selected for a hidden pod would make the host's next
    // layout value for that pod look like one already followed.
    for (Pod pod : {Pod::Documents, Pod::OnlineVideo, Pod::Home}) {
        if (podOf(pod)->visible())
            podOf(pod)->setVisible(false);
        buttonOf(pod)->setSelected(false);
    }
    // The strip stays where the last switch put it, also when the live-video pod was shown.
    if (pods.slides->maincontent()->first() != strip)
        placeStrip(pods.slides);
}

// Clears the selection, not the highlight: the highlight follows the visible pod through
// podVisibilityChanged().
void AfterHostLoginView::upAllButtons()
{
    for (Pod pod : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents})
        buttonOf(pod)->setSelected(false);
}

void AfterHostLoginView::hideAllViews()
{
    for (Pod pod : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents})
        podOf(pod)->setVisible(false);
    // The online-video pod is told even when it was not the one on screen.
    pods.onlineVideo->podsHidden();
}

// Returns the tiles from the live-video pod to the strip, keeping their order and placing them
// after tiles already there. A hidden live-video pod is left alone.
void AfterHostLoginView::updateWebcamList()
{
    if (!pods.liveVideo->visible())
        return;
    for (QObject *tile : pods.liveVideo->maincontent()->takeAll())
        strip->append(tile);
}

// The opposite move, from the strip to the live-video pod. It has no test for visibility, because
// switchTo() calls it before the pod is shown.
void AfterHostLoginView::updateLVCPod()
{
    for (QObject *tile : strip->takeAll())
        pods.liveVideo->maincontent()->append(tile);
}

// The strip belongs in one pod at a time, so it is taken out of the others before it goes in first
// here. The target itself is not cleared, so callers check that the strip is not already its first
// element.
void AfterHostLoginView::placeStrip(MeetingPod *pod)
{
    for (Pod each : {Pod::Home, Pod::LiveVideo, Pod::Slides, Pod::OnlineVideo, Pod::Documents}) {
        if (podOf(each) != pod)
            podOf(each)->maincontent()->remove(strip);
    }
    pod->maincontent()->insert(0, strip);
}

// Tells each tile whether it can be seen: a tile in the strip when a visible pod holds the strip,
// a tile in the live-video pod when that pod is visible, and the full-screen tile in any case.
void AfterHostLoginView::refreshTileVisibility()
{
    bool stripShown = false;
    // Live video is left out, because its own tiles are marked separately below from the pod's
    // visibility.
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
    // The full-screen tile may be in neither list, so the two passes above cannot be relied on to
    // reach it.
    if (stageTile)
        stageTile->setOnScreen(true);
}

// Acts on a button whose selection the caller has already flipped. "mic" is the microphone and any
// other kind is taken as the camera. The shared state is written before startStream(), which is
// called for switching off as well as for switching on.
void AfterHostLoginView::button_WebCam_clickHandler(const QString &kind)
{
    UtilityClass *state = UtilityClass::getInstance();
    if (kind == QLatin1String("mic")) {
        // The wish is noted first and the right applied afterwards: for a guest without the right
        // to speak, a selected button gives true here and false again below. A host is granted the
        // right on the way.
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
    // Covers both a camera switched off and one that is not allowed. No camera has to be chosen
    // then, so the call goes out without a name.
    if (!state->allowVideo() || !selected) {
        state->setPublishVideo(false);
        requests()->startStream(QStringLiteral("cam"));
        return;
    }
    // The camera choice: the device's own names on iOS, the two sides elsewhere.
    auto *choice = new PopUpListContainer;
    // The camera stream waits for the answer. Publishing is already noted as wanted while the list
    // is open, and cameraChosen() takes that back on a cancel.
    connect(choice, &PopUpListContainer::closed, this, &AfterHostLoginView::cameraChosen);
    choice->show(tr("Select Camera"), tr("Cancel"),
                 Platform::isIos()
                     ? media::MediaDevices::cameraNames(media::MediaDevices::Naming::Description)
                     : QStringList{tr("Front"), tr("Back")});
}

// Ends the choice opened by button_WebCam_clickHandler(). A close without a result puts button and
// state back to off.
void AfterHostLoginView::cameraChosen(bool hasResult, const QString &item)
{
    UtilityClass *state = UtilityClass::getInstance();
    if (!hasResult) {
        buttons.webcam->setSelected(false);
        state->setPublishVideo(false);
        return;
    }
    // On iOS the chosen name is passed as it is. Elsewhere the list held two translated words,
    // compared here in the same translation: "Front" gives "1" and the other entry "0".
    const QString camera = Platform::isIos()
                               ? item
                               : (item == tr("Front") ? QStringLiteral("1") : QStringLiteral("0"));
    // The right is asked for again, because the list can stay open for a while and the guest's
    // rights may have changed since.
    if (state->allowVideo() || state->isHost())
        requests()->startStream(QStringLiteral("cam"), camera);
}

void AfterHostLoginView::btn_handfree_clickHandler()
{
    // The handler refuses by itself while the button is disabled, so a guest without the right
    // cannot change the selection or the stream by this way.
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

// The selection of the toggle mirrors the bar: selected means shown. A tap also ends the skin's
// call for attention, in either direction.
void AfterHostLoginView::btn_hide_show_clickHandler()
{
    barShown = !barShown;
    buttons.hideShow->setSelected(barShown);
    buttons.hideShow->collapseSkin()->restoreNormalLook();
    emit bottomBarChanged();
}

int AfterHostLoginView::bottomBarRows() const
{
    // A phone held upright has no room for the pods and the other controls side by side: the
    // pods get a row of their own.
    return isCompact && isPortrait ? 2 : 1;
}

// No height at all while collapsed. In two rows it is the scaled double of BOTTOM_BAR_HEIGHT.
qreal AfterHostLoginView::bottomBarHeight() const
{
    return barShown ? Scaling::rescale(BOTTOM_BAR_HEIGHT * bottomBarRows()) : 0;
}

// The space kept free below the pods. With one row the first term is zero and only
// PODS_MARGIN_WITH_BAR remains; with two rows one whole BOTTOM_BAR_HEIGHT is added to it.
qreal AfterHostLoginView::podsBottomMargin() const
{
    if (!barShown)
        return Scaling::rescale(PODS_MARGIN_WITHOUT_BAR);
    return Scaling::rescale(BOTTOM_BAR_HEIGHT * (bottomBarRows() - 1) + PODS_MARGIN_WITH_BAR);
}

void AfterHostLoginView::btn_tools_clickHandler()
{
    buttons.tools->setSelected(!buttons.tools->selected());
    setMeetingToolsVisible(buttons.tools->selected());
}

// The panel's visibility follows the button, and its signal is sent only if the two differed. The
// panel is reset on opening and on closing, so no earlier choice carries over.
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
    // The button is released together with the menu. If it stayed selected, the next tap would
    // only flip it back to unselected and the menu would not open until the tap after that.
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

// Marks the logout as the user's own before asking for it, so that whatever reacts to the logout
// can already read the mark. The view is popped only if it is still the active one.
void AfterHostLoginView::btn_logout_clickHandler()
{
    UtilityClass::getInstance()->setIsLogoutClick(true);
    requests()->logOut();
    pods.onlineVideo->meetingLeft();
    ScreenNavigator *navigator = ScreenNavigator::instance();
    if (navigator->activeView() == this)
        navigator->popView();
    // Needed when the view was not popped here; after a deactivation the hold is already given
    // back and this does nothing.
    keepDeviceAwake(false);
}

void AfterHostLoginView::btn_help_clickHandler()
{
    PlatformServices::browser()->openUrl(QUrl(ServicesUrl::url(ServicesUrl::HELP)));
}

// Names other than the two panes are ignored. On a compact screen setSheet() has already stored
// the pane, so the function returns at the comparison; the remaining lines serve the column of a
// larger screen.
void AfterHostLoginView::showLeftPane(const QString &pane)
{
    if (pane != QLatin1String(SHEET_ATTENDEES) && pane != QLatin1String(SHEET_CHAT))
        return;
    if (isCompact)
        setSheet(pane);
    if (pane == shownLeftPane)
        return;
    shownLeftPane = pane;
    emit leftPaneChanged();
    if (chatInSight())
        setUnread(0);
}

// A tap on the button of the open sheet closes it; otherwise this sheet replaces the one that is
// open. btn_chat_clickHandler() works the same way.
void AfterHostLoginView::btn_attendees_clickHandler()
{
    setSheet(openSheet == QLatin1String(SHEET_ATTENDEES) ? QString()
                                                         : QString::fromLatin1(SHEET_ATTENDEES));
}

void AfterHostLoginView::btn_chat_clickHandler()
{
    setSheet(openSheet == QLatin1String(SHEET_CHAT) ? QString() : QString::fromLatin1(SHEET_CHAT));
}

void AfterHostLoginView::closeSheet()
{
    setSheet(QString());
}

// The single place where a sheet opens or closes. An empty name closes it and leaves shownLeftPane
// alone, so the column keeps its last pane.
void AfterHostLoginView::setSheet(const QString &pane)
{
    // A tablet has the column and no sheets.
    const QString next = isCompact ? pane : QString();
    // An open sheet shows its pane in the column it holds.
    if (!next.isEmpty() && next != shownLeftPane) {
        shownLeftPane = next;
        emit leftPaneChanged();
    }
    if (next == openSheet)
        return;
    openSheet = next;
    emit sheetChanged();
    if (chatInSight())
        setUnread(0);
}

// Whether new chat lines count as read. On a compact screen only the open chat sheet does;
// otherwise it is enough that the left pods are shown.
bool AfterHostLoginView::chatInSight() const
{
    if (isCompact)
        return openSheet == QLatin1String(SHEET_CHAT);
    return leftPods;
}

void AfterHostLoginView::setUnread(int count)
{
    if (count == unread)
        return;
    unread = count;
    emit unreadCountChanged();
}

// Adds the newly inserted rows to the unread count, leaving out the user's own lines. With rows 4
// to 6 inserted, row 5 being the user's own, a count of 3 becomes 5.
void AfterHostLoginView::chatLinesArrived(int first, int last)
{
    if (chatInSight())
        return;
    int fresh = 0;
    const auto &lines = chat->chatContainer()->lines();
    for (int row = first; row <= last && row < int(lines.size()); ++row) {
        if (!lines[size_t(row)].own)
            ++fresh;
    }
    setUnread(unread + fresh);
}

// Works out compact and portrait from the view size and the scaling factor. A view of 1200 by 800
// at factor 2 has a shorter side of 400, and that is compared with COMPACT_BELOW. A factor of zero
// or less is replaced by 1, which avoids dividing by it.
void AfterHostLoginView::updateLayoutMode()
{
    const QSizeF view = ScreenNavigator::instance()->viewSize();
    const qreal factor = Scaling::scalingFactor() > 0 ? Scaling::scalingFactor() : 1;
    // The shorter side decides, so that turning a phone keeps it a phone.
    const bool nextCompact =
        !view.isEmpty() && qMin(view.width(), view.height()) / factor < COMPACT_BELOW;
    // A square view counts as portrait, and so does an empty one, which is never compact.
    const bool nextPortrait = view.isEmpty() || view.height() >= view.width();
    // The strip is set before the early return, so the first call, from the constructor, reaches
    // it even when both flags already have their starting values.
    strip->setHorizontal(nextCompact && nextPortrait);
    strip->setMaxGrowth(nextCompact ? 1 : TABLET_STRIP_GROWTH);
    if (nextCompact == isCompact && nextPortrait == isPortrait)
        return;
    // Stored before setSheet(), which reads isCompact to decide whether sheets exist. Turning a
    // phone keeps it compact, so an open sheet survives the turn.
    isCompact = nextCompact;
    isPortrait = nextPortrait;
    if (!isCompact)
        setSheet(QString());
    emit layoutModeChanged();
    emit bottomBarChanged();
}

// Only raises the question. The meeting is left through confirmLeave(), and cancelLeave() or the
// back key takes the question away.
void AfterHostLoginView::btn_leave_clickHandler()
{
    if (leaveAsked)
        return;
    leaveAsked = true;
    emit leaveConfirmationChanged();
}

void AfterHostLoginView::confirmLeave()
{
    if (!leaveAsked)
        return;
    // The question is taken down before the logout, so that a screen shown again later does not
    // open with it.
    leaveAsked = false;
    emit leaveConfirmationChanged();
    btn_logout_clickHandler();
}

void AfterHostLoginView::cancelLeave()
{
    if (!leaveAsked)
        return;
    leaveAsked = false;
    emit leaveConfirmationChanged();
}

void AfterHostLoginView::closeFullScreen()
{
    // The tile's own double tap, so that the mediator puts it back where it came from.
    if (stageTile)
        stageTile->doubleTap();
}

// Undoes one thing for each press, in this order: the leave question, the full-screen tile, the
// open sheet, the tools menu. With both a question and a sheet open, the first press cancels the
// question and the second closes the sheet. False means that nothing here used the press.
bool AfterHostLoginView::backKeyPressed()
{
    if (leaveAsked) {
        cancelLeave();
        return true;
    }
    if (stageTile) {
        closeFullScreen();
        return true;
    }
    if (!openSheet.isEmpty()) {
        closeSheet();
        return true;
    }
    if (toolsMenu) {
        // The tap handler flips the button, which is selected while the menu is open, so this
        // closes the menu and releases the button together.
        btn_tools_clickHandler();
        return true;
    }
    return false;
}

// Writes name, microphone state and the mark for the user's own picture to each tile. A tile is
// matched to an attendee by its object name, which holds the attendee's uid.
void AfterHostLoginView::refreshTileInfo()
{
    UtilityClass *state = UtilityClass::getInstance();
    const QString me = state->clientID();
    QList<QObject *> all = strip->items() + pods.liveVideo->maincontent()->items();
    if (stageTile)
        all.append(stageTile.data());
    for (QObject *each : all) {
        auto *tile = qobject_cast<VideoTile *>(each);
        if (!tile)
            continue;
        // The test for an empty id keeps a tile without an object name from being taken for the
        // user's own before the client id is known.
        const bool self = !me.isEmpty() && tile->objectName() == me;
        QString name;
        bool mic = false;
        for (const AttendeesComponent::AttendeeRow &row : attendees->attendeeRows()) {
            if (row.uid == tile->objectName()) {
                name = row.name;
                // A microphone state that the row does not give is shown as off.
                mic = row.mic.value_or(false);
                break;
            }
        }
        // A tile can be there before its attendee row, or the row may carry no name: the user's
        // own tile then takes the signed-in name and another one the general word.
        if (name.isEmpty())
            name = self ? state->userName() : tr("Attendee");
        tile->setAttendee(name, mic, self);
    }
}

void AfterHostLoginView::setStageSize(qreal width, qreal height)
{
    // qFuzzyCompare() compares relative to the values and does not work against zero; adding 1 to
    // both sides makes 0 and 0 compare as 1 and 1, thus equal.
    if (qFuzzyCompare(stageW + 1, width + 1) && qFuzzyCompare(stageH + 1, height + 1))
        return;
    stageW = width;
    stageH = height;
    if (stageTile)
        stageTile->setSize(stageW, stageH);
}

// Null means that no tile is full screen. The former tile is released before the new one is taken,
// so two are not full screen at once.
void AfterHostLoginView::setFullScreenTile(VideoTile *tile)
{
    if (stageTile == tile)
        return;
    if (stageTile)
        stageTile->setFullScreen(false);
    // Stored before the tile and the listeners are told, since refreshTileInfo() and
    // refreshTileVisibility() read it.
    stageTile = tile;
    if (tile)
        tile->setFullScreen(true);
    emit fullScreenTileChanged();
    refreshTileVisibility();
}

void AfterHostLoginView::setProgress(bool visible, int percent)
{
    // Limited before the comparison: 130 becomes 100 and -5 becomes 0, so a value of 130 after 100
    // counts as no change.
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

// Before any phase has been reported the screen answers "connecting" instead of an empty text.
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

void AfterHostLoginView::setLeftPodsVisible(bool visible)
{
    if (visible == leftPods)
        return;
    leftPods = visible;
    emit leftPodsVisibleChanged();
    // On a larger screen the chat comes into sight with the left pods, so its lines count as read.
    // On a compact one this depends on the open sheet, whatever the pods do.
    if (chatInSight())
        setUnread(0);
}

void AfterHostLoginView::setImgMainLogoVisible(bool visible)
{
    if (visible == logoShown)
        return;
    logoShown = visible;
    emit imgMainLogoVisibleChanged();
}

// The flag remembers whether this screen holds the device awake, so the platform hears only of
// changes and the several places that release the hold can each do so without asking.
void AfterHostLoginView::keepDeviceAwake(bool awake)
{
    if (awake == holdsDeviceAwake)
        return;
    holdsDeviceAwake = awake;
    PlatformServices::device()->setKeepAwake(awake);
}

// Asks for a deletion only when something is selected and the selection yields at least one file,
// so an empty list is not sent.
void AfterHostLoginView::onDeleteFileBtnClick()
{
    if (!pods.documents->hasSelection())
        return;
    const QStringList files = pods.documents->getSelectedFilesForDelete();
    if (!files.isEmpty())
        requests()->deleteFiles(files);
}

// A name in adminFolder marks the documents as read-only here: the user gets an alert and no file
// browser.
void AfterHostLoginView::onUploadFile()
{
    if (!UtilityClass::getInstance()->adminFolder().isEmpty()) {
        // The texts stand in the translation files under the pod that declares them.
        UtilityClass::getInstance()->showAlert(
            DocumentCenter::tr(DocumentCenter::READ_ONLY_TITLE),
            DocumentCenter::tr(DocumentCenter::READ_ONLY_MESSAGE),
            DocumentCenter::tr(DocumentCenter::ALERT_CLOSE));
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
    // One upload object is made at the first upload and used again, so its signals are connected
    // once; connecting on each upload would file the same document several times.
    if (!documentUpload) {
        documentUpload = new DocumentUpload(this);
        connect(documentUpload, &DocumentUpload::progress, this, [this](qint64 sent, qint64 total) {
            setProgress(true, DocumentUpload::percentOf(sent, total));
        });
        connect(documentUpload, &DocumentUpload::completed, this, [this] {
            // Hides the bar but keeps its percentage, so the label does not jump while it
            // disappears.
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
    // The bar is shown before the start, so that a failure reported during start() can still hide
    // it; in the other order it would be left standing.
    setProgress(true, 0);
    documentUpload->start(filePath);
}

// The popup is kept in the shared state, not in this screen. The answer is null when none has been
// made or when another kind of object is kept there.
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
    // The value is stored percent-encoded and decoded for display: "%2B" becomes "+".
    popup->show(QUrl::fromPercentEncoding(hash.toUtf8()));
}

void AfterHostLoginView::inviteGuestFromPopup()
{
    InviteGuestView *popup = invitationPopup();
    // More than one screen may be connected to the shared popup; only the one it is open over
    // answers, otherwise one tap could send the invitations several times.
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
    // The fields are locked after they were read and before the request goes out, so they cannot
    // be edited while it is under way.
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

// Sends the typed text to the selected attendee, or to HOSTS_ONLY in private mode, where no
// recipient is needed. Without either nothing is sent and the text stays in the input.
void AfterHostLoginView::chatSend()
{
    UtilityClass *state = UtilityClass::getInstance();
    const bool privateMode = state->isPrivateModeOn();
    if (!privateMode && !chat->hasRecipient())
        return;
    // Must be read before clearInput(). The recipient is settled here too, so the line shown and
    // the message sent agree.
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
    // The user's own line is put into the chat directly, in the colour of the role, without
    // waiting for the message to come back.
    chat->addOwnLine(state->userName(), text, to,
                     host ? ChatText::COLOUR_HOST : ChatText::COLOUR_PLAIN);
    chat->clearInput();
    requests()->sendChatMessage(message);
    // Sending ends the typing. The recipient is checked again because private mode gets this far
    // without one.
    if (chat->hasRecipient())
        requests()->userStoppedTyping(chat->selectedUid());
}

// Reports typing by the length of the text alone: "h" reports a start, "he" nothing, and an
// emptied input a stop. This keeps each further key from causing a request.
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

// The same record again is ignored, so the document pod and the listeners are only troubled by a
// real change.
void AfterHostLoginView::setDocumentCenterRights(const QVariantMap &record)
{
    if (record == docRights)
        return;
    docRights = record;
    pods.documents->setGuestRights(record);
    emit documentCenterRightsChanged();
}

// Each opening gets a fresh popup, filled with the rights in force at that moment.
void AfterHostLoginView::openGuestRightsPopup()
{
    auto *popup = new GuestRightsPopup;
    connect(popup, &GuestRightsPopup::closed, this, &AfterHostLoginView::guestRightsPopupClosed);
    popup->show(tr("Guest Rights"), tr("OK"), UtilityClass::getInstance()->guestRights());
}

// Also puts the panel and its button back, so that the next tap on the button opens the panel
// instead of closing one no longer shown.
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
    // Where rescale(60) gives 60, a view 800 high leaves 740 for the panel; a view lower than the
    // toolbar leaves 0, not a negative height.
    const QSizeF view = ScreenNavigator::instance()->viewSize();
    // The panel hangs under the toolbar; what is below it is the room it has.
    rightsPanel->size(view.height(), qMax<qreal>(0, view.height() - Scaling::rescale(60)));
}
