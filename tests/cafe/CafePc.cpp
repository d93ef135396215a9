#include "cafe/CafePc.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr auto kStartWait = 20s;
constexpr auto kAnswerWait = 20s;

} // namespace

CafePc::CafePc(int index, const CafeNetwork& network, const std::string& outputFolder)
    : name_(CafeNetwork::PcName(index)), address_(CafeNetwork::PcAddress(index)),
      display_(name_, network.Pc(index), outputFolder), folder_(CLIENT_CORE_PROGRAM),
      errorFile_(outputFolder + "/" + name_ + "-stderr.txt"),
      core_(name_, network.Pc(index),
            CafeCommand{{folder_.Program(), CafeNetwork::ServerAddress()},
                        {"DISPLAY=" + display_.Name()},
                        errorFile_,
                        true,
                        -1})
{
}

bool CafePc::Start()
{
    return display_.Start() && core_.Start() && WaitFor("started", 0, kStartWait);
}

std::optional<std::string> CafePc::Request(const std::string& line)
{
    const std::string word = line.substr(0, line.find(' ')) + " ";
    const size_t before = lines_.size();
    if (!core_.WriteLine(line))
        return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + kAnswerWait;
    for (size_t next = before;; ++next) {
        while (next >= lines_.size()) {
            const std::optional<std::string> read =
                core_.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
                    end - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero())));
            if (!read)
                return std::nullopt;
            lines_.push_back(*read);
        }
        if (lines_[next].starts_with(word))
            return lines_[next].substr(word.size());
    }
}

void CafePc::Drain(std::chrono::milliseconds limit)
{
    while (const std::optional<std::string> read = core_.ReadLine(limit)) {
        lines_.push_back(*read);
        limit = 0ms;
    }
}

int CafePc::Seen(const std::string& line)
{
    Drain(0ms);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

bool CafePc::WaitFor(const std::string& line, int count, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Seen(line) <= count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= 0ms)
            return false;
        Drain(std::min<std::chrono::milliseconds>(left, 100ms));
    }
    return true;
}

bool CafePc::Locked()
{
    const std::optional<std::string> state = Request("state");
    return state && state->starts_with("locked");
}

std::string CafePc::Logs() const
{
    std::string text = "--- " + name_ + " client core log\n" + folder_.Log() + "--- " + name_ + " output\n";
    for (const std::string& line : lines_)
        text += line + "\n";
    return text + "--- " + name_ + " errors\n" + ReadFileText(errorFile_);
}

std::optional<int> CafePc::Stop()
{
    (void)core_.WriteLine("quit");
    return core_.Stop();
}
