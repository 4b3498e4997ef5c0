// The attribute list: one row per attribute of a character with its name, its level and the two point
// buttons that ask the character client to raise or lower a rank. Every value follows the client's
// messages.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/img/imgfmt.h"
#include "game/char/cli/chcliattrib.h"
#include "game/const/constattrib.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/panels/attrib.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/uiart.h"

namespace {

// Checked by the increase button only while a map is loaded, that is while the map id is not 0. On
// such a map the flag keeps ranks from being raised, however many points the agent has.
constexpr u32 MAP_FLAG_NO_RAISE = 0x40000;
constexpr u32 COLOR_NAME = 0xFFFFEAB8;

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}

// The create parameter shared by a row, its two point buttons and its level display. Callers pass
// the address of a local, so each receiver copies both ids out while handling its create message
// and must not keep the pointer.
struct AttribRecord {
    u32 agentId, attribute;
};

// Child 0 of the list is the view made in AttribListProc. The frame list calls are addressed to
// this view, not to the CtlFrameListProc page described to it, so the view has to keep child id 0.
u32 Items(u32 list) {
    return FrameGetChild(list, 0);
}

// ---- The point buttons' skin: 8 images of 32 x 32 in one sheet, a row per kind (decrease, increase), a
// column per state (normal, hover or focus, pushed, disabled).
HFrameImageList s_pointImages;
// The edge of one image, used both to cut the sheet and to place it in the button. The sheet size
// of 128 x 64 must stay four of these wide and two high, because the image index counts four to a
// row.
constexpr u32 POINT_IMAGE = 32;
constexpr u32 COLOR_CAPTION = 0xFFF0F0F0, COLOR_CAPTION_HOT = 0xFFFFF5DF, COLOR_CAPTION_DIM = 0xFFA0A0A0;
constexpr u32 CAPTION_LAYER = 6, CAPTION_FONT_FLAGS = 0x40;

// Keyboard focus counts the same as the mouse here, so a focused button shows the hover image and
// caption colour. The sideways caption shift in the skin follows the mouse alone.
bool PointBtnHot(u32 button) {
    return FrameIsMouseOver(button) || FrameHasKeyFocus(button);
}

// The image square centred in the button.
FrameRect PointSquare(const FrameRect &rect) {
    // The image is never scaled. A button from x 0 to 40 gives (0 + 40 - 32) / 2 = 4, so the image
    // spans 4 to 36. A button narrower than 32 gives a negative offset, and the image overhangs
    // equally on both sides.
    const float x = (rect.x0 + rect.x1 - POINT_IMAGE) / 2, y = (rect.y0 + rect.y1 - POINT_IMAGE) / 2;
    return {x, y, x + POINT_IMAGE, y + POINT_IMAGE};
}

// ---- Point buttons.
class AttribBtn {
public:
    // Must stay virtual: AttribBtnDispatch deletes the object through a pointer to this base
    // class.
    virtual ~AttribBtn() = default;
    virtual void Update() {}
    virtual u32 GetKind() const { return 0; }
    virtual void Click() {}
    virtual void SetTip() {}
    // Separate from construction so that the virtual calls reach the subclass. The button has to
    // exist before Update, which writes its caption and enabled state through Button().
    void Create(u32 frame, const AttribRecord &record) {
        m_frame = frame;
        m_agent = record.agentId;
        m_attribute = record.attribute;
        const u32 button = FrameCreate(frame, 0x20080, 0, CtlBtnProc, nullptr, nullptr);
        // The kind travels in the button's user data because the skin procedure sees only the
        // button frame, not this object. There it selects the image row and the caption offset.
        FrameSetUserData(button, GetKind());
        FrameSubclass(button, AttribBtnSkinProc, 0);
        Update();
        SetTip();
        // Registered on the outer frame, whose procedure can reach the object. The points message
        // matters even when the attribute itself is unchanged, since the increase button compares
        // the agent's points with the next cost.
        FrameRegisterMessage(frame, UI_MSG_ATTRIB_POINTS_CHANGED);
        FrameRegisterMessage(frame, UI_MSG_ATTRIB_CHANGED);
    }
    u32 m_frame = 0, m_agent = 0, m_attribute = 0;

protected:
    // Looked up anew on each use instead of being cached. The result can be null, so both Update
    // methods test it and hide the button in that case.
    const CharAttrib *Record() const { return Char().charCliAgentGetAttributeRecord(m_agent, m_attribute); }
    u32 Button() const { return FrameGetChild(m_frame, 0); }
    void SetCaption(i32 value) const {
        CtlBtnSetCodedText(Button(), TextEncode(4, {TextParamNumber(1, (u32)value)}));
    }
};

