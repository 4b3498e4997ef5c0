// The trade client as the HUD's trade window meets it: the real client, fed by this stand-in of the game
// server. The server's records go in by their numbers (a partner's offer, a result, the lock), and each
// request the client sent is read back as its trade message number and words ("2 400 3": add item 400,
// three of them).
#pragma once

#include "base/core/types.h"

#include <string>
#include <vector>

namespace HudFakeTrade {

// Registers the trade client's handlers and empties its trade; Stop puts the defaults back.
void Start();
void Stop();

// The server opens a trade: asked by the partner (the window shows the invitation) or by the player.
void OpenedByPartner(u32 partnerId);
void OpenedByPlayer(u32 partnerId);
// The request waiting for the server's answer ("" when none), and the server's answers to it.
std::string Pending();
void Done();
void Refused();
// The trade's other records: the partner's offer (items, then gold), the partner's withdrawal, the
// partner's notice, the lock, the partner's item count, the completed and the closed trade.
void PartnerOffers(const std::vector<std::pair<u32, u32>> &items, u32 gold);
void PartnerWithdrew();
void PartnerNotice();
void Locked();
void PartnerItemCount(u32 count);
void Completed();
void Closed();

} // namespace HudFakeTrade
