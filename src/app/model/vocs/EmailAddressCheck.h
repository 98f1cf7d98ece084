#pragma once

#include <QString>
#include <QStringList>

// What a host types as guest addresses: pieces separated by commas, semicolons or line breaks,
// each either "Name <address>" or bare addresses separated by blanks, as the web service reads
// them. The check is for plausible form only; whether a mailbox exists is the service's affair.
class EmailAddressCheck
{
public:
    // local@domain.tld without blanks, brackets, quotes or separators, at most 254 characters.
    static bool isPlausible(const QString &address);
    // The pieces of the text that are not plausible addresses, in the order typed.
    static QStringList implausible(const QString &text);
    // How many addresses the text names, plausible or not.
    static int countPieces(const QString &text);
    // The alert text for the first implausible piece, or "" when every piece is plausible.
    static QString complaint(const QString &text);

    EmailAddressCheck() = delete;
};
