#pragma once
// Starts a program in the session of the user at the server PC; tests record what it gets.
// It remembers the pop-ups it showed, so that each source gets at most one a minute.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/CurrentInstance.h"

class UserSessionLauncher {
public:
    virtual ~UserSessionLauncher() = default;
    virtual bool Launch(const std::vector<std::wstring>& arguments) = 0;

    // False when the source had a pop-up of this switch within the last minute.
    [[nodiscard]] bool PopupAllowed(const std::wstring& switchKey, const std::wstring& source);

private:
    std::mutex lock_;
    std::map<std::pair<std::wstring, std::wstring>, std::chrono::steady_clock::time_point> shown_;
};

// The launcher of the operator's pop-ups: the desktop user's session unless a test swaps it.
platform::CurrentInstance<UserSessionLauncher>& OperatorPopupLauncher();
