/*
 * Runs the doll as a window procedure that turns messages about an agent into messages for its
 * figure child. A heap record per frame holds the shown agent and an optional cape supplied from
 * outside; it exists from the create message to the destroy message, and the handlers read it
 * through the frame's parameter slot. Setting an agent replays model, cape, hidden parts and
 * equipment to the figure, after which registered UI messages refresh just the piece that changed.
 * Drags are judged by one shared test, and an accepted item drop is broadcast, not carried out
 * here. The drop-hint overlay has its own small procedure, whose state lives in the frame's user
 * data.
 */
#include "game/ui/game/hud/gmdoll.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/seam/charseam.h"
#include "game/seam/cpsseam.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <cstring>

namespace {

constexpr u32 FIGURE_STYLES = 0x4080, FIGURE_STYLES_BACKGROUND = 0x5080;
constexpr u32 HIGHLIGHT_STYLES = 0x80, HINT_STYLES = 0x80;
constexpr u32 CAPE_BYTES = 28;
constexpr u32 COSTUME_PARTS = 5;
constexpr u32 HERO_ALT_MODEL = 16;
// The second flag overrides the first: a map with both set hides nothing extra.
constexpr u32 MAP_FLAG_CAPES_HIDDEN = 0x40000, MAP_FLAG_CAPES_KEPT = 0x40000000;
// Bits of the overlay's user data, set and cleared independently, so both hints can show together.
constexpr u32 HINT_ACCEPT = 0x1, HINT_SLOT = 0x2;

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}

// Owned by the frame through its parameter slot. An agentId of 0 means an empty doll. The cape
// bytes count only while hasCape is set, and they survive a change of agent.
struct Doll {
    u32 frameId;
    u32 agentId;
    bool hasCape;
    u8 cape[CAPE_BYTES];
};

Doll *Record(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Doll *)*hdr.param;
}

u32 Figure(const Doll *d) {
    return FrameGetChild(d->frameId, AGENT_DOLL_CHILD_FIGURE);
}

// Does nothing when the figure child is absent. The const is cast away only because
// FrameSendMessage takes a plain void pointer.
void ToFigure(const Doll *d, u32 msg, const void *data) {
    if (const u32 figure = Figure(d)) FrameSendMessage(figure, msg, (void *)data, nullptr);
}

// Carries a number in the pointer argument itself, for messages whose data is a value and not an
// address. Going through intptr_t extends the sign, so -1 still reads as -1 when cut back to 32
// bits.
void *Value(i32 value) {
    return (void *)(intptr_t)value;
}

// Agent 0 is refused first; otherwise an empty doll would match whenever there is no controlled
// agent and the client also answers 0.
bool IsControlled(u32 agentId) {
    return agentId && agentId == Char().charCliAgentGetControlled();
}

bool IsHero(u32 agentId) {
    return agentId && Char().charCliHeroGetByAgent(agentId) != 0;
}

u32 Inventory(u32 agentId) {
    return agentId ? GmItemGetAgentInventory(agentId) : 0;
}

// Item 0 stands for an empty slot, which is how slots are cleared.
void SendSlot(const Doll *d, u32 item, u32 slot) {
    const GmDollSlot record{item, slot, 0};
    ToFigure(d, DOLL_FIGURE_MSG_SLOT, &record);
}

// Sends the appearance from the plainest source to the fullest: the player's own summary, then a
// costume with its parts, then the composite of a copy of the agent's model. More than one may go
// out in a single call, so their order decides what the figure receives last.
void RefreshModel(Doll *d) {
    const u32 agent = d->agentId;
    if (IsControlled(agent)) {
        CompositeSummary summary{};
        g_gameCompositeSeam.Get()->compositeGetSummary(nullptr, &summary);
        ToFigure(d, DOLL_FIGURE_MSG_MODEL, nullptr);
        ToFigure(d, DOLL_FIGURE_MSG_SUMMARY, &summary);
    }
    if (const void *costume = Char().charCliAgentGetTabard(agent)) {
        ToFigure(d, DOLL_FIGURE_MSG_MODEL, nullptr);
        ToFigure(d, DOLL_FIGURE_MSG_SUMMARY, costume);
        for (u32 part = 0; part < COSTUME_PARTS; ++part) {
            // The getter fills value and extra in place. A part it has no answer for is skipped,
            // so no zeroed part record is sent.
            GmDollPart record{part, 0, 0};
            if (Char().charCliAgentGetCostumePart(agent, part, &record.value, &record.extra))
                ToFigure(d, DOLL_FIGURE_MSG_PART, &record);
        }
    }
    // The figure borrows the copy's composite: it keeps dressing the model (armour parts arrive later).
    void *model = nullptr, *composite = nullptr;
    g_uiAvSeam.Get()->avMakeCharDoll(agent, &model, &composite);
    if (composite) {
        const bool alt = IsHero(agent) && Char().charCliHeroGetByAgent(agent) == HERO_ALT_MODEL;
        ToFigure(d, alt ? DOLL_FIGURE_MSG_MODEL_ALT : DOLL_FIGURE_MSG_MODEL, composite);
    }
    // Closed only after the send, so the composite handle is still open while the figure handles
    // the message. The model handle is never passed on, but it is released here too.
    HandleCloseSafe(composite);
    HandleCloseSafe(model);
}

