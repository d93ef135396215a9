/*
 * Sets up the shared number list for minutes, up to 10080.
 */
#include "console/settings/DlgTimeButtonSetup.h"

CDlgTimeButtonSetup::CDlgTimeButtonSetup()
    : CDlgQuickButtonSetupBasic(kTemplateId, kControls, {kValues, kValue, kKey, kDefault, L"Time", 10080})
{
}
