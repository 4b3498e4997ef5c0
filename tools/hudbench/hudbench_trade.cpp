// hudbench trade: the trade window of a trade the player asked for with Ann (player 42), on the real trade
// client fed by the bench's stand-in server. Script lines "trade ..." play the server and the user:
//   trade partner 7:1 8:3 gold=500   the partner's offer     trade done | refused   the request's answer
//   trade lock | withdraw | notice | complete | close       trade count N          the partner's item count
//   trade offer ITEM | remove ITEM   the player's cart        trade gold N           the gold entry
//   trade click modify|accept|cancel|view|decline|confirm
// After each line the bench prints the request waiting for the server and the window's state.
#include "engine/dialog/dlgmsg.h"
#include "game/gamemsg.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmtrade.h"
#include "game/ui/game/hud/gmtradecart.h"
#include "tools/hudbench/hudbench.h"
#include "tools/hudbench/hudfaketrade.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Drives a trade window from script lines. Setup fills the fake state, Opened creates the window
// and keeps its frame id in s_window, and each script line then reaches Line through
// HudBenchTrade. Verbs for the server's side call HudFakeTrade, while verbs for the user's side
// message the window's child frames, looked up anew for each line. An accepted line ends with the
// printed state; a rejected one returns false with an error text and prints nothing.
constexpr u32 PARTNER = 42;
// Keeps its id after the window has gone, so users test FrameIsValid rather than compare with
// zero.
u32 s_window;

void Setup(HudFakeState &state) {
    state.players[PARTNER] = u"Ann";
    // Item 0 is not set up: in Cart's drops a zero item stands for an emptied slot.
    for (u32 item = 1; item <= 20; ++item) state.items[item].quantity = 1;
    state.gold = 5000;
    HudFakeTrade::Start();
}

void Opened(u32 display) {
    // The bench's gold display only lends the trade window its parent, the game view's stand-in.
    const u32 view = FrameGetParent(display);
    FrameShow(display, 0);
    HudFakeTrade::OpenedByPlayer(PARTNER);
    // A local passed by address, so the window can read it only until Opened returns.
    const UiMsgTradeRequest request{0, PARTNER};
    // Child code 71; the vendor bench adds its dialog number to the same 18.
    s_window = FrameCreate(view, 0, 18 + 53, GmTradeProc, (void *)&request, u"DlgTrade");
    FrameSetPosition(s_window, {40, 20}, {420, 440});
}

// Never fails: "7x" reads as 7, and a word without leading digits as 0.
u32 Number(const std::string &word) {
    return (u32)strtoul(word.c_str(), nullptr, 10);
}

// Fires the button's notification at its parent directly, without mouse input. An unknown name and
// a known button that is absent at the moment give different errors.
bool Click(const std::string &name, std::string *error) {
    static const struct {
        const char *name;
        // Kept per button because confirm notifies with DLG_MSG_NOTIFY_BTN_6 and the others with
        // FRAME_NOTIFY_EX.
        u32 code, notify;
    } s_buttons[] = {{"modify", TRADE_CHILD_MODIFY, FRAME_NOTIFY_EX},   {"accept", TRADE_CHILD_ACCEPT, FRAME_NOTIFY_EX},
                     {"cancel", TRADE_CHILD_CANCEL, FRAME_NOTIFY_EX},   {"view", TRADE_CHILD_VIEW, FRAME_NOTIFY_EX},
                     {"decline", TRADE_CHILD_DECLINE, FRAME_NOTIFY_EX}, {"confirm", TRADE_CHILD_CONFIRM, DLG_MSG_NOTIFY_BTN_6}};
    for (const auto &button : s_buttons) {
        if (name != button.name) continue;
        const u32 child = FrameGetChild(s_window, button.code);
        if (!child) {
            *error = "no " + name + " button now";
            return false;
        }
        FrameNotifyParent(child, button.notify, 0, 0);
        return true;
    }
    *error = "no button " + name;
    return false;
}

