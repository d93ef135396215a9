#include "billing/VncServerOptions.h"

#include "platform/Format.h"
#include "platform/IniFile.h"

namespace {

constexpr const wchar_t* kSection = L"VncServer";
constexpr int kDefaultPort = 5900;
constexpr int kRemoteViewPort = 6900;

// A missing or broken value keeps the current one.
void ReadValue(const std::wstring& file, const wchar_t* key, int& value)
{
    value = platform::ReadIniInt(file, kSection, key, value);
}

bool WriteValue(const std::wstring& file, const wchar_t* key, int value)
{
    return platform::WriteIniString(file, kSection, key, platform::Format(L"%d", value));
}

} // namespace

bool IniVncSettingsStore::Read(VncServerSettings& settings)
{
    ReadValue(file_, L"UseVncAuthentication", settings.useVncAuthentication);
    ReadValue(file_, L"RemoveWallpaper", settings.removeWallpaper);
    ReadValue(file_, L"RunControlInterface", settings.runControlInterface);
    ReadValue(file_, L"BlockRemoteInput", settings.blockRemoteInput);
    int port = settings.rfbPort;
    ReadValue(file_, L"RfbPort", port);
    if (port > 0 && port <= 65535) {
        settings.rfbPort = port;
    }
    return true;
}

bool IniVncSettingsStore::Write(const VncServerSettings& settings)
{
    return WriteValue(file_, L"UseVncAuthentication", settings.useVncAuthentication) &&
           WriteValue(file_, L"RemoveWallpaper", settings.removeWallpaper) &&
           WriteValue(file_, L"RunControlInterface", settings.runControlInterface) &&
           WriteValue(file_, L"BlockRemoteInput", settings.blockRemoteInput) &&
           WriteValue(file_, L"RfbPort", settings.rfbPort);
}

bool VncServerOptions::SetVncServerOptions(bool apply, bool viewOnly)
{
    const std::lock_guard lock(mutex_);
    if (!apply) {
        if (!store_.Write(remembered_)) {
            return false;
        }
        applied_ = false;
        return true;
    }
    if (!applied_) {
        VncServerSettings stored = remembered_;
        if (!store_.Read(stored)) {
            return false;
        }
        remembered_ = stored;
    }
    VncServerSettings remoteView;
    remoteView.useVncAuthentication = 0;
    remoteView.removeWallpaper = 0;
    remoteView.runControlInterface = 0;
    remoteView.blockRemoteInput = viewOnly ? 1 : 0;
    remoteView.rfbPort = remembered_.rfbPort == kDefaultPort ? kRemoteViewPort : remembered_.rfbPort;
    if (!store_.Write(remoteView)) {
        return false;
    }
    applied_ = true;
    return true;
}

VncServerSettings ReadVncServerSettings(VncSettingsStore& store)
{
    VncServerSettings settings;
    settings.rfbPort = kRemoteViewPort;
    VncServerSettings stored = settings;
    return store.Read(stored) ? stored : settings;
}

std::vector<std::string> BuildVncServerArguments(const VncServerSettings& settings)
{
    std::vector<std::string> arguments{"/usr/bin/x11vnc", "-rfbport",
                                       platform::FormatNarrow("%d", settings.rfbPort)};
    arguments.push_back(settings.useVncAuthentication != 0 ? "-usepw" : "-nopw");
    if (settings.blockRemoteInput != 0) {
        arguments.push_back("-viewonly");
    }
    if (settings.removeWallpaper != 0) {
        arguments.push_back("-solid");
    }
    // The server serves the one viewer that asked for it and ends when that viewer leaves, or
    // when none connects within two minutes: no screen stays open to the network unwatched. A
    // second viewer is refused; without -dontdisconnect it would cut the first one off instead.
    // -noshm: x11vnc leaves its shared-memory segments behind when it ends after its viewer, and
    // a PC's table of them fills after some hundred views, which breaks x11vnc and other X programs.
    arguments.insert(arguments.end(), {"-timeout", "120", "-nevershared", "-dontdisconnect", "-noshm"});
    return arguments;
}
