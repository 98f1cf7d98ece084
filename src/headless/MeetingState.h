#pragma once

#include <QJsonObject>

class AfterHostLoginView;
class QObject;

// What a user would see on the screen shown, for the runner's "state" line: on the meeting
// screen the pod shown, the attendee rows with their icons, the tiles of each container and the
// one on the stage, the desktop picture's place, the slide pod and the connection; on the login
// screen its error line.
QJsonObject describeMeeting(const AfterHostLoginView *meeting);
QJsonObject describeScreen(const QObject *view);
