#pragma once
// A connection of its own to an X server, opened while the server runs, that tells later whether
// the server still serves its clients. When the server ends or resets (the end of the desktop
// session) it closes every connection, this one too; when one client alone is cut off (another
// program killed it), this one still answers.
#include <chrono>
#include <string>

struct xcb_connection_t;

namespace platform {

class DisplayProbe {
public:
    // The display's name (":0"); empty: $DISPLAY.
    explicit DisplayProbe(const std::string& display);
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    [[nodiscard]] bool Connected() const { return connection_ != nullptr; }
    // True when the server closed this connection or left a request unanswered for the time;
    // false when it answers, or when no connection could be opened at the start.
    [[nodiscard]] bool ServerGone(std::chrono::milliseconds limit);

private:
    xcb_connection_t* connection_ = nullptr;
};

} // namespace platform
