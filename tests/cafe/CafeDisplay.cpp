#include "cafe/CafeDisplay.h"

CafeDisplay::CafeDisplay(const std::string& machine, const CafePlace& place, const std::string& outputFolder)
    : windowManager_(machine + " window manager", place,
                     CafeCommand{{"openbox"},
                                 {"DISPLAY=" + server_.Display()},
                                 outputFolder + "/" + machine + "-desktop.txt",
                                 false,
                                 -1})
{
}

bool CafeDisplay::Start()
{
    return !Name().empty() && windowManager_.Start();
}

bool CafeDisplay::Save(const std::string& file) const
{
    return RunInPlace(
               {}, CafeCommand{{"import", "-display", Name(), "-window", "root", file}, {}, {}, false, -1}) ==
           0;
}
