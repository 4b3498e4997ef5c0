// The tabard designer's pickers: three colours (background, emblem, pattern) from the guild palette with a
// brightness each, the base and pattern stepped by arrow buttons, and the emblem from a two-row strip of
// thumbnails. Each keeps its own words of the tabard, writes them into a record, takes them from one, makes
// a random choice, and tells its parent after every change the user makes.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/constguild.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlcolorpick.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uiseam.h"

#include <cstring>

namespace {

// Each picker is a frame procedure whose state sits in the instance slot of its message header.
// Creation builds the children and loads the optional tabard record, child notifications change
// the state and send code 6 to the parent, and three class messages randomise, write or read it.
// The random and read branches send no such notice of their own. The pickers split the record by
// word: colours 0 to 2, base and pattern 3 and 4, emblem 5, and word 6 is filled in by the pattern
// picker, so a complete record takes a write message to all three.
constexpr u32 GUILD_COLORS = 16, GUILD_BRIGHTNESS_DEFAULT = 8;
// Both codes are 6, so a notification is told apart by the child it came from, not by its number
// alone.
constexpr u32 BTN_NOTIFY_CLICK = 6, PICKER_NOTIFY_CHANGED = 6;
constexpr u32 SLIDER_NOTIFY_MOVING = 7, SLIDER_NOTIFY_MOVED = 8;

// ---- Guild colours read from outside: a word past the packing's range reads the default colour.
ConstColorGuild UnpackWord(u32 packed) {
    // Sixteen colours times sixteen brightness levels give 256 packed values. A word of 300, for
    // example, reads as colour 0 at brightness 8.
    if (packed >= 256) return {0, GUILD_BRIGHTNESS_DEFAULT};
    return ConstColorUnpackGuild(packed);
}

// ---- The colour picker

enum : u32 {
    // The first three child codes double as indexes into m_colors and s_slotWord, so they must
    // stay 0 to 2 and in step with both arrays.
    COLOR_CHILD_BACKGROUND = 0,
    COLOR_CHILD_EMBLEM = 1,
    COLOR_CHILD_PATTERN = 2,
    COLOR_CHILD_BRIGHTNESS = 3,
    COLOR_CHILD_PICK = 4,
};
// Slot -> tabard word: background 0, emblem 2, pattern 1.
constexpr u32 s_slotWord[3] = {0, 2, 1};

struct ColorPicker {
    u32 frame = 0;
    // Indexed by slot, not by tabard word: the pattern colour is m_colors[2] but word 1 of the
    // record.
    ConstColorGuild m_colors[3] = {
        {0, GUILD_BRIGHTNESS_DEFAULT}, {0, GUILD_BRIGHTNESS_DEFAULT}, {0, GUILD_BRIGHTNESS_DEFAULT}};
    // The slot that the shared palette and slider edit. It starts at the emblem to agree with the
    // button that ColorCreate checks.
    u32 m_currColor = COLOR_CHILD_EMBLEM;
};

// Shows all sixteen colours at the current slot's brightness and marks that slot's colour. It has
// to run again whenever the current slot or its brightness changes, or the swatches would show the
// wrong shades.
void SendPalette(const ColorPicker &c) {
    u32 palette[GUILD_COLORS];
    const ConstColorGuild &slot = c.m_colors[c.m_currColor];
    for (u32 id = 0; id < GUILD_COLORS; ++id) palette[id] = ConstColorPackGuild({id, slot.brightness});
    // The fill record points at the local palette, which lives only until this function returns.
    const GmCtlColorPickFill fill{palette, slot.colorId};
    FrameSendMessage(FrameGetChild(c.frame, COLOR_CHILD_PICK), GM_CTL_COLOR_PICK_MSG_FILL, (void *)&fill,
                     nullptr);
}

void ShowBrightness(const ColorPicker &c) {
    // The brightness itself travels in the pointer argument; it is not the address of a value.
    FrameSendMessage(FrameGetChild(c.frame, COLOR_CHILD_BRIGHTNESS), CTL_SLIDER_MSG_SET_VALUE,
                     (void *)(unsigned_ptr)c.m_colors[c.m_currColor].brightness, nullptr);
}

// Loads all three slots before refreshing the controls, since both helpers read the current slot.
// The slot being edited stays as it was. The slider and the palette must already exist.
void ColorRead(ColorPicker *c, const u32 *tabard) {
    for (u32 slot = 0; slot < 3; ++slot) c->m_colors[slot] = UnpackWord(tabard[s_slotWord[slot]]);
    ShowBrightness(*c);
    SendPalette(*c);
}

// Builds the controls and leaves each slot at colour 0, brightness 8 when there is no record to
// load.
void ColorCreate(u32 frame, ColorPicker *c, const u32 *tabard) {
    c->frame = frame;
    FrameCreate(frame, 0xC0000, COLOR_CHILD_EMBLEM, UiCtlBtnProc, (void *)TextEncodeId(1029), u"BtnEmblem");
    FrameSendMessage(FrameGetChild(frame, COLOR_CHILD_EMBLEM), CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
    FrameCreate(frame, 0x40000, COLOR_CHILD_BACKGROUND, UiCtlBtnProc, (void *)TextEncodeId(1030),
                u"BtnBackground");
    FrameCreate(frame, 0x40000, COLOR_CHILD_PATTERN, UiCtlBtnProc, (void *)TextEncodeId(1031), u"BtnPattern");
    // The first palette uses the default brightness, which matches the slots' initial values, so
    // the swatches are right even without a record.
    u32 palette[GUILD_COLORS];
    for (u32 id = 0; id < GUILD_COLORS; ++id)
        palette[id] = ConstColorPackGuild({id, GUILD_BRIGHTNESS_DEFAULT});
    const GmCtlColorPickCreate pick{palette, 1, 0, GUILD_COLORS, 4, (u32)-1};
    FrameCreate(frame, 0, COLOR_CHILD_PICK, GmCtlColorPickProc, (void *)&pick, u"ColorPick");
    // The slider covers the sixteen brightness levels that ColorNotify accepts and a packed colour
    // can hold.
    const CtlSliderRange range{0, 15};
    const u32 slider = FrameCreate(frame, 0, COLOR_CHILD_BRIGHTNESS, UiCtlSliderProc, nullptr, u"Brightness");
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(unsigned_ptr)GUILD_BRIGHTNESS_DEFAULT,
                     nullptr);
    FrameApplyForm(frame, u"VnGuildTabardColor");
    // This comes last because ColorRead sends messages to the slider and the palette created
    // above.
    if (tabard) ColorRead(c, tabard);
}

// Routes a child's notification: a slot button changes what is being edited, while the palette and
// the slider change the current slot and tell the parent.
void ColorNotify(ColorPicker *c, const FrameNotifyData &n) {
    // Choosing another slot alters no tabard word, so the shared controls are refreshed but the
    // parent is not told.
    if (n.childCode <= COLOR_CHILD_PATTERN && n.notifyId == BTN_NOTIFY_CLICK) {
        c->m_currColor = n.childCode;
        ASSERTMSG(c->m_currColor < std::size(c->m_colors), "m_currColor < arrsize(m_colors)");
        ShowBrightness(*c);
        SendPalette(*c);
    } else if (n.childCode == COLOR_CHILD_PICK && n.notifyId == BTN_NOTIFY_CLICK) {
        // Values outside the sixteen colours are dropped before they can reach the slot.
        if (n.value1 >= GUILD_COLORS) return;
        c->m_colors[c->m_currColor].colorId = n.value1;
        // No palette is sent here, because a new colour leaves the brightness of the swatches
        // unchanged.
        FrameNotifyParent(c->frame, PICKER_NOTIFY_CHANGED, 0, 0);
    } else if (n.childCode == COLOR_CHILD_BRIGHTNESS &&
               (n.notifyId == SLIDER_NOTIFY_MOVING || n.notifyId == SLIDER_NOTIFY_MOVED)) {
        if (n.value1 > 15) return;
        c->m_colors[c->m_currColor].brightness = n.value1;
        // The swatches are shown at the slot's brightness, so they must be sent again after it
        // moves.
        SendPalette(*c);
        FrameNotifyParent(c->frame, PICKER_NOTIFY_CHANGED, 0, 0);
    }
}

// ---- The pattern picker

enum : u32 {
    // The codes 2 to 5 are passed unchanged to VnTabardPatternStep, which switches on them.
    PATTERN_CHILD_TEXT = 1,
    PATTERN_CHILD_LEFT_LARGE = 2,
    PATTERN_CHILD_LEFT = 3,
    PATTERN_CHILD_RIGHT = 4,
    PATTERN_CHILD_RIGHT_LARGE = 5,
};

struct PatternPicker {
    u32 frame = 0;
    u32 base = 0, pattern = 0;
};

// Only stores the two numbers: this picker has no control that displays them, so there is nothing
// to refresh.
void PatternRead(PatternPicker *p, const u32 *tabard) {
    // Words out of range read the first base and pattern.
    p->base = tabard[3] < ConstGuildGetTabardBaseCount() ? tabard[3] : 0;
    p->pattern = tabard[4] < ConstGuildGetTabardPatternCount() ? tabard[4] : 0;
}

void PatternCreate(u32 frame, PatternPicker *p, const u32 *tabard) {
    p->frame = frame;
    FrameCreate(frame, 0x4000, PATTERN_CHILD_TEXT, CtlTextProc, (void *)TextEncodeId(1028), u"TxtPattern");
    // The flags choose the arrow image in VnGuildTabardArrowBtnProc: 1 takes images 0 and 1, 0
    // takes 2 and 3, 2 takes 4 and 5, and 4 takes 6 and 7.
    const struct {
        u32 code, flags;
        const wchar *name;
    } buttons[] = {{PATTERN_CHILD_LEFT_LARGE, 1, u"BtnLeftLarge"},
                   {PATTERN_CHILD_LEFT, 0, u"BtnLeft"},
                   {PATTERN_CHILD_RIGHT, 2, u"BtnRight"},
                   {PATTERN_CHILD_RIGHT_LARGE, 4, u"BtnRightLarge"}};
    for (const auto &b : buttons) {
        const u32 button = FrameCreate(frame, 0x20000, b.code, UiCtlBtnProc, nullptr, b.name);
        // The arrow procedure is layered over the ordinary button, which keeps handling whatever
        // the arrow procedure passes on.
        FrameSubclass(button, VnGuildTabardArrowBtnProc, b.flags);
    }
    FrameApplyForm(frame, u"VnGuldTabardPattern");
    if (tabard) PatternRead(p, tabard);
}

void PatternNotify(PatternPicker *p, const FrameNotifyData &n) {
    if (n.notifyId != BTN_NOTIFY_CLICK) return;
    // Codes other than the four arrows leave base and pattern as they are.
    VnTabardPatternStep(&p->base, &p->pattern, n.childCode);
    FrameNotifyParent(p->frame, PICKER_NOTIFY_CHANGED, 0, 0);
}

// ---- The emblem picker

constexpr u32 EMBLEM_CHILD_VIEW = 0;
constexpr f32 EMBLEM_SIZE = 64;
constexpr f32 EMBLEM_SCROLL_WAIT = 0.1f;
// This is the same number as VN_TABARD_PICKER_MSG_RANDOM, but it is sent to the thumbnails and not
// to the picker, so the two do not meet.
constexpr u32 EMBLEM_MSG_SET_SELECTED = 70;
constexpr u32 EMBLEM_FRAME_ART = 61201, ARROW_ART = 111776;

// The source pieces that a thumbnail is composed from. Both emblem lists are made when the emblem
// picker's class is registered and are shared by all thumbnails.
HFrameImageList sm_layoutImgList = nullptr;
// Holds the composed thumbnails, one allocated image for each item.
HFrameImageList sm_emblemImgList = nullptr;
HFrameImageList s_arrowImgList = nullptr;

struct EmblemPicker {
    u32 frame = 0;
    // The emblem index, which is also the item code in the list. It is -1 for a moment during
    // creation.
    u32 selected = 0;
};

// The thumbnails are items of the frame list that forms the view's page, not children of the
// picker.
u32 EmblemList(u32 frame) {
    return CtlViewGetPage(FrameGetChild(frame, EMBLEM_CHILD_VIEW));
}

// Moves the selection mark from the old thumbnail to the new one. It neither scrolls nor tells the
// parent; the callers do that where it is wanted.
void EmblemSelect(EmblemPicker *e, u32 index) {
    if (index == e->selected) return;
    const u32 list = EmblemList(e->frame);
    // The old item has to be looked up before selected is overwritten below. An item that is not
    // found is skipped, and the index is still stored.
    if (const u32 old = CtlFrameListGetItemFrameId(list, e->selected))
        FrameSendMessage(old, EMBLEM_MSG_SET_SELECTED, (void *)0, nullptr);
    if (const u32 now = CtlFrameListGetItemFrameId(list, index))
        FrameSendMessage(now, EMBLEM_MSG_SET_SELECTED, (void *)1, nullptr);
    e->selected = index;
}

// Scrolls so that the selected thumbnail's left edge meets the view's left edge.
void EmblemScrollIntoView(const EmblemPicker &e) {
    const u32 view = FrameGetChild(e.frame, EMBLEM_CHILD_VIEW);
    const u32 list = CtlViewGetPage(view);
    FrameRect rect{};
    CtlFrameListGetItemRect(list, e.selected, &rect);
    // The mapped point is relative to the view as now scrolled, so the current position is added
    // back. With the strip scrolled to 200 and the item at 640 in the list, the point maps to 440
    // and the new position is 200 + 440 = 640.
    const FrameVec2 left = FrameMapPoint(list, {rect.x0, rect.y0}, view);
    CtlViewScrollData scroll{};
    CtlViewGetHScrollData(view, &scroll);
    CtlViewSetHScrollPos(view, scroll.pos + (i32)left.x);
}

// Two rows: the first half (rounded) of the thumbnails, then the rest.
void EmblemLayout(const TArray<u32> &items, const FrameMsgSize &size) {
    (void)size;
    // Rounding up gives an odd item to the top row: five items put 0 to 2 on top and 3 and 4
    // below, at x 0 and 64.
    const u32 first = (items.Count() + 1) / 2;
    for (u32 i = 0; i < items.Count(); ++i) {
        const bool top = i < first;
        const f32 x = (f32)(top ? i : i - first) * EMBLEM_SIZE;
        // The top row has the larger y, as y grows upwards here.
        FrameSetPosition(items[i], {x, top ? EMBLEM_SIZE : 0}, {EMBLEM_SIZE, EMBLEM_SIZE});
    }
}

// Must use the same split as EmblemLayout, or the scroll range would not fit the strip. Five items
// measure 192 by 128.
void EmblemMeasure(const TArray<u32> &items, const FrameMsgMeasure &measure) {
    const u32 first = (items.Count() + 1) / 2;
    *measure.size = {(f32)first * EMBLEM_SIZE, 2 * EMBLEM_SIZE};
}

void EmblemCreate(u32 frame, EmblemPicker *e, const u32 *tabard) {
    e->frame = frame;
    const u32 view = FrameCreate(frame, 0xA000, EMBLEM_CHILD_VIEW, UiCtlViewProc, nullptr, u"Emblems");
    CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
    const u32 list = CtlViewGetPage(view);
    const CtlFrameListLayoutHandler layout = EmblemLayout;
    CtlSendMsg82(list, (const void *)layout);
    CtlFrameListSetMeasureHandler(list, EmblemMeasure);
    // The index serves both as item code and as create parameter. Notifications rely on that to
    // turn an item code straight into an emblem index.
    for (u32 index = 0; index < ConstGuildGetValidEmblemCount(); ++index)
        CtlFrameListAddItem(list, 0, index, VnGuildTabardEmblemItemProc, (void *)(unsigned_ptr)index);
    FrameApplyForm(frame, u"VnGuildTabardEmblem");
    // No item has this code, so EmblemSelect does not return early when the first choice is emblem
    // 0.
    e->selected = (u32)-1;
    EmblemSelect(e, tabard && tabard[5] < ConstGuildGetValidEmblemCount() ? tabard[5] : 0);
    // Scrolling to the selection is left to the timer message, which waits until the view has a
    // scroll range.
    FrameTimerSet(frame, 0, EMBLEM_SCROLL_WAIT);
}

// ---- An emblem thumbnail

struct EmblemItem {
    u32 frame = 0;
    u32 index = 0;
    // An image allocated in sm_emblemImgList, given back when the thumbnail is destroyed.
    u32 image = 0;
    // Owned by the thumbnail and closed on destruction; null when loading failed.
    HGrTexture texture = nullptr;
    bool selected = false;
};

void EmblemItemCreate(u32 frame, EmblemItem *item, u32 index) {
    item->frame = frame;
    item->index = index;
    if (sm_emblemImgList) item->image = FrameImageListAllocImage(sm_emblemImgList);
    const u32 file = ConstGuildGetEmblem(index);
    ASSERTMSG(file, "emblemFileId");
    wchar path[3];
    MakeArchiveFilePath(file, path);
    item->texture = GrTextureLoad(path, 80);
    // Without a texture the thumbnail still works: painting leaves out the emblem and draws the
    // other pieces.
    if (!item->texture) return;
    GrTextureRemoveLevel(item->texture, 1);
    ConstColorShift shift{};
    // The tint is colour 15 at brightness 15 and is applied once to the loaded texture, so
    // thumbnails do not follow the colour picker.
    ConstColorGetGuildShift({15, 15}, &shift);
    GrTextureAdjustColor(item->texture, shift.v[0], shift.v[1], shift.v[2], shift.v[3], shift.v[4]);
}

// Composes the thumbnail anew in its own image and then adds that image to the frame.
void EmblemItemPaint(const EmblemItem &item, const FramePaintData &paint) {
    if (!sm_emblemImgList || !sm_layoutImgList || !(paint.layers & 1)) return;
    // The order of the steps is the stacking order, since all of them draw into the same image:
    // piece 2 first, then the emblem, piece 1 if selected, and piece 0 last.
    FrameImageListCopyImage(sm_emblemImgList, item.image, sm_layoutImgList, 2, 0);
    if (item.texture) FrameImageListDrawTexture(sm_emblemImgList, item.image, item.texture, {0, 0}, 0, 0);
    if (item.selected) FrameImageListCopyImage(sm_emblemImgList, item.image, sm_layoutImgList, 1, 2);
    FrameImageListCopyImage(sm_emblemImgList, item.image, sm_layoutImgList, 0, item.selected ? 3 : 2);
    FrameAddImage(item.frame, {0, 0, EMBLEM_SIZE, EMBLEM_SIZE}, sm_emblemImgList, item.image, 0, nullptr);
}

} // namespace

