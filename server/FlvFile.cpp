/*
 * Loads an FLV file into memory and walks it tag by tag, keeping audio, video and script tags in
 * file order. The spacing of the video tags met on the way supplies the frame interval that
 * completes the duration.
 */
#include "FlvFile.h"

#include <fstream>
#include <iterator>

std::optional<FlvFile> FlvFile::read(const std::filesystem::path &path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Checked before reading, so that a file over 64 MiB is not loaded.
    if (ec || size > (64u << 20)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 13 || bytes[0] != 'F' || bytes[1] != 'L' || bytes[2] != 'V') {
        return std::nullopt;
    }
    const std::size_t headerSize =
        (std::size_t{bytes[5]} << 24) | (std::size_t{bytes[6]} << 16) | (bytes[7] << 8) | bytes[8];
    std::size_t pos = headerSize + 4; // the first previous-tag-size field
    FlvFile file;
    std::uint32_t lastVideo = 0;
    std::uint32_t interval = 40;
    while (pos + 11 <= bytes.size()) {
        const std::uint8_t type = bytes[pos] & 0x1F;
        const std::size_t length =
            (std::size_t{bytes[pos + 1]} << 16) | (bytes[pos + 2] << 8) | bytes[pos + 3];
        // The fourth byte holds the top eight bits: 00 03 E8 followed by 01 gives 0x010003E8.
        const std::uint32_t timestamp = (std::uint32_t{bytes[pos + 7]} << 24) |
                                        (std::uint32_t{bytes[pos + 4]} << 16) |
                                        (bytes[pos + 5] << 8) | bytes[pos + 6];
        pos += 11;
        // A tag cut off by the end of the file is dropped; those before it are kept.
        if (pos + length > bytes.size()) {
            break;
        }
        if (type == 8 || type == 9 || type == 18) {
            file.tagList.push_back(
                {type, timestamp,
                 std::vector<std::uint8_t>(bytes.begin() + pos, bytes.begin() + pos + length)});
            if (type == 9) {
                // Video tags that share a timestamp leave the interval unchanged, so it does not
                // become zero.
                if (timestamp > lastVideo) {
                    interval = timestamp - lastVideo;
                }
                lastVideo = timestamp;
            }
        }
        pos += length + 4;
    }
    if (file.tagList.empty()) {
        return std::nullopt;
    }
    // With the last video tags at 9920 and 9960 and nothing later, this is 9960 + 40 = 10000.
    file.duration = file.tagList.back().timestamp + interval;
    return file;
}
