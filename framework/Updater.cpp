/*
 * Runs an update check from start to end, split over two processes. CheckForUpdate builds a
 * command line from the local settings and starts a copy of the program, whose arguments go
 * through the free RunUpgrade into CUpdater. There the options become the server query, the XML
 * answer becomes an UpdateEntry, and its package size decides between RunSized and RunUnsized.
 * Both lead through DownloadPackage to RunPackage, which verifies the signature before it starts
 * anything. The methods share query_, which must be filled before Say is called, and folder_,
 * which OpenPackageFolder must fill before a package is touched.
 */
#include "framework/Updater.h"

#include "framework/Log.h"
#include "framework/QueryString.h"
#include "framework/SystemHelpers.h"
#include "framework/TextConvert.h"
#include "framework/Translation.h"
#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/InstanceLock.h"
#include "platform/LastError.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/WriteAll.h"

#include <pugixml.hpp>

#include <cerrno>

namespace {

constexpr const wchar_t* kUpdateCaption = L"Update";
constexpr const wchar_t* kUpdateUrlOption = L"-UpdateUrl=";

// Letters, digits, ".", "-", a port's ":" and an IPv6 address's brackets: nothing that could end
// the host part of the address.
bool IsHostText(std::wstring_view host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               c == L'.' || c == L'-' || c == L':' || c == L'[' || c == L']';
    });
}

// Searching resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
std::wstring ReplaceAll(std::wstring text, std::wstring_view from, std::wstring_view to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A missing child or attribute gives an empty string, because pugixml's null nodes can be queried
// like real ones.
std::wstring ValueOf(const pugi::xml_node& entry, const char* child)
{
    return Utf8ToCString(entry.child(child).attribute("value").value());
}

} // namespace

// The path must start with "/", or it would run into the host: "example.org" and "x" would form
// "example.orgx". The scheme is compared exactly, so "HTTPS" also gives an empty endpoint.
std::wstring UpdateEndpoint(const std::wstring& settingsFile)
{
    const std::wstring host = platform::ReadIniString(settingsFile, L"Config", L"UpdateHost");
    const std::wstring path =
        platform::ReadIniString(settingsFile, L"Config", L"UpdatePath", kDefaultUpdatePath);
    const std::wstring scheme = platform::ReadIniString(settingsFile, L"Config", L"UpdateScheme", L"https");
    if (!IsHostText(host) || !path.starts_with(L'/') || (scheme != L"https" && scheme != L"http"))
        return {};
    return scheme + L"://" + host + path;
}

// BuildUpdateQuery reads this line back in the started copy, so the option names must match there.
// The path and each option stand in quotes, which keeps a program folder with spaces in one
// argument.
std::wstring FormUpdateCommandLine(int mode, const std::wstring& exePath, const std::wstring& endpoint,
                                   const std::wstring& productName, const std::wstring& releaseTime,
                                   const std::wstring& machineId)
{
    if (mode != 0 && mode != 2)
        return {};
    const std::wstring separator = L" " + std::wstring(mode == 2 ? 6 : 5, L'\t');
    std::wstring line = L"\"" + exePath + L"\" -Upgrade";
    const auto add = [&](const std::wstring& option) { line += separator + L"\"" + option + L"\""; };
    add(kUpdateUrlOption + UrlEncode(endpoint));
    if (mode == 2) {
        add(L"-Silent");
        add(L"-CheckUpdate");
    }
    add(L"-ProductName=" + UrlEncode(productName));
    add(L"-ReleaseTime=" + UrlEncode(releaseTime));
    add(L"-MachineID=" + UrlEncode(machineId));
    return line;
}

bool CheckForUpdate(int mode, const std::wstring& productName)
{
    const std::wstring endpoint = UpdateEndpoint(GetLocalSettingsFile());
    if (endpoint.empty())
        return false;
    const std::wstring line = FormUpdateCommandLine(mode, platform::ExecutablePath(), endpoint, productName,
                                                    GetReleaseTime(), GetMachineId(3));
    // The empty line of an unsupported mode stops here, before a process is started.
    return !line.empty() && RunProcess(line, GetExeFolder(), false, true);
}