// A supplied cape wins over the guild's, and the guild's is used only for the controlled
// character. In other cases null is still sent, so the figure is told that there is no cape.
void RefreshCape(const Doll *d) {
    const u8 *cape = nullptr;
    if (d->hasCape)
        cape = d->cape;
    else if (IsControlled(d->agentId))
        cape = g_uiGuildCliSeam.Get()->guildCliGetTabard(0);
    ToFigure(d, DOLL_FIGURE_MSG_CAPE, cape);
}

// Hide bits of the figure's four optional parts from the controlled character's display bits: a part is
// hidden when its bit (one set in outposts, another in game maps) is clear.
u32 HideBits() {
    const u32 v = Char().charCliGetStatsVis();
    const u32 map = g_missionCliSeam.Get()->missionCliGetMap();
    // Outposts use the odd-numbered bits. With v = 0x2A the bits 0x2, 0x8 and 0x20 are set and
    // 0x80 is clear, so the result is 8 and only the fourth part is hidden.
    if (map == MISSION_MAP_OUTPOST)
        return (v & 0x2 ? 0 : 1) | (v & 0x8 ? 0 : 2) | (v & 0x20 ? 0 : 4) | (v & 0x80 ? 0 : 8);
    // Other maps use the even-numbered bits, so the same v = 0x2A has none of them set and gives
    // 15, hiding the four parts.
    u32 hide = (v & 0x1 ? 0 : 1) | (v & 0x4 ? 0 : 2) | (v & 0x10 ? 0 : 4) | (v & 0x40 ? 0 : 8);
    const u32 mapId = g_missionCliSeam.Get()->missionCliGetMapId();
    // The bound check keeps an unknown map id from indexing past the mission table; such a map
    // just keeps the player's own choice.
    if (mapId < MISSIONS) {
        const u32 flags = ConstMissionGetClientData(mapId)->flags;
        if ((flags & MAP_FLAG_CAPES_HIDDEN) && !(flags & MAP_FLAG_CAPES_KEPT)) hide |= 0xC;
    }
    return hide;
}

void RefreshVisibility(const Doll *d) {
    // The display bits describe the controlled character, so for another agent they say nothing
    // and no part is hidden on their account.
    u32 hide = IsControlled(d->agentId) ? HideBits() : 0;
    // A supplied cape forces the first part to show and hides the third and fourth, whatever the
    // player chose: a mask of 0x3 becomes 0xE.
    if (d->hasCape) hide = (hide & ~1u) | 0xC;
    const GmDollHide record{-1, hide};
    ToFigure(d, DOLL_FIGURE_MSG_HIDE, &record);
}

