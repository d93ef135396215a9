#pragma once
// The lines a child program writes to a pipe, each without its line end, as they come.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

class LineReader {
public:
    // The next line from the descriptor; nothing when none came within the time (what is
    // already there is read even with no time left) or the output ended.
    std::optional<std::string> Read(int fd, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd wait{fd, POLLIN, 0};
            if (fd < 0 ||
                ::poll(&wait, 1, static_cast<int>(std::max(left, std::chrono::milliseconds(0)).count())) != 1)
                return std::nullopt;
            char buffer[512];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0)
                return std::nullopt;
            pending_.append(buffer, static_cast<size_t>(count));
        }
    }

private:
    std::string pending_;
};
