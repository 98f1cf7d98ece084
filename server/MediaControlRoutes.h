#pragma once

#include <filesystem>
#include <string>

class ConferenceApplication;
class ControlService;
class MediaServer;

// The control operations that act on live meetings, as the provider's other clients would:
// ending the meeting, private mode, the shared desktop, the online video, the layout, kick and
// ban, the chat, the attendees, and dropping a connection.
class MediaControlRoutes
{
public:
    static void install(ControlService &control, MediaServer &media,
                        ConferenceApplication &application, std::filesystem::path videosDir,
                        std::string ffmpeg);
    // Any slot of any shared object of a meeting, and any callback on one client, with AMF
    // values in amfcat's JSON form (MediaControlRawRoutes.cpp).
    static void installRaw(ControlService &control, MediaServer &media,
                           ConferenceApplication &application);
};
