#pragma once
// The client program's string table (SetStringTable at start): the texts its windows load by id.
#include <map>
#include <string>

namespace client {

std::map<unsigned, std::wstring> ClientStringTable();

} // namespace client
