#include "client/ClientInstall.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/Log.h"
#include "framework/WinAppBasic.h"
#include "platform/TextCodec.h"

namespace {

constexpr const char* kEntryName = "VantrelClient.desktop";

// Inside the quotes '"', '`' and '$' take a backslash, and a backslash is doubled; the file's
// own string escapes then double every backslash again. '%' is a field code unless doubled.
std::string QuoteExec(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
            quoted += c;
        } else if (c == '\\') {
            quoted += "\\\\\\\\";
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

bool HasLineBreak(const std::wstring& text)
{
    return text.find_first_of(L"\r\n") != std::wstring::npos;
}

} // namespace

std::string AutostartEntryPath(const std::string& systemFolder)
{
    if (::geteuid() == 0) {
        return systemFolder + "/" + kEntryName;
    }
    const std::string folder = UserAutostartFolder();
    return folder.empty() ? std::string() : folder + "/" + kEntryName;
}

std::string AutostartEntryText(const std::wstring& executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=VantrelClient\n"
           "Exec=" +
           QuoteExec(platform::ToUtf8(executable)) +
           "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool WriteAutostartEntry(const std::string& path, const std::wstring& executable)
{
    // A line break would end the entry's line and start one of its own.
    if (path.empty() || HasLineBreak(executable)) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::trunc);
    return out << AutostartEntryText(executable) && out.flush();
}
