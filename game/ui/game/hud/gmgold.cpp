/*
 * Shows and edits an amount of gold split into thousands and a remainder. The display, its coins
 * and the entry each keep a heap record in their frame's parameter from create to destroy, while
 * the coins and the entry's icons share one counted image list. Amounts arrive by a set message or
 * by the two gold messages and go through SetAmount or SetValue into the child texts or edits. In
 * the entry, typed, spun and newly limited values are held against the minimum and maximum before
 * the parent hears of them. A draggable coin reports the end of its drag through the display.
 */
#include "game/ui/game/hud/gmgold.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <cstdio>

namespace {

constexpr u32 ART_MODE = 7;
constexpr u32 TEXT_NUMBER = 4;
constexpr u32 TEXT_GOLD = 765;
constexpr u32 TEXT_PLATINUM = 766;
constexpr u32 TEXT_LABEL = 31685;
constexpr u32 NUMBER_STYLES = 0xA8300;
constexpr i32 NUMBER_FONT = 16;
constexpr f32 GAP = 4;
constexpr f32 COIN_SIDE = 32;
constexpr u32 IMAGE_PLATINUM = 0, IMAGE_GOLD = 1;

// The item client, fetched through its seam at each call, so no pointer to it is kept here.
const UiItemCliProcs &Items() {
    return *g_uiItemCliSeam.Get();
}

// Carries a small integer in a pointer-sized message or create argument; the receiver casts it
// back.
void *Value(unsigned_ptr value) {
    return (void *)value;
}

// The record held in the frame's parameter. It asserts on null, so a handler that uses it can run
// only between create and destroy; the destroy handlers read the parameter directly because they
// also accept null.
template <typename T> T *Record(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (T *)*hdr.param;
}

// ---- The coins' image list, shared by every coin and the entry's icons.
HFrameImageList s_coins;
// The number of users of s_coins; the list is open only while this is above zero.
u32 s_coinUsers;

// Counts a user and opens the list for the first one only, as the test sees the count before the
// increment. The art is cut into 32 x 32 images, platinum at index 0 and gold at index 1. Each
// call needs one CoinsRelease.
HFrameImageList CoinsAddRef() {
    if (!s_coinUsers++)
        s_coins = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {32, 32}, {64, 32},
                                              UiArtFile(GOLD_ART_COINS), 2);
    return s_coins;
}

// Drops one user and closes the list with the last. A frame must be done with whatever still draws
// from the list before it calls this.
void CoinsRelease() {
    ASSERT(s_coinUsers);
    if (--s_coinUsers) return;
    HandleCloseSafe(s_coins);
    s_coins = nullptr;
}

// ---- The gold display.

struct Display {
    u32 frameId;
    // The whole amount in gold. The texts may show it split, but Recolour compares it unsplit.
    u32 amount;
};

u32 Child(u32 frameId, u32 code) {
    return FrameGetChild(frameId, code);
}

// A child id of 0 is skipped, so callers need not ask whether the style has a platinum text.
void SetNumber(u32 text, u32 number) {
    if (text) CtlTextSetCodedText(text, TextEncode(TEXT_NUMBER, {TextParamNumber(1, number)}));
}

// Sets the numbers' colour by comparing the amount with the gold at hand. The two affordability
// styles exclude each other; with neither, the colour set at creation stays. For an amount of 1000
// with 900 carried and 200 stored, the plain style gives the unaffordable colour and the account
// style the normal one. An exact match counts as affordable.
void Recolour(Display *d) {
    const bool character = FrameTestStyles(d->frameId, GOLD_STYLE_AFFORDABLE) != 0;
    const bool account = FrameTestStyles(d->frameId, GOLD_STYLE_AFFORDABLE_WITH_ACCOUNT) != 0;
    ASSERTMSG(!(character && account), "!(showAffordability && showAffordabilityWithAccount)");
    if (!character && !account) return;
    // 64 bits wide, so that adding the storage's gold to the character's cannot wrap.
    u64 available = Items().itemCliGetGold();
    if (account) available += Items().itemCliGetGoldStorage();
    const u32 color = available < d->amount ? GOLD_COLOR_UNAFFORDABLE : GOLD_COLOR_NORMAL;
    for (u32 code : {GOLD_CHILD_GOLD_TEXT, GOLD_CHILD_PLATINUM_TEXT})
        if (const u32 text = Child(d->frameId, code)) CtlTextSetColor(text, &color);
}

