#pragma once

#include "Views/renderers/ChatText.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

// The chat column: its lines, oldest first. Each line remembers to whom it was addressed and
// whether this user typed it, so that a history that arrives again after a reconnection can be
// laid over the lines already shown instead of below them.
class ChatLines : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        MessageRole,
        TextRole,
        ColourRole,
        OwnRole,
        LineRole,
        SenderRole,
        BubbleRole,
        TimeRole,
        ArrivedRole,
    };

    struct Line
    {
        ChatText text;
        QString to;
        bool own = false;
        // When this client showed the line; a line of the history has none, since the history
        // does not say when its messages were written.
        QDateTime arrived = {};
    };

    explicit ChatLines(QObject *parent = nullptr);

    void append(Line line);
    void removeOldest(int number);
    void clear();
    void replaceAll(std::vector<Line> lines);
    const std::vector<Line> &lines() const { return rows; }
    // A time of day as a chat line shows it: hours and minutes in the user's language.
    static QString timeText(const QTime &time);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::vector<Line> rows;
};

// The recipient list: "Everyone" first, then the attendees, hosts right after "Everyone".
class ChatRecipients : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { NameRole = Qt::UserRole + 1, UidRole, OperatorRole };

    struct Entry
    {
        QString name;
        QString uid;
        QString op; // "operator": "true" for a host; empty for "Everyone"
    };

    explicit ChatRecipients(QObject *parent = nullptr);

    void reset(std::vector<Entry> entries);
    void insert(int index, Entry entry);
    void removeAt(int index);
    const std::vector<Entry> &entries() const { return rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Entry> rows;
};

// The meeting screen's chat pod: the column of lines (chatContainer), the typing line
// (lblTypingStatus), the input (tf_TextToSend) and the recipient drop-down (userList). The
// guest rights decide whether the input and the list show and whether the recipient may be
// chosen. The screen builds and sends the message when the pod asks it to.
class ChatComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChatLines *chatContainer READ chatContainer CONSTANT)
    Q_PROPERTY(ChatRecipients *userList READ userList CONSTANT)
    Q_PROPERTY(QString lblTypingStatus READ lblTypingStatus NOTIFY typingStatusChanged)
    Q_PROPERTY(QString tf_TextToSend READ textToSend NOTIFY textToSendChanged)
    Q_PROPERTY(int maxChars READ maxChars CONSTANT)
    Q_PROPERTY(bool inputEnabled READ inputEnabled NOTIFY controlsChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsChanged)
    Q_PROPERTY(bool userListEnabled READ userListEnabled NOTIFY controlsChanged)
    Q_PROPERTY(bool userListOpen READ userListOpen NOTIFY controlsChanged)
    Q_PROPERTY(
        int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int totalMessages READ totalMessages NOTIFY totalMessagesChanged)
    // The send button beside the input: there is text to send and somewhere to send it.
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY sendEnabledChanged)
    // The widest time a line may show, so that the drawing can keep room for any.
    Q_PROPERTY(QString widestTime READ widestTime CONSTANT)

public:
    static constexpr const char *SEND_CHAT_MESSAGE = "sendChatMessage";
    // Both the first recipient's uid and, translated, its name.
    static constexpr const char *EVERYONE = QT_TRANSLATE_NOOP("ChatComponent", "Everyone");
    static constexpr const char *HOSTS_ONLY = "$ChatOnlyWithHost$";
    // Lines kept once delivered lines pass it; the oldest so many go at once.
    static constexpr int LINE_LIMIT = 500;

    explicit ChatComponent(QObject *parent = nullptr);

    // Called by the meeting mediator.
    void setDataProvider(const rtmp::amf::Value &attendeeList);
    void addConnectedUser(const rtmp::amf::Value &user);
    void removeDisconnectedUser(const rtmp::amf::Value &user);
    void addNewMessage(const rtmp::amf::Value &chatMessage);
    void populateAllMessages(const rtmp::amf::Value &chatHistory);
    void removeAllChatMessages();
    void setTypingStatus(const rtmp::amf::Value &typingStatus);
    void setChatControl(const QVariantMap &guestRights);

    // The meeting screen's own line, shown at once; the line limit waits for delivered lines.
    void addOwnLine(const QString &name, const QString &message, const QString &to, int colour);
    // Empties the input without counting as typing.
    void clearInput();

    // Input from the drawing: every edit of the text, the keyboard closing, the drop-down
    // opening and closing, and a tapped link.
    Q_INVOKABLE void textEdited(const QString &text);
    Q_INVOKABLE void keyboardClosed();
    Q_INVOKABLE void userListOpened();
    Q_INVOKABLE void userListClosed();
    Q_INVOKABLE bool linkActivated(const QString &link);
    // The send button: sends as the keyboard's closing does, while the button is enabled.
    Q_INVOKABLE void sendPressed();

    ChatLines *chatContainer() const { return lines; }
    ChatRecipients *userList() const { return recipients; }
    QString lblTypingStatus() const { return typingText; }
    QString textToSend() const { return input; }
    int maxChars() const;
    bool inputEnabled() const { return inputOn; }
    void setInputEnabled(bool enabled);
    bool controlsVisible() const { return controlsShown; }
    bool userListEnabled() const { return listFree; }
    void setUserListEnabled(bool enabled);
    bool userListOpen() const { return listOpen; }
    int selectedIndex() const { return selected; }
    void setSelectedIndex(int index);
    // The chosen recipient's uid; empty while none is chosen.
    QString selectedUid() const;
    bool hasRecipient() const
    {
        return selected >= 0 && selected < int(recipients->entries().size());
    }
    int totalMessages() const { return int(lines->lines().size()); }
    bool sendEnabled() const { return canSend; }
    QString widestTime() const;

signals:
    // The pod's bubbling "sendChatMessage": the input holds a message to send.
    void sendChatMessage();
    // The user changed the input's text (not the screen emptying it).
    void textChanged(const QString &text);
    void typingStatusChanged();
    void textToSendChanged();
    void controlsChanged();
    void selectedIndexChanged();
    void totalMessagesChanged();
    void sendEnabledChanged();
    // A line was added at the bottom: the column scrolls there.
    void scrollToBottom();

private:
    void applyLineLimit();
    void receive(const QString &name, const QString &message, const QString &to, int colour);
    bool readableTo(const QString &to) const;
    void setControlsShown(bool shown);
    void updateSendEnabled();
    bool isOwnUid(const QString &uid) const;

    ChatLines *lines;
    ChatRecipients *recipients;
    QString typingText;
    QString input;
    int selected = -1;
    bool inputOn = true;
    bool beforeDisabling = true;
    bool controlsShown = true;
    bool listFree = true;
    bool listOpen = false;
    bool canSend = false;
};
