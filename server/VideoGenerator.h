#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Short test videos for the player page, made by ffmpeg from its own test sources.
class VideoGenerator
{
public:
    explicit VideoGenerator(std::string ffmpeg) : ffmpeg(std::move(ffmpeg)) {}

    // source: an ffmpeg lavfi source such as "testsrc" or "smptebars"; writes <id>.webm and
    // <id>.mp4 in the folder. Throws when ffmpeg fails.
    void generate(const std::filesystem::path &folder, const std::string &id,
                  const std::string &source, int seconds) const;

    // An FLV file (H.264 baseline, a key frame every second, no sound) for the service's own
    // streams, such as a shared desktop.
    void generateFlv(const std::filesystem::path &path, const std::string &source,
                     int seconds) const;

private:
    void run(const std::vector<std::string> &arguments) const;

    std::string ffmpeg;
};
