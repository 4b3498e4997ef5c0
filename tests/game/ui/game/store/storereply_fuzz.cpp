// Hostile account-server replies into a live store window: open results (event 55), price lists (56),
// purchase results (59, 201), subtotals (60) and phone terms (190) of any length and content, between cart changes, category choices,
// phone items chosen and navigation-bar checkouts, so that every state the replies can reach meets every reply. A fresh window now
// and then; the window's own refusals (limits, short payloads, prices that are not numbers) are what is
// exercised.
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/uibenchhost.h"
#include "engine/frame/frint.h"
#include "engine/sound/sndmain.h"
#include "game/net/cli/gcevent.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/game/store/stapi.h"
#include "game/ui/game/store/stint.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    u32 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    u32 Word() {
        u32 v = 0;
        for (int i = 0; i < 4; ++i) v |= Byte() << (8 * i);
        return v;
    }
    // A small number most of the time, any number now and then.
    u32 Number() {
        const u32 kind = Byte();
        return kind < 220 ? kind % 8 : Word();
    }

private:
    const uint8_t *m_data;
    size_t m_size, m_at = 0;
};

UiBenchHost *s_host;
u32 s_parent, s_store, s_inputs;
StoreOpenParams s_params;

i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return hdr.msgId == FRAME_MSG_NOTIFY ? 0 : FrameDefProc(hdr, data, out);
}

void Event(u32 code, const std::vector<u8> &payload) {
    FrameAppEventData event{code, 0, (u32)payload.size(), payload.empty() ? nullptr : payload.data()};
    FrameMsgBroadcast(FRAME_MSG_APP_EVENT, &event, nullptr);
}

// A reply of the event's own size or a cut one, its words from the input.
std::vector<u8> Payload(Reader &r, u32 fullBytes) {
    const u32 shape = r.Byte() % 8;
    const u32 bytes = shape == 0 ? r.Byte() : shape == 1 ? r.Byte() % fullBytes : fullBytes;
    std::vector<u8> payload(bytes, 0);
    // The head: error, then small or any words (currency, discount, count).
    for (u32 at = 0; at + 4 <= bytes && at < 16; at += 4) {
        const u32 word = at == 0 ? (r.Byte() % 4 ? 0 : r.Number()) : r.Number();
        memcpy(payload.data() + at, &word, 4);
    }
    // Product codes and prices: runs of input bytes, with float patterns that are not numbers now and then.
    for (u32 at = 16; at + 4 <= bytes && r.More(); at += 4 * (1 + r.Byte() % 64)) {
        u32 word = r.Byte() % 3 ? r.Number() : r.Word();
        if (r.Byte() % 5 == 0) word = 0x7FC00000 | (word & 0xFF); // a quiet NaN
        memcpy(payload.data() + at, &word, 4);
    }
    return payload;
}

// No server here: the requests are counted, their replies are what the input says.
u32 s_requestCount;
const StoreRequests s_counting = {
    [](u32) { ++s_requestCount; },
    [] { ++s_requestCount; },
    [] { ++s_requestCount; },
    [](const u32 *, const wchar *const *) { ++s_requestCount; },
    [](const wchar *, const wchar *) { ++s_requestCount; },
    [](u32, const u32 *, const u32 *, const u32 *, const wchar *const *) { ++s_requestCount; },
    [] { ++s_requestCount; },
    [](u32, const u32 *, const u32 *) { ++s_requestCount; },
    [](u32, u32) { ++s_requestCount; },
    [](u32, u32, u32, const wchar *) { ++s_requestCount; },
};

StoreShopCart *Cart() {
    StoreShopCart *cart = nullptr;
    FrameBroadcastMessage(STORE_MSG_GET_SHOP_CART, nullptr, &cart);
    return cart;
}

