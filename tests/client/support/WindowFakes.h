#pragma once
// Fakes for the client's windows: the requests they send (answered from a script, every one
// kept) and the input grab of the lock screen (counted).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/WindowRequests.h"
#include "platform/ui/InputGrab.h"

class ScriptedRequests final : public client::WindowRequests {
public:
    struct Sent {
        uint32_t number = 0;
        std::wstring text;
        bool operator==(const Sent&) const = default;
    };
    struct Answer {
        long result = 1;
        std::wstring text;
    };

    void Script(uint32_t number, long result, std::wstring text = {})
    {
        script_[number] = {result, std::move(text)};
    }
    long Send(uint32_t number, const std::wstring& text, std::wstring& answer) override
    {
        sent.push_back({number, text});
        const auto found = script_.find(number);
        const Answer scripted = found == script_.end() ? Answer{} : found->second;
        answer = scripted.text;
        return scripted.result;
    }

    std::vector<Sent> sent;

private:
    std::map<uint32_t, Answer> script_;
};

class CountingGrab final : public ui::InputGrab {
public:
    bool Hold(const std::vector<ui::Window*>& windows) override
    {
        ++holds;
        windowsHeld = windows.size();
        return true;
    }
    void Release() override { ++releases; }

    int holds = 0;
    int releases = 0;
    size_t windowsHeld = 0;
};
