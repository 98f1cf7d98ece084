/*
 * Carries the published sound levels to the tiles and attendee rows. Each levelsChanged signal
 * runs update(), which takes the stream levels, puts in the user's own, sets the level of each
 * tile and then brings the row markers in line with the set of speaking IDs. Nothing is remembered
 * between runs; the earlier speakers are asked of the rows.
 */
#include "Views/components/SpeakingIndicators.h"

#include "Views/components/AfterHostLoginView.h"
#include "Views/components/VideoTile.h"
#include "Views/renderers/AttendeesComponent.h"
#include "media/MeetingSound.h"
#include "model/vocs/UtilityClass.h"

#include <QSet>

SpeakingIndicators::SpeakingIndicators(AfterHostLoginView *view) : QObject(view), meeting(view)
{
    connect(&media::MeetingSound::instance(), &media::MeetingSound::levelsChanged, this,
            &SpeakingIndicators::update);
}

void SpeakingIndicators::update()
{
    QHash<QString, media::SoundLevel> levels = media::MeetingSound::instance().streamLevels();
    // The user's own tile and row follow his microphone while it is sent (his own stream is
    // never heard here).
    const UtilityClass *state = UtilityClass::getInstance();
    // Without a client ID there is no key to file the microphone level under.
    if (state->publishAudio() && !state->clientID().isEmpty())
        levels.insert(state->clientID(), media::MeetingSound::instance().microphoneLevel());
    QList<QObject *> elements = meeting->videoComp()->items();
    elements += meeting->videoConferencing()->maincontent()->items();
    // The full-screen tile is added separately from the items of the two containers.
    if (VideoTile *staged = meeting->fullScreenTile())
        elements.append(staged);
    for (QObject *element : std::as_const(elements)) {
        if (auto *tile = qobject_cast<VideoTile *>(element))
            tile->setSpeechLevel(levels.value(tile->objectName()).level);
    }
    AttendeesComponent *rows = meeting->attendeesList();
    QSet<QString> speaking;
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        if (it->speaking)
            speaking.insert(it.key());
    }
    // Whoever no longer speaks (or left the mix, or the meeting) is cleared first.
    const QSet<QString> before = rows->speakingClientIds();
    for (const QString &id : before) {
        if (!speaking.contains(id))
            rows->setSpeaking(id, false);
    }
    for (const AttendeesComponent::AttendeeRow &row : rows->attendeeRows()) {
        // Walking the rows instead of the speaking set passes over streams that have no attendee
        // row.
        if (!row.uid.isEmpty() && speaking.contains(row.uid))
            rows->setSpeaking(row.uid, true);
    }
}
