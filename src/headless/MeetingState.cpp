/*
 * Turns the view on screen into one JSON object by reading its getters and those of its parts.
 * describeScreen() picks by the view's type: a meeting screen goes to describeMeeting(), a login
 * screen gives just its error text. describeMeeting() collects the attendee rows and buttons
 * itself and nests what the helpers return for tiles, slides, online video and sound. Sound levels
 * come from the shared MeetingSound instance, the rest from the view's own objects. No state is
 * kept between calls, and the objects are read without locks, so call it on the thread they live
 * in.
 */
#include "MeetingState.h"

#include "Views/components/AfterHostLoginView.h"
#include "Views/components/TivoraLoginView.h"

#include "media/MediaClock.h"
#include "media/MeetingSound.h"
#include "media/StreamPlayer.h"

#include <QJsonArray>

namespace {

// How the tile's stream plays: how far behind the newest arrival, the gaps in its sound, and
// the stream times last played with the clock time they played at (MediaClock, which every
// process on the machine shares: a publisher's stream start gives the delay from capture).
QJsonObject play(const VideoTile *tile)
{
    // The cast gives null when the surface holds no stream or one that isn't a NetStream.
    const auto *stream = qobject_cast<NetStream *>(tile->surface()->stream());
    // The const is dropped for this lookup only; the stream isn't changed here.
    const media::StreamPlayer *player = media::StreamPlayer::of(const_cast<NetStream *>(stream));
    // A tile without a player reports an empty object, which a reader can tell apart from a player
    // whose timings are still 0.
    if (!player)
        return {};
    // The timing fields below all come from this one copy, so they belong together; soundPlayed()
    // is a separate call and not part of it.
    const media::PlayTiming timing = player->timing();
    // QJsonValue has constructors for int, qint64 and double but none for unsigned types, so
    // counters here and below are cast to qint64 to keep the choice unambiguous.
    return {{QStringLiteral("behindMs"), timing.behindMs},
            {QStringLiteral("longestSoundGapMs"), timing.longestSoundGapMs},
            {QStringLiteral("soundGaps"), timing.soundGaps},
            {QStringLiteral("soundPlayed"), qint64(player->soundPlayed())},
            {QStringLiteral("soundTimestampMs"), timing.soundTimestampMs},
            {QStringLiteral("soundPlayedAtMs"), timing.soundPlayedAtMs},
            {QStringLiteral("pictureTimestampMs"), timing.pictureTimestampMs},
            {QStringLiteral("picturePlayedAtMs"), timing.picturePlayedAtMs},
            {QStringLiteral("firstArrivalAtMs"), timing.firstArrivalAtMs},
            {QStringLiteral("firstPictureAtMs"), timing.firstPictureAtMs},
            {QStringLiteral("catchUps"), timing.catchUps}};
}

// Keeps the container's order but skips elements that aren't video tiles, so an index in the
// result may differ from the one in the container; match tiles by name. "decoding" is worked out
// from two flags, not asked of a decoder: a tile that is on screen but not in view reports false.
QJsonArray tiles(const ElementList *container)
{
    QJsonArray out;
    for (QObject *element : container->items()) {
        if (const auto *tile = qobject_cast<const VideoTile *>(element)) {
            out.append(QJsonObject{
                {QStringLiteral("name"), tile->objectName()},
                {QStringLiteral("framesShown"), qint64(tile->framesShown())},
                {QStringLiteral("decoding"), tile->onScreen() && tile->inView()},
                {QStringLiteral("width"), tile->surface()->videoWidth()},
                {QStringLiteral("height"), tile->surface()->videoHeight()},
                {QStringLiteral("speechLevel"), tile->speechLevel()},
                {QStringLiteral("speaking"), tile->speaking()},
                {QStringLiteral("play"), play(tile)},
            });
        }
    }
    return out;
}

// The button's name isn't included, because describeMeeting() uses it as the key.
QJsonObject button(const ScreenButton *control)
{
    return {{QStringLiteral("selected"), control->selected()},
            {QStringLiteral("enabled"), control->enabled()},
            {QStringLiteral("visible"), control->visible()},
            {QStringLiteral("blinking"), control->blinking()}};
}

// The slide pod: the deck and slide shown, how far the loading got, and the annotations as
// fractions of the slide, so that clients drawing at different sizes compare equal.
QJsonObject slides(PresentSlideComp *pod)
{
    QJsonArray decks;
    // A deck's name and URL are optional; a missing one becomes an empty string, so the output
    // doesn't tell missing from empty.
    for (int i = 0; i < pod->ddSlides()->rowCount(); ++i) {
        const PresentationEntry &entry = pod->ddSlides()->entry(i);
        decks.append(QJsonObject{{QStringLiteral("name"), entry.name.value_or(QString())},
                                 {QStringLiteral("url"), entry.url.value_or(QString())},
                                 {QStringLiteral("slides"), entry.slideCount()}});
    }
    // Strokes and their points keep their stored order. A stroke through (0.1, 0.2) and (0.5, 0.6)
    // gives "points": [[0.1, 0.2], [0.5, 0.6]].
    QJsonArray strokes;
    for (const PresentSlideComp::Stroke &stroke : pod->drawArray()) {
        QJsonArray points;
        for (const PresentSlideComp::Position &at : stroke.obj)
            points.append(QJsonArray{at.x, at.y});
        strokes.append(QJsonObject{{QStringLiteral("color"), qint64(stroke.color)},
                                   {QStringLiteral("points"), points}});
    }
    // Fetched once, so that the check and the two reads below use the same value. A pointer that
    // is unset or hidden is written as JSON null, and the key stays.
    const auto pointer = pod->drawPoints();
    return {
        {QStringLiteral("visible"), pod->visible()},
        {QStringLiteral("decks"), decks},
        {QStringLiteral("deck"), pod->slidePath()},
        {QStringLiteral("slides"), pod->totalSlides()},
        {QStringLiteral("arrived"), pod->arrivedCount()},
        {QStringLiteral("loading"), pod->loaderimage()},
        {QStringLiteral("message"), pod->loadMessage()},
        {QStringLiteral("slide"), pod->currentSlide()},
        {QStringLiteral("shown"), !pod->imgSlide().isEmpty()},
        {QStringLiteral("pages"), pod->pages()->rowCount()},
        {QStringLiteral("tool"), pod->selectedTool()},
        {QStringLiteral("strokes"), strokes},
        {QStringLiteral("pointer"), pointer && pod->pointerVisible()
                                        ? QJsonValue(QJsonArray{pointer->x, pointer->y})
                                        : QJsonValue()},
    };
}

// The start of speech is cut from microseconds to whole milliseconds to match "nowMs" in sound():
// 1234567 becomes 1234, so with "nowMs" at 5000 speech began 3766 ms ago.
QJsonObject soundLevel(const media::SoundLevel &level)
{
    return {{QStringLiteral("level"), level.level},
            {QStringLiteral("speaking"), level.speaking},
            {QStringLiteral("speakingSinceMs"), qint64(level.speakingSinceUs / 1000)},
            {QStringLiteral("db"), level.db}};
}

// What is heard and said: the levels last published for every heard stream (by stream name)
// and for the microphone (after the voice chain), on the media clock, so that a test can tell
// how long ago speech began.
QJsonObject sound(const AfterHostLoginView *meeting)
{
    const media::MeetingSound &meetingSound = media::MeetingSound::instance();
    QJsonObject streams;
    // The loop needs this local copy: begin and end must come from the same hash. Its random order
    // doesn't reach the output, since QJsonObject sorts its keys.
    const QHash<QString, media::SoundLevel> levels = meetingSound.streamLevels();
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
        streams.insert(it.key(), soundLevel(it.value()));
    return {{QStringLiteral("nowMs"), qint64(media::MediaClock::nowMs())},
            {QStringLiteral("voiceProcessing"), meetingSound.voiceProcessingOn()},
            {QStringLiteral("microphone"), soundLevel(meetingSound.microphoneLevel())},
            {QStringLiteral("streams"), streams},
            {QStringLiteral("mutedHint"), meeting->mutedHint()->shown()}};
}

} // namespace

