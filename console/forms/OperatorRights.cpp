/*
 * Looks up the operator's group on the remote channel, with an empty group when there is no
 * channel, and derives the admin right from it.
 */
#include "console/forms/OperatorRights.h"

#include "records/MemberGroups.h"
#include "records/RemoteChannel.h"

std::wstring OperatorGroup()
{
    const RemoteChannel* channel = GetRemoteChannel();
    return channel ? channel->OperatorGroup() : std::wstring();
}

bool OperatorIsAdmin()
{
    return IsAdminGroup(OperatorGroup());
}
