#pragma once

#include "Views/components/ElementList.h"

#include <QObject>
#include <QString>

// One of the five pods of the meeting screen, of which one is shown at a time. Its content
// area (`maincontent`) is where the webcam strip stands, first, while the pod is shown; a pod
// that draws more puts its own elements there too.
//
// The meeting screen tells a pod when it is shown and when it is hidden, so that a pod with
// media (the online video) can arrange its controls or stop playing without the screen knowing
// what kind of pod it is.
class MeetingPod : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(ElementList *maincontent READ maincontent CONSTANT)
    Q_PROPERTY(bool holdsStrip READ holdsStrip NOTIFY holdsStripChanged)

public:
    MeetingPod(const QString &name, QObject *parent = nullptr);

    bool visible() const { return isVisible; }
    void setVisible(bool on);
    ElementList *maincontent() { return &content; }
    const ElementList *maincontent() const { return &content; }
    // The webcam strip stands in this pod's content.
    bool holdsStrip() const;

    // After the pod became the one shown by a pod switch.
    virtual void podShown() {}
    // Each time the screen hides every pod.
    virtual void podsHidden() {}
    // The user leaves the meeting.
    virtual void meetingLeft() {}

signals:
    void visibleChanged();
    void holdsStripChanged();

private:
    bool isVisible = false;
    ElementList content;
};
