/*
 * Prepares a program folder for a desktop program and builds the command that runs it there. The
 * resources have to be copied before the command is started, as the command only names the folder.
 */
#include "cafe/CafeDesktopProgram.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

void AddBuiltFolder(const ProgramFolder& folder, const std::string& name, const std::string& source)
{
    const std::filesystem::path target = std::filesystem::path(folder.Path()) / name;
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    // A failure to make the parent folders shows up here, as the copy then has no place to go.
    // Files that already exist are not overwritten but count as an error, so each name can be
    // filled once per folder.
    std::filesystem::copy(source, target, std::filesystem::copy_options::recursive, error);
    if (error)
        ADD_FAILURE() << source << " was not copied to the program folder: " << error.message();
}

void AddResources(const ProgramFolder& folder, const std::string& program, const std::string& resources)
{
    AddBuiltFolder(folder, "resources/" + program, resources);
}

CafeCommand DesktopCommand(const ProgramFolder& folder, std::vector<std::string> arguments,
                           const CafeDisplay& display, std::string logFile)
{
    ::mkdir((folder.Path() + "/run").c_str(), 0700);
    // The program's own path goes first, ahead of its arguments.
    arguments.insert(arguments.begin(), folder.Program());
    return CafeCommand{std::move(arguments),
                       {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb", "HOME=" + folder.Path(),
                        "XDG_RUNTIME_DIR=" + folder.Path() + "/run"},
                       std::move(logFile),
                       false,
                       -1};
}
