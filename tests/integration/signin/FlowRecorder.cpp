/*
 * Keeps a record of the notifications it subscribes to, in order of arrival and each with the
 * screen active at that moment, and then runs an optional hook. Tests read the record back by name
 * or as a whole list. A notification missing from the interest list is not recorded.
 */
#include "FlowRecorder.h"

#include "platform/ScreenNavigator.h"

FlowRecorder::FlowRecorder() : mvc::Mediator(NAME) {}

std::vector<std::string> FlowRecorder::listNotificationInterests() const
{
    return {"tryHostLogin",
            "loginResultComplete",
            "loginServiceUnreachable",
            "setLoginFlag",
            "getServerPath",
            "getPresenterSlides",
            "saveMediaServerUrl",
            "connectRemoteObject",
            "presentSlideResultComplete",
            "getPresentVideoData",
            "populatePresentSlideResult",
            "logoutSuccess",
            "logoutEndMeeting",
            "logoutUserStatus"};
}

void FlowRecorder::handleNotification(const mvc::Notification &notification)
{
    Entry entry;
    entry.name = QString::fromStdString(notification.getName());
    if (QObject *active = ScreenNavigator::instance()->activeView()) {
        entry.activeScreen = QString::fromLatin1(active->metaObject()->className());
    }
    entries.append(entry);
    if (hook) {
        hook(entry.name);
    }
}

QStringList FlowRecorder::names() const
{
    QStringList out;
    for (const Entry &entry : entries) {
        out.append(entry.name);
    }
    return out;
}

// The first record of the name decides; an unrecorded name gives an empty string, as does one
// recorded without an active screen.
QString FlowRecorder::screenAt(const QString &name) const
{
    for (const Entry &entry : entries) {
        if (entry.name == name) {
            return entry.activeScreen;
        }
    }
    return {};
}

void FlowRecorder::clear()
{
    entries.clear();
    hook = nullptr;
}