// Setting the agent already shown is a no-op, so callers may repeat it cheaply. The new id is
// stored before anything else because the refresh helpers read it from the record.
void SetAgent(Doll *d, u32 agentId) {
    if (agentId == d->agentId) return;
    d->agentId = agentId;
    const u32 figure = Figure(d);
    FrameShow(figure, agentId ? 1 : 0);
    if (!agentId) FrameClearTip(figure);
    // Blanks the full range first, because the loop further down may fill only two slots and the
    // previous agent's items would stay in the rest.
    for (u32 slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) SendSlot(d, 0, slot);
    if (!agentId) return;
    RefreshModel(d);
    RefreshCape(d);
    RefreshVisibility(d);
    const u32 inventory = Inventory(agentId);
    // An agent in a costume gets only slots 0 and 1 from its equipment; the others stay blank so
    // that armour does not go on over the costume.
    const u32 slots = Char().charCliAgentGetTabard(agentId) ? 2 : ITEM_EQUIP_SLOTS;
    for (u32 slot = 0; slot < slots; ++slot) {
        bool visible = false;
        const u32 item =
            inventory ? g_uiItemCliSeam.Get()->itemCliInventoryGetEquipped(inventory, slot, &visible) : 0;
        SendSlot(d, visible ? item : 0, slot);
    }
    if (FrameTestStyles(d->frameId, AGENT_DOLL_STYLE_NAME_TIP)) {
        const wchar *name = Char().charCliAgentGetName(agentId);
        if (name && *name) {
            // The size is in bytes and includes the terminator: a five-letter name is passed as
            // six characters.
            FrameSetTip(figure, 0, UiTipTextProc, name, (StrLen(name) + 1) * sizeof(wchar));
            FrameSetTipPlacement(figure, 4, 2, {0, 0});
        }
    }
}

// The drop-hint overlay, made when first asked for.
u32 Hint(const Doll *d) {
    // The child code is enough to find the overlay again, so the record keeps no id for it.
    if (const u32 hint = FrameGetChild(d->frameId, AGENT_DOLL_CHILD_HINT)) return hint;
    const u32 hint = FrameCreate(d->frameId, HINT_STYLES, AGENT_DOLL_CHILD_HINT, GmAgentDollSlotHintProc,
                                 nullptr, nullptr);
    FrameSetLayer(hint, 2);
    FrameSetMouseFlags(hint, 0, (u32)-1);
    return hint;
}

// Returns the accept code for a drag, or 0 to refuse it. Both the hover and the drop use it, so
// they cannot disagree on the rules. Gold is taken only for the controlled character, and only
// when the amount that can be withdrawn is not zero.
i32 DragAccept(const Doll *d, const FrameDragTargetMsg &drag) {
    if (drag.kind == DRAG_KIND_GOLD)
        return IsControlled(d->agentId) && GmGoldGetMaxWithdraw() ? AGENT_DOLL_ACCEPT_GOLD : 0;
    // The payload is read as an item id just below, so a null one has to be refused here. An agent
    // without an inventory cannot take items.
    if (drag.kind != DRAG_KIND_ITEM || !drag.payload || !Inventory(d->agentId)) return 0;
    const u32 item = *(const u32 *)drag.payload;
    const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
    if (!items.itemCliCanEquip(item)) return 0;
    const bool armour = GmItemMaskHasArmor(items.itemCliGetEquipSlotMask(item) & EQUIP_MASK_ALL);
    // Only the pairing of armour and hero is refused: a hero may take an item whose slot mask
    // holds no armour, and a non-hero may take either.
    return !armour || !IsHero(d->agentId) ? AGENT_DOLL_ACCEPT_ITEM : 0;
}

// Message data may be null, so words is tested before it is read. The agent or inventory must also
// be non-zero, or an empty doll would react to a message that carries 0.
void OnUiMessage(Doll *d, u32 msgId, const void *data) {
    const u32 *words = (const u32 *)data;
    switch (msgId) {
    case UI_MSG_AGENT_CHAR_CREATED:
        if (words && d->agentId && words[0] == d->agentId) RefreshModel(d);
        break;
    case UI_MSG_HERO_APPEARANCE_CHANGED:
        // Here the agent is the second word, unlike the creation message above, where it is the
        // first.
        if (words && d->agentId && words[1] == d->agentId) RefreshModel(d);
        break;
    case UI_MSG_CHAR_VISIBILITY_FLAGS:
        if (IsControlled(d->agentId)) RefreshVisibility(d);
        break;
    case UI_MSG_GUILD_CHANGED:
    case UI_MSG_GUILD_DATA_CHANGED:
    // These are not matched against the agent, since RefreshCape itself works out whether the
    // guild cape applies.
    case UI_MSG_GUILD_TABARD_CHANGED: RefreshCape(d); break;
    case UI_MSG_EQUIPMENT_CHANGED: {
        // {inventory, item, slot, visible}
        const u32 inventory = Inventory(d->agentId);
        if (words && inventory && words[0] == inventory) SendSlot(d, words[3] ? words[1] : 0, words[2]);
        break;
    }
    case UI_MSG_ITEM_UNEQUIPPED: {
        // {inventory, .., slot}
        const u32 inventory = Inventory(d->agentId);
        if (words && inventory && words[0] == inventory) SendSlot(d, 0, words[2]);
        break;
    }
    }
}