// Stores the amount, writes the texts and has the frame laid out again. 12345 becomes 12 platinum
// and 345 gold; 345 alone hides the platinum text and coin unless GOLD_STYLE_ALWAYS_PLATINUM is
// set. With GOLD_STYLE_SINGLE the undivided amount goes into the gold text.
void SetAmount(Display *d, u32 amount) {
    d->amount = amount;
    const u32 frame = d->frameId;
    if (FrameTestStyles(frame, GOLD_STYLE_SINGLE)) {
        SetNumber(Child(frame, GOLD_CHILD_GOLD_TEXT), amount);
    } else {
        const u32 platinum = amount / 1000;
        SetNumber(Child(frame, GOLD_CHILD_PLATINUM_TEXT), platinum);
        SetNumber(Child(frame, GOLD_CHILD_GOLD_TEXT), amount % 1000);
        const u32 show = platinum > 0 || FrameTestStyles(frame, GOLD_STYLE_ALWAYS_PLATINUM) ? 1 : 0;
        FrameShow(Child(frame, GOLD_CHILD_PLATINUM_TEXT), show);
        FrameShow(Child(frame, GOLD_CHILD_PLATINUM_COIN), show);
    }
    Recolour(d);
    // Comes after the texts and the shown state, because Parts measures the new texts and leaves
    // out hidden children.
    FrameInvalidatePosition(frame);
}

// The parts in their order from the left, with the gap after the platinum coin.
struct Part {
    u32 code;
    f32 width, height;
    f32 gapAfter;
};

// Collects the shown children with their sizes and returns their number, at most five, which is
// the room a caller must provide. Coins are squares of the given height but no larger than 32;
// texts and the label take their measured size. Layout and the measure message both use it, so the
// size asked for and the placement follow the same rules.
u32 Parts(u32 frame, f32 height, Part parts[5]) {
    const f32 side = height < COIN_SIDE ? height : COIN_SIDE;
    u32 count = 0;
    for (u32 code : {GOLD_CHILD_PLATINUM_TEXT, GOLD_CHILD_PLATINUM_COIN, GOLD_CHILD_GOLD_TEXT,
                     GOLD_CHILD_GOLD_COIN, GOLD_CHILD_LABEL}) {
        const u32 child = Child(frame, code);
        if (!child || !FrameIsShown(child)) continue;
        Part &p = parts[count++];
        p.code = code;
        p.gapAfter = 0;
        if (code == GOLD_CHILD_PLATINUM_COIN || code == GOLD_CHILD_GOLD_COIN) {
            p.width = p.height = side;
        } else {
            const FrameVec2 size = FrameMeasureUnbounded(child);
            p.width = size.x;
            p.height = size.y;
        }
        if (code == GOLD_CHILD_PLATINUM_COIN) p.gapAfter = GAP;
    }
    // No gap after the last part.
    if (count) parts[count - 1].gapAfter = 0;
    return count;
}

// Places the parts in a row, each centred in the height, against the right edge unless
// GOLD_STYLE_LEFT is set. In a 200 x 24 frame with numbers 20 and 30 wide the coins are 24 wide,
// the total is 20 + 24 + 4 + 30 + 24 = 102, and the row starts at x 98.
void Layout(u32 frame, f32 width, f32 height) {
    Part parts[5];
    const u32 count = Parts(frame, height, parts);
    f32 total = 0;
    for (u32 i = 0; i < count; ++i) total += parts[i].width + parts[i].gapAfter;
    // Turns negative when the parts need more than the width: a right-aligned row then runs over
    // the left edge.
    f32 x = FrameTestStyles(frame, GOLD_STYLE_LEFT) ? 0 : width - total;
    for (u32 i = 0; i < count; ++i) {
        const Part &p = parts[i];
        FrameSetPosition(Child(frame, p.code), {x, (height - p.height) / 2}, {p.width, p.height});
        x += p.width + p.gapAfter;
    }
}

