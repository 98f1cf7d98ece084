/*
 * Turns the program's arguments into a filled ServiceOptions, or throws ServiceOptions::Error with
 * a message for the user. A table maps the name of an option with a value to a handler that checks
 * the text and stores it; the loop in parse splits an argument into name and value and calls that
 * handler. Rules that span several options are checked after the loop, so the order of options on
 * the command line does not matter.
 */
#include "ServiceOptions.h"

#include <BuildSettings.h>

#include <charconv>
#include <functional>
#include <map>

namespace {

// The option's name is passed in just for the message, so that the user sees which of several
// endpoints was refused.
LoopbackEndpoint endpoint(const std::string &option, const std::string &value)
{
    auto parsed = LoopbackEndpoint::parse(value);
    if (!parsed) {
        throw ServiceOptions::Error(option +
                                    " needs a loopback address and port, e.g. 127.0.0.1:0 (got \"" +
                                    value + "\")");
    }
    return *parsed;
}

std::uint32_t milliseconds(const std::string &option, const std::string &value)
{
    // Nine digits at most keep the value within 32 bits: 999999999 fits, while ten digits could go
    // past 4294967295. With empty text, signs and spaces refused here too, std::stoul below has
    // nothing left to throw on.
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
        throw ServiceOptions::Error(option + " needs a number of milliseconds (got \"" + value +
                                    "\")");
    }
    return static_cast<std::uint32_t>(std::stoul(value));
}

std::size_t count(const std::string &option, const std::string &value)
{
    std::size_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // std::from_chars stops at the first character it cannot use, so "12x" parses as 12 with end
    // at the x and is refused because end is not the end of the text. Empty text and numbers too
    // large for size_t come back in ec.
    if (ec != std::errc() || end != value.data() + value.size() || number < 1 || number > 100000) {
        throw ServiceOptions::Error(option + " takes a number from 1 to 100000");
    }
    return number;
}

} // namespace

