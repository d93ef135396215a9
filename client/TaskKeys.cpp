#include "client/TaskKeys.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "framework/Log.h"
#include "platform/TextCodec.h"

namespace {

// Code this program runs with its rights: only a file that no one but root or this program's
// user can change, in a folder no one else can change.
bool IsSafeToLoad(const std::string& path)
{
    const auto safe = [](const std::string& name) {
        struct stat info {};
        return ::stat(name.c_str(), &info) == 0 && (info.st_uid == 0 || info.st_uid == ::geteuid()) &&
               (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    return safe(path) && safe(std::filesystem::path(path).parent_path().string());
}

} // namespace

TaskKeys::TaskKeys(std::wstring folder)
    : path_((std::filesystem::path(platform::ToUtf8(folder)) / "TaskKeyHook.so").string())
{
}

template <typename Function, typename... Args> int TaskKeys::Call(const char* name, Args... args) const
{
    if (::access(path_.c_str(), F_OK) != 0) {
        return 0;
    }
    if (!IsSafeToLoad(path_)) {
        WriteLog(L"%s is not loaded: others than its owner can change it.", platform::FromUtf8(path_));
        return 0;
    }
    // Kept loaded: the library remembers the keys it turned off.
    void* library = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        WriteLog(L"%s cannot be loaded: %s", platform::FromUtf8(path_), platform::FromUtf8(::dlerror()));
        return 0;
    }
    const auto function = reinterpret_cast<Function*>(::dlsym(library, name));
    const int result = function ? function(args...) : 0;
    ::dlclose(library);
    return result;
}

int TaskKeys::DisableTaskKeys(bool disable, bool beep) const
{
    return Call<int(int, int)>("DisableTaskKeys", disable ? 1 : 0, beep ? 1 : 0);
}

int TaskKeys::AreTaskKeysDisabled() const
{
    return Call<int()>("AreTaskKeysDisabled");
}
