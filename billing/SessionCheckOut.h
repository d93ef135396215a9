#pragma once
// Ending a running session with its charge: what it cost and the member's balance paying it.
#include <string>

class CServiceServer;
struct MemberInfo;
struct PcInfo;

// What the session on the PC cost so far; a negative cost would pay money in, so it reads 0.
[[nodiscard]] float SessionCost(int pcId);

// Takes a positive cost off the member's balance; a failure is logged.
void ChargeMember(const MemberInfo& member, float cost);

// Ends the session of the account on the PC it holds: CHECKOUT and CHANGE rows, the member
// charged what the session cost, the PC freed. With lockPc the PC's client is told to lock.
// The caller holds the billing lock.
void CheckOutOldSession(CServiceServer& server, const PcInfo& pc, const MemberInfo& member,
                        const std::wstring& checkoutDescription, const wchar_t* changeFormat, bool lockPc);
