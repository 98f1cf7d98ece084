/*
 * Connects the meeting screen with the rest of the program in both directions. An incoming
 * notification goes through handleNotification() to a handler from the routes() table, which
 * passes its content to the pods and popups; calls in the other direction become outgoing
 * application notifications. Camera tiles move between the webcam strip, the live-video pod and
 * the stage, and videoFullScreen has to follow what stands on the stage. Publishing flags, guest
 * rights and the two guest popups are kept in UtilityClass, not here. The shared desktop has one
 * surface, reused from one stream to the next.
 */
#include "Views/mediators/AfterHostLoginMediator.h"

#include "ApplicationFacade.h"
#include "Views/components/AddressBookPopup.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/GuestRights.h"
#include "Views/components/InviteGuestView.h"
#include "Views/renderers/MyPopupComponent.h"
#include "media/CaptureSettings.h"
#include "media/StreamPlayer.h"
#include "media/VideoSurface.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/GuestEmailRequest.h"
#include "model/vocs/MediaRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/NotificationBody.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"
#include "platform/rtmp/SharedObject.h"
#include "util/Platform.h"

#include <QObject>
#include <QVariant>

AfterHostLoginMediator::AfterHostLoginMediator(AfterHostLoginView *viewComponent)
    : mvc::Mediator(NAME, viewComponent), screen(viewComponent)
{}