UpdateQuery BuildUpdateQuery(const std::vector<std::wstring>& arguments)
{
    UpdateQuery query;
    std::wstring pairs;
    for (const std::wstring& argument : arguments) {
        if (platform::StartsWithAsciiNoCase(argument, kUpdateUrlOption)) {
            query.url = UrlDecode(std::wstring_view(argument).substr(std::wcslen(kUpdateUrlOption)));
            continue;
        }
        query.silent = query.silent || platform::EqualsAsciiNoCase(argument, L"-Silent");
        query.menuMode = query.menuMode || platform::EqualsAsciiNoCase(argument, L"-CheckUpdate");
        // The test for empty is needed because substr(1) throws on an empty string.
        if (!argument.empty())
            pairs += (pairs.empty() ? L"" : L"&") + argument.substr(1);
    }
    query.url += L"?" + pairs;
    return query;
}

// XML that does not parse and XML without the entry give the same empty result, which RunUpgrade
// reports as no update.
std::optional<UpdateEntry> ParseUpdateAnswer(std::string_view xml)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size()))
        return std::nullopt;
    const pugi::xml_node entry = document.select_node("//KvUpdate/Config/Config[id/@value='1']").node();
    if (!entry)
        return std::nullopt;
    return UpdateEntry{ValueOf(entry, "Update"),      ValueOf(entry, "Silent"), ValueOf(entry, "ProductName"),
                       ValueOf(entry, "PackageSize"), ValueOf(entry, "Info"),   ValueOf(entry, "Url")};
}

// Empty text gives 0, which RunUpgrade takes as "size not stated" and hands to RunUnsized. The
// limit is tested after each digit, so a long number is refused at the first digit that passes it.
std::optional<uint64_t> ParsePackageSize(std::wstring_view text)
{
    uint64_t size = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        size = size * 10 + static_cast<uint64_t>(c - L'0');
        if (size > kMaxPackageBytes)
            return std::nullopt;
    }
    return size;
}

// The lock folder stays empty, which selects the system's place for the lock, and the limits keep
// their defaults. The window class is the program's base name, so the product window is found only
// if its class has that name.
UpdaterEnvironment ProgramUpdaterEnvironment()
{
    UpdaterEnvironment environment;
    environment.programFolder = GetExeFolder();
    environment.settingsFile = GetLocalSettingsFile();
    environment.productClass = GetExeBaseName();
    environment.key = PackageKey::BuiltIn();
    environment.oldestRelease = platform::ToUtf8(GetReleaseTime());
    return environment;
}

// packageFolder_ is built from environment_, not from the parameter, which has been moved from by
// then. This relies on environment_ being declared before packageFolder_. The desktop, window and
// runner are held by reference and must outlive the updater.
CUpdater::CUpdater(UpdaterEnvironment environment, UpdateDesktop& desktop, ProductWindowLink& window,
                   PackageRunner& runner)
    : environment_(std::move(environment)), desktop_(desktop), window_(window), runner_(runner),
      packageFolder_(environment_.programFolder + L"/Update")
{
}

int CUpdater::RunUpgrade(const std::vector<std::wstring>& arguments)
{
    // Must come first, since Say reads query_.silent to decide whether a message is shown.
    query_ = BuildUpdateQuery(arguments);
    const std::optional<std::string> answer =
        HttpGetBytes(query_.url, environment_.limits.maxTextBytes, environment_.limits);
    if (!answer || answer->empty()) {
        WriteLog(L"*** ERROR *** Update check failed: %s", query_.url);
        Say(L"Network connection failed!");
        return 0;
    }
    const std::optional<UpdateEntry> entry = ParseUpdateAnswer(*answer);
    if (!entry) {
        Say(L"Already update to date!");
        return 0;
    }
    if (!platform::EqualsAsciiNoCase(entry->update, L"YES")) {
        Say(L"Already up to date!");
        return 0;
    }
    // An automatic update is decided by the server's entry, not by "-Silent" on the command line.
    // It goes ahead whatever AutoCheckUpdate says, and its package is run with the silent switch.
    const bool automatic = entry->silent == L"YES";
    if (!automatic && platform::ReadIniInt(environment_.settingsFile, L"Config", L"AutoCheckUpdate", 1) != 1)
        return 0;
    const std::optional<std::string> name = PackageFileName(entry->url);
    if (!name) {
        WriteLog(L"*** ERROR *** Update package address refused: %s", entry->url);
        return 0;
    }
    const std::optional<uint64_t> size = ParsePackageSize(entry->packageSize);
    if (!size) {
        WriteLog(L"*** ERROR *** Update package size refused: %s", entry->packageSize);
        return 0;
    }
    return *size > 0 ? RunSized(*entry, *size, *name, automatic) : RunUnsized(*entry, *name, automatic);
}

