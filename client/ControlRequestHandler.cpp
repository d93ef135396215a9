/*
 * Turns a numbered request from a window into a read of the link's session values or a call to the
 * billing service, and returns a number plus, for some requests, a text in the request's answer.
 * HandleControlRequest picks the branch; the ones that hand on a server reply finish in Answer.
 * EndLostDesktopPart is the second entry: it runs the same Checkout as a window's request, then
 * ends the desktop session unless the after-checkout action has that job. Nothing is remembered
 * here between calls; the state lives in the link, the guard and the settings file.
 */
#include "client/ControlRequestHandler.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "billing/PcControl.h"
#include "client/AfterCheckout.h"
#include "client/ClientRequests.h"
#include "client/DesktopPartGuard.h"
#include "client/ServiceClient.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/LastError.h"
#include "platform/PowerActions.h"
#include "platform/TextCodec.h"
#include "records/PcInfo.h"

namespace {

// A billing request's result with its reply as the window's answer; a request the link could
// not send leaves no reply of its own.
long Answer(ControlRequest& request, int result, std::wstring reply)
{
    // Both conditions are needed: a result of 0 with a reply is the server's own refusal, whose
    // text the window should show unchanged.
    request.answer = result == 0 && reply.empty() ? Translate(L"Cannot connect to the control service.")
                                                  : std::move(reply);
    return result;
}

// The billing request with the window's text as its arguments.
long Relay(const ClientControlContext& context, ControlRequest& request, const wchar_t* word)
{
    std::wstring reply;
    const int result = context.link.SendCommand(word, request.text, reply);
    return Answer(request, result, std::move(reply));
}

long Login(const ClientControlContext& context, ControlRequest& request)
{
    // The first bar separates, so "anna|a|b" gives the account "anna" and the password "a|b".
    // Without a bar the whole text is the account; the npos case is tested because npos + 1 wraps
    // to 0 and would make the whole text the password.
    const size_t bar = request.text.find(L'|');
    const std::wstring account = request.text.substr(0, bar);
    const std::wstring password = bar == std::wstring::npos ? std::wstring() : request.text.substr(bar + 1);
    std::wstring reply;
    const int result = context.link.Login(account, password, reply);
    return Answer(request, result, std::move(reply));
}

long Checkout(const ClientControlContext& context, ControlRequest& request)
{
    std::wstring reply;
    const int result = context.link.Checkout(reply);
    // Result 1 alone does not mean checked out; the reply must also be this word, in either case.
    // The link is marked before the action runs, because the action may log the desktop session
    // off.
    if (result == 1 && platform::EqualsAsciiNoCase(reply, L"CLIENTCHECKOUT")) {
        context.link.MarkCheckedOut();
        if (context.control) {
            context.control->RunAfterCheckoutAction(context.link.GetSettings().aftercheckout);
        }
    }
    return Answer(request, result, std::move(reply));
}

long DiscoverServer(const ClientControlContext& context, ControlRequest& request)
{
    std::wstring address;
    int port = 0;
    context.link.GetServerAddress(address, port);
    // The attempt starts from the address and port the link holds now. Unless it reports 1, the
    // request's answer stays as it came in.
    if (context.link.Discover(address, port) != 1) {
        return 0;
    }
    request.answer = platform::Format(L"%s:%d", address, port);
    return 1;
}

long SetServer(const ClientControlContext& context, const ControlRequest& request)
{
    // A program of the member's could otherwise send the PC to a server of its own that never
    // locks it.
    if (IsSessionStatus(context.link.GetSessionInfo().status)) {
        WriteLog(L"The server address was not changed: a session runs.");
        return 0;
    }
    int port = 0;
    // The new address has to be found before the link takes it, so a mistyped one leaves the link
    // and the settings file as they were.
    if (context.link.Discover(request.text, port) != 1) {
        return 0;
    }
    context.link.SetServerAddress(request.text, port);
    // Only the address is written, not the port. A failed write is logged and the result is still
    // 1, because the running link already has the new address.
    if (!platform::WriteIniString(context.settingsFile, L"Config", L"ServerIP", request.text)) {
        WriteLog(L"The server address %s could not be stored.", request.text);
    }
    return 1;
}

long TimeEndWarning(const ClientControlContext& context, ControlRequest& request)
{
    const ClientSettings settings = context.link.GetSettings();
    const int minutesLeft = context.link.GetSessionInfo().leftminute;
    // With timeendmin at 10, 12 minutes left is not due (10 < 12), while 10 or 3 minutes left is.
    // Zero or fewer minutes is never due, which keeps 0 free to mean "no warning".
    if (minutesLeft <= 0 || settings.checktimeend == 0 || settings.timeendmin < minutesLeft) {
        return 0;
    }
    std::wstring reply;
    (void)context.link.NotifyWarning(reply);
    // The window gets the text from the settings; the server's reply to the notification is
    // dropped, so a failed notification does not hold back the warning.
    request.answer = settings.timeendmessage;
    return minutesLeft;
}

long ProductList(const ClientControlContext& context, ControlRequest& request)
{
    std::wstring reply;
    std::vector<std::wstring> lines;
    const int result = context.link.SendListCommand(L"productgetlistall", L"", reply, lines);
    // On failure the answer is the server's reply and not a product list, so the caller must look
    // at the result before splitting the text.
    if (result != 1) {
        return Answer(request, result, std::move(reply));
    }
    request.answer.clear();
    for (const std::wstring& line : lines) {
        // Records "a" and "b" become "a\nb\n". An empty list gives an empty text with result 1,
        // which the result tells apart from a failure.
        request.answer += line + L"\n";
    }
    return result;
}

// The process id at the start of a desktop part's text, up to a tab; nothing unless it is a
// plain decimal number above 1 (0 and 1 name a process group and init).
std::optional<pid_t> DesktopPartId(std::wstring_view text)
{
    // "4321\t:0" yields "4321"; without a tab, find returns npos and the whole text is taken.
    const std::string digits = platform::ToUtf8(text.substr(0, text.find(L'\t')));
    pid_t pid = 0;
    const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Parsing stops at the first character that is no digit, so "12x" is caught by comparing last
    // with the end of the text. A number too large for pid_t sets error, and an empty text is
    // refused as well.
    if (digits.empty() || digits.front() == '-' || error != std::errc() ||
        last != digits.data() + digits.size() || pid < 2)
        return std::nullopt;
    return pid;
}

long ProtectDesktopPart(const ClientControlContext& context, const ControlRequest& request)
{
    const std::optional<pid_t> pid = DesktopPartId(request.text);
    const size_t tab = request.text.find(L'\t');
    // Without a tab the display is empty. The guard then drops a session whose own display is
    // known, since the two do not match.
    const std::wstring display = tab == std::wstring::npos ? std::wstring() : request.text.substr(tab + 1);
    // The guard is called only when it exists and the id could be read; 0 stands for either of
    // these missing as well as for a refusal by the guard.
    return context.guard && pid && context.guard->Protect(*pid, platform::ToUtf8(display)) ? 1 : 0;
}

long EndProtection(const ClientControlContext& context, const ControlRequest& request)
{
    const std::optional<pid_t> pid = DesktopPartId(request.text);
    if (!context.guard || !pid)
        return 0;
    context.guard->Release(*pid);
    return 1;
}

long IsAdministrator()
{
    // The name is that of the user this process runs as, not of the window that asks. When there
    // is no user entry the name is empty and the answer is 0.
    const passwd* user = ::getpwuid(::geteuid());
    const std::wstring name = user ? platform::FromUtf8(user->pw_name) : std::wstring();
    WriteLog(L"User name %s", name);
    return platform::EqualsAsciiNoCase(name, L"administrator") ? 1 : 0;
}

} // namespace

