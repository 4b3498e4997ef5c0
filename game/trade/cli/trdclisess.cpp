// The trade session's status message.
#include "game/gamemsg.h"
#include "game/trade/cli/trdcliint.h"

namespace {

// Read in place over the received message, whose id is the first word.
struct StatusRecord {
    u32 id;
    u32 status;
    u32 value;
};

} // namespace

u32 TradeCliRecvStatus(const void *record, void *) {
    auto *rec = (const StatusRecord *)record;
    // Any other status is ignored but still answered with 1.
    if (rec->status == TRADE_STATUS_OFFER_COUNT) TradeCliBroadcastValue(UI_MSG_TRADE_STATUS, rec->value);
    return 1;
}
