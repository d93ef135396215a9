#pragma once
// A fresh temporary folder the code runs in as if the program were installed there, for the
// life of the object: settings, logs and data files go to the folder, which is removed after.
#include <filesystem>
#include <string>

#include "platform/ProgramPath.h"
#include "platform/support/TempFolder.h"

namespace testfs {

class TempInstallFolder : public TempFolder {
public:
    // program: the executable's name in the folder ("VantrelClient").
    TempInstallFolder(const std::string& prefix, const std::string& program) : TempFolder(prefix)
    {
        platform::OverrideExecutablePath((path() / program).wstring());
    }
    ~TempInstallFolder() { platform::OverrideExecutablePath(L""); }
};

} // namespace testfs
