/*
 * Keeps one shared slot per platform layer and fills it with the Qt class when its getter first
 * finds it empty. A setter overwrites the slot, and the old layer is destroyed once nothing else
 * shares it. Getters hand out plain pointers that own nothing, so a pointer kept across a setter
 * call or reset() may dangle.
 */
#include "PlatformServices.h"

#include "QtBrowser.h"
#include "QtClipboard.h"
#include "QtDevice.h"
#include "QtFileSystem.h"
#include "QtLocalStore.h"
#include "QtNetworkInfo.h"
#include "QtTimers.h"

namespace {

struct Installed
{
    std::shared_ptr<Browser> browser;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<LocalStore> localStore;
    std::shared_ptr<NetworkInfo> networkInfo;
    std::shared_ptr<Device> device;
    std::shared_ptr<Timers> timers;
    std::shared_ptr<FileSystem> fileSystem;
};

Installed &installed()
{
    static Installed layers;
    return layers;
}

// Made must derive from Layer and have a default constructor. An installed layer is returned as it
// is, so Made is never built beside a double.
template<class Layer, class Made>
Layer *getOrMake(std::shared_ptr<Layer> &slot)
{
    if (!slot) {
        slot = std::make_shared<Made>();
    }
    return slot.get();
}

} // namespace

Browser *PlatformServices::browser()
{
    return getOrMake<Browser, QtBrowser>(installed().browser);
}

Clipboard *PlatformServices::clipboard()
{
    return getOrMake<Clipboard, QtClipboard>(installed().clipboard);
}

LocalStore *PlatformServices::localStore()
{
    return getOrMake<LocalStore, QtLocalStore>(installed().localStore);
}

NetworkInfo *PlatformServices::networkInfo()
{
    return getOrMake<NetworkInfo, QtNetworkInfo>(installed().networkInfo);
}

// QtDevice looks for the screen and installs its key filter in its constructor only, so the first
// call must come after the QGuiApplication is made.
Device *PlatformServices::device()
{
    return getOrMake<Device, QtDevice>(installed().device);
}

Timers *PlatformServices::timers()
{
    return getOrMake<Timers, QtTimers>(installed().timers);
}

void PlatformServices::setBrowser(std::shared_ptr<Browser> browser)
{
    installed().browser = std::move(browser);
}

void PlatformServices::setClipboard(std::shared_ptr<Clipboard> clipboard)
{
    installed().clipboard = std::move(clipboard);
}

void PlatformServices::setLocalStore(std::shared_ptr<LocalStore> store)
{
    installed().localStore = std::move(store);
}

void PlatformServices::setNetworkInfo(std::shared_ptr<NetworkInfo> info)
{
    installed().networkInfo = std::move(info);
}

void PlatformServices::setDevice(std::shared_ptr<Device> device)
{
    installed().device = std::move(device);
}

void PlatformServices::setTimers(std::shared_ptr<Timers> timers)
{
    installed().timers = std::move(timers);
}

FileSystem *PlatformServices::fileSystem()
{
    return getOrMake<FileSystem, QtFileSystem>(installed().fileSystem);
}

void PlatformServices::setFileSystem(std::shared_ptr<FileSystem> fileSystem)
{
    installed().fileSystem = std::move(fileSystem);
}

// Assigning a fresh Installed empties all the slots in one step, including doubles installed by
// setters.
void PlatformServices::reset()
{
    installed() = Installed{};
}
