#pragma once

#include <filesystem>
#include <string>

// Draws the numbered, coloured pictures of the demo's slide decks and documents. Needs a
// QGuiApplication for its fonts.
class SlideRenderer
{
public:
    static constexpr int width = 1024;
    static constexpr int height = 768;

    // Slide n of a deck: a colour per deck that shifts from slide to slide, the number large.
    static void renderSlide(const std::filesystem::path &path, const std::string &deckName,
                            int number, int total, int hue);
    // A small picture with a caption, as JPEG bytes.
    static std::string renderPicture(const std::string &caption, int hue);
};
