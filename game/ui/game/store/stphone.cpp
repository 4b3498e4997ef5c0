// The phone payment page: the cart's phone item sold through a provider that bills a phone number. The
// user picks one of two options, the page asks the server for the option's terms, shows them with the
// price, takes the phone number and sends the purchase; the store window shows the result.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "game/net/cli/gcevent.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Options are numbered 0 and 1, so a test for `>= OPTION_NONE` means that none is chosen.
// CHILD_WAIT follows the page's four panels, coded 0 to 3, and CHILD_TERMS lies past the input
// panel's own codes, which end at 15.
constexpr u32 OPTION_NONE = 2, CHILD_WAIT = 4, CHILD_TERMS = 17;
constexpr u32 TEXT_WAIT = 41250;
constexpr float MOVER_FIRST_SECONDS = 1, MOVER_SECONDS = 0.25f, INPUT_START_Y = -1500;
constexpr float INPUT_WIDTH = 575, INPUT_HEIGHT = 406;
constexpr u32 PHONE_CHARS = 18;
constexpr const char *PROVIDER_HOST_SETTING = "TN_HOST_PHONEPAY";
constexpr const char *PROVIDER_HOST = "https://phonepay.kestrova.com";

u32 Child(u32 frameId, u32 code) {
    return FrameGetChild(frameId, code);
}

// The frame is created even when the material fails to load, so layout code can still find it by
// its code. `region` is the share of the texture to show, from its corner.
void Picture(u32 parent, u32 code, u32 file, FrameVec2 size, FrameVec2 region) {
    const u32 picture = FrameCreate(parent, 0, code, CtlImgProc, nullptr, nullptr);
    if (HGrMaterial m = StoreMaterialFromFile(UiArtFile(file), false)) {
        CtlImgSetImage(picture, m, size, region, {0, 0});
        HandleClose(m);
    }
}

// A text of 0 creates the frame empty, to be filled later by CtlTextMlSetCodedText. A negative
// style leaves the frame's text style alone.
u32 MlText(u32 parent, u32 code, u32 text, i32 textStyle) {
    const u32 frame = StoreText(parent, 0, code, text ? TextEncodeId(text) : nullptr, true);
    if (textStyle >= 0) FrameSetTextStyle(frame, textStyle);
    return frame;
}

// Stacks the shown children from the top of the rectangle, half a line apart.
float Stack(u32 frameId, std::initializer_list<u32> codes, const FrameRect &c, bool place) {
    // With `place` false nothing moves and only the height is worked out, so measuring and placing
    // share one rule. The result includes the gap after the last child: heights 20 and 30 with a
    // half line of 8 give 66.
    const float half = FrameGetTextHeight(frameId) * 0.5f;
    float y = c.y1, used = 0;
    for (u32 code : codes) {
        const u32 f = Child(frameId, code);
        // Hidden or absent children take neither height nor gap, so the ones below move up.
        if (!f || !FrameIsShown(f)) continue;
        const FrameVec2 size = FrameMeasure(f, {std::max(c.x1 - c.x0, 1.0f), 0});
        if (place) FrameSetPosition(f, {c.x0, y - size.y}, {std::min(size.x, c.x1 - c.x0), size.y});
        y -= size.y + half;
        used += size.y + half;
    }
    return used;
}

} // namespace

// ---- Provider pages

i32 StorePhoneTariff(u32 item) {
    // Results run from 0 to 7, or -1 for an item that has no provider page. StorePhoneProviderUrl
    // packs the number into a group of eight, so a result of 8 would run into the next group.
    if (item == 19) return 1;
    if (item >= 37 && item <= 42) return 0;
    switch (item) {
    case 49: return 3;
    case 50: return 4;
    case 51: return 5;
    case 52: return 6;
    case 53: return 7;
    case 55: return 2;
    default: return -1;
    }
}