// Builds the children the styles ask for, registers for the gold messages that can change the
// amount or its colour, and shows the first amount. The children come first because SetAmount
// writes into them.
void OnDisplayCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Display *d = new Display{hdr.frameId, 0};
    *hdr.param = d;
    const u32 frame = hdr.frameId;
    const bool character = FrameTestStyles(frame, GOLD_STYLE_CHARACTER) != 0;
    const bool storage = FrameTestStyles(frame, GOLD_STYLE_STORAGE) != 0;
    const bool single = FrameTestStyles(frame, GOLD_STYLE_SINGLE) != 0;
    u32 coinStyles = 0;
    // The coins become drag sources only when the display stands for the character's or the
    // storage's gold. If both styles are set, the character's wins, here as well as in the first
    // amount.
    if (!FrameTestStyles(frame, GOLD_STYLE_NO_DRAG)) {
        if (character)
            coinStyles = GOLD_COIN_STYLE_CHARACTER;
        else if (storage)
            coinStyles = GOLD_COIN_STYLE_STORAGE;
    }
    const u32 color = GOLD_COLOR_NORMAL;
    for (u32 code : {GOLD_CHILD_GOLD_TEXT, GOLD_CHILD_PLATINUM_TEXT}) {
        if (single && code == GOLD_CHILD_PLATINUM_TEXT) continue;
        const u32 text = FrameCreate(frame, NUMBER_STYLES, code, UiCtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, NUMBER_FONT);
        CtlTextSetColor(text, &color);
    }
    FrameCreate(frame, coinStyles, GOLD_CHILD_GOLD_COIN, GmGoldCoinProc, Value(IMAGE_GOLD), nullptr);
    if (!single)
        FrameCreate(frame, coinStyles, GOLD_CHILD_PLATINUM_COIN, GmGoldCoinProc, Value(IMAGE_PLATINUM),
                    nullptr);
    // The single form has this label and no platinum children, which is why SetNumber, Recolour
    // and Parts pass over a child id of 0.
    if (single) {
        const u32 label = FrameCreate(frame, 0, GOLD_CHILD_LABEL, UiCtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(label, TextEncodeId(TEXT_LABEL));
    }
    // Affordability depends on the character's gold even when the amount itself is set from
    // outside; the account style needs the storage's gold as well.
    if (character || FrameTestStyles(frame, GOLD_STYLE_AFFORDABLE | GOLD_STYLE_AFFORDABLE_WITH_ACCOUNT))
        FrameRegisterMessage(frame, UI_MSG_GOLD_CHARACTER_CHANGED);
    if (storage || FrameTestStyles(frame, GOLD_STYLE_AFFORDABLE_WITH_ACCOUNT))
        FrameRegisterMessage(frame, UI_MSG_GOLD_STORAGE_CHANGED);
    SetAmount(d, character ? Items().itemCliGetGold() : storage ? Items().itemCliGetGoldStorage() : 0);
}

// A message about the gold that this display shows replaces the amount. Otherwise only what is
// affordable can have changed, so just the colour is worked out again: a price keeps its number
// but may turn red.
void OnDisplayGold(Display *d, u32 msgId, const UiMsgGold &gold) {
    const bool follows =
        (msgId == UI_MSG_GOLD_CHARACTER_CHANGED && FrameTestStyles(d->frameId, GOLD_STYLE_CHARACTER)) ||
        (msgId == UI_MSG_GOLD_STORAGE_CHANGED && FrameTestStyles(d->frameId, GOLD_STYLE_STORAGE));
    if (follows)
        SetAmount(d, gold.gold);
    else
        Recolour(d);
}

// ---- The coin.

struct Coin {
    u32 frameId;
    u32 image;
    // The shared list; the count taken when this record was made keeps it open until the destroy
    // handler.
    HFrameImageList images;
    u32 dragging; // the drag model is open
};

