/*
 * Runs the popup in which a host enters e-mail addresses and a message, picks how long the
 * invitation is valid, and copies the guest link. It sends nothing itself: the click handlers
 * check the input and emit inviteGuest or closeinvitationspopup for others to act on. While the
 * fields are disabled, the send, close and validity handlers do nothing, but copying the link
 * still works.
 */
#include "Views/components/InviteGuestView.h"

#include "Views/components/PopUpListContainer.h"
#include "model/vocs/EmailAddressCheck.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "util/layout/Scaling.h"

#include <QPointer>
#include <QUrl>

// Labels are only marked for translation here and translated when read, so the list can be built
// once. The row number links a label to its days: row 2 is "1 week" and "7".
const QList<InviteGuestView::ValidityItem> &InviteGuestView::validityItems()
{
    static const QList<ValidityItem> items{
        {QT_TR_NOOP("1 day"), QStringLiteral("1")},
        {QT_TR_NOOP("3 days"), QStringLiteral("3")},
        {QT_TR_NOOP("1 week"), QStringLiteral("7")},
        {QT_TR_NOOP("2 weeks"), QStringLiteral("14")},
        {QT_TR_NOOP("1 month"), QStringLiteral("30")},
    };
    return items;
}

InviteGuestView::InviteGuestView(QObject *parent) : KeptPopup(parent) {}

void InviteGuestView::registerQml()
{
    PopupHost::registerPopupQml(
        QStringLiteral("InviteGuestView"),
        QUrl(QStringLiteral("qrc:/app/Views/components/InviteGuestView.qml")));
}

void InviteGuestView::show(const QString &guestLink)
{
    if (link != guestLink) {
        link = guestLink;
        emit guestUrlChanged();
    }
    openOverActiveScreen();
}

QSizeF InviteGuestView::boxSize(const QSizeF &screen) const
{
    return {screen.width() * 0.75, Scaling::rescale(BOX_HEIGHT)};
}

void InviteGuestView::setFieldsEnable(bool enable)
{
    setFieldsEnabled(enable);
}

void InviteGuestView::resetAllFields()
{
    setEmails(QString());
    setMessage(QString());
    setSelectedIndex(0);
}

void InviteGuestView::btn_sendInvitation_clickHandler()
{
    if (!fieldsEnabled() || emailText.isEmpty())
        return;
    // Nothing goes out while one address is wrong, so the service never mails half a list.
    const QString complaint = EmailAddressCheck::complaint(emailText);
    if (!complaint.isEmpty()) {
        UtilityClass::getInstance()->showAlert(tr("Warning"), complaint, tr("OK"));
        return;
    }
    // Text that is not empty and draws no complaint may still contain no address to send to.
    if (EmailAddressCheck::countPieces(emailText) == 0)
        return;
    emit inviteGuest();
}

void InviteGuestView::btn_copyToClipboard_clickHandler()
{
    PlatformServices::clipboard()->setText(link);
    UtilityClass::getInstance()->showAlert(tr(COPIED_TITLE), tr(COPIED_MESSAGE), tr("OK"));
}

void InviteGuestView::btnClose_clickHandler()
{
    if (!fieldsEnabled())
        return;
    emit closeinvitationspopup();
}

void InviteGuestView::spinnerList_clickHandler()
{
    if (!fieldsEnabled())
        return;
    // The popup host owns the list once it is open.
    auto *list = new PopUpListContainer;
    // The list popup is a separate object that may outlive this view, so the handler checks the
    // guarded pointer before using it.
    QPointer<InviteGuestView> self(this);
    connect(list, &PopUpListContainer::closed, this, [self](bool hasResult, const QString &item) {
        if (!self || !hasResult)
            return;
        // The answer comes back as the translated label and is looked up in the same labels. A
        // label not found gives -1, which setSelectedIndex ignores, so the earlier choice stays.
        self->setSelectedIndex(int(self->validityLabels().indexOf(item)));
    });
    list->show(tr("Invitation valid for"), tr("Close"), validityLabels());
}

void InviteGuestView::setEmails(const QString &text)
{
    if (emailText == text)
        return;
    emailText = text;
    emit emailsChanged();
}

void InviteGuestView::setMessage(const QString &text)
{
    if (messageText == text)
        return;
    messageText = text;
    emit messageChanged();
}

QStringList InviteGuestView::validityLabels() const
{
    QStringList labels;
    for (const ValidityItem &item : validityItems())
        labels.append(tr(item.label));
    return labels;
}

void InviteGuestView::setSelectedIndex(int index)
{
    // Keeps the selected row within the list, which selectedLabel and selectedDays rely on when
    // they read it without a check.
    if (index < 0 || index >= validityItems().size() || index == selected)
        return;
    selected = index;
    emit selectedIndexChanged();
}

QString InviteGuestView::selectedLabel() const
{
    return tr(validityItems().at(selected).label);
}

QString InviteGuestView::selectedDays() const
{
    return validityItems().at(selected).days;
}
