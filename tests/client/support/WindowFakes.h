#pragma once
// Fakes for the client's windows: the requests they send on the control channel and to the
// server (answered from a script, every one kept) and the input grab of the lock screen (counted).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/ServerRequests.h"
#include "client/WindowRequests.h"
#include "client/main/ClientWindowActions.h"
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

class ScriptedServerRequests final : public client::ServerRequests {
public:
    struct Reply {
        int result = 1;
        std::wstring text;
    };

    // The reply to "giveorder" for a product name (others are taken).
    std::map<std::wstring, Reply> orderReplies;
    int listResult = 1;
    std::vector<std::wstring> productLines;
    std::vector<std::wstring> orders; // the arguments of each "giveorder"

    int GiveOrder(const std::wstring& arguments, std::wstring& reply) override
    {
        orders.push_back(arguments);
        const auto found = orderReplies.find(arguments.substr(0, arguments.find(L'\t')));
        const Reply answer =
            found == orderReplies.end() ? Reply{1, L"Order was added successfully!"} : found->second;
        reply = answer.text;
        return answer.result;
    }
    int ProductList(std::wstring& reply, std::vector<std::wstring>& lines) override
    {
        reply = listResult == 1 ? std::to_wstring(productLines.size()) : L"Connect server failed.";
        if (listResult == 1)
            lines = productLines;
        return listResult;
    }
};

// The main window's outside actions, recorded: "notify <text>", "autostart", "delete copies",
// "end".
class RecordingClientActions final : public client::ClientWindowActions {
public:
    explicit RecordingClientActions(std::vector<std::wstring>& record) : calls_(record) {}
    bool ShowNotification(const std::wstring& text) override
    {
        calls_.push_back(L"notify " + text);
        return true;
    }
    bool WriteAutostartEntry() override
    {
        calls_.push_back(L"autostart");
        return true;
    }
    void DeleteCopiesOnOtherDrives() override { calls_.push_back(L"delete copies"); }
    void EndProgram() override { calls_.push_back(L"end"); }

private:
    std::vector<std::wstring>& calls_;
};