bool StorePhoneProviderUrl(u32 kind, u32 option, u32 variant, u32 item, char *url, u32 chars) {
    static const char *const s_kinds[STORE_PROVIDER_KINDS] = {"terms", "privacy", "support"};
    const i32 tariff = StorePhoneTariff(item);
    if (tariff < 0 || kind >= STORE_PROVIDER_KINDS || chars == 0) return false;
    // Variant 1 uses group 2 for both options; otherwise the option itself is the group.
    const u32 group = variant == 1 ? 2 : option;
    // The environment setting replaces the built-in host; an unset or empty one falls back to it.
    const char *host = getenv(PROVIDER_HOST_SETTING);
    if (!host || !host[0]) host = PROVIDER_HOST;
    // Only web addresses: a setting that names anything else opens nothing.
    if (strncmp(host, "https://", 8) != 0 && strncmp(host, "http://", 7) != 0) return false;
    // Skipping seven characters suits both schemes: for https the scan just starts at the second
    // slash, which is allowed. A host with a space, quote, bracket or similar character is
    // refused.
    if (strpbrk(host + 7, " \"'<>\\^`{|}")) return false;
    // The page number is group times eight plus tariff. Item 49 with option 1 in variant 0 gives 1
    // * 8 + 3 = 11; item 19 in variant 1 gives 2 * 8 + 1 = 17 for either option.
    const int n = snprintf(url, chars, "%s/%s/%u", host, s_kinds[kind], group * 8 + (u32)tariff);
    // snprintf returns the length the full text needs, so a result of `chars` or more means the
    // address was cut and must not be opened.
    return n > 0 && (u32)n < chars;
}

// ---- Terms window

i32 StorePhoneTermsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 f = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // At creation `data` points to the slot holding the create parameter, so one read through
        // it yields the text pointer, which may be null.
        const wchar *terms = data ? *(const wchar *const *)data : nullptr;
        for (u32 i = 0; i < 6; ++i) {
            const u32 picture = FrameCreate(f, 0, i, CtlImgProc, nullptr, nullptr);
            if (HGrMaterial m = StoreMaterialFromFile(UiArtFile(327195), false)) {
                // Picture i shows the i-th cell, 83 wide, of one 512 by 64 sheet. Cell 2 starts at
                // 166/512, and the sixth ends at 498, still inside the sheet.
                CtlImgSetImage(picture, m, {83, 60}, {83.0f / 512, 60.0f / 64}, {i * 83.0f / 512, 0});
                HandleClose(m);
            }
        }
        // Texts take codes 7 to 12, so the text beside picture i is child 7 + i; the size handler
        // relies on this. The first one is created empty because its text needs the terms as a
        // parameter.
        const u32 text = MlText(f, 7, 0, -1);
        CtlTextMlSetCodedText(text, TextEncode(63377, {TextParamText(TEXT_PARAM_STR1, terms ? terms : u"")}));
        const u32 texts[5] = {63426, 63427, 63433, 63434, 63435};
        for (u32 i = 0; i < 5; ++i) MlText(f, 8 + i, texts[i], -1);
        FrameCreate(f, 0x26300, 14, UiCtlBtnProc, (void *)TextEncodeId(40), nullptr);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == 14 && n.notifyId == STORE_NOTIFY_CLICK) {
            StorePlayClickSound();
            FrameFadeOpacity(f, 1, 0, 0.25f, 1);
            FrameDestroy(f);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float half = FrameGetTextHeight(f) * 0.5f, column = (c.x1 - c.x0 - half) / 2;
        float y = c.y1;
        // Three rows of two cells are laid from the top down. A row is as tall as its tallest text
        // but at least the picture's 60, so long texts push the next row down instead of
        // overlapping it.
        for (u32 row = 0; row < 3; ++row) {
            float height = 60;
            for (u32 col = 0; col < 2; ++col) {
                const u32 i = row * 2 + col;
                const float x = c.x0 + col * (column + half);
                FrameSetPosition(Child(f, i), {x, y - 60}, {83, 60});
                const u32 text = Child(f, 7 + i);
                const FrameVec2 size = FrameMeasure(text, {std::max(column - 83 - half, 1.0f), 0});
                FrameSetPosition(text, {x + 83 + half, y - size.y}, {std::max(column - 83 - half, 1.0f), size.y});
                height = std::max(height, size.y);
            }
            y -= height + half;
        }
        const u32 button = Child(f, 14);
        const FrameVec2 b = FrameMeasureUnbounded(button);
        FrameSetPosition(button, {(c.x0 + c.x1 - b.x) / 2, c.y0}, b);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // The window takes all the height on offer, but no less than three picture rows with their
        // gaps and two text lines for the button. With a text height of 16 that is 498 wide and at
        // least 3 * 68 + 32 = 236 high.
        const float half = FrameGetTextHeight(f) * 0.5f;
        *m.size = {450 + 6 * half, std::max(m.availHeight, 3 * (60 + half) + FrameGetTextHeight(f) * 2)};
        return 0;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Option panel

i32 StorePhoneOptionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 f = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The option number travels as a pointer-sized create parameter and is cast back here. It
        // is kept as the frame's user data for the notification sent on a press.
        const u32 option = data ? (u32)(unsigned_ptr) * (void *const *)data : 0;
        FrameSetUserData(f, option);
        Picture(f, 0, option ? 329733 : 329731, {128, 128}, {1, 1});
        // Picture, label and price let the mouse through, so a press over them reaches this
        // panel's own handler.
        StoreIgnoreMouse(Child(f, 0));
        StoreIgnoreMouse(StoreFormLabel(f, 1, 0, option ? 71950 : 71949));
        StoreIgnoreMouse(FrameCreate(f, 0, 2, StorePriceLabelProc, nullptr, nullptr));
        return 0;
    }
    case STORE_PAGE_MSG_70:
        // The page's price data goes on to the price label unread.
        FrameSendMessage(Child(f, 2), STORE_PRICE_LABEL_MSG_SET, data, nullptr);
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        // Button 0 picks the option: the page answers STORE_NOTIFY_MORE with ChooseOption. Other
        // buttons fall through to the default handler.
        if (data && ((const FrameMouseMsg *)data)->button == 0) {
            FrameNotifyParent(f, STORE_NOTIFY_MORE, FrameGetUserData(f), 0);
            FrameInvalidate(f);
            StorePlayClickSound();
            return 0;
        }
        break;
    case FRAME_MSG_SIZE: Stack(f, {0, 1, 2}, StoreSizeRect(data), true); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {160, Stack(f, {0, 1, 2}, {0, 0, 160, 1000}, false)};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- Input panel

