#pragma once
// The remote-view server's settings: kept in a small store of five integers, switched to the
// remote-view form before a viewer connects and put back afterwards, and turned into the
// argument vector of the VNC server program that is started.
#include <mutex>
#include <string>
#include <vector>

struct VncServerSettings {
    int useVncAuthentication = 1;
    int removeWallpaper = 0;
    int runControlInterface = 1;
    int blockRemoteInput = 0;
    int rfbPort = 5900;

    bool operator==(const VncServerSettings&) const = default;
};

class VncSettingsStore {
public:
    virtual ~VncSettingsStore() = default;
    // Values missing from the store keep what the settings hold. False when it cannot be read.
    virtual bool Read(VncServerSettings& settings) = 0;
    virtual bool Write(const VncServerSettings& settings) = 0;
};

// The five values as integer keys of one section of an ini file.
class IniVncSettingsStore : public VncSettingsStore {
public:
    explicit IniVncSettingsStore(std::wstring file) : file_(std::move(file)) {}
    bool Read(VncServerSettings& settings) override;
    bool Write(const VncServerSettings& settings) override;

private:
    std::wstring file_;
};

class VncServerOptions {
public:
    explicit VncServerOptions(VncSettingsStore& store) : store_(store) {}

    // Apply: remembers the stored values (only when not applied already, so that a second
    // apply cannot lose the originals), then stores no authentication, the wallpaper kept, no
    // control interface, the view-only flag and port 6900 in place of 5900. Restore: stores
    // the remembered values back. False when the store could not be read or written.
    [[nodiscard]] bool SetVncServerOptions(bool apply, bool viewOnly);

private:
    std::mutex mutex_;
    VncSettingsStore& store_;
    VncServerSettings remembered_;
    bool applied_ = false;
};

// The stored settings the server is started with; RfbPort 6900 when there is none.
[[nodiscard]] VncServerSettings ReadVncServerSettings(VncSettingsStore& store);

// The VNC server program and its arguments for the settings (the program is argv[0]).
[[nodiscard]] std::vector<std::string> BuildVncServerArguments(const VncServerSettings& settings);
