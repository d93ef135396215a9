#include "cafe/CafeDesktopProgram.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

void AddResources(const ProgramFolder& folder, const std::string& program, const std::string& resources)
{
    std::error_code error;
    std::filesystem::create_directories(folder.Path() + "/resources", error);
    std::filesystem::copy(resources, folder.Path() + "/resources/" + program,
                          std::filesystem::copy_options::recursive, error);
    if (error)
        ADD_FAILURE() << "the resources of " << program << " were not copied: " << error.message();
}

CafeCommand DesktopCommand(const ProgramFolder& folder, std::vector<std::string> arguments,
                           const CafeDisplay& display, std::string logFile)
{
    ::mkdir((folder.Path() + "/run").c_str(), 0700);
    arguments.insert(arguments.begin(), folder.Program());
    return CafeCommand{std::move(arguments),
                       {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb", "HOME=" + folder.Path(),
                        "XDG_RUNTIME_DIR=" + folder.Path() + "/run"},
                       std::move(logFile),
                       false,
                       -1};
}
