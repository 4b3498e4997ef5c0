// The party window's body while the client observes a game: a row of buttons, one per side of the observed
// game in its team colour (a guild side with its emblem over it), the chosen side's roster below, and a
// button that asks the game view to open the chosen party in a window of its own.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/constguild.h"
#include "game/mission/msnteam.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uiart.h"
#include "game/ui/uitip.h"

namespace {

// Builds a switch of team buttons above a roster and keeps the two in step. On creation the switch
// makes its buttons and chooses the first party it finds; the body then asks for that party and
// creates the roster for it. A click travels from button to switch to body as notifications, and
// the body replaces the roster and passes the party to its own parent. The switch holds the chosen
// party, so the body queries it instead of keeping a copy. Buttons draw from two image lists
// shared by their class, plus a team material each party button owns.
enum : u32 {
    CHILD_SWITCH = 0,
    CHILD_ROSTER = 1,
};
constexpr u32 BUTTON_OPEN = 0;
constexpr u32 TEXT_OPEN_WINDOW = 1234;
constexpr u32 SWITCH_STYLES = 0x300;
constexpr u32 VIEW_STYLES = 0x20300, ROSTER_STYLES = 0x300;
constexpr u32 PARTY_BUTTON_STYLES = 0x850000, OPEN_BUTTON_STYLES = 0x1000000;
constexpr u32 OPEN_BUTTON_STYLE = 0x1000000;
constexpr u32 BUTTON_STYLE_HOVER_ONLY = 0x10000;
constexpr u32 NO_TEAM_COLOR = 7;
// A row is 24 high and the next starts 25 lower, which leaves one unit between rows.
constexpr float BUTTON_SIZE = 24, ROW_STEP = 25, BODY_GAP = 8;
constexpr u32 NOTIFY_SIZE = 0x7fffffff;
// The button strip: 32 x 32 images in 128 x 64 art (frames 0-3, the open button's 4 and 5); the hover
// highlight.
constexpr u32 ART_OBSERVE_BUTTONS = 151340, ART_HIGHLIGHT = 151350;

// Class messages of the switch and the buttons.
enum : u32 {
    SWITCH_MSG_GET_PARTY = PT_OBSERVE_SWITCH_MSG_GET_PARTY,
    SWITCH_MSG_CHOOSE = PT_OBSERVE_SWITCH_MSG_CHOOSE,
    BUTTON_MSG_SET_PARTY = 81, // data: the party id
};

// The result starts at 0, so a control that leaves it untouched reads as unchecked.
u32 Checked(u32 button) {
    u32 on = 0;
    FrameSendMessage(button, CTL_BTN_MSG_IS_CHECKED, nullptr, &on);
    return on;
}
u32 Pushed(u32 button) {
    u32 on = 0;
    FrameSendMessage(button, CTL_BTN_MSG_IS_PUSHED, nullptr, &on);
    return on;
}

// The byte count includes the terminator, so the tip procedure receives a complete string. Null
// text leaves the frame without a tip.
void SetTip(u32 frame, const TextCoded *text) {
    if (!text) return;
    FrameSetTip(frame, 0, UiTipTextProc, text, (StrLen(text) + 1) * sizeof(TextCoded));
    FrameSetTipPlacement(frame, 8, 1, {0, 0});
}

// ---- The switch

struct Switch {
    u32 frameId;
    // Party id of the checked button; 0 until a party is chosen.
    u32 chosen;
};

// Moves the check mark from the old button to the new one and records the party. A party without a
// button is still recorded, so SWITCH_MSG_GET_PARTY reports it although no button is checked.
// Party 0 clears the choice.
void Choose(Switch *s, u32 party) {
    if (party == s->chosen) return;
    if (const u32 old = s->chosen ? FrameGetChild(s->frameId, s->chosen + 1) : 0) {
        FrameSendMessage(old, CTL_BTN_MSG_SET_CHECKED, PtValue(0), nullptr);
        // A checked button is painted 4 units larger on each side while its neighbours are 1 unit
        // away, so it overlaps them. The chosen button therefore has layer 1, and the one losing
        // the choice goes back to 0.
        FrameSetLayer(old, 0);
    }
    s->chosen = party;
    if (const u32 button = party ? FrameGetChild(s->frameId, party + 1) : 0) {
        FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, PtValue(1), nullptr);
        FrameSetLayer(button, 1);
    }
}