// The lock is a local that lives until the function returns, so it covers the download and the
// start of the package.
int CUpdater::RunSized(const UpdateEntry& entry, uint64_t size, const std::string& name, bool automatic)
{
    const std::optional<platform::InstanceLock> lock =
        environment_.lockFolder.empty()
            ? platform::InstanceLock::Acquire(kUpdateMutexName)
            : platform::InstanceLock::AcquireIn(environment_.lockFolder, kUpdateMutexName);
    if (!lock) {
        Say(platform::GetLastError() == EWOULDBLOCK
                ? L"Another update processing running, please wait for it to finish."
                : L"Operation failure!");
        return 0;
    }
    if (!OpenPackageFolder())
        return 0;
    const bool hasWindow = window_.Exists(environment_.productClass);
    bool downloaded = false;
    // A package of the right name and size left by an earlier run is not downloaded again. It is
    // still verified, because RunPackage checks the file each time.
    if (!folder_->IsPresent(name, size)) {
        if (!query_.silent && !Offer(entry))
            return 0;
        if (DownloadPackage(entry.url, name, size, !query_.silent, entry.productName + L" Update") != size) {
            // DownloadPackage may have committed the file already: if 900 of 1000 bytes were
            // received, it commits them and returns 900, and the comparison fails here. Removing
            // the file keeps a partial package out of the folder.
            folder_->Remove(name);
            WriteLog(L"Download install package failed.");
            return 0;
        }
        downloaded = true;
    }
    if (automatic)
        return RunPackage(name, true) ? 1 : 0;
    if (hasWindow && query_.menuMode)
        return AppendMenuItem() ? 1 : 0;
    // The user accepted the offer before this download, so it is not shown a second time.
    if (downloaded && !query_.silent)
        return RunPackage(name, false) ? 1 : 0;
    // A silent run shows no window: the package waits for the next check.
    if (query_.silent || !Offer(entry))
        return 0;
    return RunPackage(name, false) ? 1 : 0;
}

// With no size to compare, a file already in the folder cannot be recognised, so the package is
// downloaded each time. For the same reason the menu item or the offer comes before the download,
// and the package limit serves as the maximum.
int CUpdater::RunUnsized(const UpdateEntry& entry, const std::string& name, bool automatic)
{
    if (!automatic) {
        if (query_.menuMode && window_.Exists(environment_.productClass))
            return AppendMenuItem() ? 1 : 0;
        if (query_.silent || !Offer(entry))
            return 0;
    }
    if (!OpenPackageFolder())
        return 0;
    // Without a size, only a transfer that ended as the server meant it to is run.
    if (DownloadPackage(entry.url, name, kMaxPackageBytes, !automatic, entry.productName + L" Update") > 0)
        return RunPackage(name, automatic) ? 1 : 0;
    WriteLog(L"Download install package failed.");
    if (!automatic)
        Say(L"Network connection failed!");
    return 0;
}

bool CUpdater::OpenPackageFolder()
{
    folder_ = PackageFolder::Open(packageFolder_);
    if (!folder_) {
        WriteLog(L"*** ERROR *** Cannot open the update folder %s", packageFolder_);
        Say(L"Operation failure!");
    }
    return folder_.has_value();
}

