#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// The tags of a small FLV file, read whole: what the service's own streams replay.
class FlvFile
{
public:
    struct Tag
    {
        std::uint8_t type = 0; // 8 audio, 9 video, 18 script data
        std::uint32_t timestamp = 0;
        std::vector<std::uint8_t> body;
    };

    // Nothing when the file is missing, too large or not FLV.
    static std::optional<FlvFile> read(const std::filesystem::path &path);

    const std::vector<Tag> &tags() const { return tagList; }
    // Time of the last tag plus one frame interval, so that a replay loops evenly.
    std::uint32_t durationMs() const { return duration; }

private:
    std::vector<Tag> tagList;
    std::uint32_t duration = 0;
};