// Creates one button per distinct party in the order of the team list, then the open button last,
// which puts it at the end of SwitchWalk's creation order.
void SwitchCreate(Switch *s) {
    TArray<u32> tokens;
    PtMission().missionCliTeamListTokens(&tokens);
    for (u32 i = 0; i < tokens.Count(); ++i) {
        const u32 party = PtMission().missionCliTeamGetParty(tokens[i], 0);
        if (!party) {
            LogPrintfA(2, "Party: team %u of the observed game has no party", tokens[i]);
            continue;
        }
        // Button codes are the party id plus 1, because code 0 belongs to the open button: party 3
        // has code 4. Two teams that resolve to the same party share the first one's button.
        if (FrameGetChild(s->frameId, party + 1)) continue;
        const u32 button = FrameCreate(s->frameId, PARTY_BUTTON_STYLES, party + 1, PtObserveButtonProc, nullptr, nullptr);
        FrameSendMessage(button, BUTTON_MSG_SET_PARTY, PtValue(party), nullptr);
        SetTip(button, PtPartyTitle(party));
        // The first party found becomes the initial choice, which the body reads right after
        // creating the switch.
        if (!s->chosen) Choose(s, party);
    }
    const u32 open = FrameCreate(s->frameId, OPEN_BUTTON_STYLES, BUTTON_OPEN, PtObserveButtonProc, nullptr, nullptr);
    SetTip(open, TextEncodeId(TEXT_OPEN_WINDOW));
}

// Walks the buttons in creation order, rows from the top down; answers the height the rows need.
float SwitchWalk(u32 frame, float width, float height, bool place) {
    // The y axis points up, so the top row starts one button below the height and later rows
    // subtract ROW_STEP. When measuring, height is 0 and y goes unused; only the width decides the
    // wrapping.
    float x = 0, y = height - BUTTON_SIZE, needed = 0;
    for (u32 child = FrameGetRelative(frame, PT_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frame, PT_REL_NEXT_CHILD, child)) {
        // The first child accounts for one row; without children the answer stays 0. Each wrap
        // adds 25, so three rows need 24 + 25 + 25 = 74.
        if (needed == 0) needed = BUTTON_SIZE;
        if (place) FrameSetPosition(child, {x, y}, {BUTTON_SIZE, BUTTON_SIZE});
        const u32 next = FrameGetRelative(frame, PT_REL_NEXT_CHILD, child);
        // The gap is 1 between party buttons and 8 before the open button, to set it apart.
        x += BUTTON_SIZE + (next && FrameGetChildCode(next) == BUTTON_OPEN ? 8 : 1);
        // Wraps when the next button would cross the right edge. At width 100 the limit is 76:
        // buttons start at 0, 25, 50 and 75, and the fifth, due at 100, opens a new row. After
        // three party buttons the open button would start at 82, so it wraps too.
        if (next && width - BUTTON_SIZE < x) {
            x = 0;
            y -= ROW_STEP;
            needed += ROW_STEP;
        }
    }
    return needed;
}

// Translates button notifications for the body: 6 from the open button becomes 7 with a record,
// and 7 from a party button becomes 6 with the party id. The two numbers swap roles between the
// levels.
void SwitchNotify(Switch *s, const FrameNotifyData &n) {
    if (n.childCode == BUTTON_OPEN) {
        if (n.notifyId != 6) return;
        // The frame rectangle lies in root-frame coordinates.
        const FrameRect r = FrameGetFrameRect(n.childId);
        // The record lives on this stack frame, so receivers must read it during the notification
        // and not keep the pointer.
        PtObserveOpenRecord record{r.x0, r.y0, r.x1, r.y1, s->chosen};
        FrameNotifyParent(s->frameId, 7, 0, (unsigned_ptr)&record);
        return;
    }
    if (n.notifyId == 7) {
        // Undoes the + 1 of the child code. The parent is notified even when the party was already
        // chosen, and it then builds the roster anew.
        const u32 party = n.childCode - 1;
        Choose(s, party);
        FrameNotifyParent(s->frameId, 6, party, 0);
    }
}