// The frame registers for exactly these ids when it is created, so a new case in OnUiMessage also
// needs an entry here to be delivered.
const u32 UI_MESSAGES[] = {UI_MSG_AGENT_CHAR_CREATED,    UI_MSG_HERO_APPEARANCE_CHANGED,
                           UI_MSG_CHAR_VISIBILITY_FLAGS, UI_MSG_GUILD_CHANGED,
                           UI_MSG_GUILD_DATA_CHANGED,    UI_MSG_GUILD_TABARD_CHANGED,
                           UI_MSG_EQUIPMENT_CHANGED,     UI_MSG_ITEM_UNEQUIPPED};

void OnCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    // Starts with agent 0, which is why the figure is hidden below until SetAgent shows it.
    Doll *d = new Doll{hdr.frameId, 0, false, {}};
    *hdr.param = d;
    if (FrameTestStyles(hdr.frameId, AGENT_DOLL_STYLE_HIGHLIGHT)) {
        const u32 highlight = FrameCreate(hdr.frameId, HIGHLIGHT_STYLES, AGENT_DOLL_CHILD_HIGHLIGHT,
                                          UiCtlHighlightProc, nullptr, nullptr);
        FrameSubclass(highlight, UiCtlHighlightProc, 0);
        FrameSetLayer(highlight, 1);
        FrameSetMouseFlags(highlight, 0, (u32)-1);
    }
    const u32 styles = FrameTestStyles(hdr.frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)
                           ? FIGURE_STYLES_BACKGROUND
                           : FIGURE_STYLES;
    const u32 figure = FrameCreate(hdr.frameId, styles, AGENT_DOLL_CHILD_FIGURE,
                                   g_uiGameViewSeam.Get()->gmDollProc, nullptr, nullptr);
    FrameSetLayer(figure, 0);
    FrameShow(figure, 0);
    FrameSetMouseFlags(hdr.frameId, 8, 0);
    for (u32 msg : UI_MESSAGES) FrameRegisterMessage(hdr.frameId, msg);
}

} // namespace

