/*
 * Runs one blocking GET per call and hands the body piece by piece to a sink: a string for
 * HttpGetBytes, an open file for HttpDownloadFile. Get prepares the handle, libcurl calls
 * WriteBody with the received bytes, and WriteBody checks status and size before the sink sees
 * them. The Transfer on Get's stack links the two and carries the byte count and the too-large
 * mark back. Success shows in the return value alone, since a good transfer does not clear the
 * last error.
 */
#include "framework/HttpTransfer.h"

#include "framework/TextConvert.h"
#include "platform/AsciiCase.h"
#include "platform/LastError.h"
#include "platform/WriteAll.h"

#include <curl/curl.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace {

struct EasyFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Where the body goes; false stops the transfer.
using BodySink = std::function<bool(const char* bytes, size_t size, curl_off_t contentLength)>;

struct Transfer {
    CURL* curl = nullptr;
    uint64_t maxBytes = 0;
    uint64_t received = 0;
    bool tooLarge = false;
    // Borrowed from the caller of Get, which keeps it alive until the transfer is over.
    const BodySink* sink = nullptr;
};

size_t WriteBody(char* bytes, size_t one, size_t count, void* data)
{
    Transfer& transfer = *static_cast<Transfer*>(data);
    // Returning anything but this size makes libcurl abort the transfer with a write error.
    const size_t size = one * count;
    long status = 0;
    // Stays negative when the server announces no length; then only the running count limits the
    // body.
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A body of another status, or one that is or becomes too long, is not read at all.
    if (status != 200)
        return CURL_WRITEFUNC_ERROR;
    // With maxBytes 100000, an announced length of 150000 is refused at the first piece. Without a
    // length, 65536 bytes pass, and a second piece of that size would make 131072 and is refused
    // whole.
    if ((length > 0 && static_cast<uint64_t>(length) > transfer.maxBytes) ||
        transfer.received + size > transfer.maxBytes) {
        transfer.tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (!(*transfer.sink)(bytes, size, length))
        return CURL_WRITEFUNC_ERROR;
    transfer.received += size;
    return size;
}

// One GET; true when it ended with status 200 and the whole body went to the sink.
bool Get(const std::wstring& url, uint64_t maxBytes, std::chrono::milliseconds timeout,
         const HttpLimits& limits, const BodySink& sink, uint64_t& received)
{
    static std::once_flag initialised;
    // The global setup must happen once, even when several threads start their first transfer
    // together.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    received = 0;
    const std::string address = CStringToUtf8(url);
    std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
    // An embedded null would cut the address at c_str(), and a shorter one would be requested.
    if (!curl || address.empty() || address.find('\0') != std::string::npos) {
        platform::SetLastError(EINVAL);
        return false;
    }
    // libcurl does not copy this list, so it has to live until the transfer has ended.
    std::unique_ptr<curl_slist, ListFree> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    Transfer transfer{curl.get(), maxBytes, 0, false, &sink};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, platform::StartsWithAsciiNoCase(address, "https://") ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.maxRedirects);
    // Keeps libcurl from using signals for its timeouts, which a program with several threads
    // needs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds: 60000 ms gives 60. A value of 500 ms would give 0, which turns the stall
    // check off, so it is raised to 1.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(limits.stallTimeout.count() / 1000)));
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(kHttpPieceBytes));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // The status is looked at before the result, because WriteBody's refusal of such a body ends
    // as a write error and would otherwise be reported as EIO.
    if (status == 401)
        platform::SetLastError(EACCES);
    else if (status == 402)
        platform::SetLastError(EKEYEXPIRED);
    else if (result != CURLE_OK || status != 200)
        platform::SetLastError(transfer.tooLarge ? EFBIG : EIO);
    received = transfer.received;
    // Both are needed: a 404 without a body ends with CURLE_OK, and a transfer cut short can still
    // have status 200.
    return result == CURLE_OK && status == 200;
}

} // namespace

std::optional<std::string> HttpGetBytes(const std::wstring& url, size_t maxBytes, const HttpLimits& limits)
{
    std::string body;
    const BodySink sink = [&](const char* bytes, size_t size, curl_off_t) {
        body.append(bytes, size);
        return true;
    };
    uint64_t received = 0;
    if (!Get(url, maxBytes, limits.textTimeout, limits, sink, received))
        return std::nullopt;
    return body;
}

uint64_t HttpDownloadFile(const DownloadProgress& progress, const std::wstring& url, int fd,
                          uint64_t maxBytes, const HttpLimits& limits)
{
    uint64_t written = 0;
    const BodySink sink = [&](const char* bytes, size_t size, curl_off_t length) {
        if (!platform::WriteAll(fd, bytes, size))
            return false;
        written += size;
        // With a length of 200000, the first 65536 bytes report 32 percent; the division rounds
        // down.
        if (progress && length > 0)
            progress(static_cast<int>(written * 100 / static_cast<uint64_t>(length)));
        return true;
    };
    uint64_t received = 0;
    // After a failure the file may hold the pieces written so far. An empty body with status 200
    // also gives 0. The descriptor stays open for the caller.
    return Get(url, maxBytes, limits.downloadTimeout, limits, sink, received) ? received : 0;
}