// ---- The body

void ShowParty(u32 frame, u32 party) {
    // The old roster goes first because the new one takes the same child code. With party 0 the
    // body is left without a roster, and the parent gets no notification.
    if (const u32 old = FrameGetChild(frame, CHILD_ROSTER)) FrameDestroy(old);
    if (!party) {
        LogPrintfA(2, "Party: the observed game shows no party");
        return;
    }
    CtlViewFrameDesc roster{ROSTER_STYLES, PtRosterProc, PtValue(party)};
    FrameCreate(frame, VIEW_STYLES, CHILD_ROSTER, UiCtlViewProc, &roster, nullptr);
    FrameInvalidatePosition(frame);
    FrameNotifyParent(frame, 6, party, 0);
}

// Reads the choice from the switch, which must already exist. The result is 0 when no party is
// chosen.
u32 SwitchParty(u32 frame) {
    u32 party = 0;
    FrameSendMessage(FrameGetChild(frame, CHILD_SWITCH), SWITCH_MSG_GET_PARTY, nullptr, &party);
    return party;
}

float SwitchHeight(u32 frame, float width) {
    // Height 0 is enough here, since the switch's measure depends on the width alone.
    return FrameMeasure(FrameGetChild(frame, CHILD_SWITCH), {width, 0}).y;
}

// ---- The buttons' look

HFrameImageList s_btnImageList, s_highlightImageList;

struct Button {
    // Owned by the button: closed when the party changes and when the button is destroyed. It
    // stays null for the open button, which never gets BUTTON_MSG_SET_PARTY.
    HGrMaterial material;
};

// The team picture: the team colour (index 7 without one), the emblem of a guild side over it.
HGrMaterial TeamMaterial(u32 party) {
    // Shifts a solid texture, and the emblem if there is one, by the team's colour and stacks them
    // in one material. The caller owns the result. Without a colour shift both textures keep their
    // own colours.
    const PtTeamLook look = PtObserveTeamLook(party);
    const ConstColorShift *shift = ConstColorGetTeamShift(look.colorIndex);
    HGrTexture emblem = nullptr;
    if (look.emblemFile) {
        emblem = GrTextureLoad(UiArtFile(look.emblemFile), 80);
        if (emblem) {
            GrTextureRemoveLevel(emblem, 1);
            GrTextureRemoveLevel(emblem, 1);
            GrTextureUnpack(emblem, 1);
        }
    }
    HGrTexture solid = GrTextureCreateSolidColorFlags(0xFFFF0000, 80);
    // Solid and emblem get the same shift except for the first component, which ends up 0.9 apart:
    // a value of 0.5 becomes 0.2 for the solid and 1.1 for the emblem.
    if (shift && solid) GrTextureAdjustColor(solid, shift->v[0] - 0.3f, shift->v[1], shift->v[2], shift->v[3], shift->v[4]);
    if (shift && emblem) GrTextureAdjustColor(emblem, shift->v[0] + 0.6f, shift->v[1], shift->v[2], shift->v[3], shift->v[4]);
    HGrMaterial material = nullptr;
    // The solid is the base layer, so without it the result is null even if the emblem loaded, and
    // PaintButton draws no picture. Without an emblem the count is 1 and the second array entries
    // are ignored.
    if (solid) {
        const HGrTexture textures[2] = {solid, emblem};
        const u32 ops[2] = {7, GR_TEXOP_BLEND_ALPHA};
        const u32 flags[2] = {18, 2066};
        const i32 transforms[2] = {-1, -1};
        material = GrMaterialCreate(emblem ? 2 : 1, textures, ops, flags, nullptr, transforms, 0x3E0, 0);
    }
    HandleCloseSafe(solid);
    HandleCloseSafe(emblem);
    return material;
}