ServiceOptions ServiceOptions::parse(int argc, char **argv)
{
    ServiceOptions options;
    // The build's values go in first, so that the --hash-prefix, --hash-suffix and
    // --doc-folder-suffix handlers can replace them.
    options.hashPrefix = buildsettings::hashPrefix;
    options.hashSuffix = buildsettings::hashSuffix;
    options.docFolderSuffix = buildsettings::docFolderSuffix;
    // The two endpoints are not optionals and port 0 is a valid request, so their values cannot
    // tell whether the option was given; these flags do.
    bool haveHttp = false;
    bool haveRtmp = false;

    // The handlers hold references to the locals above, so the table must not outlive this call.
    // An option given twice runs its handler twice, and the later value stands.
    const std::map<std::string, std::function<void(const std::string &)>> valued = {
        {"--data", [&](const std::string &v) { options.dataDir = v; }},
        {"--http",
         [&](const std::string &v) {
             options.http = endpoint("--http", v);
             haveHttp = true;
         }},
        {"--rtmp",
         [&](const std::string &v) {
             options.rtmp = endpoint("--rtmp", v);
             haveRtmp = true;
         }},
        {"--control", [&](const std::string &v) { options.control = endpoint("--control", v); }},
        {"--tls-cert", [&](const std::string &v) { options.tlsCertificate = v; }},
        {"--tls-key", [&](const std::string &v) { options.tlsKey = v; }},
        {"--ping-timeout-ms",
         [&](const std::string &v) {
             options.pingTimeoutMs = milliseconds("--ping-timeout-ms", v);
         }},
        {"--demo-host-user", [&](const std::string &v) { options.demoHostUser = v; }},
        {"--demo-host-password", [&](const std::string &v) { options.demoHostPassword = v; }},
        {"--demo-guest-code", [&](const std::string &v) { options.demoGuestCode = v; }},
        {"--hash-prefix", [&](const std::string &v) { options.hashPrefix = v; }},
        {"--hash-suffix", [&](const std::string &v) { options.hashSuffix = v; }},
        {"--doc-folder-suffix",
         [&](const std::string &v) {
             // The client's setting has this form too; folders named by another could not be
             // found by any client.
             if (v.size() != 3 || v[0] != '_' || v[1] < 'A' || v[1] > 'Z' || v[2] < 'A' ||
                 v[2] > 'Z') {
                 // "_AB" passes; "_ab", "AB" and "_ABC" end here.
                 throw ServiceOptions::Error(
                     "--doc-folder-suffix takes an underscore and two capital letters (got \"" + v +
                     "\")");
             }
             options.docFolderSuffix = v;
         }},
        {"--ffmpeg", [&](const std::string &v) { options.ffmpeg = v; }},
        {"--hash-cost",
         [&](const std::string &v) {
             if (v != "strong" && v != "light") {
                 throw ServiceOptions::Error("--hash-cost takes strong or light (got \"" + v +
                                             "\")");
             }
             // The value is one of the two words by now, so anything but light means strong.
             // Assigning the comparison, and not just setting true, lets a later "strong" undo an
             // earlier "light".
             options.lightHashing = v == "light";
         }},
        {"--max-connections",
         [&](const std::string &v) {
             options.maxMediaConnections = count("--max-connections", v);
         }},
        {"--max-handshaking",
         [&](const std::string &v) { options.maxHandshaking = count("--max-handshaking", v); }},
        {"--max-web-connections",
         [&](const std::string &v) {
             options.maxWebConnections = count("--max-web-connections", v);
         }},
    };

    // argv[0] is the program's name, so the options start at 1.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Returns before the checks for required options, so that --help works alone. Arguments
        // before it have been handled already, and a bad one among them throws first.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        // Takes no value and is therefore not in the table: "--seed-demo=1" does not match here,
        // is split below and is refused as an unknown option.
        if (arg == "--seed-demo") {
            options.seedDemo = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Splits at the first equals sign, so "--hash-prefix=a=b" gives the value "a=b".
        // inlineValue is needed because "--hash-prefix=" has an empty value, which must not make
        // the next argument its value.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const auto handler = valued.find(arg);
        if (handler == valued.end()) {
            throw ServiceOptions::Error("unknown option " + arg);
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                throw ServiceOptions::Error(arg + " needs a value");
            }
            // The next argument is taken whatever it looks like, and the increment keeps the loop
            // from reading it as an option: "--hash-prefix --x" stores "--x".
            value = argv[++i];
        }
        handler->second(value);
    }
    // Catches a missing option and an empty value alike.
    if (options.dataDir.empty()) {
        throw ServiceOptions::Error("--data DIR is required");
    }
    if (!haveHttp || !haveRtmp) {
        throw ServiceOptions::Error("--http and --rtmp are required");
    }
    // The two results differ exactly when one of the pair is given without the other.
    if (options.tlsCertificate.empty() != options.tlsKey.empty()) {
        throw ServiceOptions::Error("--tls-cert and --tls-key go together");
    }
    // Tests whether the options were given, not what they hold: an empty name counts too. It runs
    // after the loop so that --seed-demo may come last.
    if (options.demoHostUser || options.demoHostPassword || options.demoGuestCode) {
        if (!options.seedDemo) {
            throw ServiceOptions::Error("the --demo-* options only apply with --seed-demo");
        }
    }
    return options;
}

// The defaults named in this text repeat the initialisers in ServiceOptions.h (4096, 1024, 1024
// and 30000) and have to change with them.
std::string ServiceOptions::usage()
{
    return "usage: meeting-service --data DIR --http 127.0.0.1:PORT --rtmp 127.0.0.1:PORT\n"
           "                       [--control 127.0.0.1:PORT] [--seed-demo]\n"
           "                       [--demo-host-user NAME] [--demo-host-password TEXT]\n"
           "                       [--demo-guest-code DIGITS] [--hash-prefix TEXT]\n"
           "                       [--hash-suffix TEXT] [--doc-folder-suffix TEXT] [--ffmpeg "
           "PATH]\n"
           "                       [--hash-cost strong|light] [--max-connections N]\n"
           "                       [--max-handshaking N] [--max-web-connections N]\n"
           "                       [--tls-cert PEM --tls-key PEM] [--ping-timeout-ms N]\n"
           "--hash-cost light hashes new passwords and codes cheaply (for tests and benchmarks\n"
           "that are not about hashing); the default is strong. --max-connections bounds the\n"
           "RTMP connections held at once (default 4096), --max-handshaking those of them that\n"
           "have not finished the RTMP handshake (default 1024; the oldest goes when a new one\n"
           "comes past it), and --max-web-connections the web side's (default 1024; past it the\n"
           "oldest request still unread gives way).\n"
           "With --tls-cert and --tls-key the web side speaks HTTPS only. A joined media\n"
           "connection is pinged every N/2 ms and dropped when a ping stays unanswered for N ms\n"
           "(default 30000; 0: never).\n"
           "Port 0 picks a free port. The chosen ports are printed on one line of JSON:\n"
           "{\"http\":N,\"rtmp\":N,\"control\":N} (control 0 when there is no control port).\n";
}
