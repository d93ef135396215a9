#pragma once
// The commands the billing service pushes to a PC on its command channel ("servercmd " and the
// command), answered by the console's link for the console PC and by the client's link for a
// café PC: one table says which side answers which word, and the words both sides carry out
// alike are answered by one function.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Socket.h"

class CServiceLink;
class PcControl;

enum class PcCommand {
    CheckConnect,
    Reboot,
    Shutdown,
    Sleep,
    DelayedReboot,
    LogOff,
    VncStart,
    VncStartAdmin,
    VncMonitorAdmin,
    VncMonitor,
    VncStop,
    SystemInfo,
    LockUi,
    UnlockUi,
    ExitClient,
    UpdateClient,
    HideGameDisk,
    ProcessInfo,
    EndProcess,
};

// The links that answer a word (bits).
enum PcCommandSide : unsigned { kConsoleSide = 1u, kClientSide = 2u };

struct PcCommandWord {
    PcCommand command;
    // The whole command, compared exactly; for a word with an argument its prefix (lower case,
    // compared without regard to case) with the blank before the argument.
    std::string_view text;
    bool takesArgument;
    unsigned sides;
};

// In the order the words are tested.
[[nodiscard]] std::span<const PcCommandWord> PcCommandWords();

struct PushedPcCommand {
    PcCommand command;
    std::string_view argument; // the text after the prefix; empty for exact words
};

// The word of the side's table that the command text (without "servercmd " and line ends) is;
// none for any other text, which the link answers "cmd unknown".
[[nodiscard]] std::optional<PushedPcCommand> FindPcCommand(std::string_view text, PcCommandSide side);

// What a link does after it answered a pushed command: read the next one, end the channel, or
// end it and suspend the PC.
enum class PushStep { Next, End, Suspend };

// Longest process list answered; the service reads answers of up to 1 MiB.
inline constexpr size_t kMaxProcessListBytes = (1u << 20) - 2;

// Answers a word that both sides carry out alike and carries it out through control (null:
// nothing is carried out, which is logged). The answer goes first wherever the action may end
// the machine or the session. The side's own words (lock, unlock, exit, update) are the
// caller's; any of them that reaches this is answered "cmd unknown".
PushStep AnswerPcCommand(const PushedPcCommand& pushed, platform::SocketHandle socket, PcControl* control,
                         CServiceLink& link);

// The process ids of an "endprocess" list ("12|34|"): the pieces that are plain decimal numbers
// above 1; pieces with anything else in them are refused.
[[nodiscard]] std::vector<int> ParseProcessIds(std::string_view list);
