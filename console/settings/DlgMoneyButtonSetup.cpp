/*
 * Hands the base dialog the money buttons' controls, setting key and defaults.
 */
#include "console/settings/DlgMoneyButtonSetup.h"

CDlgMoneyButtonSetup::CDlgMoneyButtonSetup()
    : CDlgQuickButtonSetupBasic(kTemplateId, kControls, {kValues, kValue, kKey, kDefault, L"Money", 99999})
{
}
