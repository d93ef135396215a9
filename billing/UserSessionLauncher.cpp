#include "billing/UserSessionLauncher.h"

#include <memory>

#include "framework/SystemHelpers.h"

namespace {

constexpr std::chrono::seconds kPopupInterval{60};

class InteractiveUserLauncher final : public UserSessionLauncher {
public:
    bool Launch(const std::vector<std::wstring>& arguments) override
    {
        return RunAsInteractiveUser(arguments);
    }
};

} // namespace

bool UserSessionLauncher::PopupAllowed(const std::wstring& switchKey, const std::wstring& source)
{
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard guard(lock_);
    std::erase_if(shown_, [&](const auto& entry) { return now - entry.second >= kPopupInterval; });
    return shown_.try_emplace({switchKey, source}, now).second;
}

platform::CurrentInstance<UserSessionLauncher>& OperatorPopupLauncher()
{
    static platform::CurrentInstance<UserSessionLauncher> launcher(
        std::make_shared<InteractiveUserLauncher>());
    return launcher;
}
