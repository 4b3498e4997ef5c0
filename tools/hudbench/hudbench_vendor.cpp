// hudbench vendor: the merchant window ("Vendor") of an NPC whose services the script names, the player a
// guild leader (guild 1, rank 5) with 10,000 gold. Script lines "vendor ..." play the server and the user:
//   vendor page KIND [value=N] [w0=N] [w1=N] [ids=ID,ID] [factor=F]   a service record: its kind, value,
//   first
//                                    two words, the items it offers (pairs for kind 10) and the buy factor
//   vendor item ID [value=N] [type=N] [flags=N] [quantity=N] [bag=N] [element=N] [formula=N] [multiplier=N]
//                                    an item of the stand-ins (bag 0-4: carried, announced as arrived)
//   vendor tab N                     the user picks tab N
//   vendor press CODE[/CODE...]      a button of the shown page pressed (child codes below the page)
//   vendor done KIND | refused KIND CODE   the transaction's outcome
// After each line the bench prints the window's tabs and the one shown ("vendor tabs 2 shown 1").
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "game/gamemsg.h"
#include "game/ui/game/vendor/vendor.h"
#include "tools/hudbench/hudbench.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>

namespace {

constexpr u32 DIALOG_VENDOR = 54, HUD_DIALOG_CODES = 18;
u32 s_window;
// The records' item lists live as long as the window may read them.
std::deque<std::vector<u32>> s_lists;

void Setup(HudFakeState &state) {
    state.playerInventory = 1;
    state.gold = 10000;
    state.guild.myGuildId = 1;
    state.guild.myRank = 5;
}

void Opened(u32 display) {
    // The bench's gold display only lends the window its parent, the game view's stand-in.
    const u32 view = FrameGetParent(display);
    FrameShow(display, 0);
    s_window = FrameCreate(view, 0, HUD_DIALOG_CODES + DIALOG_VENDOR, VnFrameProc, nullptr, u"Vendor");
    FrameSetPosition(s_window, {20, 20}, {560, 620});
}

u32 Number(const std::string &word) {
    return (u32)strtoul(word.c_str(), nullptr, 0);
}

std::vector<u32> Numbers(const std::string &list) {
    std::vector<u32> numbers;
    std::stringstream in(list);
    for (std::string word; std::getline(in, word, ',');) numbers.push_back(Number(word));
    return numbers;
}

u32 Pages() {
    return s_window && FrameIsValid(s_window) ? FrameGetChild(s_window, 0) : 0;
}

u32 Shown() {
    i32 current = -1;
    if (const u32 pages = Pages()) FrameSendMessage(pages, CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    u32 page = 0;
    if (current >= 0)
        FrameSendMessage(Pages(), CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)current, &page);
    return page;
}

bool Page(const std::vector<std::string> &words, std::string *error) {
    VnTabDesc desc{};
    desc.service = Number(words[1]);
    desc.agent = 7;
    desc.buy.factor = 1.0f;
    for (size_t i = 2; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        const std::string field = words[i].substr(0, eq),
                          value = eq == std::string::npos ? "" : words[i].substr(eq + 1);
        if (field == "value") {
            desc.value = Number(value);
        } else if (field == "w0") {
            desc.words[0] = Number(value);
        } else if (field == "w1") {
            desc.words[1] = Number(value);
        } else if (field == "factor") {
            desc.buy.factor = strtof(value.c_str(), nullptr);
        } else if (field == "ids") {
            s_lists.push_back(Numbers(value));
            if (desc.service == CHAR_TRANSACTION_LEARN_SKILL) {
                desc.learn.count = (u32)s_lists.back().size() / 2;
                desc.learn.pairs = s_lists.back().data();
            } else {
                desc.buy.count = (u32)s_lists.back().size();
                desc.buy.ids = s_lists.back().data();
            }
        } else {
            *error = "bad page field: " + words[i];
            return false;
        }
    }
    FrameSendMessage(s_window, VnFrameAddService, &desc, nullptr);
    return true;
}

bool Item(const std::vector<std::string> &words, std::string *error) {
    HudFakeState &state = HudFake::State();
    const u32 id = Number(words[1]);
    HudFakeState::Item &item = state.items[id];
    item.inventory = 1;
    bool arrived = false;
    for (size_t i = 2; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            *error = "bad item field: " + words[i];
            return false;
        }
        const std::string field = words[i].substr(0, eq);
        const u32 n = Number(words[i].substr(eq + 1));
        if (field == "value")
            item.value = n;
        else if (field == "type")
            item.itemType = n;
        else if (field == "flags")
            item.flags = n;
        else if (field == "quantity")
            item.quantity = n;
        else if (field == "bag")
            item.inBag = n, arrived = n < 5;
        else if (field == "element")
            item.element = n;
        else if (field == "formula")
            state.inventory.formulas[id] = n;
        else if (field == "multiplier")
            item.formulaArg = n;
        else {
            *error = "bad item field: " + words[i];
            return false;
        }
    }
    if (arrived) {
        const u32 words4[4] = {1, id, item.inBag, 0};
        FrameBroadcastMessage(UI_MSG_BAG_CHANGED, (void *)words4, nullptr);
    }
    return true;
}

bool Press(const std::string &path, std::string *error) {
    u32 frame = Shown();
    std::stringstream in(path);
    for (std::string code; frame && std::getline(in, code, '/');) frame = FrameGetChild(frame, Number(code));
    if (!frame) {
        *error = "no button at " + path;
        return false;
    }
    FrameSendMessage(frame, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    return true;
}

bool Line(const std::vector<std::string> &words, std::string *error) {
    if (!Pages()) {
        *error = "the merchant window is closed";
        return false;
    }
    const std::string verb = words.empty() ? "" : words[0];
    bool ok = true;
    if (verb == "page" && words.size() >= 2) {
        ok = Page(words, error);
    } else if (verb == "item" && words.size() >= 2) {
        ok = Item(words, error);
    } else if (verb == "tab" && words.size() == 2) {
        const u32 pages = Pages();
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, (void *)(unsigned_ptr)Number(words[1]), nullptr);
        FrameNotifyParent(pages, CTL_PAGE_NOTIFY_SELECT, Number(words[1]), 0);
    } else if (verb == "press" && words.size() == 2) {
        ok = Press(words[1], error);
    } else if (verb == "done" && words.size() == 2) {
        const UiMsgValue done{Number(words[1])};
        FrameBroadcastMessage(UI_MSG_TRANSACTION_DONE, (void *)&done, nullptr);
    } else if (verb == "refused" && words.size() == 3) {
        const GameMsgPair refusal{Number(words[1]), Number(words[2])};
        FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&refusal, nullptr);
    } else {
        *error = "not a vendor line";
        return false;
    }
    if (!ok) return false;
    FrameUpdatePositions();
    u32 tabs = 0;
    i32 current = -1;
    if (const u32 pages = Pages()) {
        for (u32 code = 0; code < 64; ++code) {
            u32 page = 0;
            FrameSendMessage(pages, CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)code, &page);
            if (page) tabs = code + 1;
        }
        FrameSendMessage(pages, CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    }
    printf("vendor tabs %u shown %d%s\n", tabs, current, Pages() ? "" : " closed");
    return true;
}

} // namespace

bool HudBenchVendor(const std::vector<std::string> &words, std::string *error) {
    return Line(words, error);
}

const HudBenchMode g_hudBenchVendor = {
    "vendor", "gold", "the merchant window with the services a script names", Setup, Opened, nullptr};
