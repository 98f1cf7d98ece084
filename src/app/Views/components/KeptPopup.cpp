#include "Views/components/KeptPopup.h"

#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

KeptPopup::KeptPopup(QObject *parent) : QObject(parent)
{
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this, [this] {
        if (open)
            layout();
    });
    // However the popup host lets go of it (closeAll on leaving), the popup knows it is shut.
    connect(PopupHost::instance(), &PopupHost::closed, this, [this](QObject *popup) {
        if (popup == this && open) {
            open = false;
            emit openChanged();
        }
    });
}

void KeptPopup::openOverActiveScreen()
{
    screen = ScreenNavigator::instance()->activeView();
    if (screen)
        connect(screen, &QObject::destroyed, this, &KeptPopup::screenDestroyed,
                Qt::UniqueConnection);
    layout();
    PopupHost::instance()->open(this);
    if (!open) {
        open = true;
        emit openChanged();
    }
}

void KeptPopup::close()
{
    if (!open)
        return;
    PopupHost::instance()->dismiss(this);
}

void KeptPopup::screenDestroyed(QObject *gone)
{
    if (screen && screen != gone)
        return;
    // A request in flight when the meeting ended never reports back to a fresh proxy, so the
    // next meeting starts with usable, empty fields.
    close();
    setFieldsEnabled(true);
    forgetFields();
}

void KeptPopup::setFieldsEnabled(bool value)
{
    if (enabled == value)
        return;
    enabled = value;
    emit fieldsEnabledChanged();
}

void KeptPopup::layout()
{
    cover = ScreenNavigator::instance()->viewSize();
    const QSizeF size = boxSize(cover);
    box = QRectF((cover.width() - size.width()) / 2, (cover.height() - size.height()) / 2,
                 size.width(), size.height());
    screenSized(cover);
    emit geometryChanged();
}
