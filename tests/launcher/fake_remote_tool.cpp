// A stand-in for the remote-desktop program in the launcher's tests. Each run appends one line
// to $FAKE_LOG: its arguments joined by "|" and, after " stdin=", what it read on standard
// input with CR and LF written as \r and \n. "--install DIR" creates DIR/marker, "--get-id"
// prints $FAKE_ID ("123456789\r\n" when unset). $FAKE_FLOOD writes 1 MB first;
// $FAKE_SLEEP_MS_<VERB> waits before the end and $FAKE_EXIT_<VERB> is the exit code, the verb
// in capitals with "-" as "_" (INSTALL, SET_PASSWORD, GET_ID, LINGER).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string Setting(const std::string& name, const char* fallback)
{
    const char* value = std::getenv(name.c_str());
    return value ? value : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    std::string verb = argc > 1 ? argv[1] : "";
    while (verb.starts_with("-"))
        verb.erase(0, 1);
    std::string key;
    for (const char c : verb)
        key += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    std::string line;
    for (int i = 1; i < argc; ++i)
        line += std::string(argv[i]) + "|";
    if (verb != "linger") {
        const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        line += " stdin=";
        for (const char c : input)
            line += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    }
    if (const char* log = std::getenv("FAKE_LOG"))
        std::ofstream(log, std::ios::app) << line << "\n" << std::flush;

    if (verb == "install" && argc > 2)
        std::ofstream(std::string(argv[2]) + "/marker") << "installed\n";
    if (!Setting("FAKE_FLOOD", "").empty()) {
        const std::string block(64 * 1024, 'x');
        for (int i = 0; i < 16; ++i)
            std::fwrite(block.data(), 1, block.size(), stdout);
    }
    if (verb == "get-id")
        std::fputs(Setting("FAKE_ID", "123456789\r\n").c_str(), stdout);
    std::fflush(stdout);
    const int sleepMs = std::atoi(Setting("FAKE_SLEEP_MS_" + key, "0").c_str());
    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    return std::atoi(Setting("FAKE_EXIT_" + key, "0").c_str());
}
