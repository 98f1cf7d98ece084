/*
 * Builds ffmpeg argument lists for synthetic sources and runs each as a child process, waiting for
 * it to finish. Both public methods rely on run() to throw on failure, so generate() does not try
 * the MP4 once the WebM has failed.
 */
#include "VideoGenerator.h"

#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <vector>

extern char **environ;

void VideoGenerator::generate(const std::filesystem::path &folder, const std::string &id,
                              const std::string &source, int seconds) const
{
    // "testsrc" and 5 seconds give "testsrc=size=320x240:rate=25:duration=5". The source must be a
    // bare name, because its options start at this "=".
    const std::string input = source + "=size=320x240:rate=25:duration=" + std::to_string(seconds);
    const std::vector<std::string> common = {
        ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", input};
    auto webm = common;
    webm.insert(webm.end(),
                {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "400k",
                 "-pix_fmt", "yuv420p", "-an", (folder / (id + ".webm")).string()});
    run(webm);
    auto mp4 = common;
    // The faststart flag moves the index to the front of the file, so playback can begin before
    // the whole file has arrived.
    mp4.insert(mp4.end(),
               {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "baseline", "-pix_fmt",
                "yuv420p", "-movflags", "+faststart", "-an", (folder / (id + ".mp4")).string()});
    run(mp4);
}

void VideoGenerator::generateFlv(const std::filesystem::path &path, const std::string &source,
                                 int seconds) const
{
    // The rate of 15 goes with "-g 15" below, which gives a key frame each second; change them
    // together.
    const std::string input = source + "=size=640x360:rate=15:duration=" + std::to_string(seconds);
    run({ffmpeg,    "-nostdin", "-hide_banner", "-loglevel", "error",    "-y",
         "-f",      "lavfi",    "-i",           input,       "-c:v",     "libx264",
         "-preset", "veryfast", "-profile:v",   "baseline",  "-pix_fmt", "yuv420p",
         "-g",      "15",       "-an",          "-f",        "flv",      path.string()});
}

void VideoGenerator::run(const std::vector<std::string> &arguments) const
{
    // The pointers borrow the caller's strings, which stay alive throughout the call, and the list
    // must end with a null pointer.
    std::vector<char *> argv;
    for (const auto &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // No shell: the arguments go to ffmpeg as they are.
    if (posix_spawnp(&pid, ffmpeg.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + ffmpeg);
    }
    int status = 0;
    // A signal can interrupt the wait; trying again keeps the child from being left unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("lost track of " + ffmpeg);
        }
    }
    // Death by a signal counts as failure too. The message names the last argument, so the output
    // path has to stay last.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(ffmpeg + " failed to make " + arguments.back());
    }
}
