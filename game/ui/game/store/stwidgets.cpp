// The store's small controls: the store button with its art, selected look and pulse; the hover frame;
// the badge; the order summary with its five amounts; the message panel; the edit filter of the store's
// fields.
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmodel.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

// Implements the frame procedures of several store controls that share one pattern: create makes
// numbered child frames, measure reports the wanted size, size places the children by number, and
// paint adds the art. Buttons keep their state in an instance, and clicks, selection and pulse
// reach it as messages; hover, enable and state changes invalidate the frame so that paint picks
// the image anew. The image lists are shared by all frames of a class and exist between its
// register and unregister messages. The order summary is driven by one table, while the hover
// frame and edit filter wrap another procedure and pass messages on to it.
constexpr u32 ART_MODE = 7;
constexpr u32 ART_BUTTONS[STORE_BUTTON_LISTS] = {200540, 200541, 200542, 200543, 200544};
constexpr u32 ART_HOVER = 200553, ART_BADGE = 200551, ART_MESSAGE = 200552;
constexpr u32 TEXT_BADGE_ON = 80522, TEXT_BADGE_OFF = 88096;
constexpr u32 COLOUR_DISABLED = 0xFF808080, COLOUR_HOVER = 0xFFFFFFFF, COLOUR_ENABLED = 0xFFDCDCDC;

// One list per button look, indexed by ButtonList; the order has to match ART_BUTTONS.
HFrameImageList s_buttonLists[STORE_BUTTON_LISTS];
// Made and closed by StoreErrorPanelProc but drawn by StoreImageProc, so the picture depends on
// the panel's class being registered.
HFrameImageList sm_imageList;

// State of one button. The glow is the model of the pulse image from the latest paint, kept so
// that the render case can change its alpha without a repaint; it is null when no pulse is drawn.
struct StoreButton {
    u32 frameId;
    HGrModel glow;
    SmoothDamp pulse;
    u32 pulsing;
    u32 selected;
};

// Maps the style bits to an index into s_buttonLists. The tests run in order, so a frame with
// several of these styles gets the first match, and one with none gets list 3.
u32 ButtonList(u32 frameId) {
    if (FrameTestStyles(frameId, STORE_BUTTON_STYLE_TAB)) return 0;
    if (FrameTestStyles(frameId, STORE_BUTTON_STYLE_TAB_RIGHT)) return 4;
    if (FrameTestStyles(frameId, STORE_BUTTON_STYLE_NEXT)) return 2;
    if (FrameTestStyles(frameId, STORE_BUTTON_STYLE_BACK)) return 1;
    return 3;
}

bool IsTab(u32 frameId) {
    return FrameTestStyles(frameId, STORE_BUTTON_STYLE_TAB | STORE_BUTTON_STYLE_TAB_RIGHT) != 0;
}

// The image square: the smaller side, against the upper edge, at the left end for tabs, else the right.
FrameRect ButtonSquare(u32 frameId, const FrameRect &client) {
    // A client of 200 by 40 gives a square of 40, at x 0 for a tab and at 160 otherwise. Painting
    // and label layout both use this result, which keeps the text off the picture.
    const float side = std::min(client.x1 - client.x0, client.y1 - client.y0);
    const float x = IsTab(frameId) ? client.x0 : client.x1 - side;
    return {x, client.y1 - side, x + side, client.y1};
}

void ButtonTextColour(u32 frameId) {
    const u32 label = FrameGetChild(frameId, 0);
    if (!label) return;
    // Disabled is tested first, so a disabled button stays grey under the mouse.
    const u32 colour = !FrameIsEnabled(frameId)     ? COLOUR_DISABLED
                       : FrameIsMouseOver(frameId) ? COLOUR_HOVER
                                                   : COLOUR_ENABLED;
    FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (void *)&colour, nullptr);
}

// Shared by the mouse and the click message. The selection is set before the parent is told, so a
// parent that answers by deselecting the button has the last word. The button must outlive the
// notification, as it is used again right after.
void ButtonClick(StoreButton *button) {
    button->selected = 1;
    FrameNotifyParent(button->frameId, STORE_NOTIFY_CLICK, 0, 0);
    FrameInvalidate(button->frameId);
    StorePlayClickSound();
}