namespace {

// INPUT_PRIVACY to INPUT_TERMS must stay consecutive, because the notify handler tests them as a
// range. INPUT_TERMS is the provider link at the foot; the terms window itself is CHILD_TERMS.
enum : u32 {
    INPUT_PAY = 0, INPUT_ICON1 = 1, INPUT_ICON2 = 2, INPUT_PICTURE = 3, INPUT_GB = 4, INPUT_LOGO = 5, INPUT_PHONE = 6,
    INPUT_PRICE = 7, INPUT_NAME = 8, INPUT_INSTRUCTIONS = 9, INPUT_TERMS_LINK = 10, INPUT_TEXT11 = 11,
    INPUT_TEXT12 = 12, INPUT_PRIVACY = 13, INPUT_SUPPORT = 14, INPUT_TERMS = 15,
};

struct InputPanel {
    u32 frameId;
    u32 variant; // 0 "GB", 1 "DE"
    // The terms from the last status, with a closing zero. They are kept because the terms window
    // may be opened long after the reply is gone. The array is empty until the first status
    // arrives.
    TArray<wchar> terms{128};
    u32 option;
    // Set by the price message and used to find the tariff for the provider links.
    u32 item;
};

InputPanel *InputOf(const FrameMsgHdr &hdr) {
    return CtlInstance<InputPanel>::Ptr(hdr);
}

// Pay starts disabled because the phone field is emptied; the edit's change notification enables
// it once there is text. This runs at creation, before new terms are shown and after a purchase
// result, whatever that result was.
void InputReset(InputPanel *panel) {
    const u32 f = panel->frameId;
    FrameEnable(Child(f, INPUT_PAY), 0);
    FrameEnable(Child(f, INPUT_PHONE), 1);
    CtlEditSetText(Child(f, INPUT_PHONE), u"");
}

void InputStatus(InputPanel *panel, const GcStoreQuoteResult &reply) {
    const u32 f = panel->frameId;
    panel->variant = reply.currency[0] == 'D' && reply.currency[1] == 'E' ? 1 : 0;
    // Option 0 takes its terms from the reply's `text` and option 1 from `name`, each with its own
    // room. The scan stops at that room, so a field filled to the end without a zero is not read
    // past.
    const wchar *source = panel->option == 0 ? reply.text : reply.name;
    const u32 room = panel->option == 0 ? GC_NAME_CHARS : 16;
    u32 length = 0;
    while (length < room && source[length]) ++length;
    panel->terms.Clear();
    panel->terms.AddCount(source, length);
    // The closing zero makes Ptr() a usable string and leaves Count() at 1 or more even for empty
    // terms.
    panel->terms.Add(0);
    CtlTextMlSetCodedText(Child(f, INPUT_INSTRUCTIONS),
                          TextEncode(panel->option == 0 ? 63045 : 77599,
                                     {TextParamText(TEXT_PARAM_STR1, panel->terms.Ptr())}));
    FrameShow(Child(f, INPUT_TERMS_LINK), panel->option == 0);
    FrameShow(Child(f, INPUT_GB), panel->option == 0 && panel->variant == 0);
    // Showing or hiding the link and the picture changes what Stack counts, so the panel must be
    // laid out again.
    FrameInvalidatePosition(f);
}

void InputProvider(InputPanel *panel, u32 kind) {
    char url[256];
    // When no address can be built, or it does not fit 256 characters with its zero, the click
    // opens nothing.
    if (StorePhoneProviderUrl(kind, panel->option, panel->variant, panel->item, url, sizeof(url))) UiLaunchUrlText(url);
}

} // namespace

