#pragma once

#include <QString>

// One line of the chat column: the sender's name and the message, in which web addresses
// become links. The message is always escaped before any markup is added, so nothing a
// participant types can become markup of its own; the only markup is the links made here.
class ChatText
{
public:
    // Colours the callers pass: a host's own line, a guest's own line and other lines, and a
    // delivered message meant for this user alone.
    static constexpr int COLOUR_HOST = 170;
    static constexpr int COLOUR_PLAIN = 0;
    static constexpr int COLOUR_PRIVATE = 30464;

    ChatText() = default;
    ChatText(const QString &name, const QString &message, int colour)
    {
        setChatText(name, message, colour);
    }

    void setChatText(const QString &name, const QString &message, int colour);

    // The name label: the name followed by ": ".
    QString lblName() const { return nameLabel; }
    // The message as formatted text with links.
    QString lblMessage() const { return formatted; }
    // The whole line as formatted text: the name in bold, then the message.
    QString lineHtml() const { return html; }
    // The message as it was typed.
    QString message() const { return typed; }
    QString name() const { return sender; }
    int colour() const { return colourValue; }

    // Escapes the text, then turns each http(s) address, and each "www" address that does not
    // start the text or follow a "/", into a link "event:<address>".
    static QString parseMessage(const QString &text);
    // The address a tapped link opens: the part after "event:", entities decoded; empty for
    // anything but an http or https address.
    static QString linkTarget(const QString &link);
    // Opens a tapped link in the system browser; false when it is not an http(s) address.
    static bool openLink(const QString &link);

private:
    QString sender;
    QString typed;
    QString nameLabel;
    QString formatted;
    QString html;
    int colourValue = COLOUR_PLAIN;
};