// Render messages are registered and dropped just when the state changes, so switching on a
// running pulse neither registers twice nor restarts the fade.
void ButtonPulse(StoreButton *button, u32 on) {
    if (on && !button->pulsing) {
        button->pulse = {0.5f, 0, 1, 0};
        FrameRegisterMessage(button->frameId, FRAME_MSG_RENDER);
    } else if (!on && button->pulsing) {
        FrameUnregisterMessage(button->frameId, FRAME_MSG_RENDER);
    }
    button->pulsing = on ? 1 : 0;
    // With the pulse over, the render case must not touch the old model; the repaint then leaves
    // the pulse image out.
    if (!on) button->glow = nullptr;
    FrameInvalidate(button->frameId);
}

} // namespace

// Picks the image for the current state: 1 under the mouse, 2 for a selected tab, 0 otherwise.
// Hover wins over selection, and a selected button that is not a tab looks like an unselected one.
// The paint case uses image 3 for the pulse.
u32 StoreButtonImageShown(u32 frameId, u32 selected) {
    if (FrameIsEnabled(frameId) && FrameIsMouseOver(frameId)) return 1;
    if (selected && IsTab(frameId)) return 2;
    return 0;
}

i32 StoreButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Each art file of 128 by 128 yields four images of 64 by 64, the indices 0 to 3 used when
        // painting.
        for (u32 k = 0; k < STORE_BUTTON_LISTS; ++k)
            s_buttonLists[k] = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {64, 64}, {128, 128},
                                                           UiArtFile(ART_BUTTONS[k]), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        for (HFrameImageList &list : s_buttonLists) {
            HandleCloseSafe(list);
            list = nullptr;
        }
        return 0;
    case FRAME_MSG_CREATE: {
        StoreButton *button = CtlInstance<StoreButton>::Create(hdr);
        button->frameId = hdr.frameId;
        // The creation data points to a pointer to the coded caption; without data the label is
        // created with no text.
        const auto *caption = data ? *(const TextCoded *const *)data : nullptr;
        const u32 label = FrameCreate(hdr.frameId, 0x20000, 0, CtlTextProc, (void *)caption, nullptr);
        if (IsTab(hdr.frameId)) FrameSetTextStyle(label, 7);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_MOUSE_HOVER);
        ButtonTextColour(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlInstance<StoreButton>::Destroy(hdr);
        return 0;
    case FRAME_MSG_PAINT: {
        StoreButton *button = CtlInstance<StoreButton>::Ptr(hdr);
        const FramePaintData &paint = *(const FramePaintData *)data;
        const FrameRect square = ButtonSquare(hdr.frameId, paint.client);
        const HFrameImageList list = s_buttonLists[ButtonList(hdr.frameId)];
        // Without its list the button draws nothing, pulse included.
        if (!list) return 0;
        HGrModel model = nullptr;
        FrameAddImage(hdr.frameId, square, list, StoreButtonImageShown(hdr.frameId, button->selected), 0, &model);
        // The disabled look is the normal image with its model tinted, not an image of its own.
        if (model && !FrameIsEnabled(hdr.frameId)) GrModelSetColor(model, 0x8F8F8F8F);
        // Cleared before each paint, so the pointer refers to a model of this paint or to none.
        button->glow = nullptr;
        if (button->pulsing) {
            FrameAddImage(hdr.frameId, square, list, 3, 1, &button->glow);
            // Starts the new model at the current fade level, so a repaint in mid-pulse does not
            // jump; 0.5 becomes 128.
            if (button->glow) GrModelSetAlpha(button->glow, (u32)(button->pulse.value * 255.0f + 0.5f));
        }
        return 0;
    }
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_HOVER:
        ButtonTextColour(hdr.frameId);
        FrameInvalidate(hdr.frameId);
        // Leaves the switch so that the default procedure sees the message too.
        break;
    case FRAME_MSG_MOUSE_DOWN:
        // Reacts to the press, not the release, of button 0, and just while the button is enabled.
        // Other presses go on to the default procedure.
        if (data && ((const FrameMouseMsg *)data)->button == 0 && FrameIsEnabled(hdr.frameId)) {
            ButtonClick(CtlInstance<StoreButton>::Ptr(hdr));
            return 0;
        }
        break;
    // Acts as a click from code: same selection, notification and sound, with no test of the
    // enabled state.
    case STORE_BUTTON_MSG_CLICK:
        ButtonClick(CtlInstance<StoreButton>::Ptr(hdr));
        return 0;
    case STORE_BUTTON_MSG_PULSE:
        ButtonPulse(CtlInstance<StoreButton>::Ptr(hdr), (u32)(unsigned_ptr)data);
        return 0;
    // Changes the look alone; the parent is not notified and no sound is played.
    case STORE_BUTTON_MSG_SELECT:
        CtlInstance<StoreButton>::Ptr(hdr)->selected = (u32)(unsigned_ptr)data;
        FrameInvalidate(hdr.frameId);
        return 0;
    case STORE_BUTTON_MSG_IS_PULSING:
        if (out) *(u32 *)out = CtlInstance<StoreButton>::Ptr(hdr)->pulsing;
        return 0;
    case FRAME_MSG_RENDER: {
        StoreButton *button = CtlInstance<StoreButton>::Ptr(hdr);
        if (!button->pulsing) break;
        const float seconds = data ? *(const float *)data : 0.0f;
        SmoothDampUpdate(&button->pulse, seconds);
        // The damping nears its target ever more slowly, so the direction is turned at 0.9 and 0.1
        // instead of waiting for 1 and 0. The image thus keeps fading in and out.
        if (button->pulse.value > 0.9f && button->pulse.target == 1.0f) button->pulse.target = 0.0f;
        else if (button->pulse.value < 0.1f && button->pulse.target == 0.0f) button->pulse.target = 1.0f;
        // Adjusts the model from the last paint directly, so the frame need not be repainted for
        // each step. The clamp keeps the alpha within 0 to 255.
        if (button->glow) GrModelSetAlpha(button->glow, (u32)(std::clamp(button->pulse.value, 0.0f, 1.0f) * 255.0f));
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect client = StoreSizeRect(data);
        const FrameRect square = ButtonSquare(hdr.frameId, client);
        if (const u32 label = FrameGetChild(hdr.frameId, 0)) {
            // The label gets the width beside the square: for a client of 200 by 40 that is 160,
            // starting at 40 in a tab and at 0 otherwise.
            const float width = client.x1 - client.x0 - (square.x1 - square.x0);
            const float x = IsTab(hdr.frameId) ? square.x1 : client.x0;
            FrameSetPosition(label, {x, client.y0}, {std::max(width, 0.0f), client.y1 - client.y0});
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const u32 label = FrameGetChild(hdr.frameId, 0);
        const FrameVec2 text = label ? FrameMeasureUnbounded(label) : FrameVec2{0, 0};
        // The picture is as high as the text but at least 32. A caption of 90 by 20 asks for 122
        // by 32, from which the size case gives the picture 32 and the text its 90.
        const float side = std::max(32.0f, text.y);
        *measure.size = {text.x + side, side};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// Wraps the procedure of another control: it adds a border in one paint layer while the mouse is
// over the frame, and every message still reaches the base procedure.
i32 StoreHoverFrameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if ((paint.layers & 0x20) && FrameIsMouseOver(hdr.frameId)) {
            // A copy of the frame rectangle is widened by 4 on each side, so the border lies
            // around the control and not over its edge.
            FrameRect rect = paint.frame;
            rect.x0 -= 4;
            rect.y0 -= 4;
            rect.x1 += 4;
            rect.y1 += 4;
            FrameAddArtGrid(hdr.frameId, rect, UiArtFile(ART_HOVER), {32, 32}, 0, 0, 5, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_HOVER: FrameInvalidate(hdr.frameId); break;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 StoreBadgeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The creation data points to a flag passed in place of a pointer; a zero or missing flag
        // selects the second text.
        const u32 on = data ? (u32)(unsigned_ptr) * (void *const *)data : 0;
        const u32 label = FrameCreate(hdr.frameId, 0x24000, 0, CtlTextProc,
                                      (void *)TextEncodeId(on ? TEXT_BADGE_ON : TEXT_BADGE_OFF), nullptr);
        FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)8, nullptr);
        break;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        FrameAddArt(hdr.frameId, paint.frame, UiArtFile(ART_BADGE), {128, 128}, {0, 0}, {128, 128}, 0, 0, 0,
                    nullptr);
        break;
    }
    case FRAME_MSG_SIZE:
        if (const u32 label = FrameGetChild(hdr.frameId, 0)) {
            const FrameRect c = StoreSizeRect(data);
            // Keeps 5 free on every side, which leaves the label 118 by 118 in a badge of the
            // measured size.
            FrameSetPosition(label, {c.x0 + 5, c.y0 + 5}, {c.x1 - c.x0 - 10, c.y1 - c.y0 - 10});
        }
        return 0;
    case FRAME_MSG_MEASURE: *((FrameMsgMeasure *)data)->size = {128, 128}; return 0;
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- Order summary

namespace {

// Ties together the parts of one summary line: the child numbers of its caption and amount, the
// caption's text id, and the byte offset of the amount in the order record. Lines marked always
// are shown even at zero.
struct SummaryRow {
    u32 caption, captionText, amount, offset;
    bool always;
};
// Listed from top to bottom as laid out, which is not the order of the child numbers. Amounts are
// children 0 to 4 and captions 5 to 9, so the two ranges must not overlap.
constexpr SummaryRow s_summaryRows[5] = {
    {7, 34880, 2, 16, true}, {6, 34885, 1, 20, false}, {5, 34893, 0, 24, false},
    {8, 34883, 3, 28, false}, {9, 34881, 4, 32, true},
};

} // namespace

i32 StoreOrderSummaryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        for (u32 k = 0; k < 5; ++k) FrameCreate(hdr.frameId, 0x8300, k, StorePriceLabelProc, nullptr, nullptr);
        for (const SummaryRow &row : s_summaryRows)
            FrameCreate(hdr.frameId, 0x8300, row.caption, CtlTextProc, (void *)TextEncodeId(row.captionText), nullptr);
        break;
    case STORE_SUMMARY_MSG_SET: {
        // Read as raw bytes: the currency is at offset 8 and the amounts are floats at 16 to 32,
        // so the record must be at least 36 bytes long. Copying with memcpy avoids any demand on
        // its alignment.
        const u8 *record = (const u8 *)data;
        if (!record) return 0;
        u32 currency;
        memcpy(&currency, record + 8, 4);
        for (const SummaryRow &row : s_summaryRows) {
            float amount;
            memcpy(&amount, record + row.offset, 4);
            StorePriceRecord price{};
            price.currency = currency;
            // The currency indexes the price array, so a number outside it is not used; all prices
            // then stay 0.
            if (currency < NET_SHOP_CURS) price.prices[currency] = amount;
            // Optional lines appear just for amounts above zero, and caption and amount are shown
            // or hidden together. The layout cases rely on that and test the caption alone.
            const bool shown = row.always || amount > 0.0f;
            if (!shown) price.prices[currency < NET_SHOP_CURS ? currency : 0] = 0.0f;
            const u32 amountFrame = FrameGetChild(hdr.frameId, row.amount);
            FrameSendMessage(amountFrame, STORE_PRICE_LABEL_MSG_SET, &price, nullptr);
            FrameShow(amountFrame, shown);
            FrameShow(FrameGetChild(hdr.frameId, row.caption), shown);
        }
        // Lines may have appeared or vanished, so both the positions and the wanted height can
        // change.
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float gap = FrameGetTextHeight(hdr.frameId) * 0.5f;
        float amountWidth = 0;
        for (u32 k = 0; k < 5; ++k) amountWidth = std::max(amountWidth, FrameMeasureUnbounded(FrameGetChild(hdr.frameId, k)).x);
        float y = c.y1;
        for (const SummaryRow &row : s_summaryRows) {
            const u32 caption = FrameGetChild(hdr.frameId, row.caption), amount = FrameGetChild(hdr.frameId, row.amount);
            if (!FrameIsShown(caption)) continue;
            // Caption and amount share the height of the taller one, so a line stays level.
            const float h = std::max(FrameMeasureUnbounded(caption).y, FrameMeasureUnbounded(amount).y);
            y -= h;
            FrameSetPosition(caption, {c.x0, y}, {c.x1 - c.x0 - amountWidth, h});
            FrameSetPosition(amount, {c.x1 - amountWidth, y}, {amountWidth, h});
            y -= gap;
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float half = FrameGetTextHeight(hdr.frameId) * 0.5f;
        float captionWidth = 0, amountWidth = 0, height = 0;
        for (const SummaryRow &row : s_summaryRows) {
            const u32 caption = FrameGetChild(hdr.frameId, row.caption), amount = FrameGetChild(hdr.frameId, row.amount);
            if (!FrameIsShown(caption)) continue;
            const FrameVec2 a = FrameMeasureUnbounded(caption), b = FrameMeasureUnbounded(amount);
            captionWidth = std::max(captionWidth, a.x);
            amountWidth = std::max(amountWidth, b.x);
            // Every shown line brings its own gap, the last one too: two lines of 20 with a gap of
            // 10 ask for 60.
            height += std::max(a.y, b.y) + half;
        }
        *measure.size = {captionWidth + amountWidth + 3 * half, height};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- Message panel

i32 StoreErrorPanelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // The list is shared, so a second registration without an unregistration between would
        // overwrite the handle and leave the first list open.
        ASSERTMSG(!sm_imageList, "!sm_imageList");
        sm_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {32, 32}, {64, 64},
                                                   UiArtFile(ART_MESSAGE), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(sm_imageList, "sm_imageList");
        HandleCloseSafe(sm_imageList);
        sm_imageList = nullptr; // a later registration (the frame core started again) makes it anew
        return 0;
    case FRAME_MSG_CREATE: {
        const u32 text = data ? (u32)(unsigned_ptr) * (void *const *)data : 0;
        // The picture keeps its image index as the frame's user data, so it needs no instance; the
        // panel starts with image 1.
        FrameSetUserData(FrameCreate(hdr.frameId, 0, 0, StoreImageProc, nullptr, nullptr), 1);
        FrameCreate(hdr.frameId, 0x20000, 1, CtlTextProc, (void *)TextEncodeId(text), nullptr);
        break;
    }
    // Any non-null data selects image 3 and null goes back to 1; the text is not changed.
    case STORE_ERROR_PANEL_MSG_SET:
        if (const u32 image = FrameGetChild(hdr.frameId, 0))
            FrameSendMessage(image, STORE_IMAGE_MSG_SET, (void *)(unsigned_ptr)(data ? 3 : 1), nullptr);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float gap = FrameGetTextHeight(hdr.frameId) * 0.5f;
        const u32 text = FrameGetChild(hdr.frameId, 1);
        // The picture is 32 high, so 16 below the middle centres it. The text takes the width that
        // remains after the picture and half a text line, or 0 if there is none.
        FrameSetPosition(FrameGetChild(hdr.frameId, 0), {c.x0, (c.y0 + c.y1) * 0.5f - 16}, {32, 32});
        FrameSetPosition(text, {c.x0 + 32 + gap, c.y0}, {std::max(c.x1 - c.x0 - 32 - gap, 0.0f), c.y1 - c.y0});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameVec2 text = FrameMeasureUnbounded(FrameGetChild(hdr.frameId, 1));
        *((FrameMsgMeasure *)data)->size = {32 + FrameGetTextHeight(hdr.frameId) * 0.5f + text.x, std::max(32.0f, text.y)};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// The message panel's picture: one image of the shared list, by index.
i32 StoreImageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case STORE_IMAGE_MSG_SET:
        FrameSetUserData(hdr.frameId, (u32)(unsigned_ptr)data);
        FrameInvalidate(hdr.frameId);
        return 0;
    case FRAME_MSG_PAINT:
        if (sm_imageList)
            FrameAddImage(hdr.frameId, ((const FramePaintData *)data)->client, sm_imageList,
                          FrameGetUserData(hdr.frameId), 0, nullptr);
        return 0;
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// Returns the index of the image the panel shows, or 0 when it has no picture child.
u32 StoreErrorPanelImage(u32 panelId) {
    const u32 image = FrameGetChild(panelId, 0);
    return image ? FrameGetUserData(image) : 0;
}

// Wraps a field's procedure and swallows typed angle brackets: returning here keeps the character
// from the base procedure, so it does not enter the text. Everything else is passed on unchanged.
i32 StoreEditFilterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CHAR && data) {
        const u32 c = ((const FrameCharMsg *)data)->character & 0xFFFF;
        if (c == '<' || c == '>') return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
