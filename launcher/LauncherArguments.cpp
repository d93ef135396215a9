/*
 * Collects product and version from the arguments, with ReadValue testing each argument for one
 * key and cutting off the value behind it.
 */
#include "launcher/LauncherArguments.h"

#include <string_view>

#include "platform/AsciiCase.h"

namespace {

// The value after "<any character><key>", or nothing.
bool ReadValue(std::wstring_view argument, std::wstring_view key, std::wstring& value)
{
    // The check for empty comes first, because substr(1) throws on an empty text.
    if (argument.empty() || !platform::StartsWithAsciiNoCase(argument.substr(1), key))
        return false;
    value = argument.substr(1 + key.size());
    return true;
}

} // namespace

LauncherArguments ParseLauncherArguments(const std::vector<std::wstring>& arguments)
{
    LauncherArguments parsed;
    for (const std::wstring& argument : arguments) {
        // A repeated key overwrites the earlier value, so the last one counts.
        if (!ReadValue(argument, L"product=", parsed.product))
            (void)ReadValue(argument, L"version=", parsed.version);
    }
    return parsed;
}