i32 GmAgentDollProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Class messages below DOLL_MSG_EX belong to the figure, so one sent to the doll by mistake
    // stops here instead of being silently ignored.
    ASSERTMSG(!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX)),
              "!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))");
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        // The slot is nulled after the delete, so a UI message arriving later fails the test in
        // the default branch and never reaches the freed record.
        delete (Doll *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Children are stacked over the full client area. The highlight and the overlay may not
        // exist, so missing codes are skipped.
        for (u32 code = 0; code <= AGENT_DOLL_CHILD_HINT; ++code)
            if (const u32 child = FrameGetChild(hdr.frameId, code))
                FrameSetPosition(child, {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    case GM_AGENT_DOLL_MSG_SET_AGENT: SetAgent(Record(hdr), (u32)(unsigned_ptr)data); return 0;
    case GM_AGENT_DOLL_MSG_BACKGROUND: {
        const Doll *d = Record(hdr);
        ASSERTMSG(FrameTestStyles(d->frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND),
                  "FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)");
        ToFigure(d, DOLL_FIGURE_MSG_BACKGROUND, data);
        if (!d->agentId) {
            // An empty doll shows a plain figure before its background.
            CompositeSummary summary{};
            g_gameCompositeSeam.Get()->compositeGetSummary(nullptr, &summary);
            ToFigure(d, DOLL_FIGURE_MSG_SUMMARY, &summary);
            ToFigure(d, DOLL_FIGURE_MSG_OFFSET, Value(-1));
        }
        return 0;
    }
    case GM_AGENT_DOLL_MSG_HINT_ACCEPT:
    case GM_AGENT_DOLL_MSG_HINT_SLOT:
        // Both hint messages create the overlay if needed, even when the flag being sent is null
        // and only clears a bit.
        FrameSendMessage(Hint(Record(hdr)),
                         hdr.msgId == GM_AGENT_DOLL_MSG_HINT_ACCEPT ? FRAME_MSG_EX : FRAME_MSG_EX + 1, data,
                         nullptr);
        return 0;
    case GM_AGENT_DOLL_MSG_FIGURE_77: ToFigure(Record(hdr), DOLL_FIGURE_MSG_77, data); return 0;
    case GM_AGENT_DOLL_MSG_CAPE: {
        Doll *d = Record(hdr);
        // Null drops the supplied cape and falls back to RefreshCape's own choice. Otherwise the
        // bytes are copied, so later refreshes can resend them without the caller's buffer.
        // Visibility follows because the hide mask depends on hasCape.
        d->hasCape = data != nullptr;
        if (data) memcpy(d->cape, data, CAPE_BYTES);
        RefreshCape(d);
        RefreshVisibility(d);
        return 0;
    }
    case GM_AGENT_DOLL_MSG_POSE: {
        const Doll *d = Record(hdr);
        const GmDollPose *pose = (const GmDollPose *)data;
        ToFigure(d, DOLL_FIGURE_MSG_POSE, pose);
        // The offset goes out with each pose, so leaving kind 3 puts it back to 0. A null pose
        // also gives 0.
        ToFigure(d, DOLL_FIGURE_MSG_OFFSET, Value(pose && pose->kind == 3 && pose->value ? -144 : 0));
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // The figure's two notifications are renumbered into the doll's own range and keep their
        // values; others take the default path.
        if (notify.childCode == AGENT_DOLL_CHILD_FIGURE &&
            (notify.notifyId == FRAME_NOTIFY_EX || notify.notifyId == FRAME_NOTIFY_EX + 1)) {
            FrameNotifyParent(hdr.frameId,
                              notify.notifyId == FRAME_NOTIFY_EX ? AGENT_DOLL_NOTIFY_FIGURE6
                                                                 : AGENT_DOLL_NOTIFY_FIGURE7,
                              notify.value1, notify.value2);
            return 0;
        }
        break;
    }
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        if (drag.accept) *drag.accept = DragAccept(Record(hdr), drag);
        return 0;
    }
    case FRAME_MSG_DROP: {
        const Doll *d = Record(hdr);
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        // Judged again at the moment of the drop, since the agent or the item may have changed
        // since the last hover. A non-zero result for an item also guarantees that the payload can
        // be read.
        if (drag.kind == DRAG_KIND_ITEM && DragAccept(d, drag) == AGENT_DOLL_ACCEPT_ITEM) {
            UiMsgEquipDrop drop{*(const u32 *)drag.payload, d->agentId};
            FrameBroadcastMessage(UI_MSG_EQUIP_DROP, &drop, nullptr);
        }
        return 0;
    }
    default:
        // Without the parameter test, a UI message outside the record's lifetime would trip the
        // assertion in Record.
        if (hdr.msgId >= UI_MSG_FIRST && *hdr.param) {
            OnUiMessage(Record(hdr), hdr.msgId, data);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmAgentDollSlotHintProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_EX:
    case FRAME_MSG_EX + 1: {
        const u32 bit = hdr.msgId == FRAME_MSG_EX ? HINT_ACCEPT : HINT_SLOT;
        const u32 before = FrameGetUserData(hdr.frameId);
        // Only the bit for this message changes: with 0x1 already set, turning the slot hint on
        // gives 0x3. An unchanged value causes no repaint.
        const u32 after = data ? before | bit : before & ~bit;
        if (after != before) {
            FrameSetUserData(hdr.frameId, after);
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const u32 flags = FrameGetUserData(hdr.frameId);
        // The art reaches 4 units past the client area on each side, so a 100 by 200 client is
        // drawn from (-4, -4) to (104, 204).
        const FrameRect r{paint.client.x0 - 4, paint.client.y0 - 4, paint.client.x1 + 4, paint.client.y1 + 4};
        // The two hints paint in different layers, 0 and 5, and the tested bit matches the layer
        // passed to the draw call. They are separate tests because one paint message may ask for
        // both layers.
        if ((paint.layers & 1) && (flags & HINT_SLOT))
            FrameAddArtGrid(hdr.frameId, r, UiArtFile(AGENT_DOLL_HINT_ART), {32, 32}, 7, 26, 0, nullptr);
        if ((paint.layers & (1u << 5)) && (flags & HINT_ACCEPT))
            FrameAddArtGrid(hdr.frameId, r, UiArtFile(AGENT_DOLL_HINT_ART), {32, 32}, 14, 26, 5, nullptr);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}
