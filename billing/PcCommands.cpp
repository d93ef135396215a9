/*
 * Recognises the commands pushed to a PC and carries out those that console and client handle
 * alike. FindPcCommand matches a text against one table for the given side, and AnswerPcCommand
 * sends the answer, acts through PcControl and returns what the link does next. The argument of a
 * found command is a view and not a copy, so the command text must outlive the call that answers
 * it.
 */
#include "billing/PcCommands.h"

#include <unistd.h>

#include <array>
#include <climits>

#include "billing/LinkLines.h"
#include "billing/PcControl.h"
#include "billing/ServiceLink.h"
#include "framework/Log.h"
#include "framework/ServiceBasic.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace {

constexpr unsigned kBothSides = kConsoleSide | kClientSide;

// A new row needs the count raised with it, or the table does not compile. Exact words are
// compared whole, so "vnc start" does not catch "vnc start admin", nor "reboot" the text "reboot
// ready 30".
constexpr std::array<PcCommandWord, 19> kWords = {{
    {PcCommand::CheckConnect, "checkconnect", false, kBothSides},
    {PcCommand::Reboot, "reboot", false, kBothSides},
    {PcCommand::Shutdown, "shutdown", false, kBothSides},
    {PcCommand::Sleep, "sleep", false, kBothSides},
    {PcCommand::DelayedReboot, "reboot ready ", true, kBothSides},
    {PcCommand::LogOff, "logoff", false, kBothSides},
    {PcCommand::VncStart, "vnc start", false, kBothSides},
    {PcCommand::VncStartAdmin, "vnc start admin", false, kClientSide},
    {PcCommand::VncMonitorAdmin, "vnc monitor admin", false, kClientSide},
    {PcCommand::VncMonitor, "vnc monitor", false, kBothSides},
    {PcCommand::VncStop, "vnc stop", false, kBothSides},
    {PcCommand::SystemInfo, "systeminfo", false, kBothSides},
    {PcCommand::LockUi, "lockui", false, kClientSide},
    {PcCommand::UnlockUi, "unlockui", false, kBothSides},
    {PcCommand::ExitClient, "exitclient", false, kClientSide},
    {PcCommand::UpdateClient, "updateclient ", true, kClientSide},
    {PcCommand::HideGameDisk, "hidegamedisk ", true, kClientSide},
    {PcCommand::ProcessInfo, "processinfo", false, kClientSide},
    {PcCommand::EndProcess, "endprocess ", true, kClientSide},
}};

// A delayed reboot waits at most an hour: the number comes from the network.
constexpr int64_t kMaxRebootDelaySeconds = 3600;

void Send(platform::SocketHandle socket, std::string_view text)
{
    // A failed send shows at the channel's next read.
    (void)SendData(socket, static_cast<int>(text.size()), text.data());
}

// Takes the word from the table, so for a command with an argument just the prefix is logged.
void LogNotCarriedOut(PcCommand command)
{
    for (const PcCommandWord& word : kWords) {
        if (word.command == command) {
            WriteLog(L"The pushed command %s was not carried out.", platform::FromUtf8(word.text));
        }
    }
}

// The list cut after its last whole entry within the limit, and the line end.
std::string ProcessListLine(const std::wstring& list)
{
    std::string line = platform::ToUtf8(list);
    if (line.size() > kMaxProcessListBytes) {
        // Looks for the last bar that still fits and keeps it. With a limit of 10, "12|345|6789|"
        // would become "12|345|". Without a bar nothing is kept. The bar is ASCII, so the cut
        // never splits a UTF-8 character.
        const size_t bar = line.rfind('|', kMaxProcessListBytes - 1);
        line.resize(bar == std::string::npos ? 0 : bar + 1);
    }
    return line + "\r\n";
}

} // namespace

std::span<const PcCommandWord> PcCommandWords()
{
    return kWords;
}

std::optional<PushedPcCommand> FindPcCommand(std::string_view text, PcCommandSide side)
{
    for (const PcCommandWord& word : kWords) {
        // A word of the other side gives no match, just like an unknown text: "lockui" is found
        // for the client and not for the console.
        if ((word.sides & side) == 0) {
            continue;
        }
        if (!word.takesArgument) {
            if (text == word.text) {
                return PushedPcCommand{word.command, {}};
            }
        } else if (const auto argument = AfterPrefix(text, word.text)) {
            return PushedPcCommand{word.command, *argument};
        }
    }
    return std::nullopt;
}