// Only what a user could click speaks: a child that exists and is enabled.
void Notify(u32 code, u32 notifyId, u32 value) {
    const u32 child = FrameGetChild(s_store, code);
    if (child && FrameIsEnabled(child)) FrameNotifyParent(child, notifyId, value, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    s_host = new UiBenchHost();
    s_host->CreateContext();
    TimeSetContextClock(0x1000000, 0);
    s_host->Start(320, 240);
    FrameFormRegisterPart();
    PrefInit();
    StoreSetRequests(&s_counting);
    s_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
    FrameSetPosition(s_parent, {0, 0}, {320, 240});
    // The window and the world end before the program's own end checks what is left; the sound system's
    // state, which the window's end sets the music in, is made first so that it outlives them.
    SndGetGlobalVariable(0);
    // Likewise the model system's records, which the window's background models are released into: a window
    // made and ended here makes them.
    FrameDestroy(FrameCreate(s_parent, 0x40, 4, StoreProc, &s_params, nullptr));
    atexit([] {
        FrameDestroy(s_parent);
        StoreFileCacheClear();
        delete s_host;
        s_host = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader r(data, size);
    if (!s_store || (r.Byte() & 0x80) || !(s_inputs++ % 16)) {
        if (s_store) FrameDestroy(s_store);
        s_params = {r.Word(), r.Word(), r.Byte() & 1};
        s_store = FrameCreate(s_parent, 0x40, 4, StoreProc, &s_params, nullptr);
    }
    for (u32 steps = 0; steps < 64 && r.More(); ++steps) {
        switch (r.Byte() % 13) {
        case 0: Event(GC_EVENT_STORE_RESULT, Payload(r, 8)); break;
        case 1:
        case 2: Event(GC_EVENT_STORE_CATALOG, Payload(r, sizeof(GcStoreCatalogResult))); break;
        case 3: Event(r.Byte() & 1 ? GC_EVENT_STORE_PURCHASE : GC_EVENT_STORE_PHONE_PURCHASE, Payload(r, 36)); break;
        case 4:
            if (StoreShopCart *cart = Cart()) {
                const u32 item = r.Byte() % STORE_ITEMS;
                if (StoreShopCartCanAdd(cart, item) == STORE_ADD_OK) StoreShopCartAdd(cart, item);
            }
            break;
        case 5:
            if (StoreShopCart *cart = Cart(); cart && cart->lines.Count()) {
                const u32 item = cart->lines[r.Byte() % cart->lines.Count()].row->id;
                if (r.Byte() & 1)
                    StoreShopCartRemove(cart, item);
                else
                    StoreShopCartSetQuantity(cart, item, r.Number());
            }
            break;
        case 6: {
            u32 category = r.Byte() % 3;
            FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, &category, nullptr);
            break;
        }
        case 10: Event(GC_EVENT_STORE_SUBTOTAL, Payload(r, sizeof(GcStoreSubtotalResult))); break;
        case 11: Event(GC_EVENT_STORE_QUOTE, Payload(r, sizeof(GcStoreQuoteResult))); break;
        case 12: {
            // The phone road, from the catalogue where the details page offers it: its page asks for terms,
            // whose replies (190) then reach it.
            StoreWindowView shown{};
            StoreShopCart *cart = Cart();
            const u32 item = r.Byte() % STORE_ITEMS;
            if (cart && StoreWindowGetView(s_store, &shown) && shown.state >= (i32)STORE_STATE_STORE_START &&
                shown.state <= (i32)STORE_STATE_STORE_LAST)
                StoreShopCartSelectPhoneItem(cart, item);
            break;
        }
        case 7: Notify(STORE_CHILD_NAV_BAR, r.Byte() & 1 ? STORE_NAVBAR_NOTIFY_CHECKOUT : STORE_NAVBAR_NOTIFY_LEAVE, 0); break;
        case 8: {
            // A page or button of the current state speaks.
            static const u32 codes[] = {STORE_CHILD_BTN_CANCEL, STORE_CHILD_BTN_NEXT, STORE_CHILD_BTN_PREV,
                                        STORE_CHILD_CHECKOUT,   STORE_CHILD_CONFIRM,  STORE_CHILD_LINK_EXISTING,
                                        STORE_CHILD_LOGO,       STORE_CHILD_ERROR_ACCOUNT,
                                        STORE_CHILD_ERROR_PRICE_LIST, STORE_CHILD_ERROR_PURCHASE};
            Notify(codes[r.Byte() % (sizeof(codes) / sizeof(codes[0]))], 6 + r.Byte() % 2, r.Byte() & 1);
            break;
        }
        default: {
            u32 item = r.Number() * 7 % 120;
            FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
            break;
        }
        }
    }
    StoreWindowView view{};
    if (StoreWindowGetView(s_store, &view) && (view.state < 0 || view.state >= (i32)STORE_STATES)) __builtin_trap();
    return 0;
}
