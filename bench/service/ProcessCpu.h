#pragma once

// CPU time and resident memory of a running process, read from /proc.

#include <optional>
#include <sys/types.h>

struct ProcessCpu
{
    double userSeconds = 0;
    double systemSeconds = 0;
    // Time on a CPU of the threads alive now, to the nanosecond (the user and system figures
    // come in clock ticks of 10 ms, coarse against a second of CPU); 0 when unknown. A thread
    // that ends takes its share away, so compare it over spans in which no thread ends.
    double runSeconds = 0;
    long residentKiB = 0;

    double totalSeconds() const { return userSeconds + systemSeconds; }
    double preciseSeconds() const { return runSeconds > 0 ? runSeconds : totalSeconds(); }

    // Every thread of the process counts; nullopt when the process is gone.
    static std::optional<ProcessCpu> read(pid_t pid);
    // Threads of the process; 0 when it is gone.
    static int threads(pid_t pid);
};