// 0 means that the coin is no drag source; the create handler and CoinMouseDown rely on that.
u32 CoinDragKind(u32 frame) {
    if (FrameTestStyles(frame, GOLD_COIN_STYLE_CHARACTER)) return GOLD_DRAG_KIND_CHARACTER;
    if (FrameTestStyles(frame, GOLD_COIN_STYLE_STORAGE)) return GOLD_DRAG_KIND_STORAGE;
    return 0;
}

// The gold behind the coin at this moment, 0 for a coin without a drag kind. With nothing to take,
// the coin therefore gets no hand cursor and starts no drag.
u32 GoldToDrag(u32 frame) {
    switch (CoinDragKind(frame)) {
    case GOLD_DRAG_KIND_CHARACTER: return Items().itemCliGetGold();
    case GOLD_DRAG_KIND_STORAGE: return Items().itemCliGetGoldStorage();
    }
    return 0;
}

void UpdateCursor(const Coin *c) {
    if (GoldToDrag(c->frameId))
        FrameSetCursorArt(c->frameId, UiArtFile(GOLD_ART_CURSOR_HAND), {7, 14});
    else
        FrameSetCursor(c->frameId, 0);
}

// The drag model: the coin's image under the mouse.
i32 CoinDragProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlImageListProc; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Starts a drag on button 0 when the coin has a kind and there is gold to take. The drag frame is
// given the point at which the coin was grabbed: with the coin's corner at 100, 50 and the mouse
// at 110, 58 that is 10, 8. The kind passed to FrameDragBegin is what tells the two sources apart.
void CoinMouseDown(Coin *c, const FrameMouseMsg &mouse) {
    const u32 kind = CoinDragKind(c->frameId);
    if (mouse.button != 0 || !kind || !GoldToDrag(c->frameId)) return;
    ASSERTMSG(!c->dragging, "!m_dragModel");
    const FrameRect rect = FrameGetFrameRect(c->frameId);
    const u32 drag = FrameCreateDragFrame(0, CoinDragProc, nullptr, {COIN_SIDE, COIN_SIDE},
                                          {mouse.x - rect.x0, mouse.y - rect.y0});
    if (drag) CtlImageListSetImage(drag, c->images, c->image);
    // Stays set until the drag end message; the destroy handler reads it to learn that a drag is
    // still going on.
    c->dragging = 1;
    FrameDragBegin(c->frameId, 0, 0, kind, nullptr, 0);
}

} // namespace

// The most that the character can put into the storage: the smaller of the gold carried and the
// room left. With 950000 stored and 80000 carried there is room for 50000, so the result is 50000.
u32 GmGoldGetMaxDeposit() {
    const u32 storage = Items().itemCliGetGoldStorage(), character = Items().itemCliGetGold();
    // Has to return before the subtraction, which is unsigned and would wrap for a storage above
    // its limit.
    if (storage > GOLD_STORAGE_MAX - 1) return 0;
    const u32 room = GOLD_STORAGE_MAX - storage;
    return character < room ? character : room;
}

// The same in the other direction: with 95000 carried and 20000 stored the character has room for
// 5000, so the result is 5000.
u32 GmGoldGetMaxWithdraw() {
    const u32 storage = Items().itemCliGetGoldStorage(), character = Items().itemCliGetGold();
    if (character > GOLD_CHARACTER_MAX - 1) return 0;
    const u32 room = GOLD_CHARACTER_MAX - character;
    return storage < room ? storage : room;
}