class AttribDecBtn final : public AttribBtn {
public:
    void Update() override {
        const CharAttrib *a = Record();
        // At base rank 0 there is nothing to lower, so the button is hidden. The test uses the
        // base rank and not the current value, which can differ from it. The row keeps the space
        // free, as its layout does not depend on visibility.
        const bool shown = a && a->baseValue != 0;
        FrameShow(m_frame, shown ? 1 : 0);
        if (!shown) return;
        SetCaption(a->cost);
        const MissionCliProcs &m = *g_missionCliSeam.Get();
        // Lowering is allowed with no map loaded or under PvP rules. The lower section of the
        // tooltip adds text 710 under exactly the opposite condition, so the two tests must be
        // changed together.
        FrameEnable(Button(), m.missionCliGetMap() == 0 || m.missionCliIsPvpRules() ? 1 : 0);
    }
    u32 GetKind() const override { return 0; }
    void Click() override { Char().charCliAttribLower(m_agent, m_attribute); }
    void SetTip() override { GmTipCharAttribSet(m_frame, m_agent, m_attribute, ATTRIB_TIP_LOWER, 10, 5, {-13, 0}); }
};

class AttribIncBtn final : public AttribBtn {
public:
    void Update() override {
        const CharAttrib *a = Record();
        // A next cost of -1 means that no further rank can be bought, so the button is hidden. A
        // rank that is merely too expensive keeps it visible but disabled.
        const bool shown = a && a->nextCost != -1;
        FrameShow(m_frame, shown ? 1 : 0);
        if (!shown) return;
        SetCaption(a->nextCost);
        const MissionCliProcs &m = *g_missionCliSeam.Get();
        // Having exactly the cost is enough: with a next cost of 7, 7 points enable the button and
        // 6 do not. The map flag below can only take the permission away.
        bool enabled = Char().charCliAgentGetAttributePoints(m_agent) >= a->nextCost;
        if (m.missionCliGetMap() != 0 && (m.missionCliGetMapFlags() & MAP_FLAG_NO_RAISE)) enabled = false;
        FrameEnable(Button(), enabled ? 1 : 0);
    }
    u32 GetKind() const override { return 1; }
    void Click() override { Char().charCliAttribRaise(m_agent, m_attribute); }
    void SetTip() override { GmTipCharAttribSet(m_frame, m_agent, m_attribute, ATTRIB_TIP_RAISE, 10, 5, {-46, 0}); }
};

// Handles everything after creation for both kinds of button. The object comes from the frame's
// parameter slot, which BtnProc fills, and messages not handled here go on to the default
// procedure.
i32 AttribBtnDispatch(const FrameMsgHdr &hdr, void *data, void *out) {
    AttribBtn *b = hdr.param ? (AttribBtn *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_DESTROY:
        delete b;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY:
        // The click only sends a request to the character client. Caption and state stay as they
        // are until one of the two messages below arrives and runs Update.
        if (((const FrameNotifyData *)data)->notifyId == 6) b->Click();
        return 0;
    case UI_MSG_ATTRIB_POINTS_CHANGED:
        // The first word of the pair is the agent id. Points belong to the agent and not to one
        // attribute, so every button of that agent updates.
        if (data && ((const GameMsgPair *)data)->a == b->m_agent) b->Update();
        return 0;
    case UI_MSG_ATTRIB_CHANGED:
        // Agent and attribute must both match, as the message reaches the buttons of all rows and
        // a change concerns one of them.
        if (data && ((const UiMsgAttribChanged *)data)->agentId == b->m_agent &&
            ((const UiMsgAttribChanged *)data)->attribute == b->m_attribute)
            b->Update();
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {32, 32};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(hdr.frameId, 0), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

template <class T> i32 BtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        ASSERTMSG(GuildCreateParam<AttribRecord>(data), "createParam");
        // The object goes into the slot before Create runs, so a message that reaches the frame
        // during Create already finds it.
        T *b = new T;
        *hdr.param = b;
        b->Create(hdr.frameId, *GuildCreateParam<AttribRecord>(data));
        return 0;
    }
    return AttribBtnDispatch(hdr, data, out);
}

} // namespace

