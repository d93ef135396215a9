#pragma once
// The request words of the billing protocol, in the order in which a request line is matched
// against them. The order is part of the protocol: keep it.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

enum class CommandWord {
    GetServerCmd,
    GetLog,
    Login,
    UpdateSystemInfo,
    LoginAdmin,
    CheckOut,
    UpdateInfo,
    ChangePassword,
    GiveOrder,
    NotifyWarning,
    AdminCheckOut,
    StartSession,
    OpenTime,
    CmdShutdown,
    CmdVnc,
    CmdVncMonitor,
    CmdVncStop,
    ExitClient,
    CmdUpdateClient,
    CmdProcessInfo,
    EndProcess,
    AddBonus,
    MoveClient,
    UpdatePosition,
    PcDelete,
    PcGetListAll,
    PcGet,
    PcGetListByName,
    PcGetListByIp,
    PcGetListBySearchAndType,
    PcUpdateGroup,
    PcGetClientOnline,
    PcGetCost,
    PcGroupAddNew,
    PcGroupDelete,
    PcGroupUpdate,
    PcGroupGetListAll,
    PcGroupGet,
    PcGroupGetListByName,
    MemberImport,
    MemberAddNew,
    MemberDelete,
    MemberUpdate,
    MemberGetListAll,
    MemberGet,
    MemberGetListByName,
    MemberGetListBySearch,
    MemberGetListBySearchAndType,
    MemberChangePassword,
    MemberGetPhoto,
    MemberUpdatePhoto,
    MemberGetStatus,
    MemberTopUp,
    MemberTopUpFix,
    MemberGroupAddNew,
    MemberGroupDelete,
    MemberGroupUpdate,
    MemberGroupGetListAll,
    MemberGroupGet,
    MemberGroupGetListByName,
    PriceAddNew,
    PriceDelete,
    PriceUpdate,
    PriceGetListAll,
    PriceGet,
    PriceGetListByName,
    PriceGetListByPcGroup,
    PriceGetListByMemberGroup,
    PriceGetListByGroup,
    ReportGetListAll,
    ReportGetListByType,
    ReportDelete,
    ProductGroupAddNew,
    ProductGroupDelete,
    ProductGroupUpdate,
    ProductGroupGetListAll,
    ProductGroupGet,
    ProductGroupGetListByName,
    ProductAddNew,
    ProductDelete,
    ProductUpdate,
    ProductGetListAll,
    ProductGet,
    ProductGetListByName,
    ProductGetListByGroup,
    ProductGetListBySearch,
    ProductDelivery,
    ProductSell,
    ConfigUpdate,
    ConfigGetByKey,
    OrderDelete,
    OrderDeleteByPc,
    OrderUpdate,
    OrderGetListAll,
    OrderGet,
    OrderGetListByPc,
    ConvertTimeToMoney,
    CheckConnect,
};

inline constexpr size_t kCommandWordCount = static_cast<size_t>(CommandWord::CheckConnect) + 1;

struct CommandEntry {
    CommandWord word;
    std::string_view text; // lower case, without its blank
};

// Every word in matching order; entry i holds the word whose value is i.
extern const std::array<CommandEntry, kCommandWordCount> kCommandCatalogue;

[[nodiscard]] std::string_view CommandWordText(CommandWord word);

// The first word (in catalogue order) that starts the line followed by its blank, compared
// without regard to case; none when no word does.
[[nodiscard]] std::optional<CommandWord> MatchCommandWord(std::string_view line);
