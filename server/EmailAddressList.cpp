/*
 * Turns free text into a list of addresses with optional names, plus a count of what was refused.
 * The constructor cuts the text at separators, then reads each piece either as a name with an
 * address in angle brackets or as bare words; isAddress decides in both cases.
 */
#include "EmailAddressList.h"

#include "WebText.h"

#include <algorithm>

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

bool EmailAddressList::isAddress(std::string_view text)
{
    if (text.empty() || text.size() > 254 || webtext::hasControlCharacters(text)) {
        return false;
    }
    const auto at = text.find('@');
    if (at == 0 || at == std::string_view::npos ||
        text.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    static constexpr std::string_view forbidden = " <>()[],;:\"\\";
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return forbidden.find(c) != std::string_view::npos; })) {
        return false;
    }
    const auto domain = text.substr(at + 1);
    const auto dot = domain.find('.');
    return dot != std::string_view::npos && dot != 0 && domain.back() != '.';
}

EmailAddressList::EmailAddressList(std::string_view text)
{
    std::size_t start = 0;
    // For the last piece end is size(), so start moves one past it and the loop ends. Empty text
    // makes one pass with an empty piece.
    while (start <= text.size()) {
        auto end = text.find_first_of(",;\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto piece = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (piece.empty()) {
            continue;
        }
        const auto open = piece.find('<');
        const auto close = piece.rfind('>');
        if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
            const auto email = trimmed(piece.substr(open + 1, close - open - 1));
            const auto name = trimmed(piece.substr(0, open));
            if (isAddress(email) && close == piece.size() - 1 &&
                !webtext::hasControlCharacters(name)) {
                valid.push_back({std::string(name), std::string(email)});
            } else {
                ++refused;
            }
            continue;
        }
        // Bare addresses may also be separated by blanks.
        std::size_t wordStart = 0;
        while (wordStart < piece.size()) {
            auto wordEnd = piece.find_first_of(" \t", wordStart);
            if (wordEnd == std::string_view::npos) {
                wordEnd = piece.size();
            }
            const auto word = piece.substr(wordStart, wordEnd - wordStart);
            if (!word.empty()) {
                if (isAddress(word)) {
                    valid.push_back({{}, std::string(word)});
                } else {
                    ++refused;
                }
            }
            wordStart = wordEnd + 1;
        }
    }
}
