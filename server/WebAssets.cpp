#include "WebAssets.h"

#include <stdexcept>

namespace webassets {

// Written by EmbedWebAssets.cmake from the files of web/; the last entry has no name.
struct Entry
{
    const char *name;
    const unsigned char *data;
    std::size_t size;
};
extern const Entry entries[];

} // namespace webassets

std::string WebAssets::text(const std::string &name)
{
    for (const auto *entry = webassets::entries; entry->name; ++entry) {
        if (name == entry->name) {
            return std::string(reinterpret_cast<const char *>(entry->data), entry->size);
        }
    }
    throw std::runtime_error("compiled page missing: " + name);
}
