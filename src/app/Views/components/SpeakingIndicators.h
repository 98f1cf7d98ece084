#pragma once

#include <QObject>

class AfterHostLoginView;

// Shows who is speaking on the meeting screen, from the levels the meeting's sound publishes:
// each tile's speech level (its ring follows), and the speaking marker of each attendee's row.
// Tiles and rows are keyed by the stream name, which is the attendee's client ID; the user's
// own follow his microphone while it is on.
class SpeakingIndicators : public QObject
{
    Q_OBJECT
public:
    explicit SpeakingIndicators(AfterHostLoginView *meeting);

    // Applies the levels published last (on each publication, and for a test).
    void update();

private:
    AfterHostLoginView *meeting;
};
