#include "cafe/CafeWindows.h"

#include <cctype>
#include <thread>

#include <pugixml.hpp>

#include "cafe/CafeProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kToolWait = 20s;
constexpr auto kSearchStep = 200ms;

} // namespace

DialogLayout::DialogLayout(const std::string& file)
{
    pugi::xml_document document;
    if (!document.load_file(file.c_str()))
        return;
    const pugi::xml_node dialog = document.child("dialog");
    width_ = dialog.attribute("width").as_int();
    height_ = dialog.attribute("height").as_int();
    for (const pugi::xml_node control : dialog.children("control"))
        controls_[control.attribute("id").as_int()] = {
            control.attribute("x").as_int(), control.attribute("y").as_int(),
            control.attribute("width").as_int(), control.attribute("height").as_int()};
}

std::optional<DialogLayout::Box> DialogLayout::Control(int id) const
{
    const auto found = controls_.find(id);
    if (found == controls_.end())
        return std::nullopt;
    return found->second;
}

MenuLayout::MenuLayout(const std::string& file)
{
    pugi::xml_document document;
    if (!document.load_file(file.c_str()))
        return;
    for (const pugi::xml_node node : document.child("menu").children("popup")) {
        Popup popup;
        popup.text = node.attribute("text").as_string();
        if (const size_t mark = popup.text.find('&'); mark != std::string::npos) {
            popup.text.erase(mark, 1);
            if (mark < popup.text.size())
                popup.mnemonic =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(popup.text[mark])));
        }
        for (const pugi::xml_node item : node.children("item"))
            popup.items.emplace_back(item.attribute("text").as_string());
        popups_.push_back(std::move(popup));
    }
}

std::optional<MenuLayout::Place> MenuLayout::Find(const std::string& popup, const std::string& item) const
{
    for (const Popup& candidate : popups_) {
        if (candidate.text != popup || candidate.mnemonic == 0)
            continue;
        for (size_t index = 0; index < candidate.items.size(); ++index)
            if (candidate.items[index] == item)
                return Place{candidate.mnemonic, static_cast<int>(index)};
    }
    return std::nullopt;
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

bool CafeWindows::Choose(const std::string& window, const MenuLayout& menu, const std::string& popup,
                         const std::string& item) const
{
    const std::optional<MenuLayout::Place> place = menu.Find(popup, item);
    if (!place || !Press(window, std::string("alt+") + place->mnemonic))
        return false;
    // The popup opens on its first item.
    for (int step = 0; step < place->item; ++step)
        if (!Run({"key", "Down"}))
            return false;
    return Run({"key", "Return"}).has_value();
}

bool CafeWindows::Save(const std::string& window, const std::string& file) const
{
    return OutputInPlace(
               {}, CafeCommand{{"import", "-display", display_, "-window", window, file}, {}, {}, true, -1},
               kToolWait)
        .has_value();
}