// "framesShown" is 0 both without a video object and with one that hasn't shown a frame yet;
// "videoObjectVisible" is asked of the pod separately.
QJsonObject onlineVideo(const PresentVideoComp *pod)
{
    return {
        {QStringLiteral("visible"), pod->visible()},
        {QStringLiteral("currentYouTubeURL"), pod->currentYouTubeUrlText()},
        {QStringLiteral("streamName"), pod->streamName()},
        {QStringLiteral("playbackStatus"), pod->playbackStatus()},
        {QStringLiteral("playerReady"), pod->playerReady()},
        {QStringLiteral("playerVisible"), pod->playerVisible()},
        {QStringLiteral("playerMessage"), pod->playerMessage()},
        {QStringLiteral("bufferingVisible"), pod->bufferingVisible()},
        {QStringLiteral("videoObjectVisible"), pod->videoObjectVisible()},
        {QStringLiteral("framesShown"),
         pod->videoObject() ? qint64(pod->videoObject()->framesShown()) : 0},
    };
}

QJsonObject describeMeeting(const AfterHostLoginView *meeting)
{
    const AttendeesComponent *attendees = meeting->attendeesList();
    // The keys of a row are whatever shownRow() supplies, so a change there changes this output
    // too.
    QJsonArray rows;
    for (int i = 0; i < attendees->rowCount(); ++i)
        rows.append(QJsonObject::fromVariantMap(attendees->shownRow(i)));

    QJsonObject controls;
    // Only buttons directly under the meeting view are listed; those nested in a pod are not.
    // Object names serve as keys, so they must be unique: of two buttons with the same name, the
    // later one replaces the earlier.
    for (const ScreenButton *control :
         meeting->findChildren<ScreenButton *>(QString(), Qt::FindDirectChildrenOnly))
        controls.insert(control->objectName(), button(control));

    const ShareDesktopArea *desktop = meeting->mainGroupVideo();
    // Read once, so that x, y, width and height describe the same rectangle.
    const QRectF place = desktop->videoRect();
    const VideoTile *staged = meeting->fullScreenTile();
    // The keys written here are there on every call. What is absent shows in the value instead: an
    // empty "fullScreen" when no tile is staged, 0 desktop frames without a video object.
    return {
        {QStringLiteral("activePod"), meeting->activePod()},
        {QStringLiteral("connection"), meeting->connectionState()},
        {QStringLiteral("link"),
         QJsonObject{{QStringLiteral("quality"), meeting->linkQuality()->level()},
                     {QStringLiteral("reason"), meeting->linkQuality()->reason()},
                     {QStringLiteral("roundTripMs"), meeting->linkQuality()->roundTripMs()},
                     {QStringLiteral("sendWaitingMs"), meeting->linkQuality()->sendWaitingMs()}}},
        {QStringLiteral("leftPodsVisible"), meeting->leftPodsVisible()},
        {QStringLiteral("attendeesHeader"), attendees->headerText()},
        {QStringLiteral("attendees"), rows},
        {QStringLiteral("strip"), tiles(meeting->videoComp())},
        {QStringLiteral("liveVideo"), tiles(meeting->videoConferencing()->maincontent())},
        {QStringLiteral("fullScreen"), staged ? staged->objectName() : QString()},
        {QStringLiteral("desktop"),
         QJsonObject{{QStringLiteral("visible"), desktop->visible()},
                     {QStringLiteral("x"), place.x()},
                     {QStringLiteral("y"), place.y()},
                     {QStringLiteral("width"), place.width()},
                     {QStringLiteral("height"), place.height()},
                     {QStringLiteral("framesShown"),
                      desktop->videoObject() ? qint64(desktop->videoObject()->framesShown()) : 0}}},
        {QStringLiteral("logoVisible"), meeting->imgMainLogoVisible()},
        {QStringLiteral("controls"), controls},
        {QStringLiteral("meetingToolsVisible"), meeting->meetingToolsVisible()},
        {QStringLiteral("bottomBarHeight"), meeting->bottomBarHeight()},
        {QStringLiteral("slides"), slides(meeting->presentSlide())},
        {QStringLiteral("onlineVideo"), onlineVideo(meeting->presentVideo())},
        {QStringLiteral("sound"), sound(meeting)},
    };
}

// A null view or one of another type gives an empty object, because qobject_cast returns null for
// both. A login screen has its "errorText" key even when there is no error, so the two cases stay
// distinct.
QJsonObject describeScreen(const QObject *view)
{
    if (const auto *meeting = qobject_cast<const AfterHostLoginView *>(view))
        return describeMeeting(meeting);
    if (const auto *login = qobject_cast<const TivoraLoginView *>(view))
        return {{QStringLiteral("errorText"), login->errorText()}};
    return {};
}
