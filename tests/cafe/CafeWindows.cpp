#include "cafe/CafeWindows.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "cafe/CafeProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kToolWait = 20s;
constexpr auto kSearchStep = 200ms;

// The value of the attribute in the element's text, or -1.
int Attribute(const std::string& element, const std::string& name)
{
    std::smatch found;
    const std::regex pattern("\\s" + name + "=\"(-?[0-9]+)\"");
    return std::regex_search(element, found, pattern) ? std::stoi(found[1].str()) : -1;
}

} // namespace

DialogLayout::DialogLayout(const std::string& file)
{
    std::ifstream input(file);
    std::stringstream text;
    text << input.rdbuf();
    const std::string xml = text.str();
    std::smatch dialog;
    if (!std::regex_search(xml, dialog, std::regex("<dialog\\s[^>]*>")))
        return;
    width_ = Attribute(dialog.str(), "width");
    height_ = Attribute(dialog.str(), "height");
    const std::regex control("<control\\s[^>]*>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), control); it != std::sregex_iterator();
         ++it) {
        const std::string element = it->str();
        controls_[Attribute(element, "id")] = {Attribute(element, "x"), Attribute(element, "y"),
                                               Attribute(element, "width"), Attribute(element, "height")};
    }
}

std::optional<DialogLayout::Box> DialogLayout::Control(int id) const
{
    const auto found = controls_.find(id);
    if (found == controls_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::vector<std::string>> CafeWindows::Run(std::vector<std::string> arguments) const
{
    arguments.insert(arguments.begin(), "xdotool");
    return OutputInPlace({}, CafeCommand{std::move(arguments), {"DISPLAY=" + display_}, {}, true, -1},
                         kToolWait);
}

std::optional<std::string> CafeWindows::WaitForWindow(const std::string& title,
                                                      std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // No window found is an exit code of 1.
        const auto windows = Run({"search", "--onlyvisible", "--name", "^(" + title + ")$"});
        if (windows && !windows->empty())
            return windows->front();
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(kSearchStep);
    }
}

std::vector<std::string> CafeWindows::Titles() const
{
    std::vector<std::string> titles;
    for (const std::string& window :
         Run({"search", "--onlyvisible", "--name", "."}).value_or(std::vector<std::string>{}))
        if (const auto name = Run({"getwindowname", window}); name && !name->empty())
            titles.push_back(name->front());
    return titles;
}

bool CafeWindows::Activate(const std::string& window) const
{
    return Run({"windowactivate", "--sync", window}).has_value();
}

bool CafeWindows::Type(const std::string& window, const std::string& text) const
{
    return Activate(window) && Run({"type", "--delay", "20", "--", text}).has_value();
}

bool CafeWindows::Press(const std::string& window, const std::string& keys) const
{
    return Activate(window) && Run({"key", "--delay", "20", keys}).has_value();
}

bool CafeWindows::Click(const std::string& window, const DialogLayout& layout, int control) const
{
    const std::optional<DialogLayout::Box> box = layout.Control(control);
    const auto geometry = Run({"getwindowgeometry", "--shell", window});
    if (!layout.Valid() || !box || !geometry)
        return false;
    int width = 0;
    int height = 0;
    for (const std::string& line : *geometry) {
        if (line.starts_with("WIDTH="))
            width = std::stoi(line.substr(6));
        else if (line.starts_with("HEIGHT="))
            height = std::stoi(line.substr(7));
    }
    // The window layer maps template units to pixels by one factor per axis.
    const int x = (box->x + box->width / 2) * width / layout.Width();
    const int y = (box->y + box->height / 2) * height / layout.Height();
    return Activate(window) &&
           Run({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"})
               .has_value();
}