i32 AttribDecBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return BtnProc<AttribDecBtn>(hdr, data, out);
}
i32 AttribIncBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return BtnProc<AttribIncBtn>(hdr, data, out);
}

u32 AttribLevelColor(i32 level, i32 base) {
    // Negative levels count as 0 before the comparison, so level -2 with base 0 gets the neutral
    // colour. For base 10, level 8 gives the reduced colour 0xFFE65046, level 12 the raised colour
    // 0xFF4BB3F6 and level 10 the neutral one.
    if (level < 0) level = 0;
    return level < base ? 0xFFE65046 : level > base ? 0xFF4BB3F6 : 0xFFF0F0F0;
}

namespace {

// ---- Level display.
void LevelUpdate(u32 frame) {
    const u32 agent = FrameGetUserData(frame);
    // A frame has one user data value, and two ids are needed: the agent is kept on the display
    // itself, the attribute on its label. The change message below compares against the same two
    // places.
    const u32 attribute = FrameGetUserData(FrameGetChild(frame, 0));
    const CharAttrib *a = Char().charCliAgentGetAttributeRecord(agent, attribute);
    const i32 level = a && a->value > 0 ? a->value : 0;
    const u32 label = FrameGetChild(frame, 0);
    FrameSendMessage(label, CTLTEXT_MSG_SET_CODED_TEXT, (void *)TextEncode(4, {TextParamNumber(1, (u32)level)}), nullptr);
    u32 color = AttribLevelColor(level, a ? a->baseValue : 0);
    FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
}

i32 AttribLevelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const AttribRecord &r = *GuildCreateParam<AttribRecord>(data);
        FrameSetUserData(frame, r.agentId);
        const u32 label = FrameCreate(frame, 0xA4000, 0, UiCtlTextProc, nullptr, nullptr);
        FrameSetUserData(label, r.attribute);
        FrameSubclass(frame, UiCtlHighlightProc, 0);
        GmTipCharAttribSet(frame, r.agentId, r.attribute, ATTRIB_TIP_LEVEL, 10, 5, {-79, 0});
        // Needs the label and both user data values, so it comes after they are set.
        LevelUpdate(frame);
        FrameRegisterMessage(frame, UI_MSG_ATTRIB_CHANGED);
        return 0;
    }
    case UI_MSG_ATTRIB_CHANGED:
        if (data && ((const UiMsgAttribChanged *)data)->agentId == FrameGetUserData(frame) &&
            ((const UiMsgAttribChanged *)data)->attribute == FrameGetUserData(FrameGetChild(frame, 0)))
            LevelUpdate(frame);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {32, 24};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The label is inset by one unit at top and bottom: a display 24 high gives a label 22
        // high at y 1. The test keeps the height from going negative while the frame is very
        // small.
        FrameSetPosition(FrameGetChild(frame, 0), {0, 1}, {size.clientWidth, size.clientHeight > 2 ? size.clientHeight - 2 : 0});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Row.