FrameRect Grow(FrameRect r, float by) {
    return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

// Runs per requested layer: bit 0 is the picture, bit 1 the border of a party button, bit 8 the
// hover highlight. The layer number passed to each draw call matches its bit.
void PaintButton(u32 frame, const Button *b, const FramePaintData &paint) {
    const bool open = FrameTestStyles(frame, OPEN_BUTTON_STYLE) != 0;
    const bool checked = Checked(frame) != 0, pushed = Pushed(frame) != 0, over = FrameIsMouseOver(frame);
    FrameRect content = paint.client, outer = paint.frame;
    // A checked button is drawn beyond its bounds: 4 units on each side turn a 24 by 24 frame into
    // 32 by 32.
    if (checked) {
        content = Grow(content, 4);
        outer = Grow(outer, 4);
    }
    if (paint.layers & 1u) {
        if (open)
            FrameAddImage(frame, content, s_btnImageList, pushed ? 5 : 4, 0, nullptr);
        else if (b->material)
            FrameAddTexture(frame, content, b->material, {1, -1}, {0, 1}, 0, nullptr);
    }
    if (!open && (paint.layers & (1u << 1))) {
        u32 image = 0;
        // Checked wins over pushed, and pushed over hover. Party buttons are created with
        // 0x850000, which contains the hover-only bit 0x10000, so they take image 3 or 0 while
        // unchecked.
        if (checked) image = 1;
        else if (FrameTestStyles(frame, BUTTON_STYLE_HOVER_ONLY)) image = over ? 3 : 0;
        else image = pushed ? 2 : over ? 3 : 0;
        FrameAddImage(frame, outer, s_btnImageList, image, 1, nullptr);
    }
    if ((paint.layers & (1u << 8)) && over) FrameAddImage(frame, content, s_highlightImageList, 0, 8, nullptr);
}

} // namespace

PtTeamLook PtObserveTeamLook(u32 party) {
    PtTeamLook look{PtMission().missionCliPartyGetColor(party), 0};
    // Colour 0 means the party has none, so the neutral index replaces it before the shift is
    // looked up.
    if (!look.colorIndex) look.colorIndex = NO_TEAM_COLOR;
    if (const MissionTeamTabard *tabard = PtMission().missionCliPartyGetTabard(party)) {
        const u32 index = tabard->words[5];
        // The index comes from the tabard and is checked against the table before use. Beyond it
        // the emblem file stays 0, and the team picture shows the colour alone.
        if (index < ConstGuildGetEmblemCount())
            look.emblemFile = ConstGuildGetEmblem(index);
        else
            LogPrintfA(2, "Party: emblem %u of party %u is beyond the table", index, party);
    }
    return look;
}

