// The trade client: one trade at a time between the player and a partner through the game server, the two
// offers, the state flags and the one request waiting for the server's answer. One record per thread in
// property-context slot 22.
#pragma once

#include "base/core/types.h"

// State flags.
constexpr u32 TRADE_FLAG_OPEN = 0x1;
constexpr u32 TRADE_FLAG_SUBMITTED = 0x2;
constexpr u32 TRADE_FLAG_ACCEPTED = 0x4;
// Pending requests.
enum TradeRequest : u32 {
    TRADE_REQUEST_NONE = 0,
    TRADE_REQUEST_CANCEL = 1,
    TRADE_REQUEST_ACCEPT = 2,
    TRADE_REQUEST_ADD_ITEM = 3,
    TRADE_REQUEST_CONFIRM = 4,
    TRADE_REQUEST_REMOVE_ITEM = 5,
    TRADE_REQUEST_MODIFY_OFFER = 6,
    TRADE_REQUEST_SUBMIT_OFFER = 7,
};
// The one status of in-message 2.
constexpr u32 TRADE_STATUS_OFFER_COUNT = 0;
// The partner's offer holds at most this many entries; the server's further items are dropped.
constexpr u32 TRADE_PARTNER_OFFER_MAX = 64;

struct TradeOfferEntry {
    u32 item;
    u32 quantity;
};

// Registers the trade table's handlers and the mission client's reset.
void TradeCliRegister();

// Requests: true when sent; false while another request is pending or when the condition fails.
bool TradeCliCancel(); // true without sending when no trade is open
bool TradeCliAccept();
bool TradeCliOfferItem(u32 item, u32 quantity);
bool TradeCliRemoveItem(u32 item); // false when the item is not in the player's offer
bool TradeCliSubmitOffer(u32 gold);
bool TradeCliModifyOffer();
bool TradeCliConfirm();

bool TradeCliIsRequestPending();
u32 TradeCliGetFlags();
// An offer: its gold, its entry count and its entries (valid until the offer changes).
void TradeCliGetPlayerOffer(u32 *gold, u32 *count, const TradeOfferEntry **entries);
void TradeCliGetPartnerOffer(u32 *gold, u32 *count, const TradeOfferEntry **entries);
void TradeCliSetPartnerName(const wchar *name); // null frees it
bool TradeCliIsPartnerName(const wchar *name);
// Clears both offers, the flags and the pending request: the game connection ended.
void TradeCliReset();
