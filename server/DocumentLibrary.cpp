/*
 * Keeps shared documents as plain files below one root, with one folder per area. Every path from
 * a caller goes through locate(), which checks each segment with isSafeName() and throws
 * std::invalid_argument for a bad one, so the public methods never build a path by themselves from
 * raw text. Missing files and folders are ordinary results, reported as false or an empty
 * optional. Symbolic links are not followed at the final path component: they are neither listed,
 * served, replaced nor removed.
 */
#include "DocumentLibrary.h"

#include "Md5.h"
#include "SecretHash.h"
#include "WebText.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

DocumentLibrary::DocumentLibrary(fs::path root, std::string folderSuffix)
    : root(std::move(root)), folderSuffix(std::move(folderSuffix))
{
    // Needs this->, because the parameter of the same name has just been moved from.
    fs::create_directories(this->root);
}

std::string DocumentLibrary::meetingArea(const std::string &conferenceId) const
{
    // The same ID and suffix give the same folder name each time, so nothing has to be stored.
    // With a different suffix, existing meetings would point to new, empty areas.
    return md5::hex(conferenceId + folderSuffix);
}

// Tests one path segment, not a path. The length counts bytes, and ".." is refused anywhere, so
// "v1..2.txt" fails too.
bool DocumentLibrary::isSafeName(std::string_view name)
{
    // Hidden names are refused too: the service keeps its temporary files under them.
    if (name.empty() || name.size() > 255 || name.front() == '.' ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        return false;
    }
    return !webtext::hasControlCharacters(name) && webtext::isValidUtf8(name);
}

// Empty segments are dropped, so leading, trailing and doubled slashes don't matter. For "a//b"
// the segments start at 0, 2 and 3, the middle one is empty, and the result is {"a", "b"}. An
// empty path gives an empty list, meaning the area's own folder; one bad segment refuses the whole
// path.
std::optional<std::vector<std::string>> DocumentLibrary::splitPath(std::string_view path)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The comparison includes the end of the path, where substr() still gives an empty segment.
    // The step past end then finishes the loop.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto segment = path.substr(start, end - start);
        if (!segment.empty()) {
            if (!isSafeName(segment)) {
                return std::nullopt;
            }
            segments.emplace_back(segment);
        }
        start = end + 1;
    }
    return segments;
}

std::string DocumentLibrary::joinPath(const std::vector<std::string> &segments)
{
    std::string out;
    for (const auto &segment : segments) {
        if (!out.empty()) {
            out += '/';
        }
        out += segment;
    }
    return out;
}

fs::path DocumentLibrary::areaPath(const std::string &area) const
{
    const auto segments = splitPath(area);
    // An empty area would name the root itself and open all areas at once, so it is an error.
    if (!segments || segments->empty()) {
        throw std::invalid_argument("bad document area");
    }
    fs::path path = root;
    for (const auto &segment : *segments) {
        path /= fs::u8path(segment);
    }
    return path;
}

fs::path DocumentLibrary::locate(const std::string &area,
                                 const std::vector<std::string> &segments) const
{
    fs::path path = areaPath(area);
    for (const auto &segment : segments) {
        if (!isSafeName(segment)) {
            throw std::invalid_argument("bad document name");
        }
        path /= fs::u8path(segment);
    }
    return path;
}

std::optional<std::vector<DocumentLibrary::Entry>>
DocumentLibrary::list(const std::string &area, const std::vector<std::string> &folder) const
{
    const auto path = locate(area, folder);
    std::error_code ec;
    // Uses the entry's own status, so a link to a folder doesn't count as a folder.
    if (!fs::is_directory(fs::symlink_status(path, ec))) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    for (const auto &item : fs::directory_iterator(path, ec)) {
        const auto status = item.symlink_status(ec);
        const auto name = item.path().filename().u8string();
        const std::string text(name.begin(), name.end());
        // Leaves out names that no request could address, among them the dot-names of unfinished
        // uploads.
        if (!isSafeName(text)) {
            continue;
        }
        Entry entry;
        entry.name = text;
        if (fs::is_directory(status)) {
            entry.directory = true;
        } else if (fs::is_regular_file(status)) {
            entry.size = item.file_size(ec);
        } else {
            continue;
        }
        const auto written = item.last_write_time(ec);
        entry.modified = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::file_clock::to_sys(written).time_since_epoch())
                             .count();
        entries.push_back(std::move(entry));
    }
    // Folders come first, then names in byte order, so "Zoo" stands before "apple".
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.directory != b.directory) {
            return a.directory;
        }
        return a.name < b.name;
    });
    return entries;
}

bool DocumentLibrary::remove(const std::string &area, const std::vector<std::string> &path)
{
    // An empty path would mean the area's own folder, which must not be deleted here.
    if (path.empty()) {
        return false;
    }
    const auto target = locate(area, path);
    std::error_code ec;
    const auto status = fs::symlink_status(target, ec);
    if (fs::is_directory(status)) {
        // Removes the folder with all its contents.
        fs::remove_all(target);
        return true;
    }
    if (fs::is_regular_file(status)) {
        fs::remove(target);
        return true;
    }
    return false;
}

// Stores or replaces a file in an existing folder. False means that the folder is missing or that
// something other than a regular file holds the name; a failed write throws.
bool DocumentLibrary::storeFile(const std::string &area, const std::vector<std::string> &folder,
                                const std::string &name, std::string_view data)
{
    const auto directory = locate(area, folder);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(directory, ec))) {
        return false;
    }
    const auto target = locate(area, [&] {
        auto segments = folder;
        segments.push_back(name);
        return segments;
    }());
    const auto existing = fs::symlink_status(target, ec);
    if (fs::exists(existing) && !fs::is_regular_file(existing)) {
        return false;
    }
    // The temporary file sits in the target's folder so that the rename stays on one file system
    // and replaces the old file in one step: a reader gets the old content or the new, never a
    // part.
    const auto temporary = directory / (".upload-" + SecretHash::randomHex(8));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Closed before the test, because buffered data may only fail to reach the disk at this
        // point.
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            throw std::runtime_error("cannot write the uploaded file");
        }
    }
    fs::rename(temporary, target);
    return true;
}

std::optional<fs::path> DocumentLibrary::regularFile(const std::string &area,
                                                     const std::vector<std::string> &file) const
{
    if (file.empty()) {
        return std::nullopt;
    }
    const auto path = locate(area, file);
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
        return std::nullopt;
    }
    return path;
}

void DocumentLibrary::ensureFolder(const std::string &area, const std::vector<std::string> &folder)
{
    // Creates missing parents as well and accepts a folder that exists already; an empty path
    // creates the area.
    fs::create_directories(locate(area, folder));
}