// PureMVC reads this list when the mediator is registered and delivers only the names in it. A new
// entry in routes() therefore needs its name here as well; a name listed here without a route is
// delivered and then ignored by handleNotification().
std::vector<std::string> AfterHostLoginMediator::listNotificationInterests() const
{
    return {
        NoticeBoard::INVITATIONS_SEND_SUCCESS,
        NoticeBoard::GET_ADDRESSBOOK_SUCCESS,
        NoticeBoard::SEND_EMAIL_GUEST_SUCCESS,
        NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS,
        NoticeBoard::INVITATIONS_SEND_FAILED,
        NoticeBoard::GET_ADDRESSBOOK_FAILED,
        NoticeBoard::SEND_EMAIL_GUEST_FAILED,
        NoticeBoard::DELETE_GUEST_INVITATION_FAILED,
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

// Finds the handler by the notification's name and calls it through its member pointer. A
// notification that needs the meeting screen is dropped, not kept for later, while another screen
// is shown.
void AfterHostLoginMediator::handleNotification(const mvc::Notification &notification)
{
    const auto &table = routes();
    const auto route = table.find(notification.getName());
    if (route == table.end())
        return;
    // This test is what lets the handlers marked true use activeMeetingScreen() without a null
    // check. A handler whose flag is turned to false has to test the pointer itself.
    if (route->second.needsMeetingScreen && !activeMeetingScreen())
        return;
    (this->*(route->second.handler))(notification);
}

// The table is built on the first call and then shared by all objects of the class. It holds
// member pointers and no object, so the caller supplies the mediator. The flag beside each handler
// says whether the meeting screen must be the active view.
const std::unordered_map<std::string, AfterHostLoginMediator::Route> &
AfterHostLoginMediator::routes()
{
    using M = AfterHostLoginMediator;
    static const std::unordered_map<std::string, Route> table{
        {NoticeBoard::SAVE_MEDIA_SERVER_URL, {&M::saveMediaServerUrl, false}},
        {NoticeBoard::POPULATE_ATTENDEES_LIST, {&M::populateAttendeesList, true}},
        {NoticeBoard::UPDATE_ATTENDEES_HEADER_TEXT, {&M::updateAttendeesHeaderText, true}},
        {NoticeBoard::NEW_USER_CONNECTED, {&M::newUserConnected, true}},
        {NoticeBoard::NEW_USER_DISCONNECTED, {&M::newUserDisconnected, true}},
        {NoticeBoard::NETSTREAM_RECEIVED, {&M::netStreamReceived, true}},
        {NoticeBoard::CHANGE_CAMMIC_ICON, {&M::changeCammicIconReport, true}},
        {NoticeBoard::REMOVE_CAM_VIEW, {&M::removeCamView, true}},
        // The camera settings follow the host's layout whatever is shown; the pods only
        // while the meeting screen is.
        {NoticeBoard::CHANGE_SCREEN_LAYOUT, {&M::changeScreenLayoutReport, false}},
        {NoticeBoard::PLAY_SHARE_SCREEN_STREAM, {&M::playShareScreenStream, true}},
        {NoticeBoard::STOP_SHARE_SCREEN_STREAM, {&M::stopShareScreenStream, true}},
        {NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED, {&M::slidePresenterOptionChanged, true}},
        {NoticeBoard::NETCONNECTION_LOST, {&M::connectionLost, false}},
        {NoticeBoard::INVITATIONS_SEND_SUCCESS, {&M::invitationsSent, false}},
        {NoticeBoard::SEND_EMAIL_GUEST_SUCCESS, {&M::guestEmailSent, false}},
        {NoticeBoard::POPULATE_UPLOADED_FILES, {&M::populateUploadedFiles, true}},
        // The popup is made whatever is shown; it is opened only over the meeting screen.
        {NoticeBoard::GET_ADDRESSBOOK_SUCCESS, {&M::addressBookRead, false}},
        {NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS, {&M::guestsRemoved, false}},
        {NoticeBoard::INVITATIONS_SEND_FAILED, {&M::invitationsFailed, false}},
        {NoticeBoard::SEND_EMAIL_GUEST_FAILED, {&M::guestEmailFailed, false}},
        {NoticeBoard::GET_ADDRESSBOOK_FAILED, {&M::addressBookFailed, false}},
        {NoticeBoard::DELETE_GUEST_INVITATION_FAILED, {&M::guestRemovalFailed, false}},
        {NoticeBoard::PRESENT_SLIDE_RESULT, {&M::presentSlideResult, true}},
        {NoticeBoard::RECEIVE_ENTIRE_MESSAGES, {&M::receiveEntireMessages, true}},
        {NoticeBoard::NEW_MESSAGE, {&M::newMessage, true}},
        {NoticeBoard::REMOVE_MEETING_ROOM_CHAT, {&M::removeMeetingRoomChat, true}},
        {NoticeBoard::UPDATE_TYPING_STATUS, {&M::updateTypingStatus, true}},
        {NoticeBoard::SET_GUEST_RIGHTS, {&M::setGuestRightsReport, true}},
        {NoticeBoard::CHANGE_SPECIFIC_GUEST_RIGHT, {&M::changeSpecificGuestRightReport, true}},
        {NoticeBoard::UPDATE_VIDEO_STATUS, {&M::updateVideoStatus, true}},
    };
    return table;
}

// The screen given at construction. It need not be the one on show, which is what
// activeMeetingScreen() returns and what the notification handlers work on.
AfterHostLoginView *AfterHostLoginMediator::afterHostLoginView() const
{
    return screen.data();
}

// Gives null when no view is active and also when the active view is of another type, as
// qobject_cast does for both. Callers ask again each time instead of keeping the pointer, since
// the view may have changed by the time a signal or an answer arrives.
AfterHostLoginView *AfterHostLoginMediator::activeMeetingScreen()
{
    return qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
}

void AfterHostLoginMediator::saveMediaServerUrl(const mvc::Notification &)
{
    sendNotification(ApplicationFacade::CONNECT_REMOTE_OBJECT);
}

// Hands the same list to the attendees pod, the chat and the screen itself, so that the three
// agree on who is present. If the list asks for it, the microphone and camera icons are then set
// again from the shared object, one attendee at a time.
void AfterHostLoginMediator::populateAttendeesList(const mvc::Notification &notification)
{
    AfterHostLoginView *meeting = activeMeetingScreen();
    const rtmp::amf::Value list = AmfVariant::fromBody(notification.getBody());
    meeting->attendeesList()->setDataProvider(list);
    meeting->chatComponent()->setDataProvider(list);
    meeting->setListDataProvider(list);
    if (!MediaRecord(list).isLooseTrue("forceRedrawOfIcons"))
        return;
    const auto *cammic =
        qobject_cast<const SharedObject *>(UtilityClass::getInstance()->cammicSO());
    // The cast gives null when no shared object is set or it is of another class; the new list
    // then stays without the redraw.
    if (!cammic)
        return;
    const rtmp::amf::Value data = cammic->data();
    // The text of a slot is split at single spaces with empty parts kept, so position matters:
    // "microphone camera" turns both icons on, "microphone" only the first, and " camera" gives an
    // empty first word and turns on only the second. value() returns an empty string for a word
    // that is not there.
    auto redraw = [&](const std::string &key, const rtmp::amf::Value &value) {
        const QStringList words = MediaRecord::toText(value).split(QLatin1Char(' '));
        changeCammicIcon(meeting, QString::fromStdString(key),
                         words.value(0) == QLatin1String("microphone"),
                         words.value(1) == QLatin1String("camera"));
    };
    if (data.isObject()) {
        for (const rtmp::amf::Value::Member &slot : data.asObject().members)
            redraw(slot.first, slot.second);
    } else if (data.isArray()) {
        // The key of a slot is the attendee's name for the icon, so of an array only the
        // associative entries, which have such keys, are read.
        for (const rtmp::amf::Value::Member &slot : data.asArray().assoc)
            redraw(slot.first, slot.second);
    }
}

void AfterHostLoginMediator::updateAttendeesHeaderText(const mvc::Notification &)
{
    activeMeetingScreen()->attendeesList()->updateHeaderText();
}

// Adds the user to the same three places that populateAttendeesList() fills, then records the
// current general guest rights under the user's ID. Rights set for one guest later can so differ
// from the general ones.
void AfterHostLoginMediator::newUserConnected(const mvc::Notification &notification)
{
    const rtmp::amf::Value user = AmfVariant::fromBody(notification.getBody());
    AfterHostLoginView *meeting = activeMeetingScreen();
    meeting->attendeesList()->addConnectedUser(user);
    meeting->chatComponent()->addConnectedUser(user);
    meeting->addConnectedUser(user);
    UtilityClass *state = UtilityClass::getInstance();
    // This is a local copy of the map; without setGuestRightsArray() below, the new entry would be
    // lost.
    UtilityClass::GuestRightsMap rights = state->guestRightsArray();
    rights.insert(MediaRecord(user).text("ID"), state->guestRights());
    state->setGuestRightsArray(rights);
}

void AfterHostLoginMediator::newUserDisconnected(const mvc::Notification &notification)
{
    const rtmp::amf::Value user = AmfVariant::fromBody(notification.getBody());
    AfterHostLoginView *meeting = activeMeetingScreen();
    meeting->attendeesList()->removeDisconnectedUser(user);
    meeting->chatComponent()->removeDisconnectedUser(user);
    meeting->removeDisconnectedUser(user);
    UtilityClass *state = UtilityClass::getInstance();
    UtilityClass::GuestRightsMap rights = state->guestRightsArray();
    // remove() returns how many entries went, so the map is written back only if the user had one.
    if (rights.remove(MediaRecord(user).text("ID")) > 0)
        state->setGuestRightsArray(rights);
}

// The pointer form of any_cast gives null for a body of another type instead of throwing, so such
// a notification is ignored.
void AfterHostLoginMediator::netStreamReceived(const mvc::Notification &notification)
{
    const auto *record = std::any_cast<StreamRecord>(&notification.getBody());
    if (record)
        addNetStream(activeMeetingScreen(), *record);
}

void AfterHostLoginMediator::changeCammicIconReport(const mvc::Notification &notification)
{
    const MediaRecord record(AmfVariant::fromBody(notification.getBody()));
    changeCammicIcon(activeMeetingScreen(), record.text("name"), record.isLooseTrue("mic"),
                     record.isLooseTrue("cam"));
}

// Used both for a single report and for the redraw in populateAttendeesList(). The icons are
// changed first and the refresh follows, so that the refresh works on the new state.
void AfterHostLoginMediator::changeCammicIcon(AfterHostLoginView *meeting, const QString &name,
                                              bool mic, bool cam)
{
    meeting->attendeesList()->showHideCammicIcon(mic, cam, name);
    meeting->attendeesList()->forceRefreshOfAttendees();
}

void AfterHostLoginMediator::removeCamView(const mvc::Notification &notification)
{
    removeCameraView(activeMeetingScreen(), NotificationBody::text(notification.getBody()));
}

// Looks on the stage first, then only in the container that the current pod uses: the live-video
// pod's content while that pod is visible, otherwise the webcam strip. A tile left in the
// container not in use therefore counts as not shown, a case addNetStream() has to deal with.
bool AfterHostLoginMediator::isTileShown(AfterHostLoginView *meeting, const QString &name)
{
    if (!meeting)
        return false;
    if (meeting->fullScreenTile() && meeting->fullScreenTile()->objectName() == name)
        return true;
    if (meeting->videoConferencing()->visible())
        return meeting->videoConferencing()->maincontent()->contains(name);
    return meeting->videoComp()->contains(name);
}

namespace {

// A tile that no container holds and that is not on the stage is gone for good.
void discardLooseTiles(AfterHostLoginView *meeting, const QList<QObject *> &tiles)
{
    // Call this after the tiles were taken out of their containers and off the stage, since it
    // spares those still held by one of them. deleteLater() lets a signal handler of the tile that
    // may be running finish first, and a tile listed twice is still deleted once.
    for (QObject *each : tiles) {
        auto *tile = qobject_cast<VideoTile *>(each);
        if (!tile || tile == meeting->fullScreenTile() || meeting->videoComp()->contains(tile) ||
            meeting->videoConferencing()->maincontent()->contains(tile))
            continue;
        tile->deleteLater();
    }
}

// Collects the elements before a removeByName(), after which the container could no longer name
// them for discardLooseTiles(). It returns all matches, not just the first, and skips null
// elements.
QList<QObject *> tilesNamed(const ElementList *container, const QString &name)
{
    QList<QObject *> found;
    for (QObject *element : container->items()) {
        if (element && element->objectName() == name)
            found.append(element);
    }
    return found;
}

} // namespace

// Starts playback if asked, then brings the tile for this name in line with the record: without a
// camera the tile goes, with one a tile is made unless the name is already shown. At the end the
// visible pod's click handler is run. A record whose stream is null changes nothing.
void AfterHostLoginMediator::addNetStream(AfterHostLoginView *meeting, const StreamRecord &record)
{
    NetStream *stream = record.stream.data();
    if (!stream)
        return;
    // On iOS the name "anna" is played as "anna_H263". The suffix serves playback only; the tile,
    // the comparison with the client's ID and all lookups use the plain name.
    const QString playedName =
        Platform::isIos() ? record.name + QLatin1String("_H263") : record.name;
    if (record.playNow)
        stream->play(playedName);
    // Nobody wants to hear their own microphone back.
    if (record.name == UtilityClass::getInstance()->clientID())
        media::StreamPlayer::ensure(stream)->setSoundOff(true);

    // The notification comes back to removeCamView() in this class, so a participant who turns the
    // camera off loses the tile by the same path as one reported by others.
    if (!record.cam) {
        sendNotification(NoticeBoard::REMOVE_CAM_VIEW, record.name);
    } else if (!isTileShown(meeting, record.name)) {
        // The meeting screen is the tile's parent: it deletes the tile with itself, and
        // onDoubleClick() finds the screen through parent().
        auto *tile = new VideoTile(record.name, meeting);
        QObject::connect(tile, &VideoTile::doubleTapped, tile,
                         [this](VideoTile *tapped) { onDoubleClick(tapped); });
        // While the live-video pod is visible, isTileShown() does not look into the strip, so an
        // old tile of this name may still stand there. It is noted, taken out and discarded before
        // the new one is appended; otherwise the strip would hold two tiles with one name.
        const QList<QObject *> stale = tilesNamed(meeting->videoComp(), record.name);
        meeting->videoComp()->removeByName(record.name);
        discardLooseTiles(meeting, stale);
        meeting->videoComp()->append(tile);
        tile->attach(stream);
    }

    // The pod shown runs its switch again, so the tiles stand where it shows them.
    if (meeting->videoConferencing()->visible())
        meeting->btn_videoConferencing_clickHandler();
    else if (meeting->documentCenter()->visible())
        meeting->btn_docCenter_clickHandler();
    else if (meeting->presentSlide()->visible())
        meeting->btn_presentSlide_clickHandler();
}

// Takes the named camera out of wherever it may stand: strip, live-video content or stage. The
// order is to note the tiles, remove them, and only then discard them. An unknown name leaves
// everything as it is.
void AfterHostLoginMediator::removeCameraView(AfterHostLoginView *meeting, const QString &name)
{
    if (!isTileShown(meeting, name))
        return;
    QList<QObject *> removed = tilesNamed(meeting->videoComp(), name);
    if (meeting->videoConferencing()->visible()) {
        removed += tilesNamed(meeting->videoConferencing()->maincontent(), name);
        meeting->videoConferencing()->maincontent()->removeByName(name);
    }
    meeting->videoComp()->removeByName(name);
    // The tile on the stage is in neither container, as onDoubleClick() took it out, so it needs
    // its own step. Without the reset of videoFullScreen the next double tap on another tile would
    // be taken as leaving the stage instead of entering it.
    VideoTile *staged = meeting->fullScreenTile();
    if (staged && staged->objectName() == name) {
        meeting->setFullScreenTile(nullptr);
        removed.append(staged);
        fullScreenName = QString();
        videoFullScreen = false;
    }
    // This has to come last: a tile still in a container or on the stage is passed over and would
    // not be deleted.
    discardLooseTiles(meeting, removed);
}

// A toggle between container and stage, steered by videoFullScreen. The first double tap moves the
// tapped tile to the stage at the stage's size; the next one puts the staged tile back at its
// normal size. The same tile object is moved both ways, so its video surface stays attached to its
// stream.
void AfterHostLoginMediator::onDoubleClick(VideoTile *tile)
{
    AfterHostLoginView *meeting = qobject_cast<AfterHostLoginView *>(tile->parent());
    if (!meeting)
        return;
    if (!videoFullScreen) {
        fullScreenName = tile->objectName();
        tile->setSize(meeting->stageWidth(), meeting->stageHeight());
        if (meeting->videoConferencing()->visible())
            meeting->videoConferencing()->maincontent()->remove(tile);
        else
            meeting->videoComp()->remove(tile);
        meeting->setFullScreenTile(tile);
        videoFullScreen = true;
        return;
    }
    // If the tile belongs to a screen that is no longer active, nothing is moved and only the flag
    // is cleared below.
    if (meeting == activeMeetingScreen()) {
        // The tile on the stage goes back, even if the double tap came from another one; the
        // tapped tile is used only if the stage is empty.
        VideoTile *staged = meeting->fullScreenTile() ? meeting->fullScreenTile() : tile;
        meeting->setFullScreenTile(nullptr);
        // The container is chosen by the pod visible now, which may differ from the one the tile
        // came from. The tile is appended, so it returns to the end and not to its old place.
        if (meeting->videoConferencing()->visible())
            meeting->videoConferencing()->maincontent()->append(staged);
        else
            meeting->videoComp()->append(staged);
        staged->setSize(VideoTile::TILE_WIDTH, VideoTile::TILE_HEIGHT);
        fullScreenName = QString();
    }
    videoFullScreen = false;
}

namespace {

// Only these four values decide whether a camera restart is needed; a difference in any other
// setting does not count.
bool sameCapture(const media::CaptureSettings &a, const media::CaptureSettings &b)
{
    return a.width == b.width && a.height == b.height && a.frameRate == b.frameRate &&
           a.h264Level == b.h264Level;
}

} // namespace

// Stores the host's camera settings, restarts this user's camera if they change the capture, and
// then applies the layout if the meeting screen is shown. Two different quality or size values can
// lead to the same capture settings, so the results of forLayout() are compared, not the raw
// numbers. The settings in use must be worked out before the two setters overwrite the fields they
// come from.
void AfterHostLoginMediator::changeScreenLayoutReport(const mvc::Notification &notification)
{
    const MediaRecord record(AmfVariant::fromBody(notification.getBody()));
    UtilityClass *state = UtilityClass::getInstance();
    // The camera was started with the settings these two fields gave then.
    const media::CaptureSettings inUse =
        media::CaptureSettings::forLayout(state->cameraResolution(), state->cameraQuality());
    state->setCameraQuality(qint32(record.wholeNumber("liveVideoConferencingBoxQuality")));
    state->setCameraResolution(qint32(record.wholeNumber("liveVideoConferencingBoxSize")));
    const media::CaptureSettings asked =
        media::CaptureSettings::forLayout(state->cameraResolution(), state->cameraQuality());
    // A host writes the record at every pod switch. A restart closes the streams, so that every
    // tile of this camera leaves every screen and comes back; only new capture settings are
    // worth that.
    if (state->publishVideo() && !sameCapture(asked, inUse)) {
        // START_WEBCAM serves for stopping and for starting, depending on the publishing flag, so
        // the flag is set before each of the two notifications. It ends up true, as it was on
        // entry.
        state->setPublishVideo(false);
        sendNotification(ApplicationFacade::START_WEBCAM, state->cameraName());
        state->setPublishVideo(true);
        sendNotification(ApplicationFacade::START_WEBCAM, state->cameraName());
    }
    // This route runs without the meeting screen too, hence the test here.
    if (AfterHostLoginView *meeting = activeMeetingScreen()) {
        const QString layout = record.text("bigBoxVisible");
        const QString fullscreen = record.text("fullscreen");
        meeting->changeScreenLayout(layout.isNull() ? QString() : layout);
        meeting->setToggleView(fullscreen.isNull() ? QString() : fullscreen);
    }
}

void AfterHostLoginMediator::playShareScreenStream(const mvc::Notification &notification)
{
    const auto *record = std::any_cast<StreamRecord>(&notification.getBody());
    if (record)
        addShareDesktopStream(activeMeetingScreen(), *record);
}

void AfterHostLoginMediator::stopShareScreenStream(const mvc::Notification &)
{
    removeShareDesktopScreen(activeMeetingScreen());
}

// Puts the desktop surface into its area if it is not there yet, plays the stream on it and shows
// it in place of the logo. The stream is remembered in desktopStream so that
// removeShareDesktopScreen() can close it later.
void AfterHostLoginMediator::addShareDesktopStream(AfterHostLoginView *meeting,
                                                   const StreamRecord &record)
{
    ShareDesktopArea *area = meeting->mainGroupVideo();
    if (!area->hasChild()) {
        // The surface is made once and kept by the mediator, so the size signal is connected once
        // only. The surface is also the context object of that connection, which ends with it.
        if (!desktopSurface) {
            desktopSurface = std::make_unique<media::VideoSurface>();
            QObject::connect(desktopSurface.get(), &media::VideoSurface::naturalSizeChanged,
                             desktopSurface.get(), [this] { resizeShareDesktopStream(); });
        }
        desktopSurface->setSmoothing(true);
        desktopSurface->attachNetStream(nullptr);
        area->addChild(desktopSurface.get());
    }
    media::VideoSurface *surface = area->videoObject();
    desktopStream = record.stream;
    // With a null stream the visibility of the area and the logo stays as it was.
    if (!desktopStream)
        return;
    desktopStream->play(record.name);
    surface->attachNetStream(desktopStream.data());
    area->setVisible(true);
    meeting->setImgMainLogoVisible(false);
    // The surface signals only a change of size. A new stream of the same size as the last may
    // bring no signal, so the picture is fitted here as well.
    resizeShareDesktopStream();
}

// Closes the stream, empties the surface and brings the logo back. The surface itself remains a
// child of the area, so the next share finds hasChild() true and reuses it. Without a running
// share only the visibility is set.
void AfterHostLoginMediator::removeShareDesktopScreen(AfterHostLoginView *meeting)
{
    if (desktopStream) {
        desktopStream->close();
        desktopStream = nullptr;
    }
    if (desktopSurface) {
        // The stream is detached before the picture is cleared, so that no frame from it can fill
        // the surface again.
        desktopSurface->attachNetStream(nullptr);
        desktopSurface->clear();
    }
    meeting->mainGroupVideo()->setVisible(false);
    meeting->setImgMainLogoVisible(true);
}

// Runs on a size change of the video and at the start of a share. It can be called from a signal
// at a time when another screen is shown, so it checks for the screen and the surface itself.
void AfterHostLoginMediator::resizeShareDesktopStream()
{
    AfterHostLoginView *meeting = activeMeetingScreen();
    if (!meeting || !meeting->mainGroupVideo()->hasChild())
        return;
    ShareDesktopArea *area = meeting->mainGroupVideo();
    const media::VideoSurface *surface = area->videoObject();
    // A surface without a picture reports 0, and then the last known size stays. After a share of
    // 1280 by 720, a new one is fitted to 1280 by 720 until its own size is known. Before the
    // first known size both fields can be 0 and nothing is fitted.
    if (surface->videoWidth() > 0)
        desktopWidth = surface->videoWidth();
    if (surface->videoHeight() > 0)
        desktopHeight = surface->videoHeight();
    if (desktopWidth == 0 || desktopHeight == 0)
        return;
    area->fitPicture(desktopWidth, desktopHeight);
}

void AfterHostLoginMediator::slidePresenterOptionChanged(const mvc::Notification &notification)
{
    AfterHostLoginView *meeting = activeMeetingScreen();
    meeting->presentSlide()->slideOptionSetting(AmfVariant::fromBody(notification.getBody()));
    meeting->changePresentSlide();
}

void AfterHostLoginMediator::connectionLost(const mvc::Notification &)
{
    showConnectionLossPopup();
}

// The fields of the popup are enabled again here and in invitationsFailed(), so that either answer
// ends the wait.
void AfterHostLoginMediator::invitationsSent(const mvc::Notification &)
{
    reenableInvitationPopup();
    UtilityClass::getInstance()->showAlert(tr("Information"),
                                           tr("The Invitation(s) have been sent."), tr("OK"));
}

void AfterHostLoginMediator::guestEmailSent(const mvc::Notification &)
{
    reenableAddressBookPopup();
    UtilityClass::getInstance()->showAlert(tr("Information"), tr("The Email(s) have been sent."),
                                           tr("OK"));
}

void AfterHostLoginMediator::showConnectionLossPopup()
{
    // The popup host owns the popup once it is shown.
    auto *popup = new MyPopupComponent;
    // The handler captures nothing of this mediator and looks up the meeting screen when the popup
    // closes. If the user has left that screen by then, there is no logout to trigger.
    QObject::connect(popup, &MyPopupComponent::closed, popup, [] {
        if (AfterHostLoginView *meeting = activeMeetingScreen())
            meeting->btn_logout_clickHandler();
    });
    popup->show(tr(LOSS_TITLE), tr(LOSS_MESSAGE), tr(LOSS_BUTTON));
}

// Brings publishing in line with the toggle on the screen: "cam" stands for the camera, any other
// kind for the microphone. The flag is taken from the button, not from an argument, so callers
// have to set the button first. The same call therefore starts or stops, depending on the button.
void AfterHostLoginMediator::startStream(const QString &kind, const QString &cameraName)
{
    UtilityClass *state = UtilityClass::getInstance();
    // The screen given at construction is preferred; the active one is used only when that is
    // gone.
    AfterHostLoginView *view = screen ? screen.data() : activeMeetingScreen();
    // Takes a pointer to the getter, so the button is fetched only when there is a view. Without a
    // view the result is false, and the stream is asked to stop.
    auto buttonSelected = [view](ScreenButton *(AfterHostLoginView::*button)() const) {
        return view && (view->*button)()->selected();
    };
    if (kind == QLatin1String("cam")) {
        state->setPublishVideo(buttonSelected(&AfterHostLoginView::btnWebcam));
        sendNotification(ApplicationFacade::START_WEBCAM, cameraName);
    } else {
        state->setPublishAudio(buttonSelected(&AfterHostLoginView::btnHandfree));
        sendNotification(ApplicationFacade::START_AUDIO);
    }
}

// From here to sendInvitations() the methods turn a call into an application notification, most
// with the argument as its body. They change no state here and return no result; an answer, where
// there is one, arrives as a notification through routes().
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

// Takes no argument because the rights to send are read from UtilityClass;
// updateSingleGuestRights() carries its own map instead.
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

// The meeting is identified by the login data. The answer comes to addressBookRead() or
// addressBookFailed().
void AfterHostLoginMediator::getAddressBook()
{
    const QString meeting =
        UtilityClass::getInstance()->loginConfiguration().value(QStringLiteral("conference_id"));
    sendNotification(ApplicationFacade::GET_ADDRESS_BOOK_DATA,
                     QVariantMap{{QStringLiteral("conference_id"), meeting}});
}

void AfterHostLoginMediator::populateUploadedFiles(const mvc::Notification &notification)
{
    populateDocumentCenter(NotificationBody::text(notification.getBody()));
}

// Fills the document pod with the listing and hides the delete button for anyone who is not the
// host. The button is only ever hidden here, never shown again.
void AfterHostLoginMediator::populateDocumentCenter(const QString &listing)
{
    AfterHostLoginView *meeting = activeMeetingScreen();
    if (!meeting)
        return;
    meeting->documentCenter()->setDataProvider(listing);
    if (!UtilityClass::getInstance()->isHost())
        meeting->documentCenter()->btnDeleteFile()->setVisible(false);
}

// Fills the list of an existing popup only. If none was made yet, the answer is dropped, and no
// popup is created just to hold it.
void AfterHostLoginMediator::setAddressListDataProvider(const QString &answer)
{
    if (AddressBookPopup *popup = addressBookPopup(false))
        popup->addressBookList()->setDataProvider(answer);
}

// Returns the one address book popup that UtilityClass keeps. With make false it gives null when
// there is none, which suits callers that only update it; with make true it creates the popup,
// stores it and connects its three signals. The connections are made only on creation, so repeated
// calls do not make a handler run twice.
AddressBookPopup *AfterHostLoginMediator::addressBookPopup(bool make)
{
    UtilityClass *state = UtilityClass::getInstance();
    auto *popup = qobject_cast<AddressBookPopup *>(state->addressPopup());
    if (popup || !make)
        return popup;
    popup = new AddressBookPopup;
    state->setAddressPopup(popup);
    // The popup outlives any one mediator object, so each event finds the registered one.
    auto registered = [] {
        return ApplicationFacade::getInstance().retrieveMediator<AfterHostLoginMediator>(NAME);
    };
    QObject::connect(popup, &AddressBookPopup::closeaddressbookpopup, popup, [popup] {
        popup->resetAllFields();
        popup->close();
    });
    QObject::connect(popup, &AddressBookPopup::deleteGuests, popup, [popup, registered] {
        if (AfterHostLoginMediator *mediator = registered())
            mediator->sendNotification(ApplicationFacade::DELETE_GUEST_INVITATION,
                                       popup->getSelectedGustEmails());
    });
    // Builds the request from the login data and the popup: the chosen addresses are joined with
    // commas and no spaces, so two guests give one text with a single comma between them.
    QObject::connect(popup, &AddressBookPopup::sendEmailToGuests, popup, [popup, registered] {
        AfterHostLoginMediator *mediator = registered();
        if (!mediator)
            return;
        const KeyValueRecord login = UtilityClass::getInstance()->loginConfiguration();
        GuestEmailRequest request;
        request.conference_id = login.value(QStringLiteral("conference_id"));
        request.emails = popup->getSelectedGustEmails().join(QLatin1Char(','));
        request.msg = popup->message();
        request.host_email = login.value(QStringLiteral("email"));
        request.host_name = login.value(QStringLiteral("name"));
        // The fields are locked before the request goes out and unlocked by guestEmailSent() or
        // guestEmailFailed(). Locking after sending could undo an unlock if the answer came during
        // the call. When no mediator is registered, the handler has already returned and the
        // fields stay usable.
        popup->setFieldsEnable(false);
        mediator->sendNotification(ApplicationFacade::SEND_GUEST_EMAIL, request);
    });
    return popup;
}

// The popup is made even if the user has left the meeting screen meanwhile, but then neither
// opened nor filled. Otherwise setAddressListDataProvider() finds the popup just stored in
// UtilityClass.
void AfterHostLoginMediator::addressBookRead(const mvc::Notification &notification)
{
    AddressBookPopup *popup = addressBookPopup(true);
    if (!activeMeetingScreen())
        return;
    popup->show(QString());
    setAddressListDataProvider(NotificationBody::text(notification.getBody()));
}

void AfterHostLoginMediator::guestsRemoved(const mvc::Notification &notification)
{
    setAddressListDataProvider(NotificationBody::text(notification.getBody()));
}

// Does nothing when no invitation popup exists, as the cast of a null pointer is null.
void AfterHostLoginMediator::reenableInvitationPopup()
{
    if (auto *popup =
            qobject_cast<InviteGuestView *>(UtilityClass::getInstance()->invitationPopup()))
        popup->setFieldsEnable(true);
}

void AfterHostLoginMediator::reenableAddressBookPopup()
{
    if (AddressBookPopup *popup = addressBookPopup(false))
        popup->setFieldsEnable(true);
}

void AfterHostLoginMediator::invitationsFailed(const mvc::Notification &)
{
    // What the host typed stays, so that sending again is one tap.
    reenableInvitationPopup();
    UtilityClass::getInstance()->showAlert(
        tr("Warning"),
        tr("The invitation(s) could not be sent. Nothing was sent; please try again."), tr("OK"));
}

void AfterHostLoginMediator::guestEmailFailed(const mvc::Notification &)
{
    reenableAddressBookPopup();
    UtilityClass::getInstance()->showAlert(
        tr("Warning"), tr("The e-mail(s) could not be sent. Nothing was sent; please try again."),
        tr("OK"));
}

void AfterHostLoginMediator::addressBookFailed(const mvc::Notification &)
{
    UtilityClass::getInstance()->showAlert(
        tr("Warning"), tr("The address book could not be read. Please try again."), tr("OK"));
}

// Tells a failed removal from a removal that worked but was followed by a failed read of the list.
// With 2 removed of 5 the host reads "2 of 5"; with 5 of 5 the message says that the guests are
// gone and the book should be opened again.
void AfterHostLoginMediator::guestRemovalFailed(const mvc::Notification &notification)
{
    const QVariantMap progress = NotificationBody::variantMap(notification.getBody());
    const int removed = progress.value(QStringLiteral("removed")).toInt();
    const int total = progress.value(QStringLiteral("total")).toInt();
    const QString message =
        removed >= total ? tr("The guest(s) were removed, but the address book could not be read "
                              "again. Please open it again.")
                         : tr("%1 of %2 guest(s) were removed from the address book; the others "
                              "were not. Please try again.")
                               .arg(removed)
                               .arg(total);
    UtilityClass::getInstance()->showAlert(tr("Warning"), message, tr("OK"));
}

// This handler and those below for chat messages, typing and video status use the screen without a
// null check. They depend on their routes being marked as needing the meeting screen.
void AfterHostLoginMediator::presentSlideResult(const mvc::Notification &notification)
{
    activeMeetingScreen()->presentSlide()->populatePresentSlides(
        NotificationBody::text(notification.getBody()));
}

void AfterHostLoginMediator::receiveEntireMessages(const mvc::Notification &notification)
{
    activeMeetingScreen()->chatComponent()->populateAllMessages(
        AmfVariant::fromBody(notification.getBody()));
}

void AfterHostLoginMediator::newMessage(const mvc::Notification &notification)
{
    activeMeetingScreen()->chatComponent()->addNewMessage(
        AmfVariant::fromBody(notification.getBody()));
}

void AfterHostLoginMediator::removeMeetingRoomChat(const mvc::Notification &)
{
    activeMeetingScreen()->chatComponent()->removeAllChatMessages();
}

void AfterHostLoginMediator::updateTypingStatus(const mvc::Notification &notification)
{
    activeMeetingScreen()->chatComponent()->setTypingStatus(
        AmfVariant::fromBody(notification.getBody()));
}

// Converts the AMF body to a variant map, the form that GuestRights::granted() and the pods take.
void AfterHostLoginMediator::setGuestRightsReport(const mvc::Notification &notification)
{
    setGuestRights(AmfVariant::toVariantMap(AmfVariant::fromBody(notification.getBody())));
}

void AfterHostLoginMediator::changeSpecificGuestRightReport(const mvc::Notification &notification)
{
    setSpecificGuestRights(AmfVariant::toVariantMap(AmfVariant::fromBody(notification.getBody())));
}

// Draws attention to the collapsed button bar when the new rights would switch the microphone or
// camera toggle on or off. It compares the rights with the toggles as they stand, so it must run
// before setBtnHandfreeEnabled() and setBtnWebcamEnabled(); after them there would be no
// difference left to find.
void AfterHostLoginMediator::checkBlinkButtonin(AfterHostLoginView *meeting,
                                                const QVariantMap &guestRights)
{
    if (meeting->btnHideShow()->selected())
        return;
    // For example, an enabled microphone toggle with "VOIP" not granted gives true != false, so
    // the button blinks; enabled and granted gives no change.
    auto changes = [&](const ScreenButton *toggle, const char *field) {
        return toggle->enabled() != GuestRights::granted(guestRights, field);
    };
    if (changes(meeting->btnHandfree(), "VOIP") || changes(meeting->btnWebcam(), "LIVE_VIDEO"))
        meeting->btnHideShow()->collapseSkin()->blinking()->play();
}

// Applies the general guest rights to this user's screen. The host is left out, since these rights
// limit guests only. The order matters: blink check against the old toggles, then the stored
// permissions, then the stop of what is no longer allowed, and the toggles' enabled state last.
void AfterHostLoginMediator::setGuestRights(const QVariantMap &guestRights)
{
    AfterHostLoginView *meeting = activeMeetingScreen();
    UtilityClass *state = UtilityClass::getInstance();
    if (!meeting || state->isHost())
        return;
    meeting->chatComponent()->setChatControl(guestRights);
    meeting->setDocumentCenterRights(guestRights);
    checkBlinkButtonin(meeting, guestRights);
    const bool voice = GuestRights::granted(guestRights, "VOIP");
    const bool video = GuestRights::granted(guestRights, "LIVE_VIDEO");
    state->setAllowAudio(voice);
    state->setAllowVideo(video);
    // A withdrawn right stops what it allowed before the toggle goes grey.
    if (!voice && meeting->btnHandfree()->selected()) {
        // startStream() reads the toggle to decide between start and stop, so the toggle has to be
        // off before the call. Left on, the call would set the publishing flag to true again.
        meeting->btnHandfree()->setSelected(false);
        state->setPublishAudio(false);
        meeting->mediator()->startStream(QStringLiteral("mic"));
    }
    meeting->setBtnHandfreeEnabled(voice);
    if (!video && meeting->btnWebcam()->selected()) {
        meeting->btnWebcam()->setSelected(false);
        state->setPublishVideo(false);
        meeting->mediator()->startStream(QStringLiteral("cam"));
    }
    meeting->setBtnWebcamEnabled(video);
}

// Applies rights meant for one guest. It differs from setGuestRights() in how it finds a running
// stream: the publishing flags are asked, not the toggles, and the stop goes through the screen's
// own click handler.
void AfterHostLoginMediator::setSpecificGuestRights(const QVariantMap &guestRights)
{
    AfterHostLoginView *meeting = activeMeetingScreen();
    if (!meeting)
        return;
    UtilityClass *state = UtilityClass::getInstance();
    // Like in setGuestRights(), this has to precede the change of the toggles at the end.
    checkBlinkButtonin(meeting, guestRights);
    meeting->chatComponent()->setChatControl(guestRights);
    meeting->setDocumentCenterRights(guestRights);
    const bool voice = GuestRights::granted(guestRights, "VOIP");
    const bool video = GuestRights::granted(guestRights, "LIVE_VIDEO");
    state->setAllowVideo(video);
    state->setAllowAudio(voice);
    // Only a stream that is running and has lost its right is stopped; a granted right enables the
    // toggle but starts nothing by itself. The toggle is turned off first, so that the click
    // handler meets it in the off state.
    if (state->publishVideo() && !video) {
        meeting->btnWebcam()->setSelected(false);
        meeting->button_WebCam_clickHandler(QStringLiteral("cam"));
    }
    if (state->publishAudio() && !voice) {
        meeting->btnHandfree()->setSelected(false);
        meeting->button_WebCam_clickHandler(QStringLiteral("mic"));
    }
    meeting->setBtnHandfreeEnabled(voice);
    meeting->setBtnWebcamEnabled(video);
}

void AfterHostLoginMediator::updateVideoStatus(const mvc::Notification &notification)
{
    activeMeetingScreen()->presentVideo()->setYouTubePlayerStatusForGuest(
        AmfVariant::fromBody(notification.getBody()));
}