i32 PtObserveProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The switch must come first: its creation picks the party that SwitchParty reads on the
        // next line.
        FrameCreate(frame, SWITCH_STYLES, CHILD_SWITCH, PtObserveSwitchProc, nullptr, nullptr);
        ShowParty(frame, SwitchParty(frame));
        return 0;
    case PT_OBSERVE_MSG_COLLAPSIBLE: {
        const u32 view = FrameGetChild(frame, CHILD_ROSTER);
        if (out) *(float *)out = view ? FrameMeasureUnbounded(view).y : 0;
        return 0;
    }
    case PT_OBSERVE_MSG_SHOW_PARTY:
        // The data goes to the switch unchanged, which reads the party from word 4, where
        // PtObserveOpenRecord has it after four floats. The roster is then rebuilt from the
        // switch's answer.
        FrameSendMessage(FrameGetChild(frame, CHILD_SWITCH), SWITCH_MSG_CHOOSE, data, nullptr);
        ShowParty(frame, SwitchParty(frame));
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == CHILD_SWITCH) {
            if (n.notifyId == 6) ShowParty(frame, n.value1);
            else if (n.notifyId == 7) FrameNotifyParent(frame, 7, 0, n.value2);
        } else if (n.childCode == CHILD_ROSTER && n.notifyId == NOTIFY_SIZE) {
            u32 changed = 0;
            // The parent hears of a size notification only if the roster confirms a change.
            FrameSendMessage(n.childId, PT_ROSTER_MSG_SIZE_CHANGED, nullptr, &changed);
            if (changed) FrameNotifyParent(frame, 8, 0, 0);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The switch takes its measured height at the top and the roster the rest. At height 200
        // with one row, the switch sits at y 176 and the roster gets 200 - 24 - 8 = 168; a body
        // too low gives it 0.
        const float h = SwitchHeight(frame, size.clientWidth);
        FrameSetPosition(FrameGetChild(frame, CHILD_SWITCH), {0, size.clientHeight - h}, {size.clientWidth, h});
        if (const u32 view = FrameGetChild(frame, CHILD_ROSTER)) {
            const float rest = size.clientHeight - h - BODY_GAP;
            FrameSetPosition(view, {0, 0}, {size.clientWidth, rest > 0 ? rest : 0});
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        float height = SwitchHeight(frame, m.availWidth) + BODY_GAP;
        if (const u32 view = FrameGetChild(frame, CHILD_ROSTER)) height += FrameMeasure(view, {m.availWidth, 0}).y;
        *m.size = {m.availWidth, height};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 PtObserveSwitchProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Switch *s = hdr.param ? (Switch *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        s = new Switch{hdr.frameId, 0};
        *hdr.param = s;
        SwitchCreate(s);
        return 0;
    case FRAME_MSG_DESTROY:
        delete s;
        *hdr.param = nullptr;
        return 0;
    case SWITCH_MSG_GET_PARTY:
        ASSERTMSG(out, "partyId");
        *(u32 *)out = s->chosen;
        return 0;
    case SWITCH_MSG_CHOOSE:
        // Null data leaves the choice as it was.
        if (data) Choose(s, ((const u32 *)data)[4]);
        return 0;
    case FRAME_MSG_NOTIFY: SwitchNotify(s, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        SwitchWalk(hdr.frameId, size.clientWidth, size.clientHeight, true);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, SwitchWalk(hdr.frameId, m.availWidth, 0, false)};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 PtObserveButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = CtlBtnProc;
        *base.baseCreateParam = nullptr;
        return 0;
    }
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_btnImageList, "!s_btnImageList");
        ASSERTMSG(!s_highlightImageList, "!s_highlightImageList");
        // Both lists are shared by the class's buttons, so they are made at class registration and
        // released at unregistration, not per button.
        s_btnImageList = FrameImageListCreateFromArt(19, 7, 18, {32, 32}, {128, 64}, UiArtFile(ART_OBSERVE_BUTTONS), 6);
        s_highlightImageList =
            FrameImageListCreateFromArt(21, 14, 0x100000, {32, 32}, {32, 32}, UiArtFile(ART_HIGHLIGHT), 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_btnImageList);
        HandleCloseSafe(s_highlightImageList);
        s_btnImageList = s_highlightImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        *hdr.param = new Button{};
        // Creation and destruction go on to the base button procedure, which has its own part of
        // the work to do.
        break;
    case FRAME_MSG_DESTROY:
        if (Button *b = (Button *)*hdr.param) {
            HandleCloseSafe(b->material);
            delete b;
            *hdr.param = nullptr;
        }
        break;
    case BUTTON_MSG_SET_PARTY: {
        Button *b = (Button *)*hdr.param;
        HandleCloseSafe(b->material);
        b->material = TeamMaterial((u32)(unsigned_ptr)data);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_PAINT: PaintButton(hdr.frameId, (const Button *)*hdr.param, *(const FramePaintData *)data); return 0;
    case FRAME_MSG_GET_INSETS: {
        FrameInsets &insets = *(FrameInsets *)out;
        if (FrameTestStyles(hdr.frameId, OPEN_BUTTON_STYLE))
            insets = {0, 0, 0, 0};
        else if (Checked(hdr.frameId) || Pushed(hdr.frameId))
            insets = {2, 1, 2, 3};
        else
            insets = {2, 2, 2, 2};
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {32, 32}; return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}
