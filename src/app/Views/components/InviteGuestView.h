#pragma once

#include "Views/components/KeptPopup.h"

#include <QList>
#include <QString>
#include <QStringList>

// The host's invitation popup: guest addresses, a message and the validity in days, and the
// guest login link with its copy button. Made once per run and kept in the session state; the
// meeting screen that opened it builds and sends the invitation on its "inviteGuest" event and
// closes it on "closeinvitationspopup".
class InviteGuestView : public KeptPopup
{
    Q_OBJECT
    Q_PROPERTY(QString taEmails READ emails WRITE setEmails NOTIFY emailsChanged)
    Q_PROPERTY(QString taMessage READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(QStringList spinnerListLabels READ validityLabels CONSTANT)
    Q_PROPERTY(int spinnerListSelectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY
                   selectedIndexChanged)
    Q_PROPERTY(QString spinnerListSelectedLabel READ selectedLabel NOTIFY selectedIndexChanged)
    Q_PROPERTY(QString guestUrl READ guestUrl NOTIFY guestUrlChanged)

public:
    static constexpr const char *INVITE_GUEST = "inviteGuest";
    static constexpr const char *CLOSE_POPUP = "closeinvitationspopup";

    static constexpr const char *COPIED_TITLE = QT_TR_NOOP("Link Copied");
    static constexpr const char *COPIED_MESSAGE =
        QT_TR_NOOP("The guest login link has been copied to the clipboard.");
    static constexpr qreal BOX_HEIGHT = 320;

    // An item of the validity list: its label and the number of days it stands for.
    struct ValidityItem
    {
        const char *label; // through tr()
        QString days;
    };
    static const QList<ValidityItem> &validityItems();

    explicit InviteGuestView(QObject *parent = nullptr);

    static void registerQml();

    // Opens the popup over the active screen with the guest login link.
    Q_INVOKABLE void show(const QString &guestLink);
    // The close button, both text areas, the validity list and the send button together.
    Q_INVOKABLE void setFieldsEnable(bool enable);
    // Empties both text areas and chooses the first validity item.
    Q_INVOKABLE void resetAllFields();

    // Input forwarded from the QML file.
    Q_INVOKABLE void btn_sendInvitation_clickHandler();
    Q_INVOKABLE void btn_copyToClipboard_clickHandler();
    Q_INVOKABLE void btnClose_clickHandler();
    // Opens the touch list of validity items.
    Q_INVOKABLE void spinnerList_clickHandler();

    QString emails() const { return emailText; }
    void setEmails(const QString &text);
    QString message() const { return messageText; }
    void setMessage(const QString &text);
    QStringList validityLabels() const;
    int selectedIndex() const { return selected; }
    void setSelectedIndex(int index);
    QString selectedLabel() const;
    // The data value of the chosen validity item.
    QString selectedDays() const;
    QString guestUrl() const { return link; }

signals:
    void inviteGuest();
    void closeinvitationspopup();
    void emailsChanged();
    void messageChanged();
    void selectedIndexChanged();
    void guestUrlChanged();

protected:
    QSizeF boxSize(const QSizeF &screen) const override;
    void forgetFields() override { resetAllFields(); }

private:
    QString emailText;
    QString messageText;
    int selected = 0;
    QString link;
};
