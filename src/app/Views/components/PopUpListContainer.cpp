/*
 * Fills, places and closes the list popup. show sets the texts, opens the popup at the host and
 * centres it, while item taps and the close button both end in the private close, which reports
 * the outcome once. A height written to the property goes through setHeight, which centres the box
 * again.
 */
#include "Views/components/PopUpListContainer.h"

#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

#include <QUrl>

PopUpListContainer::PopUpListContainer(QObject *parent) : QObject(parent)
{
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this, [this] {
        if (open)
            center();
    });
}

void PopUpListContainer::registerQml()
{
    PopupHost::registerPopupQml(
        QStringLiteral("PopUpListContainer"),
        QUrl(QStringLiteral("qrc:/app/Views/components/PopUpListContainer.qml")));
}

void PopUpListContainer::show(const QString &heading, const QString &closeLabel,
                              const QStringList &list)
{
    title = heading;
    closeText = closeLabel;
    texts = list;
    emit contentChanged();
    PopupHost::instance()->open(this);
    if (!open) {
        open = true;
        emit openChanged();
    }
    center();
}

void PopUpListContainer::itemTapped(int index)
{
    if (index < 0 || index >= texts.size())
        return;
    close(true, texts.at(index));
}

void PopUpListContainer::buttonClosePressed()
{
    close(false, QString());
}

void PopUpListContainer::setHeight(qreal height)
{
    // Adding 1 to both sides keeps qFuzzyCompare usable for heights near 0.
    if (height < 0 || qFuzzyCompare(height + 1, box.height() + 1))
        return;
    box.setHeight(height);
    center();
}

void PopUpListContainer::center()
{
    // A screen 400 wide gives a box of 280, one 300 wide gives 240 and one 1000 wide gives 400.
    const QSizeF screen = ScreenNavigator::instance()->viewSize();
    // Wide enough for a finger on a phone, not a stripe across a tablet.
    const qreal width = qMin(screen.width() * 0.8, qMax<qreal>(280, screen.width() * 0.4));
    box = QRectF((screen.width() - width) / 2, qMax<qreal>(0, (screen.height() - box.height()) / 2),
                 width, box.height());
    emit geometryChanged();
}

void PopUpListContainer::close(bool hasResult, const QString &chosen)
{
    if (!open)
        return;
    // Cleared before the signals, so that a handler that closes the popup again stops at the check
    // above.
    open = false;
    emit openChanged();
    emit closed(hasResult, chosen);
    PopupHost::instance()->close(this);
}
