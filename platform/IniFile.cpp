#include "platform/IniFile.h"

#include "platform/AsciiCase.h"
#include "platform/BoundedRead.h"
#include "platform/LastError.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Settings files are small; anything larger is treated as unreadable rather than loaded.
constexpr size_t kMaxIniBytes = 16 * 1024 * 1024;
// A writer that holds the lock longer than this is taken as stuck: the write fails.
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// One line of the file: [begin, end) is its text without the line end, next is where the
// following line starts.
struct Line {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
};

enum class LineKind { Section, Entry, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section name or key, trimmed
    std::string_view value; // entry value, trimmed, quotes kept
};

ParsedLine Parse(std::string_view text)
{
    ParsedLine parsed;
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() == ';')
        return parsed;
    if (trimmed.front() == '[') {
        const size_t close = trimmed.find(']');
        if (close != std::string_view::npos) {
            parsed.kind = LineKind::Section;
            parsed.name = Trim(trimmed.substr(1, close - 1));
        }
        return parsed;
    }
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return parsed;
    parsed.kind = LineKind::Entry;
    parsed.name = Trim(trimmed.substr(0, equals));
    parsed.value = Trim(trimmed.substr(equals + 1));
    return parsed;
}

struct SectionSpan {
    bool found = false;
    size_t contentNext = 0; // after the last non-blank line of the section (or its header)
};

// Walks the lines of the first section with the given name. The visitor gets each line of the
// section after its header and returns false to stop.
template <typename Visitor>
SectionSpan VisitSection(std::string_view content, std::string_view section, Visitor&& visit)
{
    SectionSpan span;
    size_t pos = content.starts_with(kBom) ? kBom.size() : 0;
    bool inside = false;
    while (pos < content.size()) {
        Line line;
        line.begin = pos;
        const size_t lf = content.find('\n', pos);
        line.next = lf == std::string_view::npos ? content.size() : lf + 1;
        line.end = lf == std::string_view::npos ? content.size() : lf;
        if (line.end > line.begin && content[line.end - 1] == '\r')
            --line.end;
        pos = line.next;

        const std::string_view text = content.substr(line.begin, line.end - line.begin);
        const ParsedLine parsed = Parse(text);
        if (parsed.kind == LineKind::Section) {
            if (inside)
                break;
            if (EqualsAsciiNoCase(parsed.name, section)) {
                inside = true;
                span.found = true;
                span.contentNext = line.next;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!Trim(text).empty())
            span.contentNext = line.next;
        if (!visit(line, parsed))
            break;
    }
    return span;
}

std::optional<std::string_view> FindValue(std::string_view content, std::string_view section, std::string_view key)
{
    std::optional<std::string_view> value;
    VisitSection(content, section, [&](const Line&, const ParsedLine& parsed) {
        if (parsed.kind == LineKind::Entry && EqualsAsciiNoCase(parsed.name, key)) {
            value = Unquote(parsed.value);
            return false;
        }
        return true;
    });
    return value;
}

// Holds the lock file beside the ini file for the time of one read-modify-replace.
class WriteLock {
public:
    explicit WriteLock(const std::string& path)
    {
        const std::string lockPath = path + ".lock";
        fd_ = UniqueFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
        // A lock file made by another user may be read-only for us; flock works on any open mode.
        if (!fd_.valid() && errno == EACCES)
            fd_ = UniqueFd(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd_.valid()) {
            SetLastErrorFromErrno();
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        auto pause = std::chrono::microseconds(100);
        while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                SetLastErrorFromErrno();
                fd_.reset();
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(10000));
        }
        locked_ = true;
    }
    bool locked() const { return locked_; }

private:
    UniqueFd fd_;
    bool locked_ = false;
};

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// Writes the new content beside the file and renames it over the file, so that readers see
// either the old or the new file, never a half-written one. Mode and (where allowed) owner of
// the old file are kept.
bool ReplaceFile(const std::string& path, std::string_view content, const struct stat* old)
{
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid()) {
        SetLastErrorFromErrno();
        return false;
    }
    bool ok = WriteAll(fd.get(), content);
    if (ok && old) {
        if (::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
            // Not allowed for an ordinary user: the file then belongs to the writer.
        }
        ok = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        SetLastErrorFromErrno();
        ::unlink(temp.c_str());
    }
    return ok;
}

bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// Names that would change the file's structure when written are refused.
bool ValidNames(std::string_view section, std::string_view key)
{
    const std::string_view trimmedKey = Trim(key);
    return !Trim(section).empty() && !trimmedKey.empty() && !HasLineBreakOrNul(section) && !HasLineBreakOrNul(key) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           trimmedKey.front() != '[' && trimmedKey.front() != ';';
}

// The line end the file already uses; "\n" for a new file.
std::string_view LineEndOf(std::string_view content)
{
    const size_t lf = content.find('\n');
    return (lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r') ? "\r\n" : "\n";
}

// Runs one locked read-modify-replace. The editor gets the current content (empty for a missing
// file) and returns the new content, or nothing when the file stays as it is.
template <typename Editor>
bool EditFile(const std::wstring& file, Editor&& edit)
{
    const std::string path = ToUtf8(file);
    if (path.empty() || path.find('\0') != std::string::npos) {
        SetLastError(EINVAL);
        return false;
    }
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    WriteLock lock(path);
    if (!lock.locked())
        return false;

    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    std::string content;
    if (exists) {
        std::optional<std::string> read = ReadFileBounded(path, kMaxIniBytes);
        if (!read)
            return false; // unreadable or oversized: never overwrite what we could not read
        content = std::move(*read);
    }
    const std::optional<std::string> changed = edit(std::string_view(content));
    if (!changed)
        return true;
    return ReplaceFile(path, *changed, exists ? &info : nullptr);
}

} // namespace

std::wstring ReadIniString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                           const std::wstring& fallback)
{
    const std::optional<std::string> content = ReadFileBounded(ToUtf8(file), kMaxIniBytes);
    if (!content)
        return fallback;
    const std::optional<std::string_view> value = FindValue(*content, Trim(ToUtf8(section)), Trim(ToUtf8(key)));
    return value ? FromUtf8(*value) : fallback;
}

