/*
 * Plays the server to the real trade client: the public functions turn into numbered records that
 * are handed directly to the client's receive handlers, with no network between. Start has to come
 * first, because it registers the handler tables Recv looks up; Stop empties the trade and clears
 * both tables. In the other direction, Pending reads the client's context and writes the waiting
 * request as text.
 */
#include "tools/hudbench/hudfaketrade.h"

#include "game/trade/cli/trdcliapi.h"
#include "game/trade/cli/trdcliint.h"
#include "net/msg/msggamerecv.h"

namespace HudFakeTrade {
namespace {

// The server's records by number: the trade table's handlers (and the session's status handler).
void Recv(u32 id, u32 a = 0, u32 b = 0) {
    const TradeCliRecvProcs &p = *g_tradeCliRecvSeam.Get();
    // The index is the record number, so the order matters; number 2 comes from the session's
    // table and the others from the trade table. An id must stay below 10.
    const MsgHandler handlers[10] = {p.msg0x00, p.msg0x01, g_trdCliSessRecvSeam.Get()->msg0x02,
                                     p.msg0x03, p.msg0x04, p.msg0x05,
                                     p.msg0x06, p.msg0x07, p.msg0x08,
                                     p.msg0x09};
    const u32 record[4] = {id, a, b, 0};
    handlers[id](record, nullptr);
}

// The trade message each pending request went out as.
constexpr u32 s_wireIds[] = {0, 1, 7, 2, 4, 5, 6, 3};

} // namespace

void Start() {
    TradeCliRegister();
    TradeCliReset();
}

void Stop() {
    TradeCliReset();
    TradeCliSetPartnerName(nullptr);
    g_tradeCliRecvSeam.Register(nullptr);
    g_trdCliSessRecvSeam.Register(nullptr);
}

void OpenedByPartner(u32 partnerId) {
    Recv(0, partnerId);
}
void OpenedByPlayer(u32 partnerId) {
    Recv(5, partnerId);
}

std::string Pending() {
    const TradeCliContextRecord &ctx = *TradeCliGetContext();
    // A request number past the end of s_wireIds is treated like no request, which keeps the
    // lookup below in range.
    if (ctx.pending == TRADE_REQUEST_NONE || ctx.pending >= std::size(s_wireIds)) return "";
    std::string out = std::to_string(s_wireIds[ctx.pending]);
    switch (ctx.pending) {
    case TRADE_REQUEST_ADD_ITEM:
    case TRADE_REQUEST_REMOVE_ITEM: out += " " + std::to_string(ctx.args[0]) + " " + std::to_string(ctx.args[1]); break;
    case TRADE_REQUEST_SUBMIT_OFFER: out += " " + std::to_string(ctx.args[0]); break;
    default: break;
    }
    return out;
}

// Record 1 is the result record and its first word tells the case: 0 done, 1 refused, 2 closed, 3
// locked.
void Done() {
    Recv(1, 0);
}
void Refused() {
    Recv(1, 1);
}
void PartnerOffers(const std::vector<std::pair<u32, u32>> &items, u32 gold) {
    // One record goes out for each item, then the gold, which is sent even when it is 0 or the
    // item list is empty.
    for (const auto &[item, quantity] : items) Recv(4, item, quantity);
    Recv(3, gold);
}
void PartnerWithdrew() {
    Recv(7);
}
void PartnerNotice() {
    Recv(6);
}
void Locked() {
    Recv(1, 3);
}
void PartnerItemCount(u32 count) {
    Recv(2, TRADE_STATUS_OFFER_COUNT, count);
}
void Completed() {
    Recv(9);
}
void Closed() {
    Recv(1, 2);
}

} // namespace HudFakeTrade
