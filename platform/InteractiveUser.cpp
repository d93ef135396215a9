#include "platform/InteractiveUser.h"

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

// "Key=value" lines of loginctl's show commands.
std::map<std::string, std::string> Properties(std::string_view text)
{
    std::map<std::string, std::string> properties;
    ForEachPiece(text, '\n', [&](std::string_view line) {
        const size_t equals = line.find('=');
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
    if (text.empty() || error != std::errc() || last != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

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

LogindSessions::LogindSessions(CommandRunner run) : run_(std::move(run))
{
    if (!run_)
        run_ = [](const std::vector<std::wstring>& arguments) { return RunForOutput(arguments, kLoginctlTimeout); };
}

std::optional<InteractiveSession> LogindSessions::ActiveSession()
{
    const std::optional<std::string> seat = run_({L"loginctl", L"show-seat", L"seat0", L"--property=ActiveSession"});
    if (!seat)
        return std::nullopt;
    InteractiveSession session;
    session.id = Properties(*seat)["ActiveSession"];
    if (!IsValidSessionId(session.id))
        return std::nullopt;

    const std::optional<std::string> shown =
        run_({L"loginctl", L"show-session", FromUtf8(session.id), L"--property=Name", L"--property=User",
              L"--property=Leader", L"--property=Type", L"--property=Class", L"--property=Active"});
    if (!shown)
        return std::nullopt;
    std::map<std::string, std::string> properties = Properties(*shown);
    const std::string& type = properties["Type"];
    if (properties["Class"] != "user" || properties["Active"] != "yes" || (type != "x11" && type != "wayland"))
        return std::nullopt;
    const std::optional<uid_t> uid = ParseDecimal<uid_t>(properties["User"]);
    const std::optional<pid_t> leader = ParseDecimal<pid_t>(properties["Leader"]);
    if (!uid || !leader || *leader <= 1 || properties["Name"].empty())
        return std::nullopt;
    session.uid = *uid;
    session.leader = *leader;
    session.userName = FromUtf8(properties["Name"]);
    return session;
}

CurrentInstance<SessionSource>& InteractiveSessionSource()
{
    static CurrentInstance<SessionSource> instance(std::make_shared<LogindSessions>());
    return instance;
}

} // namespace platform
