// amfcat: AMF0 or AMF3 bytes to JSON and back (see README.md beside this file).

#include "JsonForm.h"

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Goes to stderr with exit status 2 after a bad command line, but to stdout with status 0 when
// help is asked for.
const char *const Usage =
    "usage: amfcat decode --amf0|--amf3 [--hex] [--skip N] [--compact] [file]\n"
    "       amfcat encode --amf0|--amf3 [--hex] [file]\n"
    "\n"
    "decode  reads a body of AMF values (AMF0 with 0x11 switches, or AMF3) and prints them\n"
    "        as a JSON array, one element per top-level value\n"
    "encode  reads that JSON array and writes the body\n"
    "--hex   the bytes are hex text (decode input, encode output), whitespace ignored\n"
    "--skip  leave out N leading bytes first (1 for the marker byte of message types 15-17)\n"
    "file    defaults to standard input; output goes to standard output\n";

struct Options
{
    bool decode = false;
    bool amf3 = false;
    // Kept apart from amf3, whose false value alone could not tell --amf0 from no choice at all.
    bool encodingGiven = false;
    bool hex = false;
    bool compact = false;
    // Counts bytes after any hex parsing, so with --hex a skip of 1 drops two digits.
    std::size_t skip = 0;
    // Unset means standard input, which is also what the argument "-" leaves it as.
    std::optional<std::string> file;
};

// Returns 2 so that main can return the call itself; status 1 is kept for runs that fail after the
// arguments were accepted.
int usage(const char *problem)
{
    if (problem)
        std::fprintf(stderr, "amfcat: %s\n", problem);
    std::fputs(Usage, stderr);
    return 2;
}

// Gives nullopt only when a named file cannot be opened; empty input is an empty string.
std::optional<std::string> readAll(const std::optional<std::string> &file)
{
    if (!file) {
        std::string data((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
        return data;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Pairs up digits in order. Whitespace may fall anywhere, even inside a pair, so "4 1" gives the
// one byte 0x41. Any other character or an odd number of digits gives nullopt, and empty text
// gives no bytes.
std::optional<std::vector<std::uint8_t>> parseHex(const std::string &text)
{
    std::vector<std::uint8_t> out;
    // The first digit of an unfinished pair, or -1 when none is waiting, as 0 is a digit itself.
    int high = -1;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        else
            return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            // For "4f", high is 4 and digit is 15, so 4 << 4 | 15 is 0x4f.
            out.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0)
        return std::nullopt;
    return out;
}

int decode(const Options &options, const std::string &input)
{
    std::vector<std::uint8_t> bytes;
    if (options.hex) {
        auto parsed = parseHex(input);
        if (!parsed) {
            std::fputs("amfcat: input is not hex text\n", stderr);
            return 1;
        }
        bytes = std::move(*parsed);
    } else {
        bytes.assign(input.begin(), input.end());
    }
    // Must come before the subtraction below, which is unsigned and would wrap. A skip equal to
    // the size passes and leaves an empty body.
    if (options.skip > bytes.size()) {
        std::fputs("amfcat: input is shorter than --skip\n", stderr);
        return 1;
    }
    // Only a view into bytes, which therefore has to stay alive and unchanged while the reader
    // works.
    std::span<const std::uint8_t> body(bytes.data() + options.skip, bytes.size() - options.skip);
    rtmp::amf::Reader reader(body);
    auto values = options.amf3 ? reader.readAmf3Sequence() : reader.readAmf0Sequence();
    if (!values.ok()) {
        // The reader counts from the start of body, so the skip is added back: with --skip 1, an
        // error at its offset 4 is reported as byte 5 of the input.
        std::fprintf(stderr, "amfcat: %s at byte %zu\n", rtmp::amf::errorText(values.error().code),
                     values.error().offset + options.skip);
        return 1;
    }
    // An indent of -1 puts everything on one line. dump throws on a string that is not valid
    // UTF-8; main catches that, and nothing has been printed yet.
    std::string text = amfcat::JsonForm::toJson(*values).dump(options.compact ? -1 : 2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int encode(const Options &options, const std::string &input)
{
    amfcat::JsonForm::Json document;
    try {
        document = amfcat::JsonForm::Json::parse(input);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "amfcat: not JSON: %s\n", e.what());
        return 1;
    }
    std::vector<rtmp::amf::Value> values;
    try {
        values = amfcat::JsonForm::fromJson(document);
    } catch (const amfcat::JsonForm::FormError &e) {
        std::fprintf(stderr, "amfcat: %s\n", e.what());
        return 1;
    }
    // One writer collects all values into a single body. Output starts only after the last value
    // succeeds, so a failure leaves stdout empty.
    rtmp::amf::Writer writer;
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto written = options.amf3 ? writer.writeAmf3(values[i]) : writer.writeAmf0(values[i]);
        if (!written.ok()) {
            std::fprintf(stderr, "amfcat: value %zu: %s\n", i,
                         rtmp::amf::errorText(written.error().code));
            return 1;
        }
    }
    const auto &bytes = writer.bytes();
    if (options.hex) {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i)
                text += ' ';
            text += digits[bytes[i] >> 4];
            text += digits[bytes[i] & 15];
        }
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
    // Flushing here lets a write error that buffering had held back show in the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (argc < 2)
        return usage(nullptr);
    std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (command != "decode" && command != "encode")
        return usage("the first argument is decode or encode");
    // Set before the loop, because --skip is accepted only for decode; with encode, or without a
    // number after it, it ends up as an unknown option.
    options.decode = command == "decode";
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--amf0" || arg == "--amf3") {
            options.amf3 = arg == "--amf3";
            options.encodingGiven = true;
        } else if (arg == "--hex") {
            options.hex = true;
        } else if (arg == "--compact") {
            options.compact = true;
        } else if (arg == "--skip" && options.decode && i + 1 < argc) {
            char *end = nullptr;
            unsigned long long n = std::strtoull(argv[++i], &end, 10);
            // strtoull accepts a minus sign and wraps the value, and for an empty argument it
            // stops at the terminator as if all were read, so both are tested by the first
            // character. *end catches trailing text such as "12x".
            if (!end || *end || argv[i][0] == '-' || argv[i][0] == 0)
                return usage("--skip takes a byte count");
            options.skip = static_cast<std::size_t>(n);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return usage(("unknown option " + arg).c_str());
        } else if (options.file) {
            return usage("one input file at most");
        } else if (arg != "-") {
            options.file = arg;
        }
    }
    if (!options.encodingGiven)
        return usage("say --amf0 or --amf3");
    try {
        auto input = readAll(options.file);
        if (!input) {
            // file is set here, since readAll cannot fail for standard input.
            std::fprintf(stderr, "amfcat: cannot read %s\n", options.file->c_str());
            return 1;
        }
        return options.decode ? decode(options, *input) : encode(options, *input);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "amfcat: %s\n", e.what());
        return 1;
    }
}
