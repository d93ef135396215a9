#pragma once
// The update check. The program never checks inside its own process: CheckForUpdate starts a
// second copy with "-Upgrade" and the check's options, and that copy (RunUpgrade) asks the
// update server, downloads the install package into Update/ and runs it once its signature
// verifies, or offers it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/HttpTransfer.h"
#include "framework/PackageFolder.h"
#include "framework/PackageRunner.h"
#include "framework/PackageSignature.h"

inline constexpr unsigned kUpdateMenuCommand = 32876;
inline constexpr const wchar_t* kUpdateMutexName = L"BrannocUpdateMutex";
inline constexpr const wchar_t* kDefaultUpdatePath = L"/updatesystem/update.php";

// The update endpoint from the local settings ([Config] UpdateHost, UpdatePath, UpdateScheme
// "https" or "http"); empty when no host is set or the settings do not form an address.
[[nodiscard]] std::wstring UpdateEndpoint(const std::wstring& settingsFile);

// The updater's command line: mode 0 the plain form, mode 2 the silent one (with "-Silent" and
// "-CheckUpdate"); every value URL-encoded. Empty for any other mode.
[[nodiscard]] std::wstring FormUpdateCommandLine(int mode, const std::wstring& exePath,
                                                 const std::wstring& endpoint,
                                                 const std::wstring& productName,
                                                 const std::wstring& releaseTime,
                                                 const std::wstring& machineId);
// Starts the updater copy of this program in its folder, without waiting. False for another
// mode, without an endpoint or when it did not start.
bool CheckForUpdate(int mode, const std::wstring& productName);

struct UpdateQuery {
    std::wstring url;      // the decoded endpoint, "?", the other options without their "-"
    bool silent = false;   // "-Silent"
    bool menuMode = false; // "-CheckUpdate"
};
// From the arguments after the program, "-Upgrade" first.
[[nodiscard]] UpdateQuery BuildUpdateQuery(const std::vector<std::wstring>& arguments);

// The children of the update entry, each the text of its attribute "value".
struct UpdateEntry {
    std::wstring update;
    std::wstring silent;
    std::wstring productName;
    std::wstring packageSize;
    std::wstring info;
    std::wstring url;
};
// The entry "//KvUpdate/Config/Config[id/@value='1']"; nothing when the answer has none.
[[nodiscard]] std::optional<UpdateEntry> ParseUpdateAnswer(std::string_view xml);
// Decimal digits only; nothing for any other text or a size above the package limit.
[[nodiscard]] std::optional<uint64_t> ParsePackageSize(std::wstring_view text);

// What the update run shows. Silent runs use none of it.
class UpdateDesktop {
public:
    virtual ~UpdateDesktop() = default;
    // A translated information box; text and caption arrive in English.
    virtual void ShowMessage(const std::wstring& text, const std::wstring& caption) = 0;
    // The offer, topmost, with Yes and No; the texts arrive translated. True for Yes.
    virtual bool AskOffer(const std::wstring& text, const std::wstring& caption) = 0;
    // The download window with its progress bar, from 0 to 100; each progress step also lets
    // the waiting window messages be handled.
    virtual void OpenDownloadWindow(const std::wstring& caption) = 0;
    virtual void SetDownloadProgress(int percent) = 0;
    virtual void CloseDownloadWindow() = 0;
};

// The product's main window, in the product's own process, found by its window class.
class ProductWindowLink {
public:
    virtual ~ProductWindowLink() = default;
    [[nodiscard]] virtual bool Exists(const std::wstring& windowClass) = 0;
    // Appends the command to the end of the window's menu bar unless the bar already ends with
    // it (a window in another process gives it its own translated text); false when there is
    // no such window or it has no menu bar.
    virtual bool AppendMenuItem(const std::wstring& windowClass, unsigned command,
                                const std::wstring& text) = 0;
};

struct UpdaterEnvironment {
    std::wstring programFolder; // Update/ lies here; packages run here
    std::wstring settingsFile;  // [Config] AutoCheckUpdate
    std::wstring productClass;  // the window class of the product's main window
    std::string lockFolder;     // of the single-update mark; empty: the system's
    const PackageKey* key = nullptr;
    std::string oldestRelease; // older packages are refused
    HttpLimits limits;
};

// This program's environment: its folder and settings, its own name, the built-in key, the
// release time of this build.
[[nodiscard]] UpdaterEnvironment ProgramUpdaterEnvironment();

class CUpdater {
public:
    CUpdater(UpdaterEnvironment environment, UpdateDesktop& desktop, ProductWindowLink& window,
             PackageRunner& runner);

    // The update run: 1 when a package was started or offered, else 0.
    int RunUpgrade(const std::vector<std::wstring>& arguments);

private:
    int RunSized(const UpdateEntry& entry, uint64_t size, const std::string& name, bool automatic);
    int RunUnsized(const UpdateEntry& entry, const std::string& name, bool automatic);
    [[nodiscard]] bool OpenPackageFolder();
    [[nodiscard]] bool Offer(const UpdateEntry& entry);
    // True when the item is there now.
    bool AppendMenuItem();
    // The package (with its signature) into the folder; the bytes of the package received.
    uint64_t DownloadPackage(const std::wstring& url, const std::string& name, uint64_t maxBytes,
                             bool showWindow, const std::wstring& caption);
    bool RunPackage(const std::string& name, bool automatic);
    void Say(const wchar_t* text);

    UpdaterEnvironment environment_;
    UpdateDesktop& desktop_;
    ProductWindowLink& window_;
    PackageRunner& runner_;
    UpdateQuery query_;
    std::wstring packageFolder_;
    std::optional<PackageFolder> folder_;
};

// The "-Upgrade" mode of this program: -1 when the first argument is not "-Upgrade" (any
// case); otherwise the update run with the real package runner.
int RunUpgrade(const std::vector<std::wstring>& arguments, UpdateDesktop& desktop, ProductWindowLink& window);