namespace {

// ReadIniInt's reading: leading decimal digits with a sign, saturated at the int range.
std::optional<int> LeadingNumber(std::string_view text)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
        return std::nullopt;
    // Huge numbers saturate instead of overflowing.
    int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = std::min<int64_t>(value * 10 + (text[pos] - '0'), int64_t{1} << 32);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

int ReadIniInt(const std::wstring& file, const std::wstring& section, const std::wstring& key, int fallback)
{
    return LeadingNumber(ToUtf8(ReadIniString(file, section, key))).value_or(fallback);
}

std::optional<int> ReadIniNumber(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                                 bool* unreadable)
{
    const std::string text = ToUtf8(ReadIniString(file, section, key));
    const std::optional<int> number = LeadingNumber(text);
    if (unreadable)
        *unreadable = !text.empty() && !number;
    return number;
}

std::wstring IniFileProblem(const std::wstring& file, const std::wstring& requiredSection)
{
    const std::string path = ToUtf8(file);
    const std::optional<std::string> content = ReadFileBounded(path, kMaxIniBytes);
    if (!content) {
        const uint32_t error = GetLastError();
        if (error == ENOENT)
            return {};
        return L"cannot be read: " + FromUtf8(std::strerror(static_cast<int>(error)));
    }
    const std::string_view text = *content;
    bool sectionFound = requiredSection.empty();
    size_t number = 0;
    for (size_t pos = text.starts_with(kBom) ? kBom.size() : 0; pos < text.size();) {
        const size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        ++number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::string_view trimmed = Trim(line);
        const ParsedLine parsed = Parse(line);
        const bool blankOrComment = trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#';
        if (!blankOrComment && (parsed.kind == LineKind::Other || line.find('\0') != std::string_view::npos ||
                                FromUtf8(line).find(L'\uFFFD') != std::wstring::npos))
            return L"line " + std::to_wstring(number) + L" is not a setting";
        if (parsed.kind == LineKind::Section && EqualsAsciiNoCase(parsed.name, Trim(ToUtf8(requiredSection))))
            sectionFound = true;
    }
    if (!sectionFound)
        return L"has no section [" + requiredSection + L"]";
    return {};
}

std::vector<std::wstring> ReadIniSection(const std::wstring& file, const std::wstring& section)
{
    std::vector<std::wstring> lines;
    const std::optional<std::string> content = ReadFileBounded(ToUtf8(file), kMaxIniBytes);
    if (!content)
        return lines;
    VisitSection(*content, Trim(ToUtf8(section)), [&](const Line&, const ParsedLine& parsed) {
        if (parsed.kind == LineKind::Entry)
            lines.push_back(FromUtf8(parsed.name) + L"=" + FromUtf8(Unquote(parsed.value)));
        return true;
    });
    return lines;
}

bool WriteIniString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value)
{
    const std::string sectionBytes = ToUtf8(section);
    const std::string keyBytes = ToUtf8(key);
    const std::string valueBytes = ToUtf8(value);
    if (!ValidNames(sectionBytes, keyBytes) || HasLineBreakOrNul(valueBytes)) {
        SetLastError(EINVAL);
        return false;
    }
    return EditFile(file, [&](std::string_view content) -> std::optional<std::string> {
        const std::string_view eol = LineEndOf(content);
        std::optional<Line> keyLine;
        std::string_view storedKey;
        const SectionSpan span = VisitSection(content, Trim(sectionBytes), [&](const Line& line, const ParsedLine& parsed) {
            if (parsed.kind == LineKind::Entry && EqualsAsciiNoCase(parsed.name, Trim(keyBytes))) {
                keyLine = line;
                storedKey = parsed.name;
                return false;
            }
            return true;
        });
        std::string result;
        if (keyLine) {
            // The key keeps the spelling the file gave it.
            result.append(content.substr(0, keyLine->begin));
            result.append(storedKey).append("=").append(valueBytes);
            result.append(content.substr(keyLine->end));
            return result;
        }
        const std::string entry = std::string(Trim(keyBytes)) + "=" + valueBytes + std::string(eol);
        const size_t at = span.found ? span.contentNext : content.size();
        result.append(content.substr(0, at));
        // A lone CR ending the file is completed to CR LF: a further CR would join that line's value.
        if (at > 0 && content[at - 1] != '\n')
            result.append(content[at - 1] == '\r' ? std::string_view("\n") : eol);
        if (!span.found)
            result.append("[").append(Trim(sectionBytes)).append("]").append(eol);
        result.append(entry);
        result.append(content.substr(at));
        return result;
    });
}

bool DeleteIniKey(const std::wstring& file, const std::wstring& section, const std::wstring& key)
{
    const std::string sectionBytes = ToUtf8(section);
    const std::string keyBytes = ToUtf8(key);
    const std::string path = ToUtf8(file);
    if (::access(path.c_str(), F_OK) != 0)
        return true; // nothing to delete; a missing file is not created for it
    return EditFile(file, [&](std::string_view content) -> std::optional<std::string> {
        std::optional<Line> keyLine;
        VisitSection(content, Trim(sectionBytes), [&](const Line& line, const ParsedLine& parsed) {
            if (parsed.kind == LineKind::Entry && EqualsAsciiNoCase(parsed.name, Trim(keyBytes))) {
                keyLine = line;
                return false;
            }
            return true;
        });
        if (!keyLine)
            return std::nullopt;
        std::string result(content.substr(0, keyLine->begin));
        result.append(content.substr(keyLine->next));
        return result;
    });
}

} // namespace platform
