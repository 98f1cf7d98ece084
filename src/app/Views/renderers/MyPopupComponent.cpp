/*
 * Runs a modal message box: the show calls fill its fields and hand it to PopupHost, and the close
 * press takes it down again. Each show path first records the active screen, then fills the fields
 * and emits contentChanged, then opens, so listeners reading activeView or dimsScreen get the
 * current screen. Geometry follows the navigator's view size and the height reported through
 * setHeight().
 */
#include "MyPopupComponent.h"

#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

#include <string_view>

MyPopupComponent::MyPopupComponent(QObject *parent) : QObject(parent)
{
    // Passing this as the context object ends the connection when the popup is destroyed, so the
    // lambda cannot run on a deleted popup.
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this, [this]() {
        if (open) {
            center();
        }
    });
}

void MyPopupComponent::show(const QString &title, const QString &message, const QString &closeLabel)
{
    takeActiveScreen();
    fields.message = message;
    fields.closeLabel = closeLabel;
    fields.title = title;
    emit contentChanged();
    openOverScreen();
}

void MyPopupComponent::showMessage(const QString &title, const QString &message,
                                   const QString &closeLabel, bool removeView)
{
    // Set ahead of show(), whose contentChanged also announces removeView.
    fields.removeView = removeView;
    show(title, message, closeLabel);
}

void MyPopupComponent::showWithCheckbox(const QString &title, const QString &message,
                                        const QString &noShowMessage, const QString &uniqueID,
                                        const QString &closeLabel)
{
    takeActiveScreen();
    fields.message = message;
    fields.closeLabel = closeLabel;
    fields.title = title;
    fields.noShowMessage = noShowMessage;
    fields.uniqueID = uniqueID;
    fields.checkBoxVisible = true;
    emit contentChanged();
    openOverScreen();
}

void MyPopupComponent::center()
{
    const QSizeF screen = ScreenNavigator::instance()->viewSize();
    // The box takes three quarters of the width: a 400 by 800 screen with a reported height of 200
    // gives width 300, left 50 and top 300.
    boxWidth = screen.width() * 0.75;
    left = screen.width() / 2 - boxWidth / 2;
    top = screen.height() / 2 - boxHeight / 2;
    emit geometryChanged();
}

void MyPopupComponent::setHeight(qreal height)
{
    // qFuzzyCompare is relative and unsuited to zero, hence the +1 on both sides. Dropping an
    // unchanged height also avoids a needless geometryChanged.
    if (height < 0 || qFuzzyCompare(height + 1, boxHeight + 1)) {
        return;
    }
    boxHeight = height;
    center();
}

void MyPopupComponent::checkBoxPressed(bool checked)
{
    if (fields.checked != checked) {
        fields.checked = checked;
        emit checkedChanged();
    }
    // Every press writes and saves, so the last state the user saw is the one kept.
    LocalStore *store = PlatformServices::localStore();
    store->setValue(fields.uniqueID, QStringLiteral("showCheckbox"),
                    checked ? QStringLiteral("true") : QStringLiteral("false"));
    store->flush(fields.uniqueID);
}

void MyPopupComponent::buttonClosePressed()
{
    // A repeated press after closing must not pop a second view or emit closed() again.
    if (!open) {
        return;
    }
    ScreenNavigator *navigator = ScreenNavigator::instance();
    // Done before popView(), after which another screen may be the active one.
    setBackdropVisible(navigator->activeView(), false);
    if (fields.removeView) {
        fields.removeView = false;
        emit contentChanged();
        navigator->popView();
    }
    open = false;
    emit openChanged();
    emit closed();
    // Kept last because the host owns the popup and deletes it once closed.
    PopupHost::instance()->close(this);
}

void MyPopupComponent::takeActiveScreen()
{
    view = ScreenNavigator::instance()->activeView();
    setBackdropVisible(view, true);
}

void MyPopupComponent::openOverScreen()
{
    PopupHost::instance()->open(this);
    if (!open) {
        open = true;
        emit openChanged();
    }
    // Resizes are ignored while closed, so the position is computed afresh on every opening.
    center();
}

bool MyPopupComponent::isMeetingScreen(const QObject *screen)
{
    if (!screen) {
        return false;
    }
    // By class name, so that this popup needs nothing of the meeting screen but its property;
    // a namespace around the class does not matter.
    for (const QMetaObject *meta = screen->metaObject(); meta; meta = meta->superClass()) {
        // The walk up the superclasses also accepts types derived from the meeting screen. For
        // "app::AfterHostLoginView", rfind gives 3 and five characters are removed, leaving the
        // bare name.
        std::string_view name(meta->className());
        if (const auto colons = name.rfind("::"); colons != std::string_view::npos) {
            name.remove_prefix(colons + 2);
        }
        if (name == MEETING_SCREEN_CLASS) {
            return true;
        }
    }
    return false;
}

void MyPopupComponent::setBackdropVisible(QObject *screen, bool visible)
{
    if (isMeetingScreen(screen)) {
        screen->setProperty("backgroundBlackVisible", visible);
    }
}