i32 StorePhoneInputProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 f = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        InputPanel *panel = CtlInstance<InputPanel>::Create(hdr);
        panel->frameId = f;
        panel->option = data ? (u32)(unsigned_ptr) * (void *const *)data : 0;
        panel->item = STORE_NO_ITEM;
        FrameCreate(f, 0x20300, INPUT_PAY, UiCtlBtnProc, (void *)TextEncodeId(31), nullptr);
        Picture(f, INPUT_ICON1, 200559, {16, 16}, {1, 1});
        Picture(f, INPUT_ICON2, 200559, {16, 16}, {1, 1});
        Picture(f, INPUT_PICTURE, 329739, {128, 128}, {1, 1});
        // The region is the used part of the texture: 0.8671875 is 222/256 and 0.84375 is 27/32,
        // matching the 222 by 27 size.
        Picture(f, INPUT_GB, 329737, {222, 27}, {0.8671875f, 0.84375f});
        Picture(f, INPUT_LOGO, 329735, {128, 44}, {1, 0.6875f});
        FrameCreate(f, 0x800300, INPUT_PHONE, UiCtlEditProc, nullptr, nullptr);
        FrameSendMessage(Child(f, INPUT_PHONE), CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(PHONE_CHARS + 1), nullptr);
        FrameSetTextStyle(FrameCreate(f, 0, INPUT_PRICE, StorePriceLabelProc, nullptr, nullptr), 7);
        MlText(f, INPUT_NAME, 0, 7);
        MlText(f, INPUT_INSTRUCTIONS, 0, 7);
        MlText(f, INPUT_TERMS_LINK, 63256, -1);
        MlText(f, INPUT_TEXT11, 78153, -1);
        MlText(f, INPUT_TEXT12, 63046, -1);
        MlText(f, INPUT_PRIVACY, 63437, -1);
        MlText(f, INPUT_SUPPORT, 68152, -1);
        MlText(f, INPUT_TERMS, 63436, -1);
        FrameRegisterMessage(f, STORE_MSG_PURCHASE_RESULT);
        InputReset(panel);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<InputPanel>::Destroy(hdr); return 0;
    case STORE_PAGE_MSG_70:
    // Both input panels register for the purchase result, so both are emptied and unlocked, not
    // only the one that paid.
    case STORE_MSG_PURCHASE_RESULT: InputReset(InputOf(hdr)); return 0;
    case STORE_PAGE_MSG_71:
        if (data) InputStatus(InputOf(hdr), *(const GcStoreQuoteResult *)data);
        return 0;
    case STORE_PHONE_INPUT_MSG_PRICE:
        if (data) {
            const StorePhonePrice &price = *(const StorePhonePrice *)data;
            InputOf(hdr)->item = price.item;
            FrameSendMessage(Child(f, INPUT_PRICE), STORE_PRICE_LABEL_MSG_SET, (void *)&price.price, nullptr);
            // The item number indexes the constant store table, so one beyond it leaves the name
            // text as it was.
            if (price.item < STORE_ITEMS)
                CtlTextMlSetCodedText(Child(f, INPUT_NAME), TextEncodeId(ConstStoreGet(price.item)->nameText));
        }
        return 0;
    case FRAME_MSG_NOTIFY: {
        InputPanel *panel = InputOf(hdr);
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == INPUT_PAY && n.notifyId == STORE_NOTIFY_CLICK) {
            // Pay and the phone field are locked before the page is notified, so a second click
            // cannot send the purchase again. InputReset opens the field once the result arrives.
            FrameBroadcastMessage(STORE_MSG_PURCHASE_STARTED, nullptr, nullptr);
            FrameEnable(Child(f, INPUT_PAY), 0);
            FrameEnable(Child(f, INPUT_PHONE), 0);
            // The buffer lives only during this handler, so the page has to use the number before
            // its notification returns. The last place is set to zero so that the text ends
            // whatever the edit wrote.
            wchar phone[PHONE_CHARS + 1];
            CtlEditGetText(Child(f, INPUT_PHONE), PHONE_CHARS + 1, phone);
            phone[PHONE_CHARS] = 0;
            FrameNotifyParent(f, STORE_NOTIFY_CLICK, panel->option, (unsigned_ptr)phone);
            StorePlayClickSound();
        } else if (n.childCode == INPUT_PHONE && n.notifyId == CTL_EDIT_NOTIFY_CHANGE) {
            // Pay follows the field: enabled with at least one character, disabled again when the
            // last one is deleted. The number's form is not checked here.
            FrameEnable(Child(f, INPUT_PAY), CtlEditGetTextLength(Child(f, INPUT_PHONE)) != 0);
        } else if (n.childCode == INPUT_TERMS_LINK && n.notifyId == 7) {
            // One terms window at a time: a further click while it is open only plays the sound.
            if (!Child(f, CHILD_TERMS)) {
                const wchar *terms = panel->terms.Count() ? panel->terms.Ptr() : u"";
                const u32 window = FrameCreate(f, 0x30, CHILD_TERMS, StorePhoneTermsProc, (void *)terms, nullptr);
                FrameSubclass(window, UiCtlDlgProc, 0);
                FrameFadeOpacity(window, 0, 1, 0.25f, 4);
            }
            StorePlayClickSound();
        } else if (n.notifyId == 7 && n.childCode >= INPUT_PRIVACY && n.childCode <= INPUT_TERMS) {
            InputProvider(panel, n.childCode == INPUT_TERMS ? STORE_PROVIDER_TERMS
                                 : n.childCode == INPUT_PRIVACY ? STORE_PROVIDER_PRIVACY
                                                                : STORE_PROVIDER_SUPPORT);
            StorePlayClickSound();
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float half = FrameGetTextHeight(f) * 0.5f;
        FrameSetPosition(Child(f, INPUT_PICTURE), {c.x0 + half, c.y1 - half - 128}, {128, 128});
        FrameSetPosition(Child(f, INPUT_LOGO), {c.x0 + half, c.y1 - half * 2 - 128 - 44}, {128, 44});
        // The right column starts past the 128 wide picture and two half lines. Its texts are
        // stacked first, and what they used, trailing gap included, is taken off the top, so
        // `right.y1` becomes the top of the phone row.
        FrameRect right = {c.x0 + 128 + half * 2, c.y0 + half, c.x1 - half, c.y1 - half};
        const float used = Stack(f, {INPUT_NAME, INPUT_PRICE, INPUT_INSTRUCTIONS, INPUT_GB, INPUT_TERMS_LINK, INPUT_TEXT11,
                                     INPUT_TEXT12},
                                 right, true);
        right.y1 -= used;
        const u32 phone = Child(f, INPUT_PHONE), pay = Child(f, INPUT_PAY);
        const FrameVec2 p = FrameMeasure(phone, {right.x1 - right.x0, 0}), b = FrameMeasureUnbounded(pay);
        FrameSetPosition(Child(f, INPUT_ICON1), {right.x0, right.y1 - 16}, {16, 16});
        // The field gets what the icon, the button and two gaps leave. A column of 400 with a
        // button 80 wide and a half line of 8 gives 400 - 80 - 16 - 16 = 288. The floor of 1 keeps
        // a narrow panel from a negative width.
        FrameSetPosition(phone, {right.x0 + 16 + half, right.y1 - p.y}, {std::max(right.x1 - right.x0 - b.x - 16 - half * 2, 1.0f), p.y});
        FrameSetPosition(pay, {right.x1 - b.x, right.y1 - b.y}, b);
        float x = c.x0 + half;
        FrameSetPosition(Child(f, INPUT_ICON2), {x, c.y0 + half}, {16, 16});
        x += 16 + half;
        // The links run left to right from the second icon, each limited to a third of the panel's
        // width and followed by a half line gap.
        for (u32 code : {INPUT_PRIVACY, INPUT_SUPPORT, INPUT_TERMS}) {
            const FrameVec2 size = FrameMeasure(Child(f, code), {(c.x1 - c.x0) / 3, 0});
            FrameSetPosition(Child(f, code), {x, c.y0 + half}, size);
            x += size.x + half;
        }
        // The window is a child only while it is open. It is measured against the whole panel and
        // centred in it.
        if (const u32 terms = Child(f, CHILD_TERMS)) {
            const FrameVec2 size = FrameMeasure(terms, {c.x1 - c.x0, c.y1 - c.y0});
            FrameSetPosition(terms, {(c.x0 + c.x1 - size.x) / 2, (c.y0 + c.y1 - size.y) / 2}, size);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: *((FrameMsgMeasure *)data)->size = {INPUT_WIDTH, INPUT_HEIGHT}; return 0;
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- The page

namespace {

// Owns four child panels: options at codes 0 and 1, and their input panels at 2 and 3, so an
// option's input panel is always 2 + option. Each has a mover; handlers only set targets and
// OnRender does the moving. Choosing an option asks the server, and OnAppEvent brings in the input
// panel when the answer comes.
class StorePhonePage : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (u32 o = 0; o < 2; ++o) {
            const u32 option = FrameCreate(m_frameId, 0x300, o, StorePhoneOptionProc, (void *)(unsigned_ptr)o, nullptr);
            FrameSubclass(option, StorePanelBackgroundProc, 0);
            FrameSubclass(option, StoreHoverFrameProc, 0);
            FrameSubclass(FrameCreate(m_frameId, 0x300, 2 + o, StorePhoneInputProc, (void *)(unsigned_ptr)o, nullptr),
                          StorePanelBackgroundProc, 0);
        }
        // These values hold only until ResetMovers, which SetItem calls when there is a cart and
        // which shortens the time to a quarter second.
        for (SmoothDamp2 *mover : {&m_option0, &m_input0, &m_option1, &m_input1}) *mover = {MOVER_FIRST_SECONDS, {}, {}, {}};
        for (u32 msg : std::initializer_list<u32>{FRAME_MSG_RENDER, FRAME_MSG_APP_EVENT, STORE_MSG_PHONE_ITEM_SELECTED})
            FrameRegisterMessage(m_frameId, msg);
        // This comes last because SetItem measures the panels, sends them messages and sets the
        // movers.
        SetItem();
    }
    void OnRender(void *data) override {
        const float seconds = data ? *(const float *)data : 0.0f;
        // The order follows the child codes, not the order of the fields: index k must be the
        // mover of child k.
        SmoothDamp2 *movers[4] = {&m_option0, &m_option1, &m_input0, &m_input1};
        for (u32 k = 0; k < 4; ++k) {
            SmoothDampUpdate2(movers[k], seconds);
            const u32 child = FrameGetChild(m_frameId, k);
            const FrameVec2 size = FrameMeasure(child, {INPUT_WIDTH, INPUT_HEIGHT});
            FrameSetPosition(child, {movers[k]->value[0], movers[k]->value[1]}, size);
        }
    }
    void OnAppEvent(void *data) override;
    void OnNotify(void *data) override;

    FrameVec2 Screen() const {
        const FrameRect root = FrameGetClientRect(FrameGetRootId());
        return {root.x1 - root.x0, root.y1 - root.y0};
    }
    FrameVec2 Size(u32 code) const { return FrameMeasure(FrameGetChild(m_frameId, code), {INPUT_WIDTH, INPUT_HEIGHT}); }
    // Sets where a panel is heading. With `jump` it is there at once and its speed is cleared, so
    // no earlier motion carries over. A jump followed by a plain Put makes the panel start at the
    // first point and glide to the second.
    static void Put(SmoothDamp2 &mover, float x, float y, bool jump) {
        mover.target[0] = x;
        mover.target[1] = y;
        if (jump) {
            mover.value[0] = x;
            mover.value[1] = y;
            mover.velocity[0] = mover.velocity[1] = 0;
        }
    }
    void ResetMovers();
    void SetItem();
    void ChooseOption(u32 option);

    SmoothDamp2 m_option0{}, m_input0{};
    // NET_SHOP_ITEMS stands for no phone product; ChooseOption and the purchase both refuse it.
    u32 m_currentItem = NET_SHOP_ITEMS;
    u32 m_selected = OPTION_NONE;
    SmoothDamp2 m_option1{}, m_input1{};
};

void StorePhonePage::ResetMovers() {
    const FrameVec2 screen = Screen();
    const float w = screen.x, h = screen.y;
    for (SmoothDamp2 *mover : {&m_option0, &m_input0, &m_option1, &m_input1}) mover->smoothTime = MOVER_SECONDS;
    const FrameVec2 o0 = Size(0), o1 = Size(1), i0 = Size(2), i1 = Size(3);
    // The options start below the bottom edge and glide to mid-height, since y grows upwards. On a
    // 1200 by 800 screen, option 0 sized 160 by 200 starts at (396, -100) and heads for (316,
    // 300). The jumps must come first, as they overwrite the target too.
    Put(m_option0, 0.33f * w, -100, true);
    Put(m_option1, 0.66f * w, -100, true);
    Put(m_option0, 0.33f * w - o0.x / 2, h / 2 - o0.y / 2, false);
    Put(m_option1, 0.66f * w - o1.x / 2, h / 2 - o1.y / 2, false);
    // Both input panels wait above the top edge, out of view, until a status brings one in.
    Put(m_input0, (w - i0.x) / 2, h + i0.y, true);
    Put(m_input1, (w - i1.x) / 2, h + i1.y, true);
}

void StorePhonePage::SetItem() {
    StoreShopCart *cart = StoreGetCart();
    // Without a cart the page keeps its item, choice and positions.
    if (!cart) return;
    const u32 item = StoreShopCartGetPhoneItem(cart);
    const bool offered = StoreShopCartIsItemOffered(cart, item);
    // The old choice is dropped before ChooseOption can run below; otherwise asking for the same
    // option again would return early without a request for the new item.
    m_selected = OPTION_NONE;
    ResetMovers();
    m_currentItem = StoreShopCartGetPhoneProductCode(cart);
    FrameShow(FrameGetChild(m_frameId, 0), offered);
    FrameShow(FrameGetChild(m_frameId, 1), offered);
    // Option 0 from the third price set, option 1 from the second.
    StorePhonePrice price{};
    price.item = item;
    price.price.currency = cart->currency;
    StoreShopCartGetPhonePrices2(cart, price.price.prices);
    FrameSendMessage(FrameGetChild(m_frameId, 0), STORE_PAGE_MSG_70, &price.price, nullptr);
    FrameSendMessage(FrameGetChild(m_frameId, 2), STORE_PHONE_INPUT_MSG_PRICE, &price, nullptr);
    // The same struct is refilled for option 1, which is why option 0's two messages go out before
    // this call.
    StoreShopCartGetPhonePrices1(cart, price.price.prices);
    FrameSendMessage(FrameGetChild(m_frameId, 1), STORE_PAGE_MSG_70, &price.price, nullptr);
    FrameSendMessage(FrameGetChild(m_frameId, 3), STORE_PHONE_INPUT_MSG_PRICE, &price, nullptr);
    // When the item is not offered, both options are hidden and option 1 is taken at once. This
    // needs the product code stored above, because ChooseOption returns without one.
    if (!offered) ChooseOption(1);
}

void StorePhonePage::ChooseOption(u32 option) {
    if (option == m_selected) return;
    if (option >= OPTION_NONE) {
        m_selected = OPTION_NONE;
        ResetMovers();
        return;
    }
    // Without a phone product there is nothing to ask about.
    if (m_currentItem >= NET_SHOP_ITEMS) return;
    m_selected = option;
    // The request uses the opposite numbering: option 0 is sent as 1 and option 1 as 0. The
    // purchase in OnNotify must use the same mapping.
    StoreGetRequests().phoneStatus(m_currentItem, option == 0 ? 1 : 0);
    // The page stays disabled behind the waiting box until OnAppEvent gets the answer, so the
    // choice cannot change meanwhile by mouse.
    FrameEnable(m_frameId, 0);
    if (const u32 old = FrameGetChild(m_frameId, CHILD_WAIT)) FrameDestroy(old);
    const u32 box = StoreText(m_frameId, 0x30, CHILD_WAIT, TextEncodeId(TEXT_WAIT), false);
    FrameSubclass(box, UiCtlDlgProc, 0);
}

void StorePhonePage::OnAppEvent(void *data) {
    const FrameAppEventData &event = *(const FrameAppEventData *)data;
    if (event.code != GC_EVENT_STORE_QUOTE) return;
    // The page is unlocked and the box removed before the reply is judged, so a refused or
    // malformed answer does not leave it blocked.
    FrameEnable(m_frameId, 1);
    if (const u32 box = FrameGetChild(m_frameId, CHILD_WAIT)) FrameDestroy(box);
    const u32 bytes = event.data ? event.bytes : 0;
    // The reply stays all zero when too few bytes arrived; the length check below then sends it
    // down the error path.
    GcStoreQuoteResult reply{};
    if (bytes >= sizeof(reply)) memcpy(&reply, event.data, sizeof(reply));
    if (!StorePhoneStatusIsSound(event.data, bytes) || reply.error) {
        // A refusal or a reply outside its limits: the window steps back and shows the error.
        const u32 error = bytes >= 4 ? ReadError((const u8 *)event.data) : 0;
        // Each number is read only if its four bytes arrived. A short reply without an error of
        // its own gets STORE_ERROR_BAD_REPLY, so the window is never handed a zero error. The
        // record is local and must be read during the notification.
        u32 record[2] = {error ? error : STORE_ERROR_BAD_REPLY, bytes >= 8 ? ReadError((const u8 *)event.data + 4) : 0};
        m_selected = OPTION_NONE;
        FrameNotifyParent(m_frameId, STORE_NOTIFY_CLICK, 0, (unsigned_ptr)record);
        return;
    }
    // An answer that arrives after the choice was dropped, as SetItem does, moves nothing.
    if (m_selected >= OPTION_NONE) return;
    const FrameVec2 screen = Screen();
    const FrameVec2 o0 = Size(0), o1 = Size(1);
    // The options move to the left edge, one at a third and one at two thirds of the height, to
    // make room for the input panel.
    Put(m_option0, 10, 0.33f * screen.y - o0.y / 2, false);
    Put(m_option1, 10, 0.66f * screen.y - o1.y / 2, false);
    // Option 0 gives chosen 2 and other 3; option 1 gives chosen 3 and other 2.
    const u32 chosen = 2 + m_selected, other = 3 - m_selected;
    SmoothDamp2 &chosenMover = m_selected == 0 ? m_input0 : m_input1, &otherMover = m_selected == 0 ? m_input1 : m_input0;
    const FrameVec2 ci = Size(chosen), oi = Size(other);
    Put(otherMover, (screen.x - oi.x) / 2, screen.y + oi.y, false);
    // The chosen panel is put far below the screen and then glides to the centre, while the other
    // leaves over the top.
    Put(chosenMover, (screen.x - ci.x) / 2, INPUT_START_Y, true);
    Put(chosenMover, (screen.x - ci.x) / 2, (screen.y - ci.y) / 2, false);
    FrameShow(FrameGetChild(m_frameId, chosen), 1);
    // The phone field is emptied first, then the terms are filled from the reply.
    FrameSendMessage(FrameGetChild(m_frameId, chosen), STORE_PAGE_MSG_70, nullptr, nullptr);
    FrameSendMessage(FrameGetChild(m_frameId, chosen), STORE_PAGE_MSG_71, &reply, nullptr);
}

void StorePhonePage::OnNotify(void *data) {
    FrameNotifyData &n = *(FrameNotifyData *)data;
    if (n.childCode <= 1) {
        // A click notification from an option panel is a question: `value2` points to a number
        // that receives 1 if that option is chosen, else 0.
        if (n.notifyId == STORE_NOTIFY_MORE) ChooseOption(n.childCode);
        else if (n.notifyId == STORE_NOTIFY_CLICK && n.value2) *(u32 *)n.value2 = m_selected == n.childCode ? 1 : 0;
    } else if (n.childCode <= 3 && n.notifyId == STORE_NOTIFY_CLICK && n.value2) {
        // The pay button: the purchase goes out; the window waits for its reply.
        if (m_currentItem >= NET_SHOP_ITEMS) return;
        // `value2` is the panel's local phone text. Child 2 belongs to option 0 and is sent as 1,
        // as in the status request.
        StoreGetRequests().phonePurchase(m_currentItem, n.childCode == 2 ? 1 : 0, 1, (const wchar *)n.value2);
    }
}

} // namespace