long HandleControlRequest(const ClientControlContext& context, ControlRequest& request)
{
    CServiceClient& link = context.link;
    switch (request.info.message) {
    case kRequestDiscoverServer:
        return DiscoverServer(context, request);
    case kRequestIsAdministrator:
        return IsAdministrator();
    case kRequestLogin:
        return Login(context, request);
    case kRequestCheckout:
        return Checkout(context, request);
    case kRequestUserName:
        request.answer = link.GetSessionInfo().username;
        return 1;
    case kRequestPrice:
        request.answer = link.GetSessionInfo().price;
        return 1;
    case kRequestBalance:
        request.answer = link.GetSessionInfo().balance;
        return 1;
    case kRequestRefresh: {
        // The reply is not passed on, and the 1 does not tell whether the update worked; windows
        // read the values with the other requests.
        std::wstring reply;
        (void)link.UpdateInfo(reply);
        return 1;
    }
    // Here and in the other cases that return a session value directly, the number is the data
    // itself, so 0 does not signal a failure.
    case kRequestTotalMinutes:
        return link.GetSessionInfo().totalminute;
    case kRequestMemberType:
        request.answer = link.GetSessionInfo().membertype;
        return 1;
    case kRequestStartTime:
        return static_cast<long>(link.GetSessionInfo().starttime);
    case kRequestDuration:
        request.answer = link.GetSessionInfo().duration;
        return 1;
    case kRequestMinutesLeft:
        return link.GetSessionInfo().leftminute;
    case kRequestStatus:
        return link.GetSessionInfo().status;
    case kRequestWindowReady:
        link.SetGuiReady(true);
        return 1;
    case kRequestChangePassword:
        return Relay(context, request, L"changepassword");
    case kRequestProductList:
        return ProductList(context, request);
    case kRequestGiveOrder:
        return Relay(context, request, L"giveorder");
    case kRequestSetServer:
        return SetServer(context, request);
    case kRequestTimeEndWarning:
        return TimeEndWarning(context, request);
    case kRequestLockScreenShown:
    case kRequestLockScreenEnded:
        // Both requests share this branch; the comparison turns the request number into open
        // (true) or ended (false).
        link.SetLockScreenOpen(request.info.message == kRequestLockScreenShown);
        return 1;
    case kRequestProtectDesktopPart:
        return ProtectDesktopPart(context, request);
    case kRequestEndProtection:
        return EndProtection(context, request);
    // kRequestNothing and kRequestNothingElse have no case of their own and end up here with the
    // unknown numbers.
    default:
        return 1;
    }
}