std::vector<int> ParseProcessIds(std::string_view list)
{
    std::vector<int> ids;
    // The piece after the last bar counts too, hence the <=. "12|34|" yields "12", "34" and an
    // empty piece, which is skipped; start then lies past the end and the loop stops.
    for (size_t start = 0; start <= list.size();) {
        const size_t bar = std::min(list.find('|', start), list.size());
        const std::string_view piece = list.substr(start, bar - start);
        start = bar + 1;
        // Ten digits are enough for INT_MAX, 2147483647, and cannot overflow 64 bits.
        if (piece.empty() || piece.size() > 10 ||
            piece.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        // 0 and 1 are dropped, as 0 stands for a process group in kill() and 1 is the init
        // process. 4000000000 has ten digits but fails the upper bound, which makes the cast
        // exact.
        if (const int64_t id = LeadingNumber(piece, INT64_MAX); id > 1 && id <= INT_MAX) {
            ids.push_back(static_cast<int>(id));
        }
    }
    return ids;
}

PushStep AnswerPcCommand(const PushedPcCommand& pushed, platform::SocketHandle socket, PcControl* control,
                         CServiceLink& link)
{
    // Answers first, since the action may end the machine before a later send gets out. A missing
    // control or a failed action therefore shows in the log alone.
    const auto power = [&](std::string_view answer, bool (PcControl::*action)()) {
        Send(socket, answer);
        if (!control || !(control->*action)()) {
            LogNotCarriedOut(pushed.command);
        }
        return PushStep::Next;
    };
    // Starts the view before answering, because the answer has to carry its port. Without control
    // the port sent is 0.
    const auto remoteView = [&](const char* answer, bool viewOnly) {
        const int port = control ? control->StartRemoteView(viewOnly) : 0;
        Send(socket, platform::FormatNarrow(answer, port));
        return PushStep::Next;
    };
    // Carries out an action that gives no result, or logs that there is none to do it.
    const auto act = [&](const auto& action) {
        if (control) {
            action(*control);
        } else {
            LogNotCarriedOut(pushed.command);
        }
    };
    switch (pushed.command) {
    case PcCommand::CheckConnect:
        Send(socket, "normal connection\r\n");
        return PushStep::Next;
    case PcCommand::Reboot:
        return power("reboot ready\r\n", &PcControl::Reboot);
    case PcCommand::Shutdown:
        return power("shutdown ready\r\n", &PcControl::Shutdown);
    case PcCommand::LogOff:
        return power("logoff ready\r\n", &PcControl::LogOff);
    case PcCommand::Sleep:
        // The link closes the channel before the PC sleeps.
        Send(socket, "sleep ready\r\n");
        return PushStep::Suspend;
    case PcCommand::DelayedReboot: {
        Send(socket, "reboot ready\r\n");
        // The bound also keeps the value within int for the cast.
        const int seconds = static_cast<int>(LeadingNumber(pushed.argument, kMaxRebootDelaySeconds));
        act([&](PcControl& pc) { pc.DelayedReboot(seconds); });
        return PushStep::Next;
    }
    case PcCommand::VncStart:
        return remoteView("vnc ready %d\r\n", false);
    case PcCommand::VncStartAdmin:
        return remoteView("vnc ready for admin %d\r\n", false);
    case PcCommand::VncMonitorAdmin:
        return remoteView("vnc ready for admin %d\r\n", true);
    case PcCommand::VncMonitor:
        return remoteView("vnc ready %d\r\n", true);
    case PcCommand::VncStop:
        act([](PcControl& pc) { pc.StopRemoteView(); });
        Send(socket, "vnc stopped\r\n");
        return PushStep::Next;
    case PcCommand::SystemInfo:
        Send(socket, platform::ToUtf8(link.SystemInfoText()));
        return PushStep::Next;
    case PcCommand::HideGameDisk: {
        Send(socket, "+OK Hide game disk ready\r\n");
        // "hidegamedisk 0" leads to HideDrives(false), "hidegamedisk 1" to HideDrives(true).
        const bool hide = LeadingNumber(pushed.argument, INT_MAX) != 0;
        act([&](PcControl& pc) { pc.HideDrives(hide); });
        return PushStep::Next;
    }
    case PcCommand::ProcessInfo:
        // Without control the list is empty and the answer is a bare line end, so the service
        // still gets its line.
        Send(socket, ProcessListLine(control ? control->ProcessList() : std::wstring()));
        return PushStep::Next;
    case PcCommand::EndProcess: {
        Send(socket, "+OK End process ready\r\n");
        const std::vector<int> ids = ParseProcessIds(pushed.argument);
        // A list without a usable id ends here: nothing is called or logged.
        if (!ids.empty()) {
            act([&](PcControl& pc) { pc.EndProcesses(ids); });
        }
        return PushStep::Next;
    }
    // Named one by one instead of under a default, so that a compiler can warn about a new
    // PcCommand without a case.
    case PcCommand::LockUi:
    case PcCommand::UnlockUi:
    case PcCommand::ExitClient:
    case PcCommand::UpdateClient:
        break;
    }
    Send(socket, "cmd unknown\r\n");
    return PushStep::Next;
}