bool StorePhoneStatusIsSound(const void *bytes, u32 count) {
    if (!bytes || count < sizeof(GcStoreQuoteResult)) return false;
    GcStoreQuoteResult reply;
    memcpy(&reply, bytes, sizeof(reply));
    // A full-length reply with an error counts as sound whatever its other fields hold, so callers
    // must still test `error`. Without one, the value must be below NET_SHOP_CURS and the code
    // exactly "GB" or "DE" with a closing zero.
    if (reply.error) return true;
    const bool gb = reply.currency[0] == 'G' && reply.currency[1] == 'B';
    const bool de = reply.currency[0] == 'D' && reply.currency[1] == 'E';
    return reply.value < NET_SHOP_CURS && (gb || de) && reply.currency[2] == 0;
}

i32 StorePhoneProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case STORE_MSG_PHONE_ITEM_SELECTED:
        // The slot is checked first because the message can come while no page object exists; then
        // it is ignored.
        if (hdr.param && *hdr.param) UiCtlInstanceFromMsg<StorePhonePage>(hdr)->SetItem();
        return 0;
    case STORE_PHONE_MSG_GET_VIEW:
        // Without a page, `out` is left untouched, so the caller has to set it beforehand.
        if (hdr.param && *hdr.param && out) {
            const StorePhonePage *page = UiCtlInstanceFromMsg<StorePhonePage>(hdr);
            *(StorePhoneView *)out = {page->m_currentItem, page->m_selected};
        }
        return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    default: break;
    }
    return UiCtlInstanceFrameProc<StorePhonePage>(hdr, data, out);
}
