// Slide presentations: the list and delete script and the pictures of each deck.
#include "WebService.h"

#include "HttpError.h"
#include "Md5.h"
#include "MeetingStore.h"
#include "WebRequest.h"
#include "WebText.h"

#include <charconv>

// Both routes work on the folder that slideFolder() gives for a deck id: the POST script lists or
// deletes decks for one opID, the GET route serves single pictures.
void WebService::installSlideRoutes()
{
    post("/cp/slidepresenter/sp.php", [this](const WebRequest &request, httplib::Response &res) {
        const auto hashId = request.required("hashID");
        const auto action = request.required("action");
        const auto opId = request.required("opID");
        // Lower-case hexadecimal exactly, as the client is to send it.
        if (hashId != md5::hex(config.hashPrefix + opId + config.hashSuffix)) {
            throw HttpError(403, "bad hashID");
        }
        if (action == "enumeratePresentations") {
            // Blocks of four lines (id, name, url, slide count) separated by an empty line.
            std::string answer;
            for (const auto &deck : store.presentations(opId)) {
                // The first CRLF ends the slide count and the second makes the empty line, so two
                // decks give eight text lines with one empty line between the blocks. No decks
                // give an empty answer.
                if (!answer.empty()) {
                    answer += "\r\n\r\n";
                }
                answer += std::to_string(deck.id) + "\r\n" + webtext::singleLine(deck.name) +
                          "\r\n" + base + "slides/" + std::to_string(deck.id) + "\r\n" +
                          std::to_string(deck.totalSlides);
            }
            replyText(res, answer);
        } else if (action == "deletePresentation") {
            const auto id = request.requiredNumber("presentationID");
            // The store goes first: when it deletes nothing for this opID and id, the pictures
            // stay untouched.
            if (!store.deletePresentation(opId, id)) {
                replyText(res, "status=0");
                return;
            }
            std::error_code ec;
            // With the error code overload a failed removal does not throw, and the answer is
            // still status=1 because the store has already dropped the deck.
            std::filesystem::remove_all(slideFolder(config.slidesDir, id), ec);
            replyText(res, "status=1");
        } else {
            throw HttpError(400, "unknown action");
        }
    });

    get(R"(/slides/(\d{1,18})/Slide(\d{1,9})\.jpg)",
        [this](const WebRequest &request, httplib::Response &res) {
            const auto &matches = request.raw().matches;
            std::int64_t id = 0;
            int number = 0;
            const auto idText = matches[1].str();
            const auto numberText = matches[2].str();
            // The results need no check: the pattern admits only digits, and 18 of them fit
            // std::int64_t as 9 fit int.
            std::from_chars(idText.data(), idText.data() + idText.size(), id);
            std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
            const auto deck = store.presentation(id);
            // Slides count from 1: with totalSlides 12, Slide1 to Slide12 pass while Slide0 and
            // Slide13 give 404.
            if (!deck || number < 1 || number > deck->totalSlides) {
                throw HttpError(404, "no such slide");
            }
            // The name is built from the parsed number, so a request for Slide007.jpg looks for
            // Slide7.jpg.
            const auto path =
                slideFolder(config.slidesDir, id) / ("Slide" + std::to_string(number) + ".jpg");
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) {
                throw HttpError(404, "no such slide");
            }
            sendFile(path, "image/jpeg", {}, res);
        });
}
