#pragma once

// CPU time and resident memory of a running process, read from /proc.

#include <optional>
#include <sys/types.h>

struct ProcessCpu
{
    double userSeconds = 0;
    double systemSeconds = 0;
    long residentKiB = 0;

    double totalSeconds() const { return userSeconds + systemSeconds; }

    // Every thread of the process counts; nullopt when the process is gone.
    static std::optional<ProcessCpu> read(pid_t pid);
    // Threads of the process; 0 when it is gone.
    static int threads(pid_t pid);
};