bool CUpdater::Offer(const UpdateEntry& entry)
{
    std::wstring text = entry.productName + L" " + Translate(L"New version available. Upgrade now?");
    // The server writes a line break as the two characters "\" and "n"; they become real line
    // breaks for the message box.
    if (!entry.info.empty())
        text += L"\n" + ReplaceAll(entry.info, L"\\n", L"\n");
    return desktop_.AskOffer(text, entry.productName + L" Update");
}

bool CUpdater::AppendMenuItem()
{
    if (window_.AppendMenuItem(environment_.productClass, kUpdateMenuCommand,
                               Translate(L"New version available!")))
        return true;
    WriteLog(L"The update item cannot be added to the menu of %s", environment_.productClass);
    return false;
}

// Returns 0 on every failure, so callers need only compare the byte count. The signature is
// fetched from the package's address plus ".sig" and stored under the package's name plus ".sig".
// Nothing is verified here; that is left to RunPackage.
uint64_t CUpdater::DownloadPackage(const std::wstring& url, const std::string& name, uint64_t maxBytes,
                                   bool showWindow, const std::wstring& caption)
{
    std::optional<PackageFolder::NewFile> package = folder_->Create(name);
    if (!package)
        return 0;
    if (showWindow)
        desktop_.OpenDownloadWindow(caption);
    const DownloadProgress progress = [&](int percent) { desktop_.SetDownloadProgress(percent); };
    const uint64_t received = HttpDownloadFile(showWindow ? progress : DownloadProgress(), url,
                                               package->Descriptor(), maxBytes, environment_.limits);
    if (showWindow)
        desktop_.CloseDownloadWindow();
    if (received == 0)
        return 0;
    const std::optional<std::string> signature =
        HttpGetBytes(url + L".sig", kMaxSignatureFileBytes, environment_.limits);
    std::optional<PackageFolder::NewFile> signatureFile = folder_->Create(name + ".sig");
    if (!signature || !signatureFile ||
        !platform::WriteAll(signatureFile->Descriptor(), signature->data(), signature->size())) {
        WriteLog(L"*** ERROR *** No signature for the update package %s", url);
        return 0;
    }
    // Both commits wait until package and signature are completely written, so a failed signature
    // download leaves the new package uncommitted.
    return package->Commit() && signatureFile->Commit() ? received : 0;
}

// Verifies on every call, whether the file was just downloaded or found in the folder. The check
// fills the VerifiedPackage that the runner then receives.
bool CUpdater::RunPackage(const std::string& name, bool automatic)
{
    VerifiedPackage package;
    const PackageCheckResult check =
        VerifyPackageFile(folder_->Descriptor(), name, environment_.key, environment_.oldestRelease, package);
    const std::wstring path = packageFolder_ + L"/" + platform::FromUtf8(name);
    if (check != PackageCheckResult::Valid) {
        // Without this, RunSized would find the refused file again by name and size at the next
        // check and never download a new one. A package that merely fails to start is kept.
        folder_->Remove(name);
        WriteLog(L"*** ERROR *** Update package %s refused and deleted: %s", path, PackageCheckText(check));
        return false;
    }
    std::vector<std::wstring> arguments{path};
    if (automatic)
        arguments.emplace_back(L"/VERYSILENT");
    if (!runner_.Run(package, arguments, environment_.programFolder)) {
        WriteLog(L"*** ERROR *** Update package %s did not start", path);
        return false;
    }
    WriteLog(L"Update package %s of %s started", path, platform::FromUtf8(package.releaseTime));
    return true;
}

void CUpdater::Say(const wchar_t* text)
{
    if (!query_.silent)
        desktop_.ShowMessage(text, kUpdateCaption);
}

int RunUpgrade(const std::vector<std::wstring>& arguments, UpdateDesktop& desktop, ProductWindowLink& window)
{
    // -1 tells the caller that this is not an update run, apart from the results 0 and 1. The
    // arguments are passed on whole, so "Upgrade" also appears in the server query.
    if (arguments.empty() || !platform::EqualsAsciiNoCase(arguments.front(), L"-Upgrade"))
        return -1;
    ProcessPackageRunner runner;
    return CUpdater(ProgramUpdaterEnvironment(), desktop, window, runner).RunUpgrade(arguments);
}
