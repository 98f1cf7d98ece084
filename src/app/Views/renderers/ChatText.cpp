#include "Views/renderers/ChatText.h"

#include "platform/PlatformServices.h"

#include <QUrl>

namespace {

bool isAddressCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '=' ||
           u == '.' || u == '-' || u == '/' || u == '%' || u == '?' || u == '#' || u == '_';
}

bool startsWithAt(const QString &text, qsizetype at, QLatin1String what)
{
    return text.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Step 1: the text shows as typed. Quotes are escaped too, so that nothing in a message can
// ever close an attribute.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Step 2: a "www" after any character but "/" becomes "http://www". The character before it
// stays: the space that parts an address from the word before it, or an escaped character,
// still shows as typed.
QString schemeBeforeWww(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (i + 3 < text.size() && text[i] != QLatin1Char('/') &&
            startsWithAt(text, i + 1, QLatin1String("www"))) {
            out += text[i];
            out += QLatin1String("http://www");
            i += 4;
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

// Step 3: every "http" gets a space in front, so that each can start a link.
QString spaceBeforeHttp(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        if (startsWithAt(text, i, QLatin1String("http"))) {
            out += QLatin1String(" http");
            i += 4;
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

// The end of a run " http" s* "://" address-characters starting at `at`, or -1. An ampersand
// stands in the escaped text only as "&amp;", which is what an address may hold; any other
// entity ends the address, so that an escaped bracket or quote never joins a link.
qsizetype runEnd(const QString &text, qsizetype at)
{
    if (text[at] != QLatin1Char(' ') || !startsWithAt(text, at + 1, QLatin1String("http")))
        return -1;
    qsizetype i = at + 5;
    while (i < text.size() && (text[i] == QLatin1Char('s') || text[i] == QLatin1Char('S')))
        ++i;
    if (text.mid(i, 3) != QLatin1String("://"))
        return -1;
    i += 3;
    for (;;) {
        if (i < text.size() && isAddressCharacter(text[i])) {
            ++i;
        } else if (text.mid(i, 5) == QLatin1String("&amp;")) {
            i += 5;
        } else {
            break;
        }
    }
    return i;
}

} // namespace

void ChatText::setChatText(const QString &name, const QString &message, int colour)
{
    sender = name;
    typed = message;
    colourValue = colour;
    nameLabel = name + QLatin1String(": ");
    formatted = parseMessage(message);
    html = QLatin1String("<b>") + escaped(nameLabel) + QLatin1String("</b>") + formatted;
}

QString ChatText::parseMessage(const QString &text)
{
    const QString prepared = spaceBeforeHttp(schemeBeforeWww(escaped(text)));
    QString out;
    out.reserve(prepared.size() + 64);
    qsizetype i = 0;
    while (i < prepared.size()) {
        const qsizetype end = runEnd(prepared, i);
        if (end < 0) {
            out += prepared[i];
            ++i;
            continue;
        }
        const QString address = prepared.mid(i + 1, end - i - 1);
        out += QLatin1String("<a href ='event:") + address +
               QLatin1String("' TARGET='_blank' ><font color='#0000FF'>") + address +
               QLatin1String("</font></a>");
        i = end;
    }
    return out;
}

QString ChatText::linkTarget(const QString &link)
{
    QString address = link;
    if (address.startsWith(QLatin1String("event:")))
        address = address.mid(6);
    address.replace(QLatin1String("&amp;"), QLatin1String("&"));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return address;
}

bool ChatText::openLink(const QString &link)
{
    const QString address = linkTarget(link);
    if (address.isEmpty())
        return false;
    return PlatformServices::browser()->openUrl(QUrl(address));
}
