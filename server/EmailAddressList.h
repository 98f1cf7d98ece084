#pragma once

#include <string>
#include <string_view>
#include <vector>

// The addresses a host typed: separated by commas, semicolons, line breaks or spaces, each either
// bare or in the form "Name <address>".
class EmailAddressList
{
public:
    struct Address
    {
        std::string name;
        std::string email;
    };

    explicit EmailAddressList(std::string_view text);

    const std::vector<Address> &accepted() const { return valid; }
    // Pieces that are not an address.
    int refusedCount() const { return refused; }

    static bool isAddress(std::string_view text);

private:
    std::vector<Address> valid;
    int refused = 0;
};
