// Inside the trade client: the context record of slot 22 and what its files share.
#pragma once

#include "base/rtl/array.h"
#include "game/trade/cli/trdcliapi.h"

struct TradeOffer {
    u32 gold = 0;
    TArray<TradeOfferEntry> entries{32};
};

struct TradeCliContextRecord {
    u32 flags = 0;
    u32 pending = TRADE_REQUEST_NONE;
    u32 args[2] = {};
    TradeOffer player;
    TradeOffer partner;
    wchar *partnerName = nullptr;
};

TradeCliContextRecord *TradeCliGetContext();
// Broadcasts a trade UI message with one value, or none.
void TradeCliBroadcastValue(u32 msg, u32 value);
void TradeCliBroadcast(u32 msg);
// In-message 2, the trade status (the session's handler).
u32 TradeCliRecvStatus(const void *record, void *userParam);