i32 AttribListItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 row = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(GuildCreateParam<AttribRecord>(data), "createParam");
        AttribRecord r = *GuildCreateParam<AttribRecord>(data);
        ASSERTMSG(r.attribute < CHAR_ATTRIBS, "attribute < CHAR_ATTRIBS");
        FrameCreate(row, 0, ATTRIB_ROW_DEC, AttribDecBtnProc, &r, u"BtnDec");
        FrameCreate(row, 0, ATTRIB_ROW_INC, AttribIncBtnProc, &r, u"BtnInc");
        FrameCreate(row, 0, ATTRIB_ROW_LEVEL, AttribLevelProc, &r, u"Level");
        const u32 name = FrameCreate(row, 0xA0000, ATTRIB_ROW_NAME, UiCtlTextProc,
                                     (void *)TextEncodeId(ConstAttribGetNameText(r.attribute)), u"Name");
        u32 color = COLOR_NAME;
        FrameSendMessage(name, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        FrameSetMouseFlags(name, 16, 0);
        // No section bits are given, so the name's tooltip holds the attribute's name and
        // description instead of ranks and costs.
        GmTipCharAttribSet(name, r.agentId, r.attribute, 0, 10, 3, {0, 0});
        FrameApplyForm(row, u"Attributes-ListItem");
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, 32};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        // Name at the left, then the decrease button, the level and the increase button at the right.
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The three right-hand parts take 32 + 40 + 32 = 104 units. In a row 200 wide the name
        // covers 0 to 96, the decrease button 96 to 128, the level 128 to 168 and the increase
        // button 168 to 200. The name shrinks to 0 in a row narrower than 104.
        const float w = size.clientWidth, h = size.clientHeight;
        FrameSetPosition(FrameGetChild(row, ATTRIB_ROW_INC), {w - 32, 0}, {32, h});
        FrameSetPosition(FrameGetChild(row, ATTRIB_ROW_LEVEL), {w - 72, 4}, {40, h - 8 > 0 ? h - 8 : 0});
        FrameSetPosition(FrameGetChild(row, ATTRIB_ROW_DEC), {w - 104, 0}, {32, h});
        FrameSetPosition(FrameGetChild(row, ATTRIB_ROW_NAME), {0, 0}, {w > 104 ? w - 104 : 0, h});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// The attribute serves as the item's id in the frame list, which is how AttribListGetRow finds the
// row again. An attribute out of range or one that already has a row is ignored, so callers may
// repeat an add without making duplicates.
void AddRow(u32 list, u32 agent, u32 attribute) {
    if (attribute >= CHAR_ATTRIBS || CtlFrameListGetItemFrameId(Items(list), attribute)) return;
    AttribRecord r{agent, attribute};
    CtlFrameListAddItem(Items(list), 0, attribute, AttribListItemProc, &r);
}

void Rebuild(u32 list) {
    // Message 70 has to go first: AddRow passes over an attribute that still has a row, and such a
    // row would keep the agent id it was created with. With agent 0 the function stops here and
    // adds nothing.
    CtlSendMsg70(Items(list));
    const u32 agent = FrameGetUserData(list);
    if (!agent) return;
    u32 cursor = 0, attribute = 0, rank = 0;
    while (Char().charCliAgentEnumAttributes(agent, &cursor, &attribute, &rank)) AddRow(list, agent, attribute);
}

} // namespace