void EndLostDesktopPart(const ClientControlContext& context, const LostDesktopPart& lost)
{
    bool loggedOff = false;
    if (IsSessionStatus(context.link.GetSessionInfo().status)) {
        ControlRequest checkout;
        checkout.info.message = kRequestCheckout;
        // Checkout also returns 1 when the server answers with some other text, so the answer is
        // compared again before the member counts as checked out.
        const bool checkedOut = Checkout(context, checkout) == 1 &&
                                platform::EqualsAsciiNoCase(checkout.answer, L"CLIENTCHECKOUT");
        if (!checkedOut) {
            platform::SetLastError(0);
            WriteLog(L"*** Error *** The member's checkout failed: %s", checkout.answer);
        }
        // Without a PcControl no action ran, whatever the setting says, so the session still has
        // to be ended below. The same holds after a failed checkout: the logoff does not depend on
        // its success.
        loggedOff =
            checkedOut && context.control && context.link.GetSettings().aftercheckout == kAfterCheckoutLogOff;
    }
    if (loggedOff)
        return;
    if (!lost.session) {
        platform::SetLastError(0);
        WriteLog(
            L"*** Error *** No desktop session is known for the desktop part [PID %ld]: none is logged off.",
            static_cast<long>(lost.pid));
        return;
    }
    const std::wstring id = platform::FromUtf8(lost.session->id);
    if (platform::CurrentPowerActions().get()->TerminateSession(lost.session->id))
        WriteLog(L"The desktop session %s is logged off.", id);
    else
        WriteLog(L"*** Error *** The desktop session %s could not be logged off.", id);
}