i32 GmGoldProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnDisplayCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        delete (Display *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case GM_GOLD_MSG_SET_AMOUNT: SetAmount(Record<Display>(hdr), (u32)(unsigned_ptr)data); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The default procedure still gets the size message after the parts have been placed.
        Layout(hdr.frameId, size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        Part parts[5];
        // Without an offered height the coins are measured at their full 32.
        const u32 count =
            Parts(hdr.frameId, measure.availHeight > 0 ? measure.availHeight : COIN_SIDE, parts);
        FrameVec2 size{0, 0};
        for (u32 i = 0; i < count; ++i) {
            size.x += parts[i].width + parts[i].gapAfter;
            if (parts[i].height > size.y) size.y = parts[i].height;
        }
        *measure.size = size;
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // A coin's only listener is this display, so the end of a drag is handed on under the same
        // notification with both values unchanged.
        if ((notify.childCode == GOLD_CHILD_GOLD_COIN || notify.childCode == GOLD_CHILD_PLATINUM_COIN) &&
            notify.notifyId == FRAME_NOTIFY_EX) {
            FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, notify.value1, notify.value2);
            return 0;
        }
        break;
    }
    case UI_MSG_GOLD_CHARACTER_CHANGED:
    case UI_MSG_GOLD_STORAGE_CHANGED:
        // Without data there is no amount to read, so the message has no effect.
        if (data) OnDisplayGold(Record<Display>(hdr), hdr.msgId, *(const UiMsgGold *)data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmGoldCoinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        // The create parameter is the image index itself, packed into the pointer.
        Coin *c = new Coin{hdr.frameId, (u32)(unsigned_ptr) * (void **)data, CoinsAddRef(), 0};
        *hdr.param = c;
        // A drag source follows both gold messages to keep its cursor in step with the gold; any
        // other coin is disabled.
        if (CoinDragKind(hdr.frameId)) {
            FrameRegisterMessage(hdr.frameId, UI_MSG_GOLD_CHARACTER_CHANGED);
            FrameRegisterMessage(hdr.frameId, UI_MSG_GOLD_STORAGE_CHANGED);
            UpdateCursor(c);
        } else {
            FrameEnable(hdr.frameId, 0);
        }
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        Coin *c = (Coin *)*hdr.param;
        if (c) {
            // The drag frame shows an image of the shared list, so it has to go before the count
            // on that list is given back.
            if (c->dragging) FrameDestroyDragFrame();
            CoinsRelease();
        }
        delete c;
        *hdr.param = nullptr;
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const Coin *c = Record<Coin>(hdr);
        if (paint.layers & 1) FrameAddImage(hdr.frameId, paint.client, c->images, c->image, 0, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: CoinMouseDown(Record<Coin>(hdr), *(const FrameMouseMsg *)data); return 0;
    case FRAME_MSG_DRAG_MOVE: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        if (drag.accepted)
            FrameSetCursorArt(hdr.frameId, UiArtFile(GOLD_ART_CURSOR_ACCEPT), {0, 0});
        else
            FrameSetCursorArt(hdr.frameId, UiArtFile(GOLD_ART_CURSOR_REFUSE), {0, 0});
        return 0;
    }
    case FRAME_MSG_DRAG_END: {
        Coin *c = Record<Coin>(hdr);
        // The drag moves may have left an accept or refuse cursor, so the usual one is put back.
        UpdateCursor(c);
        FrameDestroyDragFrame();
        ASSERTMSG(c->dragging, "m_dragModel");
        // Cleared before the parent is told. Should the parent destroy the coin in answer, the
        // destroy handler then does not close the drag frame a second time.
        c->dragging = 0;
        FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, 0, (unsigned_ptr)data);
        return 0;
    }
    case UI_MSG_GOLD_CHARACTER_CHANGED:
    case UI_MSG_GOLD_STORAGE_CHANGED: UpdateCursor(Record<Coin>(hdr)); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The gold entry.