// The single arrows treat base and pattern as a two-digit number with the pattern as the low
// digit; the large arrows move the base alone. Everything wraps round. With 3 bases and 4
// patterns, left from base 0, pattern 0 gives base 2, pattern 3, and right from there returns to
// 0, 0. Both counts must be at least 1, as the wrap subtracts 1 from an unsigned count.
void VnTabardPatternStep(u32 *base, u32 *pattern, u32 button) {
    const u32 bases = ConstGuildGetTabardBaseCount(), patterns = ConstGuildGetTabardPatternCount();
    switch (button) {
    case PATTERN_CHILD_LEFT_LARGE: *base = *base ? *base - 1 : bases - 1; break;
    case PATTERN_CHILD_LEFT:
        if (*pattern) {
            --*pattern;
        } else {
            *pattern = patterns - 1;
            *base = *base ? *base - 1 : bases - 1;
        }
        break;
    case PATTERN_CHILD_RIGHT:
        // Only a pattern that runs past the end carries into the base.
        if (++*pattern >= patterns) {
            *pattern = 0;
            *base = *base + 1 >= bases ? 0 : *base + 1;
        }
        break;
    case PATTERN_CHILD_RIGHT_LARGE: *base = *base + 1 >= bases ? 0 : *base + 1; break;
    }
}

