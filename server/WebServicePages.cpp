// The pages that the client opens in the system browser, and the guest login link.
#include "WebService.h"

#include "HttpError.h"
#include "MeetingStore.h"
#include "WebRequest.h"
#include "WebText.h"

namespace {

// One fixed page. The path must start with "/", since the index page cuts off the first character.
// Title and text are plain text and are escaped when the page is built.
struct Page
{
    const char *path;
    const char *title;
    const char *text;
};

// installPages makes both a route and an index entry from each row, so a new page needs nothing
// but a row here.
constexpr Page pages[] = {
    {"/cp/h/recover-password.php", "Password recovery",
     "Ask the administrator of the local meeting service for a new password."},
    {"/help/fl/index.html", "Help",
     "Sign in as host with your username and password, or as guest with your name and the "
     "mobile access code that your host gave you."},
    {"/cp/h/login.php", "Control panel",
     "The host's control panel of the local meeting service. Meetings are set up by its seeding "
     "and its control interface."},
    {"/tos.html", "Terms of service", "The local meeting service is for development and tests."},
    {"/privacy.html", "Privacy",
     "The local meeting service keeps its data in its own data folder on this machine. "
     "E-mails are recorded there and never sent."},
    {"/logout.html", "Signed out", "You have left the meeting."},
    {"/dismiss.html", "Removed from the meeting", "The host has removed you from the meeting."},
    {"/ban.html", "Banned", "The host has banned you from this meeting."},
    {"/endmeeting.html", "Meeting ended", "The meeting has ended."},
    {"/subscribe.html", "Sign up",
     "Accounts of the local meeting service are made by its seeding and its control interface."},
};

// Escapes the title in both places but inserts the body as it is, so callers must escape any plain
// text they put into the body.
std::string html(const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           webtext::htmlEscape(title) +
           "</title><style>body{font-family:sans-serif;margin:2em;max-width:40em}</style>"
           "</head><body><h1>" +
           webtext::htmlEscape(title) + "</h1>" + body + "</body></html>\n";
}

} // namespace

void WebService::installPages()
{
    for (const auto &page : pages) {
        std::string pattern;
        // get() takes a regular expression, in which a bare "." matches any character, so
        // "/tos.html" becomes "/tos\.html". Only dots are handled: a path with another special
        // character, such as "+" or "(", would need more here.
        for (const char *c = page.path; *c; ++c) {
            pattern += *c == '.' ? std::string("\\.") : std::string(1, *c);
        }
        // The page is built once, and the handler keeps a copy. A reference would dangle, as this
        // string ends with the loop pass.
        const std::string content =
            html(page.title, "<p>" + webtext::htmlEscape(page.text) + "</p>");
        get(pattern, [content](const WebRequest &, httplib::Response &res) {
            res.set_content(content, "text/html; charset=utf-8");
        });
    }

    get("/", [](const WebRequest &, httplib::Response &res) {
        std::string list = "<ul>";
        for (const auto &page : pages) {
            // Dropping the leading slash makes the link relative: "/tos.html" becomes "tos.html".
            // It then also works where the service is reached under a path prefix.
            list += "<li><a href=\"" + std::string(page.path + 1) + "\">" +
                    webtext::htmlEscape(page.title) + "</a></li>";
        }
        list += "<li><a href=\"apiplayer\">Video player</a></li></ul>";
        res.set_content(html("Local meeting service", list), "text/html; charset=utf-8");
    });

    get(R"(/guest/([0-9a-f]{1,64}))", [this](const WebRequest &request, httplib::Response &res) {
        // The group holds the token without "/guest/". Capitals or more than 64 digits do not
        // match the pattern, so they never reach the store.
        const auto meeting = store.meetingByGuestLink(request.raw().matches[1].str());
        if (!meeting) {
            throw HttpError(404, "no such meeting");
        }
        // The title is passed unescaped here because html() escapes it; doing it twice would show
        // "&" as "&amp;". In the body it has to be escaped by hand.
        res.set_content(
            html("Join " + meeting->title,
                 "<p>You are invited to the meeting <b>" + webtext::htmlEscape(meeting->title) +
                     "</b>.</p><p>Open the meeting app, choose <i>Guest</i>, enter your name and "
                     "the mobile access code that your host gave you.</p>"),
            "text/html; charset=utf-8");
    });
}
