#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The document centres on disk. Each meeting owns one area, named by the MD5 digest of its
// conference ID and the folder suffix (the same name the client forms for its download links);
// administrators' folders live under "admin/<folder>". Every name that comes from a request is
// checked segment by segment before it touches the file system, so no request leaves its area.
class DocumentLibrary
{
public:
    struct Entry
    {
        std::string name;
        bool directory = false;
        std::uintmax_t size = 0;
        std::int64_t modified = 0;
    };

    DocumentLibrary(std::filesystem::path root, std::string folderSuffix);

    std::string meetingArea(const std::string &conferenceId) const;
    static std::string adminArea(const std::string &folder) { return "admin/" + folder; }

    // A file or folder name: not empty, not hidden (leading "."), no "..", "/", "\\", NUL or
    // other control characters, valid UTF-8, at most 255 bytes.
    static bool isSafeName(std::string_view name);
    // Splits a relative path at "/" (empty segments, as in "a//b" or a leading "/", are skipped);
    // nothing when a segment is not a safe name.
    static std::optional<std::vector<std::string>> splitPath(std::string_view path);
    static std::string joinPath(const std::vector<std::string> &segments);

    // Entries of a folder, folders first, each group by name; nothing when the folder is absent.
    std::optional<std::vector<Entry>> list(const std::string &area,
                                           const std::vector<std::string> &folder) const;
    // Removes a file, or a folder with everything in it; false when there is nothing to remove.
    bool remove(const std::string &area, const std::vector<std::string> &path);
    // Writes through a temporary file and a rename, so a reader never sees half a file. False
    // when the folder is absent or the name is taken by a folder.
    bool storeFile(const std::string &area, const std::vector<std::string> &folder,
                   const std::string &name, std::string_view data);
    std::optional<std::filesystem::path> regularFile(const std::string &area,
                                                     const std::vector<std::string> &file) const;
    void ensureFolder(const std::string &area, const std::vector<std::string> &folder);

private:
    std::filesystem::path areaPath(const std::string &area) const;
    std::filesystem::path locate(const std::string &area,
                                 const std::vector<std::string> &segments) const;

    std::filesystem::path root;
    std::string folderSuffix;
};
