#pragma once
// The numbered requests the client's windows send over the control channel.
#include <cstdint>

enum ClientRequest : uint32_t {
    kRequestDiscoverServer = 32770, // text answer "address:port"; 1 found, 0 not
    kRequestNothing = 32771,
    kRequestIsAdministrator = 32772,
    kRequestLogin = 32773,    // text "account|password" in and the server's reply out
    kRequestCheckout = 32774, // text answer: the server's reply
    kRequestUserName = 32775, // text answers from the session values
    kRequestPrice = 32776,
    kRequestBalance = 32777,
    kRequestRefresh = 32778,
    kRequestTotalMinutes = 32779, // the value is the result
    kRequestMemberType = 32780,   // text answer
    kRequestNothingElse = 32781,
    kRequestStartTime = 32782,   // the value is the result
    kRequestDuration = 32783,    // text answer
    kRequestMinutesLeft = 32784, // the value is the result
    kRequestStatus = 32785,      // the value is the result
    kRequestWindowReady = 32786,
    kRequestChangePassword = 32787, // text "account\told\tnew" in and the server's reply out
    kRequestSetServer = 32788,      // text: the new server address
    // When the end-of-time warning is due: the server is told ("notifywarning") and the value is
    // the minutes left (0: not due), the answer the café's own warning text (may be empty).
    kRequestTimeEndWarning = 32789,
    // The lock screen opened or ended (the idle limit counts from its opening).
    kRequestLockScreenShown = 32790,
    kRequestLockScreenEnded = 32791,
    // The order dialog's requests, sent by the service part's link: the café's products (the
    // answer: their record lines, each ended by "\n"), and one order line (text "product\tcount"
    // in and the server's reply out).
    kRequestProductList = 32792,
    kRequestGiveOrder = 32793,
    // The desktop part's protection, from the start of its main window to one of its clean ends:
    // text "pid\tdisplay" (repeated every second, so that a restarted service part learns it),
    // then "pid" at the end. Ended otherwise, it gets the PC checked out and its session logged off.
    kRequestProtectDesktopPart = 32794,
    kRequestEndProtection = 32795,
};
