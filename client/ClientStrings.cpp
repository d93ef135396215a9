#include "client/ClientStrings.h"

namespace client {

std::map<unsigned, std::wstring> ClientStringTable()
{
    return {
        {101, L"&About VantrelClient..."},
        {102, L"Name|Group|Stock|Price"}, // the order dialog's product columns
        {104, L"Name|Count|Cost"},        // its order columns
    };
}

} // namespace client