namespace {

struct Entry {
    u32 frameId;
    // The value stays within both limits, inclusive, except that a minimum above the maximum wins.
    u32 value, maximum, minimum;
};

// The limit that follows from the styles, tested in the order deposit, withdraw, character. With
// none of them it is 0 until the parent sets a maximum by message.
u32 EntryMaximum(u32 frame) {
    if (FrameTestStyles(frame, GOLD_EDIT_STYLE_DEPOSIT)) return GmGoldGetMaxDeposit();
    if (FrameTestStyles(frame, GOLD_EDIT_STYLE_WITHDRAW)) return GmGoldGetMaxWithdraw();
    if (FrameTestStyles(frame, GOLD_EDIT_STYLE_CHARACTER)) return Items().itemCliGetGold();
    return 0;
}

bool Follows(u32 frame) {
    return FrameTestStyles(frame, GOLD_EDIT_STYLE_DEPOSIT | GOLD_EDIT_STYLE_WITHDRAW |
                                      GOLD_EDIT_STYLE_CHARACTER) != 0;
}

// The minimum is applied last, so it wins over a smaller maximum: with maximum 50 and minimum 100
// the result is 100 for any value.
u32 Clamp(const Entry *e, u32 value) {
    if (value > e->maximum) value = e->maximum;
    if (value < e->minimum) value = e->minimum;
    return value;
}

// Writes the number into an edit when it differs from the one it shows (or when forced).
void WriteEdit(u32 edit, u32 number, bool force) {
    if (!edit || (!force && FrameGetUserData(edit) == number)) return;
    wchar text[16];
    char narrow[16];
    const int chars = snprintf(narrow, sizeof(narrow), "%u", number);
    ASSERTMSG(chars > 0 && (unsigned)chars < sizeof(narrow), "charsWritten != (unsigned)-1");
    // Runs up to and including chars, which copies the terminator as well.
    for (int i = 0; i <= chars; ++i) text[i] = (wchar)narrow[i];
    // The user data holds the number that the edit shows. It is stored before the text, so a
    // nested ShowValue already finds it up to date.
    FrameSetUserData(edit, number);
    CtlEditSetText(edit, text);
}

void ShowValue(const Entry *e, bool force) {
    WriteEdit(Child(e->frameId, GOLD_EDIT_CHILD_EDIT_PLAT), e->value / 1000, force);
    WriteEdit(Child(e->frameId, GOLD_EDIT_CHILD_EDIT_GOLD), e->value % 1000, force);
}

// The way in for values that may be out of range. The parent is told only when the caller wants it
// and the clamped value really differs from the old one.
void SetValue(Entry *e, u32 value, bool notify) {
    value = Clamp(e, value);
    const bool changed = value != e->value;
    e->value = value;
    ShowValue(e, false);
    if (changed && notify) FrameNotifyParent(e->frameId, GOLD_EDIT_NOTIFY_VALUE, value, 0);
}

// Both limits are in place before the value is clamped again, so the parent hears at most once,
// with the final value.
void SetLimits(Entry *e, u32 maximum, u32 minimum) {
    e->maximum = maximum;
    e->minimum = minimum;
    SetValue(e, e->value, true);
}

// Joins the number typed into one edit with the other unit of the current value. Typing 1500 into
// the gold edit at 2 platinum gives 1500 + 2000 = 3500, which ShowValue then writes as 3 and 500.
// Empty text, a character other than a digit, a number beyond 32 bits or a result outside the
// limits is refused, not clamped: the forced write at the end puts the old value back.
void OnTyped(Entry *e, u32 code) {
    const u32 edit = Child(e->frameId, code);
    wchar text[16];
    CtlEditGetText(edit, 16, text);
    u64 n = 0;
    bool number = text[0] != 0;
    for (const wchar *c = text; *c && number; ++c) {
        if (*c < u'0' || *c > u'9')
            number = false;
        else
            n = n * 10 + (u64)(*c - u'0');
        // Ends the loop long before n could outgrow 64 bits, and keeps the product with 1000 below
        // within them too.
        if (n > 0xFFFFFFFFull) number = false;
    }
    u64 candidate = 0;
    if (code == GOLD_EDIT_CHILD_EDIT_PLAT)
        candidate = n * 1000 + e->value % 1000;
    else
        candidate = n + (u64)(e->value / 1000) * 1000;
    if (number && candidate >= e->minimum && candidate <= e->maximum) {
        const bool changed = candidate != e->value;
        e->value = (u32)candidate;
        // Records what the edit shows now. In the example that is 1500, so ShowValue sees that it
        // differs from 500 and rewrites it; where both agree, the text stays as the user typed it.
        FrameSetUserData(edit, (u32)n);
        if (changed) FrameNotifyParent(e->frameId, GOLD_EDIT_NOTIFY_VALUE, e->value, 0);
        ShowValue(e, false);
        return;
    }
    ShowValue(e, true);
}

// Stepping back raises the value and stepping forward lowers it. A step up that would wrap past 32
// bits goes to the maximum. A step down larger than the value does nothing, so the platinum
// spinner does not turn 500 gold into 0.
void OnSpin(Entry *e, u32 code, u32 notifyId) {
    const u32 step = code == GOLD_EDIT_CHILD_SPIN_PLAT ? 1000 : 1;
    u32 value;
    if (notifyId == CTL_SCROLL_NOTIFY_STEP_BACK) {
        value = e->value + step < e->value ? e->maximum : e->value + step;
    } else if (notifyId == CTL_SCROLL_NOTIFY_STEP_FORWARD) {
        if (e->value < step) return;
        value = e->value - step;
    } else {
        return;
    }
    SetValue(e, value, true);
}

// Works the maximum out again after a gold change and does nothing if it is the same. The record
// and the edits are complete before the parent hears, in this order, of a value that had to move,
// of the new maximum and of a maximum below the minimum.
void OnGoldMessage(Entry *e) {
    const u32 maximum = EntryMaximum(e->frameId);
    if (maximum == e->maximum) return;
    const u32 before = e->value;
    e->maximum = maximum;
    e->value = Clamp(e, e->value);
    ShowValue(e, false);
    if (e->value != before) FrameNotifyParent(e->frameId, GOLD_EDIT_NOTIFY_VALUE, e->value, 0);
    FrameNotifyParent(e->frameId, GOLD_EDIT_NOTIFY_MAX, maximum, 0);
    if (maximum < e->minimum) FrameNotifyParent(e->frameId, GOLD_EDIT_NOTIFY_MAX_BELOW_MIN, maximum, 0);
}

// An entry does not follow the gold on its own: the parent switches this on and off with
// GM_GOLD_EDIT_MSG_SUBSCRIBE.
void Subscribe(u32 frame, bool on) {
    for (u32 msg : {UI_MSG_GOLD_CHARACTER_CHANGED, UI_MSG_GOLD_STORAGE_CHANGED}) {
        if (on)
            FrameRegisterMessage(frame, msg);
        else
            FrameUnregisterMessage(frame, msg);
    }
}

// An image list control that holds its own count on the coins from create to destroy and has the
// unit's name as its tip.
i32 GoldIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlImageListProc; return 0;
    case FRAME_MSG_CREATE: {
        // The base class has shown the picture of the create parameter already.
        const CtlImageListImage *picture = *(const CtlImageListImage **)data;
        CoinsAddRef();
        const TextCoded *tip =
            TextEncodeId(picture && picture->imageIndex == IMAGE_GOLD ? TEXT_GOLD : TEXT_PLATINUM);
        // The size is given in bytes and includes the terminator.
        FrameSetTip(hdr.frameId, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(TextCoded));
        break;
    }
    case FRAME_MSG_DESTROY: {
        // The base goes first, because it shows a picture from the list that CoinsRelease may
        // close.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        CoinsRelease();
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

void OnEntryCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Entry *e = new Entry{hdr.frameId, 0, 0, 0};
    *hdr.param = e;
    const u32 frame = hdr.frameId;
    const u32 gold =
        FrameCreate(frame, 0x800000, GOLD_EDIT_CHILD_EDIT_GOLD, UiCtlEditProc, nullptr, u"EditGold");
    FrameSendMessage(gold, CTL_EDIT_MSG_SET_MAX_CHARS, Value(4), nullptr);
    const u32 plat =
        FrameCreate(frame, 0x800000, GOLD_EDIT_CHILD_EDIT_PLAT, UiCtlEditProc, nullptr, u"EditPlat");
    FrameSendMessage(plat, CTL_EDIT_MSG_SET_MAX_CHARS, Value(5), nullptr);
    // Marks both edits as showing no number yet; neither a value divided by 1000 nor its remainder
    // can reach this one.
    FrameSetUserData(gold, (u32)-1);
    FrameSetUserData(plat, (u32)-1);
    // The first initialiser opens the list, if need be, before the second reads s_coins. This
    // count only bridges the time until the icons have taken their own, and is given back right
    // after them.
    const CtlImageListImage goldPicture{CoinsAddRef(), IMAGE_GOLD}, platinumPicture{s_coins, IMAGE_PLATINUM};
    FrameCreate(frame, 0, GOLD_EDIT_CHILD_ICON_GOLD, GoldIconProc, (void *)&goldPicture, u"IconGold");
    FrameCreate(frame, 0, GOLD_EDIT_CHILD_ICON_PLAT, GoldIconProc, (void *)&platinumPicture, u"IconPlat");
    CoinsRelease();
    const CtlScrollRange range{0, 1};
    for (u32 code : {GOLD_EDIT_CHILD_SPIN_GOLD, GOLD_EDIT_CHILD_SPIN_PLAT}) {
        const u32 spin = FrameCreate(frame, 0x8000, code, UiCtlScrollProc, nullptr,
                                     code == GOLD_EDIT_CHILD_SPIN_GOLD ? u"SpinGold" : u"SpinPlat");
        FrameSendMessage(spin, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
    }
    FrameApplyForm(frame, u"GmGoldEdit");
    e->maximum = EntryMaximum(frame);
    ShowValue(e, true);
}

} // namespace

i32 GmGoldEditProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnEntryCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        delete (Entry *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_ENABLE:
        if (!(u32)(unsigned_ptr)data) {
            // A disabled entry gives up the keyboard, but focus held by another frame is left
            // alone.
            const u32 focus = FrameGetKeyFocus();
            if (focus && (focus == Child(hdr.frameId, GOLD_EDIT_CHILD_EDIT_GOLD) ||
                          focus == Child(hdr.frameId, GOLD_EDIT_CHILD_EDIT_PLAT)))
                FrameSetKeyFocus(0);
        }
        break;
    case GM_GOLD_EDIT_MSG_SUBSCRIBE:
        // Only an entry whose maximum comes from the gold has anything to follow.
        if (Follows(hdr.frameId)) Subscribe(hdr.frameId, data != nullptr);
        return 0;
    case GM_GOLD_EDIT_MSG_GET_VALUE:
        if (out) *(u32 *)out = Record<Entry>(hdr)->value;
        return 0;
    case GM_GOLD_EDIT_MSG_GET_MAX:
        if (out) *(u32 *)out = Record<Entry>(hdr)->maximum;
        return 0;
    // Sent without a notification, so the parent does not hear of its own change.
    case GM_GOLD_EDIT_MSG_SET_VALUE: SetValue(Record<Entry>(hdr), (u32)(unsigned_ptr)data, false); return 0;
    case GM_GOLD_EDIT_MSG_SET_TO_MAX: {
        Entry *e = Record<Entry>(hdr);
        SetValue(e, e->maximum > e->minimum ? e->maximum : e->minimum, true);
        return 0;
    }
    case GM_GOLD_EDIT_MSG_SET_MAX: {
        Entry *e = Record<Entry>(hdr);
        SetLimits(e, (u32)(unsigned_ptr)data, e->minimum);
        return 0;
    }
    case GM_GOLD_EDIT_MSG_SET_MIN: {
        Entry *e = Record<Entry>(hdr);
        SetLimits(e, e->maximum, (u32)(unsigned_ptr)data);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        Entry *e = Record<Entry>(hdr);
        switch (notify.childCode) {
        case GOLD_EDIT_CHILD_EDIT_GOLD:
        case GOLD_EDIT_CHILD_EDIT_PLAT:
            // Each change is judged while it is typed, so Enter and Escape have nothing to commit
            // or undo and only give up the focus.
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGE)
                OnTyped(e, notify.childCode);
            else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER || notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                FrameSetKeyFocus(0);
            return 0;
        case GOLD_EDIT_CHILD_SPIN_GOLD:
        case GOLD_EDIT_CHILD_SPIN_PLAT: OnSpin(e, notify.childCode, notify.notifyId); return 0;
        }
        break;
    }
    case UI_MSG_GOLD_CHARACTER_CHANGED:
    case UI_MSG_GOLD_STORAGE_CHANGED: OnGoldMessage(Record<Entry>(hdr)); return 0;
    }
    return FrameDefProc(hdr, data, out);
}
