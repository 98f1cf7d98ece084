#pragma once

#include "DocumentLibrary.h"
#include "MeetingStore.h"
#include "SecretHash.h"
#include "ServiceOptions.h"

#include <filesystem>

// The data folder as the service and its demo seeder open it: private to its owner, the hashing
// cost chosen before any secret is hashed, the meeting store with its guest-code key, and the
// document library.
struct ServiceData
{
    explicit ServiceData(const ServiceOptions &options)
        : dir(prepare(options)),
          store((dir / "meeting-service.sqlite").string(), (dir / "guest-code.key").string()),
          documents(dir / "documents", options.docFolderSuffix)
    {}

    const std::filesystem::path dir;
    MeetingStore store;
    DocumentLibrary documents;

private:
    static std::filesystem::path prepare(const ServiceOptions &options)
    {
        const std::filesystem::path dir = options.dataDir;
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        if (options.lightHashing) {
            SecretHash::setCost(SecretHash::Cost::Light);
        }
        return dir;
    }
};
