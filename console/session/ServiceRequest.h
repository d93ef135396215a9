#pragma once
// A console command sent to the billing service whose answer is a message to show.
#include <string>

class RemoteArguments;

// The link's result (1 done); message is the service's text, or the connect failure when no
// link runs.
[[nodiscard]] int SendToService(const wchar_t* word, const RemoteArguments& arguments, std::wstring& message);
