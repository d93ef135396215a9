/*
 * Translates between the words of a request line and their CommandWord values, using one constant
 * table for both directions. A line is matched by walking the table from the top until a word
 * followed by a blank starts it; the text of a word is fetched by using its value as the index.
 * Both results depend on the table having its rows in the order of the enumeration. Nothing here
 * changes after start-up, so the functions can be called from several threads without a lock.
 */
#include "billing/CommandCatalogue.h"
#include "platform/AsciiCase.h"


namespace {

// The line starts with the word and its blank.
bool StartsWithWord(std::string_view line, std::string_view word)
{
    // The size test comes first and must be strict: it makes the index of the blank valid. The
    // blank then tells apart words that begin alike. "login anna" has its blank at index 5 and
    // matches "login", while "loginadmin x" has an "a" there and does not. A bare "login" fails
    // for want of a blank, and so does one followed by a tab.
    return line.size() > word.size() && line[word.size()] == ' ' &&
           platform::StartsWithAsciiNoCase(line, word);
}

} // namespace

// To add a word, put its enumerator and its row at the same place in both lists. A row out of
// place makes CommandWordText return another command's text. The array's size comes from
// CheckConnect, the last enumerator, so a surplus row does not compile, but a missing one does:
// the array then ends in an entry with the value 0, GetServerCmd, and an empty text. Keep
// CheckConnect last, or the count comes out too small.
const std::array<CommandEntry, kCommandWordCount> kCommandCatalogue = {{
    CommandEntry{CommandWord::GetServerCmd, "getservercmd"},
    CommandEntry{CommandWord::GetLog, "getlog"},
    CommandEntry{CommandWord::Login, "login"},
    CommandEntry{CommandWord::UpdateSystemInfo, "updatesysteminfo"},
    CommandEntry{CommandWord::LoginAdmin, "loginadmin"},
    CommandEntry{CommandWord::CheckOut, "checkout"},
    CommandEntry{CommandWord::UpdateInfo, "updateinfo"},
    CommandEntry{CommandWord::ChangePassword, "changepassword"},
    CommandEntry{CommandWord::GiveOrder, "giveorder"},
    CommandEntry{CommandWord::NotifyWarning, "notifywarning"},
    CommandEntry{CommandWord::AdminCheckOut, "admincheckout"},
    CommandEntry{CommandWord::StartSession, "startsession"},
    CommandEntry{CommandWord::OpenTime, "opentime"},
    CommandEntry{CommandWord::CmdShutdown, "cmdshutdown"},
    CommandEntry{CommandWord::CmdVnc, "cmdvnc"},
    CommandEntry{CommandWord::CmdVncMonitor, "cmdvncmonitor"},
    CommandEntry{CommandWord::CmdVncStop, "cmdvncstop"},
    CommandEntry{CommandWord::ExitClient, "exitclient"},
    CommandEntry{CommandWord::CmdUpdateClient, "cmdupdateclient"},
    CommandEntry{CommandWord::CmdProcessInfo, "cmdprocessinfo"},
    CommandEntry{CommandWord::EndProcess, "endprocess"},
    CommandEntry{CommandWord::AddBonus, "addbonus"},
    CommandEntry{CommandWord::MoveClient, "moveclient"},
    CommandEntry{CommandWord::UpdatePosition, "updateposition"},
    CommandEntry{CommandWord::PcDelete, "pcdelete"},
    CommandEntry{CommandWord::PcGetListAll, "pcgetlistall"},
    CommandEntry{CommandWord::PcGet, "pcget"},
    CommandEntry{CommandWord::PcGetListByName, "pcgetlistbyname"},
    CommandEntry{CommandWord::PcGetListByIp, "pcgetlistbyip"},
    CommandEntry{CommandWord::PcGetListBySearchAndType, "pcgetlistbysearchandtype"},
    CommandEntry{CommandWord::PcUpdateGroup, "pcupdategroup"},
    CommandEntry{CommandWord::PcGetClientOnline, "pcgetclientonline"},
    CommandEntry{CommandWord::PcGetCost, "pcgetcost"},
    CommandEntry{CommandWord::PcGroupAddNew, "pcgroupaddnew"},
    CommandEntry{CommandWord::PcGroupDelete, "pcgroupdelete"},
    CommandEntry{CommandWord::PcGroupUpdate, "pcgroupupdate"},
    CommandEntry{CommandWord::PcGroupGetListAll, "pcgroupgetlistall"},
    CommandEntry{CommandWord::PcGroupGet, "pcgroupget"},
    CommandEntry{CommandWord::PcGroupGetListByName, "pcgroupgetlistbyname"},
    CommandEntry{CommandWord::MemberImport, "memberimport"},
    CommandEntry{CommandWord::MemberAddNew, "memberaddnew"},
    CommandEntry{CommandWord::MemberDelete, "memberdelete"},
    CommandEntry{CommandWord::MemberUpdate, "memberupdate"},
    CommandEntry{CommandWord::MemberGetListAll, "membergetlistall"},
    CommandEntry{CommandWord::MemberGet, "memberget"},
    CommandEntry{CommandWord::MemberGetListByName, "membergetlistbyname"},
    CommandEntry{CommandWord::MemberGetListBySearch, "membergetlistbysearch"},
    CommandEntry{CommandWord::MemberGetListBySearchAndType, "membergetlistbysearchandtype"},
    CommandEntry{CommandWord::MemberChangePassword, "memberchangepassword"},
    CommandEntry{CommandWord::MemberGetPhoto, "membergetphoto"},
    CommandEntry{CommandWord::MemberUpdatePhoto, "memberupdatephoto"},
    CommandEntry{CommandWord::MemberGetStatus, "membergetstatus"},
    CommandEntry{CommandWord::MemberTopUp, "membertopup"},
    CommandEntry{CommandWord::MemberTopUpFix, "membertopupfix"},
    CommandEntry{CommandWord::MemberGroupAddNew, "membergroupaddnew"},
    CommandEntry{CommandWord::MemberGroupDelete, "membergroupdelete"},
    CommandEntry{CommandWord::MemberGroupUpdate, "membergroupupdate"},
    CommandEntry{CommandWord::MemberGroupGetListAll, "membergroupgetlistall"},
    CommandEntry{CommandWord::MemberGroupGet, "membergroupget"},
    CommandEntry{CommandWord::MemberGroupGetListByName, "membergroupgetlistbyname"},
    CommandEntry{CommandWord::PriceAddNew, "priceaddnew"},
    CommandEntry{CommandWord::PriceDelete, "pricedelete"},
    CommandEntry{CommandWord::PriceUpdate, "priceupdate"},
    CommandEntry{CommandWord::PriceGetListAll, "pricegetlistall"},
    CommandEntry{CommandWord::PriceGet, "priceget"},
    CommandEntry{CommandWord::PriceGetListByName, "pricegetlistbyname"},
    CommandEntry{CommandWord::PriceGetListByPcGroup, "pricegetlistbypcgroup"},
    CommandEntry{CommandWord::PriceGetListByMemberGroup, "pricegetlistbymembergroup"},
    CommandEntry{CommandWord::PriceGetListByGroup, "pricegetlistbygroup"},
    CommandEntry{CommandWord::ReportGetListAll, "reportgetlistall"},
    CommandEntry{CommandWord::ReportGetListByType, "reportgetlistbytype"},
    CommandEntry{CommandWord::ReportDelete, "reportdelete"},
    CommandEntry{CommandWord::ProductGroupAddNew, "productgroupaddnew"},
    CommandEntry{CommandWord::ProductGroupDelete, "productgroupdelete"},
    CommandEntry{CommandWord::ProductGroupUpdate, "productgroupupdate"},
    CommandEntry{CommandWord::ProductGroupGetListAll, "productgroupgetlistall"},
    CommandEntry{CommandWord::ProductGroupGet, "productgroupget"},
    CommandEntry{CommandWord::ProductGroupGetListByName, "productgroupgetlistbyname"},
    CommandEntry{CommandWord::ProductAddNew, "productaddnew"},
    CommandEntry{CommandWord::ProductDelete, "productdelete"},
    CommandEntry{CommandWord::ProductUpdate, "productupdate"},
    CommandEntry{CommandWord::ProductGetListAll, "productgetlistall"},
    CommandEntry{CommandWord::ProductGet, "productget"},
    CommandEntry{CommandWord::ProductGetListByName, "productgetlistbyname"},
    CommandEntry{CommandWord::ProductGetListByGroup, "productgetlistbygroup"},
    CommandEntry{CommandWord::ProductGetListBySearch, "productgetlistbysearch"},
    CommandEntry{CommandWord::ProductDelivery, "productdelivery"},
    CommandEntry{CommandWord::ProductSell, "productsell"},
    CommandEntry{CommandWord::ConfigUpdate, "configupdate"},
    CommandEntry{CommandWord::ConfigGetByKey, "configgetbykey"},
    CommandEntry{CommandWord::OrderDelete, "orderdelete"},
    CommandEntry{CommandWord::OrderDeleteByPc, "orderdeletebypc"},
    CommandEntry{CommandWord::OrderUpdate, "orderupdate"},
    CommandEntry{CommandWord::OrderGetListAll, "ordergetlistall"},
    CommandEntry{CommandWord::OrderGet, "orderget"},
    CommandEntry{CommandWord::OrderGetListByPc, "ordergetlistbypc"},
    CommandEntry{CommandWord::ConvertTimeToMoney, "converttimetomoney"},
    CommandEntry{CommandWord::CheckConnect, "checkconnect"},
}};

// The reverse of MatchCommandWord, for code that has the value and needs the word as it is written
// on the wire. The text comes without the blank, which a caller composing a request line has to
// add.
std::string_view CommandWordText(CommandWord word)
{
    // Login has the value 2 and so reads the third row, "login". The index is not checked, so the
    // argument must be one of the enumerators and not a number cast to the type. The returned view
    // points at a string literal and stays valid for the whole run.
    return kCommandCatalogue[static_cast<size_t>(word)].text;
}

// Looks at the start of the line only; what follows the blank is left to the command's handler. A
// command without arguments still needs its blank: "getlog " is matched and "getlog" is not.
std::optional<CommandWord> MatchCommandWord(std::string_view line)
{
    // For "PCGET 12" the row "pcgetlistall" fails because the line is shorter than the word, and
    // the next row, "pcget", matches with the blank at index 5. No word in the table contains a
    // blank, so a line can match just the word that equals its text up to the first blank.
    for (const CommandEntry& entry : kCommandCatalogue) {
        if (StartsWithWord(line, entry.text))
            return entry.word;
    }
    // Reached for an empty line, an unknown word, a word without its blank and a line that begins
    // with a blank. The caller has to handle this case, as no enumerator stands for an unknown
    // command.
    return std::nullopt;
}
