#pragma once

#include "Browser.h"
#include "Clipboard.h"
#include "Device.h"
#include "FileSystem.h"
#include "LocalStore.h"
#include "NetworkInfo.h"
#include "Timers.h"

#include <memory>

// Where the app finds its platform layers. Each getter returns the installed layer, made on
// first use from the Qt implementation; never null. Tests install recording doubles with the
// setters; installing nullptr goes back to the Qt implementation.
class PlatformServices
{
public:
    static Browser *browser();
    static Clipboard *clipboard();
    static LocalStore *localStore();
    static NetworkInfo *networkInfo();
    static Device *device();
    static Timers *timers();
    static FileSystem *fileSystem();

    static void setBrowser(std::shared_ptr<Browser> browser);
    static void setClipboard(std::shared_ptr<Clipboard> clipboard);
    static void setLocalStore(std::shared_ptr<LocalStore> store);
    static void setNetworkInfo(std::shared_ptr<NetworkInfo> info);
    static void setDevice(std::shared_ptr<Device> device);
    static void setTimers(std::shared_ptr<Timers> timers);
    static void setFileSystem(std::shared_ptr<FileSystem> fileSystem);

    // Drops every installed layer; the next getter makes the Qt implementation again.
    static void reset();

    PlatformServices() = delete;
};
