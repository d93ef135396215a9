/*
 * Joins the executable's name, VANTREL_VERSION and the date this source was last compiled.
 */
#include "framework/Version.h"

#include "framework/Log.h"
#include "platform/TextCodec.h"

std::wstring ProgramVersionText()
{
    return GetExeBaseName() + L" " + platform::FromUtf8(VANTREL_VERSION) + L" (built " +
           platform::FromUtf8(__DATE__) + L")";
}
