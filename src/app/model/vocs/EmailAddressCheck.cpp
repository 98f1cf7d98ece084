/*
 * Checks typed guest addresses by first cutting the text into pieces and then testing each piece
 * against one pattern. Counting, listing the wrong entries and wording the alert all rest on the
 * same pieces function, so they agree on what counts as one entry.
 */
#include "model/vocs/EmailAddressCheck.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

QString trimmedPiece(const QString &text)
{
    auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('"') ||
               c == QLatin1Char('\'');
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Every piece as the host typed it, and the address it stands for.
struct Piece
{
    QString typed;
    QString address;
};

QList<Piece> pieces(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\r\\n]"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    QList<Piece> out;
    // A CRLF or a doubled comma leaves an empty piece between its separators, which is dropped
    // below and not counted.
    for (const QString &raw : text.split(separators)) {
        const QString piece = trimmedPiece(raw);
        if (piece.isEmpty())
            continue;
        const qsizetype open = piece.indexOf(QLatin1Char('<'));
        const qsizetype close = piece.lastIndexOf(QLatin1Char('>'));
        if (open >= 0 && close > open) {
            // A name before the bracket is free text; anything after it spoils the piece.
            const QString address = close == piece.size() - 1
                                        ? trimmedPiece(piece.mid(open + 1, close - open - 1))
                                        : QString();
            out.append({piece, address});
            continue;
        }
        for (const QString &word : piece.split(blanks, Qt::SkipEmptyParts))
            out.append({word, word});
    }
    return out;
}

} // namespace

bool EmailAddressCheck::isPlausible(const QString &address)
{
    static const QRegularExpression form(
        QStringLiteral("^[^\\s@<>()\\[\\],;:\"\\\\]+@[^\\s@<>()\\[\\],;:\"\\\\.]+(\\.[^\\s@<>()\\["
                       "\\],;:\"\\\\.]+)+$"));
    return !address.isEmpty() && address.size() <= 254 && form.match(address).hasMatch();
}

QStringList EmailAddressCheck::implausible(const QString &text)
{
    QStringList wrong;
    for (const Piece &piece : pieces(text)) {
        if (!isPlausible(piece.address))
            wrong.append(piece.typed);
    }
    return wrong;
}

int EmailAddressCheck::countPieces(const QString &text)
{
    return int(pieces(text).size());
}

QString EmailAddressCheck::complaint(const QString &text)
{
    const QStringList wrong = implausible(text);
    if (wrong.isEmpty())
        return {};
    return QCoreApplication::translate(
               "EmailAddressCheck",
               "\"%1\" is not a valid e-mail address. Please correct it and try again.")
        .arg(wrong.first());
}
