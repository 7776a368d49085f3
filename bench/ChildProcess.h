#pragma once
// What the benchmarks that start the real `tovrenna` read back from it: the address it prints and
// fields of its /proc status.

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench {

// Reads the child's output up to the line that carries the address.
inline std::string readAddress(int fd) {
    std::string text;
    char buffer[512];
    while (true) {
        auto at = text.find("http://");
        if (at != std::string::npos) {
            auto end = text.find('\n', at);
            if (end != std::string::npos) return text.substr(at, end - at);
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) throw std::runtime_error("tovrenna printed no address: " + text);
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// A numeric field of /proc/PID/status ("VmRSS" in kB), or -1.
inline long statusField(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

}  // namespace bench
