#pragma once
// The café PC's program: "-service" is the root part that keeps the push channel, carries out
// the pushed commands and answers the windows over the control channel; the desktop part runs
// in the user's X session and shows the lock screen; "-install" sets both up.
#include <functional>
#include <optional>
#include <string>

#include "billing/PcControl.h"
#include "framework/ServiceControl.h"
#include "framework/WinAppBasic.h"
#include "platform/InstanceLock.h"

class CServiceClient;
class DesktopPartGuard;
class PackageKey;
class PackageRunner;

struct ClientAppOptions {
    // The autostart folder of every user's session, written when root installs.
    std::string systemAutostartFolder = "/etc/xdg/autostart";
    // The desktop part's single-instance mark.
    std::wstring instanceName = L"VantrelClient";
    // The key a copy on another drive is checked with and what starts it (null: the built-in
    // key, a process).
    const PackageKey* key = nullptr;
    PackageRunner* runner = nullptr;
    // The windows (the window layer's part): true when the program goes on with them. Null in a
    // program built without windows.
    std::function<bool(const std::wstring& commandLine)> desktop;
};

class CVantrelClientApp final : public CWinAppBasic {
public:
    explicit CVantrelClientApp(ClientAppOptions options = {}) : options_(std::move(options)) {}

protected:
    // "-install" and "-getcmd…" end here.
    bool PreInitInstance() override;
    // A signed copy on another drive runs in place of this one; then one desktop part at a time.
    bool InitDesktop() override;
    // The system's autostart entry, beside the user's that the framework removes.
    void UninstallProgram() override;

private:
    bool Install();
    // True when a copy on another drive was started.
    bool StartCopyOnOtherDrive();

    ClientAppOptions options_;
    std::optional<platform::InstanceLock> instance_;
};

struct ClientServiceContext {
    CServiceClient& link;
    PcControl& control;
    // [Config] ServerIP: the billing server the link starts with.
    std::wstring settingsFile;
    DesktopPartGuard& guard;
};

// The service part behind the control channel: the link started with the stored server address
// and stopped, the windows' requests answered from it.
[[nodiscard]] ServiceControlHooks ClientServiceHooks(const ClientServiceContext& context);
