/*
 * Runs the address-book popup: it sizes the box, passes ticks and enabling on to its list model,
 * and turns button taps into signals. The handlers do no deleting or mailing themselves; they
 * check that the fields are enabled, and for mail also the chosen addresses, then leave the work
 * to whoever listens.
 */
#include "Views/components/AddressBookPopup.h"

#include "model/vocs/EmailAddressCheck.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "util/layout/Scaling.h"

#include <QUrl>

AddressBookPopup::AddressBookPopup(QObject *parent)
    : KeptPopup(parent), rows(new AddressBookList(this))
{}

void AddressBookPopup::registerQml()
{
    PopupHost::registerPopupQml(
        QStringLiteral("AddressBookPopup"),
        QUrl(QStringLiteral("qrc:/app/Views/components/AddressBookPopup.qml")));
}

void AddressBookPopup::show(const QString &)
{
    // The text argument is not used; the parameter is unnamed for that reason.
    openOverActiveScreen();
}

QSizeF AddressBookPopup::boxSize(const QSizeF &screen) const
{
    // A screen of 1000 by 800 gives a box of 700 by 760.
    return {screen.width() * 0.70, screen.height() * 0.95};
}

void AddressBookPopup::screenSized(const QSizeF &screen)
{
    // The limit itself counts as normal: a height of 599 takes the small sizes, 600 the regular
    // ones.
    const bool small = screen.height() < SMALL_SCREEN_HEIGHT;
    buttonH = Scaling::rescale(small ? SMALL_BUTTON_HEIGHT : BUTTON_HEIGHT);
    gapH = small ? SMALL_GAP : Scaling::rescale(GAP);
}

void AddressBookPopup::setFieldsEnable(bool enable)
{
    setFieldsEnabled(enable);
    // The list keeps its own flag, which makes it refuse single ticks, so both must change
    // together.
    rows->setEnabled(enable);
}

void AddressBookPopup::resetAllFields()
{
    setMessage(QString());
    rows->clear();
}

QStringList AddressBookPopup::getSelectedGustEmails() const
{
    return rows->checkedEmails();
}

void AddressBookPopup::btn_selectAll_clickHandler()
{
    if (fieldsEnabled())
        rows->selectAll();
}

void AddressBookPopup::btn_delete_clickHandler()
{
    if (fieldsEnabled())
        emit deleteGuests();
}

void AddressBookPopup::btn_sendEmail_clickHandler()
{
    if (!fieldsEnabled())
        return;
    const QStringList emails = getSelectedGustEmails();
    UtilityClass *state = UtilityClass::getInstance();
    // Rows without an address are left out of the selection, so ticking only such rows also ends
    // in this warning.
    if (emails.isEmpty()) {
        state->showAlert(tr("Warning"), tr("Please tick the guests you want to e-mail."), tr("OK"));
        return;
    }
    // The addresses come from the service, but one it stored badly would spoil the whole mail.
    for (const QString &email : emails) {
        // The first implausible address stops the whole action: its complaint is shown and no
        // signal is sent, even if the other addresses pass.
        if (!EmailAddressCheck::isPlausible(email)) {
            state->showAlert(tr("Warning"), EmailAddressCheck::complaint(email), tr("OK"));
            return;
        }
    }
    // The signal carries no addresses; getSelectedGustEmails() supplies them from the ticks, which
    // are still set.
    emit sendEmailToGuests();
}

void AddressBookPopup::btnClose_clickHandler()
{
    emit closeaddressbookpopup();
}

void AddressBookPopup::setMessage(const QString &text)
{
    // Without this check, setting the same text again would notify QML bindings for nothing.
    if (messageText == text)
        return;
    messageText = text;
    emit messageChanged();
}