i32 AttribBtnSkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // The image sheet is created once for the class and shared by all buttons that use this
        // skin. It is released when the class is unregistered, and the handle is cleared so that a
        // later registration passes this check.
        ASSERTMSG(!s_pointImages, "!s_pointImages");
        s_pointImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {POINT_IMAGE, POINT_IMAGE},
                                                    {128, 64}, UiArtFile(ATTRIB_ART_POINT_BUTTONS), 8);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_pointImages);
        s_pointImages = nullptr;
        return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind == 0) {
            const u32 button = hdr.frameId;
            // The order of the tests sets the priority: disabled beats pushed, and pushed beats
            // hover or focus. The index is kind * 4 + state, so a pushed increase button uses
            // image 1 * 4 + 2 = 6.
            const u32 state = !FrameIsEnabled(button)       ? 3
                              : CtlBtnIsPushed(button) == 1 ? 2
                              : PointBtnHot(button)         ? 1
                                                            : 0;
            FrameAddImage(button, PointSquare(add.rect), s_pointImages, FrameGetUserData(button) * 4 + state,
                          add.layer, (HGrModel *)add.model);
            return 1;
        }
        // Content of kind 1 is reported as handled without drawing anything, which keeps the base
        // skin from adding its own. Other kinds still go to the base procedure.
        if (add.kind == 1) return 1;
        break;
    }
    case CTL_BTN_MSG_DRAW_CAPTION: {
        const FrameTextMsgData &caption = *(const FrameTextMsgData *)data;
        const u32 button = hdr.frameId;
        const bool enabled = FrameIsEnabled(button) != 0, hot = PointBtnHot(button);
        // The caption is placed relative to the image square, not to the button's rectangle. An
        // increase button under the mouse, enabled and not pushed, is shifted by (-1, -2), and
        // pushing it makes that (-1, -3). A disabled button moves one further unit left and up.
        float dx = FrameIsMouseOver(button) ? -1.0f : 0.0f, dy;
        if (FrameGetUserData(button) == 0)
            dy = -1;
        else
            dy = CtlBtnIsPushed(button) == 1 ? -3.0f : -2.0f;
        if (!enabled) dx -= 1, dy -= 1;
        FrameRect square = PointSquare(caption.rect);
        square = {square.x0 + dx, square.y0 + dy, square.x1 + dx, square.y1 + dy};
        FrameAddText(button, caption.text, caption.textStyle, square, caption.value1,
                     FRAME_TEXT_STYLE_DEFAULT, caption.value2 | CAPTION_FONT_FLAGS,
                     !enabled ? COLOR_CAPTION_DIM
                     : hot    ? COLOR_CAPTION_HOT
                              : COLOR_CAPTION,
                     (FrameTextParams *)caption.data, (TArray<HGrModel> *)caption.models, CAPTION_LAYER);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

void AttribListSetAgent(u32 list, u32 agentId) {
    FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, (void *)(unsigned_ptr)agentId, nullptr);
}

u32 AttribListGetRow(u32 list, u32 attribute) {
    return CtlFrameListGetItemFrameId(Items(list), attribute);
}

i32 AttribListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 list = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CtlViewFrameDesc page{0, CtlFrameListProc, nullptr};
        const u32 view = FrameCreate(list, 0x20280, 0, UiCtlViewProc, &page, nullptr);
        if (!FrameTestStyles(list, 0x1000)) FrameSubclass(view, UiCtlHighlightProc, 0);
        // The list listens only for events that can change which rows exist. The agent's points
        // are left out because the buttons follow them on their own.
        for (u32 msg : {UI_MSG_ATTRIB_REMOVED, UI_MSG_ATTRIB_CHANGED, UI_MSG_AGENT_PROFESSIONS_SET})
            FrameRegisterMessage(list, msg);
        return 0;
    }
    case ATTRIB_LIST_MSG_SET_AGENT: {
        const u32 agent = (u32)(unsigned_ptr)data;
        if (agent == FrameGetUserData(list)) return 0;
        // The agent must be stored before Rebuild, which reads it from the user data. The value 0
        // stands for no agent, and the handlers below test for it so that a message with agent id
        // 0 does not match an empty list.
        FrameSetUserData(list, agent);
        Rebuild(list);
        return 0;
    }
    case UI_MSG_ATTRIB_REMOVED:
        if (data && ((const GameMsgPair *)data)->a == FrameGetUserData(list) && FrameGetUserData(list))
            if (AttribListGetRow(list, ((const GameMsgPair *)data)->b))
                CtlSendMsg72Value(Items(list), ((const GameMsgPair *)data)->b);
        return 0;
    case UI_MSG_ATTRIB_CHANGED:
        // Only adds a missing row, for instance when an attribute appears for the first time. A
        // row that exists is left alone by AddRow and refreshes its own parts.
        if (data && FrameGetUserData(list) && ((const UiMsgAttribChanged *)data)->agentId == FrameGetUserData(list))
            AddRow(list, FrameGetUserData(list), ((const UiMsgAttribChanged *)data)->attribute);
        return 0;
    case UI_MSG_AGENT_PROFESSIONS_SET:
        // New professions can bring a different set of attributes, so the rows are enumerated
        // again instead of being patched one by one.
        if (data && FrameGetUserData(list) && *(const u32 *)data == FrameGetUserData(list)) Rebuild(list);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = FrameMeasure(Items(list), {measure.availWidth, measure.availHeight});
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(Items(list), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
