#pragma once
// TaskKeyHook.so of the program folder, loaded by its full path at each use: it turns off the
// X server's own keys (virtual-terminal switch, server kill) while the PC is locked. A missing
// library or export counts as 0; the lock screen's grab holds without it.
#include <string>

class TaskKeys {
public:
    // The folder that holds TaskKeyHook.so.
    explicit TaskKeys(std::wstring folder);

    [[nodiscard]] int DisableTaskKeys(bool disable, bool beep) const;
    [[nodiscard]] int AreTaskKeysDisabled() const;

private:
    template <typename Function, typename... Args> int Call(const char* name, Args... args) const;

    std::string path_;
};
