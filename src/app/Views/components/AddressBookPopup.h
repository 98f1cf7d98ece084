#pragma once

#include "Views/components/AddressBookList.h"
#include "Views/components/KeptPopup.h"

#include <QString>
#include <QStringList>

// The host's address book of invited guests: tick guests to remove them or to e-mail them a
// message. Made once per run by the meeting mediator, which listens to its three events.
class AddressBookPopup : public KeptPopup
{
    Q_OBJECT
    Q_PROPERTY(AddressBookList *addressBookList READ addressBookList CONSTANT)
    Q_PROPERTY(QString taMessage READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(qreal buttonHeight READ buttonHeight NOTIFY geometryChanged)
    Q_PROPERTY(qreal gap READ gap NOTIFY geometryChanged)

public:
    static constexpr const char *DELETE_GUESTS = "deleteGuests";
    static constexpr const char *SEND_EMAIL = "sendEmailToGuests";
    static constexpr const char *CLOSE_POPUP = "closeaddressbookpopup";

    // Below this screen height the buttons and gaps shrink to the small sizes. The buttons
    // shrink no further than a finger (44 points at the scaling factor), so that a phone's
    // buttons can still be hit.
    static constexpr qreal SMALL_SCREEN_HEIGHT = 600;
    static constexpr qreal SMALL_BUTTON_HEIGHT = 44;
    static constexpr qreal SMALL_GAP = 15;
    static constexpr qreal BUTTON_HEIGHT = 48;
    static constexpr qreal GAP = 20;

    explicit AddressBookPopup(QObject *parent = nullptr);

    static void registerQml();

    // Opens the popup over the active screen, sized for it.
    Q_INVOKABLE void show(const QString &text = QString());
    // The delete, select-all and send buttons, the list and the message together.
    Q_INVOKABLE void setFieldsEnable(bool enable);
    // Empties the message and the list.
    Q_INVOKABLE void resetAllFields();
    // The addresses of the ticked rows, in row order.
    QStringList getSelectedGustEmails() const;

    // Input forwarded from the QML file.
    Q_INVOKABLE void btn_selectAll_clickHandler();
    Q_INVOKABLE void btn_delete_clickHandler();
    Q_INVOKABLE void btn_sendEmail_clickHandler();
    Q_INVOKABLE void btnClose_clickHandler();

    AddressBookList *addressBookList() const { return rows; }
    QString message() const { return messageText; }
    void setMessage(const QString &text);
    qreal buttonHeight() const { return buttonH; }
    qreal gap() const { return gapH; }

signals:
    void deleteGuests();
    void sendEmailToGuests();
    void closeaddressbookpopup();
    void messageChanged();

protected:
    QSizeF boxSize(const QSizeF &screen) const override;
    void forgetFields() override
    {
        setFieldsEnable(true);
        resetAllFields();
    }
    void screenSized(const QSizeF &screen) override;

private:
    AddressBookList *rows;
    QString messageText;
    qreal buttonH = BUTTON_HEIGHT;
    qreal gapH = GAP;
};
