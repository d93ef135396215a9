#include "cafe/CafeConsoleProgram.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The first window of a program that starts its Qt application and its service link.
constexpr auto kWindowWait = 30s;
// The login dialog and its controls.
constexpr int kLoginTemplate = 160;
constexpr int kPasswordEdit = 1100;
constexpr int kOkButton = 1;
constexpr const char* kLoginTitle = "Login";
constexpr int kMainMenu = 128;
constexpr const char* kMainTitle = "Vantrel Admin .*";

} // namespace

CafeConsoleProgram::CafeConsoleProgram(const ProgramFolder& folder, const CafeNetwork& network,
                                       const CafeDisplay& display, const std::string& outputFolder)
    : folder_(folder), errorFile_(outputFolder + "/console-stderr.txt"), windows_(display.Name()),
      program_("console", network.Console(),
               CafeCommand{{folder_.Program()},
                           {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb", "HOME=" + folder_.Path(),
                            "XDG_RUNTIME_DIR=" + folder_.Path() + "/run"},
                           errorFile_,
                           false,
                           -1})
{
    std::error_code error;
    std::filesystem::create_directories(folder_.Path() + "/resources", error);
    std::filesystem::copy(CONSOLE_RESOURCES, folder_.Path() + "/resources/Vantrel",
                          std::filesystem::copy_options::recursive, error);
    if (error)
        ADD_FAILURE() << "the console's resources were not copied: " << error.message();
    // The console's window-class sockets, apart from every other session's.
    ::mkdir((folder_.Path() + "/run").c_str(), 0700);
}

bool CafeConsoleProgram::Start()
{
    if (!program_.Start())
        return false;
    login_ = windows_.WaitForWindow(kLoginTitle, kWindowWait);
    return login_.has_value();
}

bool CafeConsoleProgram::LogIn(const std::string& password)
{
    const DialogLayout layout(folder_.Path() + "/resources/Vantrel/dialogs/" +
                              std::to_string(kLoginTemplate) + ".xml");
    if (!login_ || !windows_.Click(*login_, layout, kPasswordEdit) || !windows_.Type(*login_, password) ||
        !windows_.Click(*login_, layout, kOkButton))
        return false;
    main_ = windows_.WaitForWindow(kMainTitle, kWindowWait);
    return main_.has_value();
}

bool CafeConsoleProgram::ShowTab(const std::string& tab) const
{
    const MenuLayout menu(folder_.Path() + "/resources/Vantrel/menus/" + std::to_string(kMainMenu) + ".xml");
    return main_ && windows_.Choose(*main_, menu, "View", tab);
}

bool CafeConsoleProgram::SaveMainWindow(const std::string& file) const
{
    return main_ && windows_.Save(*main_, file);
}

std::string CafeConsoleProgram::Logs() const
{
    return "--- console errors\n" + ReadFileText(errorFile_);
}

std::optional<int> CafeConsoleProgram::Stop()
{
    return program_.Stop();
}
