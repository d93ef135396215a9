/*
 * Finds the desktop user's login session by running loginctl and reading its "Key=value" output.
 * There are two ways in, the active session of seat0 and the session that a process belongs to;
 * both only work out a session id and hand it to one shared step, which checks the id, queries the
 * session and fills in the result. A failed command, an unreadable control-group list or an
 * unsuitable session gives nothing. Commands and control-group reads go through two callables that
 * the caller may replace.
 */
#include "platform/InteractiveUser.h"

#include "platform/BoundedRead.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/TextPieces.h"

#include <charconv>
#include <chrono>
#include <map>
#include <string_view>

namespace platform {
namespace {

constexpr auto kLoginctlTimeout = std::chrono::seconds(5);
// A process's control-group list is a few lines.
constexpr size_t kCgroupFileLimit = 64 * 1024;

// "Key=value" lines of loginctl's show commands.
std::map<std::string, std::string> Properties(std::string_view text)
{
    std::map<std::string, std::string> properties;
    ForEachPiece(text, '\n', [&](std::string_view line) {
        const size_t equals = line.find('=');
        // Only the first '=' splits, so a value may contain more of them; a repeated key keeps its
        // first value.
        if (equals != std::string_view::npos)
            properties.emplace(line.substr(0, equals), line.substr(equals + 1));
        return true;
    });
    return properties;
}

template <typename Number>
std::optional<Number> ParseDecimal(const std::string& text)
{
    Number value{};
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that doesn't fit, so the end check is what refuses
    // "1000x"; values too large for the type are refused through the error.
    if (text.empty() || error != std::errc() || last != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

// The id becomes a command argument: letters and digits alone mean it can't start with '-' and be
// read as an option.
bool IsValidSessionId(const std::string& id)
{
    if (id.empty() || id.size() > 64)
        return false;
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

LogindSessions::LogindSessions(CommandRunner run, CgroupReader readCgroup)
    : run_(std::move(run)), readCgroup_(std::move(readCgroup))
{
    if (!run_)
        run_ = [](const std::vector<std::wstring>& arguments) { return RunForOutput(arguments, kLoginctlTimeout); };
    if (!readCgroup_)
        readCgroup_ = [](pid_t pid) {
            return ReadFileBounded("/proc/" + std::to_string(pid) + "/cgroup", kCgroupFileLimit);
        };
}

std::optional<InteractiveSession> LogindSessions::ActiveSession()
{
    const std::optional<std::string> seat = run_({L"loginctl", L"show-seat", L"seat0", L"--property=ActiveSession"});
    if (!seat)
        return std::nullopt;
    // A missing property reads as an empty id, which UserGraphicalSession refuses.
    return UserGraphicalSession(Properties(*seat)["ActiveSession"], true);
}

std::optional<InteractiveSession> LogindSessions::SessionOfProcess(pid_t pid)
{
    const std::optional<std::string> groups = pid > 0 ? readCgroup_(pid) : std::nullopt;
    if (!groups)
        return std::nullopt;
    // logind keeps each session's processes in ".../session-<id>.scope".
    constexpr std::string_view prefix = "/session-";
    constexpr std::string_view suffix = ".scope";
    std::string id;
    ForEachPiece(*groups, '\n', [&](std::string_view line) {
        // The last match on the line is the innermost scope: "/user.slice/session-3.scope/app"
        // gives "3". The suffix must end the path or be followed by '/', so "session-3.scopes" is
        // passed over.
        const size_t start = line.rfind(prefix);
        if (start == std::string_view::npos)
            return true;
        std::string_view scope = line.substr(start + prefix.size());
        const size_t end = scope.find(suffix);
        if (end == std::string_view::npos ||
            (end + suffix.size() != scope.size() && scope[end + suffix.size()] != '/'))
            return true;
        id = scope.substr(0, end);
        return false;
    });
    // Without a match the id is still empty and is refused. The session needn't be active here.
    return UserGraphicalSession(id, false);
}

std::optional<InteractiveSession> LogindSessions::UserGraphicalSession(const std::string& id,
                                                                       bool mustBeActive)
{
    if (!IsValidSessionId(id))
        return std::nullopt;
    const std::optional<std::string> shown =
        run_({L"loginctl", L"show-session", FromUtf8(id), L"--property=Name", L"--property=User",
              L"--property=Leader", L"--property=Type", L"--property=Class", L"--property=Active",
              L"--property=Display"});
    if (!shown)
        return std::nullopt;
    std::map<std::string, std::string> properties = Properties(*shown);
    // This reference survives the lookups below, since inserting into a std::map moves no
    // elements.
    const std::string& type = properties["Type"];
    if (properties["Class"] != "user" || (mustBeActive && properties["Active"] != "yes") ||
        (type != "x11" && type != "wayland"))
        return std::nullopt;
    const std::optional<uid_t> uid = ParseDecimal<uid_t>(properties["User"]);
    const std::optional<pid_t> leader = ParseDecimal<pid_t>(properties["Leader"]);
    // Process 1 is init, so it can't be a session's leader. An empty Display is accepted.
    if (!uid || !leader || *leader <= 1 || properties["Name"].empty())
        return std::nullopt;
    InteractiveSession session;
    session.id = id;
    session.uid = *uid;
    session.leader = *leader;
    session.userName = FromUtf8(properties["Name"]);
    session.display = properties["Display"];
    return session;
}

CurrentInstance<SessionSource>& InteractiveSessionSource()
{
    // Built on the first call, once even when threads race to it.
    static CurrentInstance<SessionSource> instance(std::make_shared<LogindSessions>());
    return instance;
}

} // namespace platform
