#pragma once
// HTTP GET through libcurl, as the updater needs it: only status 200 counts, redirects are
// followed a few times (an https address only to https), certificates are checked, every
// transfer has a time limit and a size limit, and the body is read in pieces of 64 KiB.
// Status 401 sets the last error to EACCES, 402 to EKEYEXPIRED.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct HttpLimits {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(15)};
    // The whole transfer of an answer or a package.
    std::chrono::milliseconds textTimeout{std::chrono::seconds(60)};
    std::chrono::milliseconds downloadTimeout{std::chrono::hours(1)};
    // A transfer that receives nothing for this long ends.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    long maxRedirects = 5;
    size_t maxTextBytes = 1024 * 1024;
};

inline constexpr size_t kHttpPieceBytes = 65536;

// Percent of the content length received, after each piece (not called without a length).
using DownloadProgress = std::function<void(int percent)>;

// The body, nothing on any failure or when it is longer than maxBytes.
[[nodiscard]] std::optional<std::string> HttpGetBytes(const std::wstring& url, size_t maxBytes,
                                                      const HttpLimits& limits = {});
// Writes the body to the open file and returns the bytes received; 0 on any failure, also
// when the transfer ended before the content length or would pass maxBytes.
[[nodiscard]] uint64_t HttpDownloadFile(const DownloadProgress& progress, const std::wstring& url, int fd,
                                        uint64_t maxBytes, const HttpLimits& limits = {});