// Both verbs send the same drop message, a pair of slot and item. Returns false without a cart or
// when the item to remove is not in it.
bool Cart(const std::string &verb, u32 item) {
    const u32 cart = FrameGetChild(s_window, TRADE_CHILD_CART_PLAYER);
    if (!cart) return false;
    if (verb == "offer") {
        const u32 drop[2] = {0, item};
        FrameSendMessage(cart, GM_TRADE_CART_MSG_SLOT_DROP, (void *)drop, nullptr);
        return true;
    }
    GmTradeCartState state{};
    FrameSendMessage(cart, GM_TRADE_CART_MSG_QUERY, nullptr, &state);
    // The first match wins: with items 3 and 5 in the cart, "remove 5" sends {1, 0}.
    for (u32 slot = 0; slot < state.filled; ++slot) {
        if (state.items[slot] != item) continue;
        const u32 drop[2] = {slot, 0};
        FrameSendMessage(cart, GM_TRADE_CART_MSG_SLOT_DROP, (void *)drop, nullptr);
        return true;
    }
    return false;
}

bool Line(const std::vector<std::string> &words, std::string *error) {
    const std::string verb = words.empty() ? "" : words[0];
    if (verb == "partner") {
        std::vector<std::pair<u32, u32>> items;
        u32 gold = 0;
        for (size_t i = 1; i < words.size(); ++i) {
            if (words[i].rfind("gold=", 0) == 0) {
                gold = Number(words[i].substr(5));
                continue;
            }
            // "8:3" gives item 8, quantity 3; a plain "7" has no colon, so the whole word is the
            // id and the quantity is 1.
            const size_t colon = words[i].find(':');
            items.push_back({Number(words[i].substr(0, colon)),
                             colon == std::string::npos ? 1 : Number(words[i].substr(colon + 1))});
        }
        HudFakeTrade::PartnerOffers(items, gold);
    } else if (verb == "done") {
        HudFakeTrade::Done();
    } else if (verb == "refused") {
        HudFakeTrade::Refused();
    } else if (verb == "lock") {
        HudFakeTrade::Locked();
    } else if (verb == "withdraw") {
        HudFakeTrade::PartnerWithdrew();
    } else if (verb == "notice") {
        HudFakeTrade::PartnerNotice();
    } else if (verb == "complete") {
        HudFakeTrade::Completed();
    } else if (verb == "close") {
        HudFakeTrade::Closed();
    } else if (verb == "count" && words.size() == 2) {
        HudFakeTrade::PartnerItemCount(Number(words[1]));
    } else if ((verb == "offer" || verb == "remove") && words.size() == 2) {
        // The validity test comes first, so Cart never looks for children of a window that is
        // gone.
        if (!FrameIsValid(s_window) || !Cart(verb, Number(words[1]))) {
            *error = "no such item in an open trade: " + words[1];
            return false;
        }
    } else if (verb == "gold" && words.size() == 2) {
        const u32 edit = FrameIsValid(s_window) ? FrameGetChild(s_window, TRADE_CHILD_GOLD_PLAYER) : 0;
        if (!edit) {
            *error = "no gold entry now";
            return false;
        }
        // The amount travels in the pointer argument itself, not as an address.
        FrameSendMessage(edit, GM_GOLD_EDIT_MSG_SET_VALUE, (void *)(unsigned_ptr)Number(words[1]), nullptr);
    } else if (verb == "click" && words.size() == 2) {
        if (!FrameIsValid(s_window)) {
            *error = "the trade window is gone";
            return false;
        }
        if (!Click(words[1], error)) return false;
    } else {
        *error = "not a trade line";
        return false;
    }
    // Queried after the action, so its effect shows. A closed window leaves the zeroed state and
    // prints "state 0 closed".
    GmTradeState state{};
    if (FrameIsValid(s_window)) FrameSendMessage(s_window, GM_TRADE_MSG_QUERY, nullptr, &state);
    printf("trade pending \"%s\" state %u%s\n", HudFakeTrade::Pending().c_str(), state.state,
           FrameIsValid(s_window) ? "" : " closed");
    return true;
}

} // namespace

bool HudBenchTrade(const std::vector<std::string> &words, std::string *error) {
    return Line(words, error);
}

const HudBenchMode g_hudBenchTrade = {"trade", "gold", "the trade window with Ann on the real trade client",
                                      Setup,   Opened, nullptr};
