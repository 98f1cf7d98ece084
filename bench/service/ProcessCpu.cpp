/*
 * Parses the text files that /proc keeps for one process id. read takes the user and system ticks
 * from stat, adds up the nanosecond run time of every thread it can list and picks the resident
 * size from status. Only an unreadable or malformed stat gives nullopt; thread times or a resident
 * size that are missing leave their 0.
 */
#include "ProcessCpu.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

std::optional<ProcessCpu> ProcessCpu::read(pid_t pid)
{
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream statFile(base + "/stat");
    std::string line;
    if (!std::getline(statFile, line)) {
        return std::nullopt;
    }
    // The command name in parentheses may hold spaces; the fields after it are fixed.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    // In "42 (a b) S 1" the text after the last parenthesis starts at S, so counting begins at
    // field 3.
    std::istringstream fields(line.substr(close + 1));
    // Fields 3..13 (state .. cmajflt), then utime (14) and stime (15).
    std::string skipped;
    for (int i = 3; i <= 13; ++i) {
        fields >> skipped;
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!(fields >> user >> system)) {
        return std::nullopt;
    }
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    ProcessCpu cpu;
    cpu.userSeconds = double(user) / ticks;
    cpu.systemSeconds = double(system) / ticks;

    std::error_code error;
    // With the error_code a folder that cannot be opened gives an empty range instead of an
    // exception; runSeconds then stays 0 and preciseSeconds falls back to the ticks.
    for (const auto &task : std::filesystem::directory_iterator(base + "/task", error)) {
        std::ifstream schedStat(task.path() / "schedstat");
        unsigned long long runNs = 0;
        if (schedStat >> runNs) {
            cpu.runSeconds += double(runNs) / 1e9;
        }
    }

    std::ifstream statusFile(base + "/status");
    while (std::getline(statusFile, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            cpu.residentKiB = std::stol(line.substr(6));
        }
    }
    return cpu;
}

int ProcessCpu::threads(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::atoi(line.c_str() + 8);
        }
    }
    return 0;
}
