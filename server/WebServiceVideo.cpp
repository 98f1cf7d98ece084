// Online-video links, the embeddable player page and the videos it plays.
#include "WebService.h"

#include "HttpError.h"
#include "MeetingStore.h"
#include "WebAssets.h"
#include "WebRequest.h"
#include "WebText.h"

namespace {

std::string checkedText(const WebRequest &request, const std::string &name)
{
    auto value = request.required(name);
    if (value.size() > 2048 || webtext::hasControlCharacters(value) ||
        !webtext::isValidUtf8(value)) {
        throw HttpError(400, "unusable " + name);
    }
    return value;
}

} // namespace

void WebService::installVideoRoutes()
{
    post("/cp/presentvideo/url/geturls.php",
         [this](const WebRequest &request, httplib::Response &res) {
             const auto meeting = meetingId(request.required("conference_id"));
             std::string answer;
             for (const auto &link : store.videoLinks(meeting)) {
                 if (!answer.empty()) {
                     answer += "\r\n\r\n";
                 }
                 answer += link.name + "\r\n" + link.url;
             }
             replyText(res, answer);
         });

    // The client joins its base URL and "/cp/..." without removing a slash, so these two are
    // asked for with two slashes after the host.
    for (const std::string prefix : {"/", "//"}) {
        post(prefix + "cp/presentvideo/url/addurl.php",
             [this](const WebRequest &request, httplib::Response &res) {
                 const auto url = checkedText(request, "url");
                 const auto name = checkedText(request, "name");
                 const auto meeting = meetingId(request.required("conference_id"));
                 if (url.empty() || name.empty()) {
                     throw HttpError(400, "url and name must not be empty");
                 }
                 store.addVideoLink(meeting, url, name);
                 replyText(res, "status=1");
             });
        post(prefix + "cp/presentvideo/url/delurl.php",
             [this](const WebRequest &request, httplib::Response &res) {
                 const auto url = request.required("url");
                 const auto meeting = meetingId(request.required("conference_id"));
                 replyText(res, store.removeVideoLink(meeting, url) > 0 ? "status=1" : "status=0");
             });
    }

    // The player address of the outside video site ends in "apiplayer"; the local one keeps the
    // path so that only the host part of the setting changes.
    for (const char *path : {"/apiplayer", "/player\\.html"}) {
        get(path, [](const WebRequest &, httplib::Response &res) {
            res.set_content(WebAssets::text("player.html"), "text/html; charset=utf-8");
            res.set_header("Cache-Control", "no-store");
        });
    }

    get(R"(/videos/([A-Za-z0-9_-]{1,64})\.(webm|mp4))",
        [this](const WebRequest &request, httplib::Response &res) {
            const auto &matches = request.raw().matches;
            const auto extension = matches[2].str();
            const auto path = config.videosDir / (matches[1].str() + "." + extension);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) {
                throw HttpError(404, "no such video");
            }
            sendFile(path, extension == "webm" ? "video/webm" : "video/mp4", {}, res);
        });
}