i32 VnGuildTabardColorProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Null until the create message has stored an instance, which is why creation makes its own.
    ColorPicker *c = VnInstance<ColorPicker>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        ColorCreate(hdr.frameId, VnInstanceMake<ColorPicker>(hdr), (const u32 *)VnCreateParam(data));
        return 0;
    // Leaves the switch so that the default procedure also sees the destruction.
    case FRAME_MSG_DESTROY: VnInstanceFree<ColorPicker>(hdr); break;
    case FRAME_MSG_NOTIFY:
        if (c) ColorNotify(c, *(const FrameNotifyData *)data);
        return 0;
    case VN_TABARD_PICKER_MSG_RANDOM:
        for (ConstColorGuild &slot : c->m_colors) {
            // The mask gives 0 to 15, the full range of both brightness and colour.
            slot.brightness = RandNext() & 15;
            slot.colorId = RandNext() & 15;
        }
        SendPalette(*c);
        return 0;
    // Fills words 0 to 2 only and leaves the rest of the record to the other pickers.
    case VN_TABARD_PICKER_MSG_WRITE: {
        ASSERTMSG(out, "tabard");
        u32 *tabard = (u32 *)out;
        for (u32 slot = 0; slot < 3; ++slot)
            tabard[s_slotWord[slot]] = ConstColorPackGuild(c->m_colors[slot]);
        return 0;
    }
    case VN_TABARD_PICKER_MSG_READ:
        ASSERTMSG(data, "tabard");
        ColorRead(c, (const u32 *)data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnGuildTabardPatternProc(const FrameMsgHdr &hdr, void *data, void *out) {
    PatternPicker *p = VnInstance<PatternPicker>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        PatternCreate(hdr.frameId, VnInstanceMake<PatternPicker>(hdr), (const u32 *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<PatternPicker>(hdr); break;
    case FRAME_MSG_NOTIFY:
        if (p) PatternNotify(p, *(const FrameNotifyData *)data);
        return 0;
    case VN_TABARD_PICKER_MSG_RANDOM:
        // The remainder keeps the number below the count, which must not be zero.
        p->base = RandNext() % ConstGuildGetTabardBaseCount();
        p->pattern = RandNext() % ConstGuildGetTabardPatternCount();
        return 0;
    case VN_TABARD_PICKER_MSG_WRITE: {
        ASSERTMSG(out, "tabard");
        u32 *tabard = (u32 *)out;
        tabard[3] = p->base;
        tabard[4] = p->pattern;
        // No picker edits word 6, so it is carried over from the guild's present tabard, or
        // written as 0 when there is none.
        const UiGuildCliProcs &guilds = *g_uiGuildCliSeam.Get();
        const u8 *current = guilds.guildCliGetTabard(guilds.guildCliGetMyGuildId());
        u32 kept = 0;
        // The tabard comes as bytes, so the word at byte offset 24 is copied out without relying
        // on the pointer's alignment.
        if (current) memcpy(&kept, current + 6 * sizeof(u32), sizeof(kept));
        tabard[6] = kept;
        return 0;
    }
    case VN_TABARD_PICKER_MSG_READ:
        ASSERTMSG(data, "tabard");
        PatternRead(p, (const u32 *)data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnGuildTabardEmblemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    EmblemPicker *e = VnInstance<EmblemPicker>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar path[3];
        MakeArchiveFilePath(EMBLEM_FRAME_ART, path);
        sm_layoutImgList = FrameImageListCreateFromArt(19, 7, 0, {64, 64}, {256, 64}, path, 3);
        ASSERTMSG(sm_layoutImgList, "sm_layoutImgList");
        // Sized by the count of all emblems, while the strip allocates images only for the valid
        // ones.
        sm_emblemImgList = FrameImageListCreate(19, 0, 0, {64, 64}, ConstGuildGetEmblemCount());
        ASSERTMSG(sm_emblemImgList, "sm_emblemImgList");
        FrameImageListAddLayer(sm_emblemImgList, 19, 7, 0);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(sm_layoutImgList);
        HandleCloseSafe(sm_emblemImgList);
        // Thumbnails test these for null before painting or giving back an image, so they must not
        // keep closed handles.
        sm_layoutImgList = sm_emblemImgList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        EmblemCreate(hdr.frameId, VnInstanceMake<EmblemPicker>(hdr), (const u32 *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<EmblemPicker>(hdr); break;
    case FRAME_MSG_TIMER: {
        // The view knows its scroll range only after its first layout.
        CtlViewScrollData scroll{};
        CtlViewGetHScrollData(FrameGetChild(hdr.frameId, EMBLEM_CHILD_VIEW), &scroll);
        // An empty range means there is nothing to scroll yet; the timer is left running and the
        // check is repeated at the next tick.
        if (!e || scroll.rangeMax == scroll.rangeMin) return 0;
        // One successful scroll is enough. Left running, the timer would keep pulling the strip
        // back to the selection while the user scrolls.
        FrameTimerKill(hdr.frameId, 0);
        EmblemScrollIntoView(*e);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // A pressed thumbnail reaches the picker through the view, with value2 pointing at the
        // note that names the item. Anything else is ignored.
        if (!e || n.childCode != EMBLEM_CHILD_VIEW || n.notifyId != PICKER_NOTIFY_CHANGED || !n.value2)
            return 0;
        const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
        ASSERTMSG(note.itemCode < ConstGuildGetValidEmblemCount(), "index < ConstGuildGetValidEmblemCount()");
        EmblemSelect(e, note.itemCode);
        // The parent is told even when the pressed thumbnail was already selected.
        FrameNotifyParent(hdr.frameId, PICKER_NOTIFY_CHANGED, 0, 0);
        return 0;
    }
    case VN_TABARD_PICKER_MSG_RANDOM: {
        const u32 count = ConstGuildGetValidEmblemCount();
        u32 n = RandNext() % count;
        // Moves on to the next emblem when the draw repeats the current one, so the choice visibly
        // changes if there is more than one. With five emblems and 4 selected, a draw of 4 becomes
        // 0.
        if (n == e->selected) n = (n + 1) % count;
        EmblemSelect(e, n);
        EmblemScrollIntoView(*e);
        return 0;
    }
    case VN_TABARD_PICKER_MSG_WRITE:
        ASSERTMSG(out, "tabard");
        ((u32 *)out)[5] = e->selected;
        return 0;
    case VN_TABARD_PICKER_MSG_READ:
        ASSERTMSG(data, "tabard");
        EmblemSelect(e,
                     ((const u32 *)data)[5] < ConstGuildGetValidEmblemCount() ? ((const u32 *)data)[5] : 0);
        // Runs even when the emblem is unchanged, so the selection is brought back after the user
        // has scrolled away.
        EmblemScrollIntoView(*e);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnGuildTabardEmblemItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    EmblemItem *item = VnInstance<EmblemItem>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        EmblemItemCreate(hdr.frameId, VnInstanceMake<EmblemItem>(hdr),
                         (u32)(unsigned_ptr)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY:
        if (item) {
            // Deleting the instance closes no handles, so the texture and the image have to be
            // released before it.
            HandleCloseSafe(item->texture);
            // The shared list may already have been closed by the class unregistering, in which
            // case there is no image to give back.
            if (sm_emblemImgList) FrameImageListFreeImage(sm_emblemImgList, item->image);
        }
        VnInstanceFree<EmblemItem>(hdr);
        break;
    // Any non-null data means selected. The frame is repainted only when the state really changes.
    case EMBLEM_MSG_SET_SELECTED: {
        const bool selected = data != nullptr;
        if (item && selected != item->selected) {
            item->selected = selected;
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_PAINT:
        if (item) EmblemItemPaint(*item, *(const FramePaintData *)data);
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // A press of button 0 only reports to the parent. The thumbnail does not mark itself; the
        // mark comes back from EmblemSelect as EMBLEM_MSG_SET_SELECTED.
        if (mouse.button == 0 && mouse.buttonState)
            FrameNotifyParent(hdr.frameId, PICKER_NOTIFY_CHANGED, 0, 0);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {EMBLEM_SIZE, EMBLEM_SIZE}; return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnGuildTabardArrowBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar path[3];
        MakeArchiveFilePath(ARROW_ART, path);
        // The ten images form five pairs, each with the normal arrow first and the pushed one
        // after it.
        s_arrowImgList = FrameImageListCreateFromArt(3, 7, 18, {21, 21}, {128, 64}, path, 10);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_arrowImgList);
        s_arrowImgList = nullptr;
        return 0;
    case FRAME_MSG_GET_INSETS:
        if (out) *(FrameInsets *)out = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &content = *(const FrameAddContentData *)data;
        // Other kinds of content, and every kind when the art is not loaded, go to the base
        // button.
        if (content.kind != 0 || !s_arrowImgList) break;
        const u32 flags = hdr.classFlags;
        // Picks the pushed image of the pair; the next line steps back to the normal one. Flags 2
        // gives 5 when pushed and 4 otherwise. The lowest of the four flags wins if several are
        // set, and with none of them the pair is 2 and 3.
        u32 image = flags & 1 ? 1 : flags & 2 ? 5 : flags & 4 ? 7 : flags & 8 ? 9 : 3;
        if (!CtlBtnIsPushed(hdr.frameId)) --image;
        FrameAddImage(hdr.frameId, content.rect, s_arrowImgList, image, content.layer, nullptr);
        // Returning here keeps the base button from handling this content as well.
        return 1;
    }
    }
    // Continues with the button procedure beneath this one, where the picker procedures above end
    // in the frame default.
    return FrameCallBaseProc(hdr, data, out);
}
