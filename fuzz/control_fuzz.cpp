// The local control channel's lines and texts, and the line reader under every channel of the
// service: bytes go through a socket pair as they would come from a peer.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "framework/ControlMessage.h"
#include "framework/ServiceBasic.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Bytes that arrive at the reading end of a fresh socket pair, then the peer's close.
class Arrival {
public:
    explicit Arrival(std::string_view bytes)
    {
        int ends[2];
        FUZZ_EXPECT(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0);
        reader_ = ends[0];
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t count = ::send(ends[1], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            FUZZ_EXPECT(count > 0);
            sent += static_cast<size_t>(count);
        }
        ::close(ends[1]);
    }
    ~Arrival() { ::close(reader_); }
    Arrival(const Arrival&) = delete;
    Arrival& operator=(const Arrival&) = delete;

    [[nodiscard]] int socket() const { return reader_; }

private:
    int reader_ = -1;
};

Deadline Soon()
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(5);
}

std::string WithoutLineEnds(std::string_view text)
{
    std::string kept;
    for (const char c : text) {
        if (c != '\r' && c != '\n') {
            kept += c;
        }
    }
    return kept;
}

// CR, LF and CR LF each as CR LF.
std::string UniformLineEnds(std::string_view text)
{
    std::string uniform;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            uniform += "\r\n";
        } else {
            uniform += text[i];
        }
    }
    return uniform;
}

// Reads lines until the peer's close: no byte but line ends is lost or made up, except the
// last line when no line end follows it; each line ends in CR LF or fills the buffer.
void CheckLineReader(std::string_view bytes, int bufferSize)
{
    const Arrival arrival(bytes);
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    std::string read;
    for (size_t lines = 0; lines <= bytes.size(); ++lines) {
        if (!CServiceBasic::ReadLine(nullptr, arrival.socket(), buffer.data(), bufferSize, Soon())) {
            break;
        }
        const std::string_view line(buffer.data(), std::strlen(buffer.data()));
        FUZZ_EXPECT(line.size() <= static_cast<size_t>(bufferSize) - 1);
        FUZZ_EXPECT(line.ends_with("\r\n") || line.size() == static_cast<size_t>(bufferSize) - 3);
        read += line;
    }
    const std::string sent = WithoutLineEnds(bytes);
    const std::string got = WithoutLineEnds(read);
    FUZZ_EXPECT(sent.starts_with(got));
    if (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) {
        FUZZ_EXPECT(got == sent);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = fuzz::Bytes(data, size);

    const ControlMessageInfo info = ParseControlLine(bytes);
    FUZZ_EXPECT(ParseControlLine(FormatControlLine(info)) == info);

    // The reader's zero-terminated buffer cannot carry a NUL: the checks need texts without.
    if (bytes.find('\0') != std::string_view::npos) {
        const Arrival arrival(bytes);
        (void)ReadControlText(nullptr, arrival.socket(), kMaxControlTextBytes, Soon());
        return 0;
    }
    // A buffer of 3 holds no byte of a line: the smallest that reads is 4.
    CheckLineReader(bytes, size == 0 ? 4 : 4 + data[0] % 40);
    CheckLineReader(bytes, kControlLineBuffer);
    {
        const Arrival arrival(bytes);
        (void)ReadControlText(nullptr, arrival.socket(), kMaxControlTextBytes, Soon());
    }
    const Arrival arrival(EncodeControlText(bytes));
    const std::optional<std::string> text = ReadControlText(nullptr, arrival.socket(), kMaxControlTextBytes, Soon());
    FUZZ_EXPECT(text == UniformLineEnds(bytes));
    return 0;
}
