/*
 * Checks what a PC reports about itself and saves it to its row. The host name is tested first for
 * length, then, under the billing lock, for a clash with a PC in use elsewhere and for room in the
 * PC list. Only then are the network values put in the stored form and written.
 */
#include "billing/PcRegistration.h"

#include <arpa/inet.h>

#include <sstream>

#include "billing/BillingLock.h"
#include "billing/ServerQueues.h"
#include "framework/Log.h"
#include "platform/TextCodec.h"
#include "records/ConfigEntries.h"
#include "records/CppSQLite3DB.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"

namespace {

// A missing key reads as empty text, so a report may leave out values without being refused here.
std::wstring ValueOf(const QueryMap& values, const wchar_t* key)
{
    const auto found = values.find(key);
    return found == values.end() ? std::wstring() : found->second;
}

// "a b c" as "a,b,c".
std::wstring JoinWords(const std::wstring& words)
{
    std::wstring list;
    std::wistringstream in(words);
    // Extraction skips runs of white space, so double or trailing blanks leave no empty items in
    // the list.
    for (std::wstring word; in >> word;)
        list += (list.empty() ? L"" : L",") + word;
    return list;
}

bool HasCommandChannel(const ServerQueues& queues, const std::wstring& dotted)
{
    in_addr address{};
    return inet_pton(AF_INET, platform::ToUtf8(dotted).c_str(), &address) == 1 &&
           queues.HasCommandChannel(address.s_addr);
}

int PcRowLimit()
{
    const std::optional<std::wstring> setting = ReadConfigText(L"MaxPcCount");
    // A missing, zero or negative setting means the default, so the limit cannot be switched off
    // with 0.
    const int limit = setting ? ReadIntField(*setting) : 0;
    return limit > 0 ? limit : kDefaultPcRowLimit;
}

} // namespace

bool SavePcSystemInfo(const ServerQueues& queues, const std::wstring& address, const QueryMap& values)
{
    const std::wstring name = ValueOf(values, L"hostname");
    if (name.size() > kMaxPcNameLength) {
        WriteLog(L"*** ERROR *** Client problem[%s]: PC name is too long.", address);
        return false;
    }
    // Held until the return, so that the name lookup, the checks and the save form one step for
    // other holders of this lock.
    const auto billing = LockBilling();
    PcInfo named;
    const bool known = !name.empty() && g_localDB.PcGetListByName(name, named) == 1;
    // A name stored at another address may move here only when that PC is idle and has no command
    // channel. A report from the name's own address skips this check.
    if (known && named.ip != address) {
        const bool inSession = named.status != PC_STATUS_OFFLINE && named.status != PC_STATUS_AVAILABLE;
        if (inSession || HasCommandChannel(queues, named.ip)) {
            WriteLog(L"*** ERROR *** %s names PC %s, which is in use at %s", address, name, named.ip);
            return false;
        }
    }
    // Only new names count against the limit: with a limit of 100 and 100 rows, known PCs are
    // still updated and a new name is refused. An empty name passes this check and is left to
    // PcSaveSystemInfo.
    if (!known && !name.empty() && g_localDB.PcCount() >= PcRowLimit()) {
        WriteLog(L"*** ERROR *** Client problem[%s]: PC %s not added, the PC list is full.", address, name);
        return false;
    }
    return g_localDB.PcSaveSystemInfo(address, name, ValueOf(values, L"netmask"), ValueOf(values, L"gateway"),
                                      JoinWords(ValueOf(values, L"dns")), ValueOf(values, L"mac"),
                                      ValueOf(values, L"speed")) == 1;
}
