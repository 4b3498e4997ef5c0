// Character creation's appearance pages: the appearance group with four pickers (hair style, hair colour,
// face, skin colour), each a grid of small 3-D previews of the character with one choice applied; the body
// scale page with a slider for the height beside the character; and one colour picker per armour piece.
// Every choice goes straight into the creation context, and the pages follow its announcements.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frint.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/cli/chcliapi.h"
#include "game/const/tool/constitemcolor.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/ui/char/crint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlcolorpick.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/uiapi.h"
#include "game/ui/uipregame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr u32 LABEL_COLOR = 0xffffeab8;
constexpr u32 FONT_VALUE = 16;
constexpr u32 STATE_APPEARANCE = 3, STATE_BODY = 4;
// The four codes must stay consecutive, because Picker::OnCreate registers them with a loop from
// KEY_UP to KEY_DOWN.
constexpr u32 KEY_UP = 28, KEY_LEFT = 29, KEY_RIGHT = 30, KEY_DOWN = 31;
constexpr f32 FADE = 0.5f;
constexpr u32 ART_LABEL = 164439;

// Shared set-up for the text labels here. The colour travels by address, while the flags value is
// packed into the data pointer itself.
void MakeLabel(u32 label, u32 style) {
    FrameSetTextStyle(label, (i32)style);
    u32 color = LABEL_COLOR;
    FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)FONT_VALUE, nullptr);
}

void ArtPath(u32 fileId, wchar path[3]) {
    MakeArchiveFilePath(fileId, path);
}

// ---- Pickers

struct PickRow {
    const wchar *name;
    u32 property, preset, label;
};
constexpr u32 PICKERS = 4;
// The row index doubles as the picker's child code in AppearanceGroup, so the rows and the PICK_
// constants below must keep the same order.
const PickRow s_pickers[PICKERS] = {
    {u"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, 5, 415},
    {u"HairColor", CHAR_APPEARANCE_HAIR_COLOR, 5, 416},
    {u"FaceType", CHAR_APPEARANCE_FACE, 4, 419},
    {u"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, 3, 417},
};
constexpr u32 PICK_SKIN = 3, PICK_HAIR_STYLE = 0, PICK_HAIR_COLOR = 1, PICK_FACE = 2;

// Create parameter of one cell. It lives on the stack of Picker::OnCreate, so CellProc copies its
// fields while handling the create message.
struct CellParam {
    CharCreateContext *context;
    u32 property, choice;
};

constexpr f32 CELL_STEP = 73, CELL_LEFT = 8, CELL_BOTTOM = 23;
// Cells take child codes from 3 upwards, directly after the three fixed children below; a new
// fixed child means moving this base.
constexpr u32 CELL_CODE0 = 3;
constexpr u32 CHILD_BACKGROUND = 0, CHILD_LABEL = 1, CHILD_SELECTION = 2;

// Number of choices the current race, sex and profession offer for the property, capped at the
// number of cell frames a picker creates, so a result can be used as a bound for cell indices.
u32 Count(const CharCreateContext &c, u32 property) {
    const u32 word = c.GetAppearance();
    const u32 race = CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word);
    const u32 count = CharCreateAppearanceChoiceCount(race, c.GetSex(), c.GetProfession(), property);
    return std::min(count, CHAR_CREATE_PICK_CELLS);
}

// Turns the value stored in the appearance word back into a choice index. The stored value alone
// is not enough, since the mapping also depends on race, sex and profession.
u32 Current(const CharCreateContext &c, u32 property) {
    const u32 word = c.GetAppearance();
    const u32 race = CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word);
    return CharCreateAppearanceDecode(property, CharCliAppearanceDecode(property, word), race, c.GetSex(),
                                      c.GetProfession());
}

// The current appearance word with one choice of the property and the height field all ones.
u32 PreviewWord(const CharCreateContext &c, u32 property, u32 choice) {
    const u32 word = c.GetAppearance();
    const u32 race = CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word);
    // A choice is a position in the grid, not the stored value, so it is converted for this race,
    // sex and profession before it goes into the word.
    const u32 value = CharCreateAppearanceEncode(property, choice, race, c.GetSex(), c.GetProfession());
    // Encoding all ones yields a mask covering the property's bits.
    const u32 mask = CharCliAppearanceEncode(property, (u32)-1);
    const u32 height = CharCliAppearanceEncode(CHAR_APPEARANCE_HEIGHT, (u32)-1);
    // The old field is cleared before the new value is merged, or bits of both choices would mix.
    // Forcing the height bits makes the previews independent of the body scale, which is why
    // Picker::OnContext can ignore height changes.
    return ((word & ~mask) | CharCliAppearanceEncode(property, value)) | height;
}

// Lower corner of a cell in a grid four wide. The first row has the largest y and later rows step
// down. With a height of 173, choice 0 lands at (8, 77) and choice 5, in column 1 of row 1, at
// (81, 4).
FrameVec2 CellPosition(u32 choice, f32 pickerHeight) {
    return {(f32)(choice % 4) * CELL_STEP + CELL_LEFT,
            pickerHeight - (f32)(choice / 4 + 1) * CELL_STEP - CELL_BOTTOM};
}

// One grid of choices for a single appearance property. Changes that arrive while it is closed are
// noted in m_refresh or m_restartFill and carried out by the next Open, so closed pickers do not
// rebuild their previews.
class Picker : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        // The create data points to a slot holding the parameter pointer, hence the double
        // dereference.
        const CharCreatePickParam &param = **(const CharCreatePickParam *const *)data;
        m_context = param.context;
        ASSERTMSG(m_context, "m_context");
        m_property = param.property;
        const u32 self = m_frameId;
        const u32 label =
            FrameCreate(self, 0, CHILD_LABEL, CtlTextProc, (void *)TextEncodeId(LabelText()), u"Label");
        MakeLabel(label, 8);
        FrameSubclass(label, CharCreateLabelArtProc, 0);
        // The full set of cells is created once and hidden; Open later shows as many as the
        // current character has choices for.
        for (u32 i = 0; i < CHAR_CREATE_PICK_CELLS; ++i) {
            wchar name[16];
            StrPrintf(name, 16, u"Face%u", i + 1);
            CellParam cell = {m_context, m_property, i};
            const u32 frame = FrameCreate(self, 0x18200, CELL_CODE0 + i, CharCreatePickCellProc, &cell, name);
            // Layers order the children: background 0, resting cells 1, a lifted cell 2 and the
            // selection frame 4.
            FrameSetLayer(frame, 1);
            GmDollMsgPreset preset = {param.preset, 1};
            FrameSendMessage(frame, DOLL_MSG_PRESET, &preset, nullptr);
            FrameSendMessage(frame, DOLL_MSG_HIDE, (void *)(unsigned_ptr)(u32)-16, nullptr);
            GmDollMsgMouse mouse = {0, 0, param.preset};
            FrameSendMessage(frame, DOLL_MSG_MOUSE, &mouse, nullptr);
            FrameShow(frame, 0);
        }
        const u32 background =
            FrameCreate(self, 0, CHILD_BACKGROUND, CharCreatePickBackgroundProc, nullptr, u"Background");
        FrameSetLayer(background, 0);
        // A closed picker rests at this faint opacity. Open fades between it and 1, so the two
        // places must agree.
        FrameSetOpacity(background, 0.1f);
        const u32 selection =
            FrameCreate(self, 0, CHILD_SELECTION, UiCtlAnimSelectionProc, nullptr, u"Selection");
        FrameSetOpacity(selection, 0);
        FrameSetLayer(selection, 4);
        for (u32 msg : {CHAR_CREATE_MSG_APPEARANCE, CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_PROFESSION,
                        CHAR_CREATE_MSG_STATE})
            FrameRegisterMessage(self, msg);
        FrameApplyForm(self, u"CharCreate-AppearancePick");
        // Cell 0 is marked until the first UpdateSelection or Refresh compares the cells with the
        // real current choice.
        FrameSendMessage(Cell(0), CHAR_CREATE_CELL_MSG_HIGHLIGHT, (void *)1, nullptr);
        for (u32 key = KEY_UP; key <= KEY_DOWN; ++key) FrameRegisterKey(self, key, FRAME_KEY_PRIORITY);
    }
    // The height follows the number of choices, rounded up to whole rows: 9 choices give (9 + 3) /
    // 4 = 3 rows and 3 * 73 + 27 = 246. The width stays fixed. The background is resized here as
    // well, so it follows the picker.
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const u32 rows = (CountNow() + 3) / 4;
        measure.size->x = 308;
        measure.size->y = (f32)rows * CELL_STEP + 27;
        FrameSetSize(Child(CHILD_BACKGROUND), *measure.size);
    }
    void OnSize(void *data) override {
        // The height must be stored before PlaceSelection runs, because cell positions are
        // measured from it.
        m_height = ((const FrameMsgSize *)data)->clientHeight;
        PlaceSelection();
        // Cells hang from the top edge too, so a new height moves them all.
        for (u32 i = 0; i < CountNow(); ++i) FrameInvalidatePosition(Cell(i));
    }
    void OnKeyDown(void *data) override {
        const u32 count = CountNow();
        // Closed pickers ignore keys. With no choices there is nothing to step through.
        if (!m_open || !count) return;
        u32 result;
        if (!CharCreatePickKey(((const FrameKeyMsg *)data)->key, Current(*m_context, m_property), count,
                               &result))
            return;
        // The selection is not moved here; that happens when the context's appearance message
        // comes back through OnContext. Clicking a cell takes the same route.
        m_context->SetAppearanceProperty(m_property, result);
    }
    void OnTimer(void *data) override {
        if (((const FrameMsgTimer *)data)->code == 0) FillStep();
    }
    // Opens or closes the picker. The wish is recorded first, so a call made in another creation
    // state is not lost: the state message replays it with Open(m_open).
    void Open(u32 open) {
        m_open = open;
        if (m_state != STATE_APPEARANCE) return;
        const u32 count = CountNow();
        for (u32 i = 0; i < CHAR_CREATE_PICK_CELLS; ++i) {
            const u32 cell = Cell(i);
            // Cells past the number of choices are hidden whether the picker opens or closes.
            if (i >= count) {
                FrameShow(cell, 0);
                continue;
            }
            // Closing fades cells out but leaves their frames shown. A reversal halfway is smooth
            // because the cell works out its own starting point from its present opacity.
            CharCreateCellFade fade = open ? CharCreateCellFade{0, 1, FADE} : CharCreateCellFade{1, 0, FADE};
            FrameSendMessage(cell, CHAR_CREATE_CELL_MSG_FADE, &fade, nullptr);
            if (open) {
                FrameShow(cell, 1);
                // The value is drawn anew for each cell, so the previews are not all given the
                // same one.
                const f32 freeze = RandFloatRange(0, 2);
                FrameSendMessage(cell, DOLL_MSG_FREEZE, (void *)&freeze, nullptr);
            }
        }
        if (!open) {
            FrameFadeOpacity(Child(CHILD_BACKGROUND), 1, 0.1f, FADE, 0);
            FrameFadeOpacity(Child(CHILD_SELECTION), 1, 0, FADE, 0);
            return;
        }
        // Work postponed while closed is done now. A pending fill runs after the refresh and sends
        // the previews again, one at a time.
        if (m_refresh) Refresh();
        if (m_restartFill) RestartFill();
        FrameFadeOpacity(Child(CHILD_BACKGROUND), 0.1f, 1, FADE, 0);
        FrameFadeOpacity(Child(CHILD_SELECTION), 0, 1, FADE, 0);
        // Key focus moves to the picker just opened, which is what routes the registered keys to
        // its OnKeyDown.
        FrameSetKeyFocus(m_frameId);
    }
    // Reacts to the context's announcements, doing the least each one needs: move the selection,
    // redraw the previews, or refresh and measure again.
    void OnContext(u32 msgId, void *data) {
        switch (msgId) {
        case CHAR_CREATE_MSG_APPEARANCE: {
            const u32 property = (u32)(unsigned_ptr)data;
            // A change of the picker's own property leaves the previews valid, since each already
            // shows a different choice of it; just the marked cell changes.
            if (property == m_property) {
                UpdateSelection();
            } else if (property != CHAR_APPEARANCE_HEIGHT && property != CHAR_APPEARANCE_PROFESSION) {
                // Another property changed, for example the hair colour while this picker shows
                // faces, so each preview word is out of date. Height is exempt because PreviewWord
                // overrides it, and profession because it has a message of its own below.
                m_restartFill = 1;
                if (m_open) RestartFill();
            }
            break;
        }
        case CHAR_CREATE_MSG_SEX:
        case CHAR_CREATE_MSG_PROFESSION:
            m_refresh = 1;
            // Sex and profession can change the number of choices and with it the number of rows,
            // so the frame's size has to be worked out again.
            FrameUpdatePosition(m_frameId);
            if (m_open) Refresh();
            break;
        case CHAR_CREATE_MSG_STATE:
            m_state = m_context->GetState();
            // Leaving the appearance state needs no work here; the new state alone makes Open stop
            // early.
            if (m_state != STATE_APPEARANCE) break;
            // Replays the stored open flag, as Open may have been called while the state was
            // different.
            Open(m_open);
            UpdateSelection();
            for (u32 i = 0; i < CountNow(); ++i) FrameInvalidatePosition(Cell(i));
            break;
        default: break;
        }
    }
    u32 Property() const { return m_property; }

private:
    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    u32 Cell(u32 i) const { return Child(CELL_CODE0 + i); }
    u32 CountNow() const { return Count(*m_context, m_property); }
    // Text id for the picker's heading, found by property; 0 if the table has no such row.
    u32 LabelText() const {
        for (const PickRow &row : s_pickers)
            if (row.property == m_property) return row.label;
        return 0;
    }
    void ShowChoice(u32 cell, u32 choice) const {
        const u32 word = PreviewWord(*m_context, m_property, choice);
        FrameSendMessage(cell, DOLL_MSG_APPEARANCE, (void *)&word, nullptr);
    }
    // Starts the gradual fill from the first cell. The pending timer is killed first, so an older
    // fill cannot go on stepping alongside the new one.
    void RestartFill() {
        m_restartFill = 0;
        FrameTimerKill(m_frameId, 0);
        m_fill = 0;
        FillStep();
    }
    // Updates one preview and schedules the next 1/32 second later, which spreads the cost of
    // rebuilding characters over several frames. With 8 choices the first is done at once and the
    // last about 0.22 seconds later. The step after the last returns before setting the timer,
    // which ends the chain.
    void FillStep() {
        if (m_fill >= CountNow()) return;
        FrameTimerSet(m_frameId, 0, 0.03125f);
        ShowChoice(Cell(m_fill), m_fill);
        ++m_fill;
    }
    // Updates the previews and marks in one go, in contrast to the timed fill, since a new sex or
    // profession can change both the meaning and the number of choices.
    void Refresh() {
        m_refresh = 0;
        const u32 count = CountNow(), current = Current(*m_context, m_property);
        for (u32 i = 0; i < CHAR_CREATE_PICK_CELLS; ++i) {
            if (i >= count) {
                FrameShow(Cell(i), 0);
                continue;
            }
            ShowChoice(Cell(i), i);
            FrameSendMessage(Cell(i), CHAR_CREATE_CELL_MSG_HIGHLIGHT, (void *)(unsigned_ptr)(i == current),
                             nullptr);
        }
        PlaceSelection();
    }
    // Sends each available cell its mark. Cells ignore a mark that has not changed, so repeating
    // this is harmless.
    void UpdateSelection() {
        const u32 count = CountNow(), current = Current(*m_context, m_property);
        for (u32 i = 0; i < count; ++i)
            FrameSendMessage(Cell(i), CHAR_CREATE_CELL_MSG_HIGHLIGHT, (void *)(unsigned_ptr)(i == current),
                             nullptr);
        PlaceSelection();
    }
    void PlaceSelection() {
        // The decoded choice may lie outside the grid, so it is held to the last cell before a
        // position is computed.
        const u32 current = std::min(Current(*m_context, m_property), CHAR_CREATE_PICK_CELLS - 1);
        const FrameVec2 at = CellPosition(current, m_height);
        // The frame is sized for a lifted cell: horizontally it runs from 8.1 left of the resting
        // corner to 77 right of it, around a lifted cell's span of -5.1 to 73.1.
        FrameSetPosition(Child(CHILD_SELECTION), {at.x - 8.1f, at.y - 7.1f}, {85.1f, 85.1f});
    }

    CharCreateContext *m_context = nullptr;
    u32 m_property = 0;
    u32 m_open = 0, m_restartFill = 0, m_refresh = 0;
    // Starts as the appearance state so that the Open sent by AppearanceGroup::OnCreate takes
    // effect without waiting for a state message.
    u32 m_state = STATE_APPEARANCE;
    // Index of the next cell the timed fill will update; the fill is finished once it reaches the
    // choice count.
    u32 m_fill = 0;
    f32 m_height = 0;
};

// ---- Picker cells

constexpr f32 CELL_SIZE = 68, CELL_SIZE_LIFTED = 78.2f, CELL_LIFT = 5.1f, CELL_SMOOTH = 0.075f;
constexpr u32 ART_CELL = 164435;

// State of one preview cell, owned by its frame through the message header's param slot. It
// combines two independent animations: the lift driven by ticks and the opacity fade driven by
// timer 0.
struct Cell {
    CharCreateContext *context = nullptr;
    u32 property = 0, choice = 0;
    u32 hover = 0, highlight = 0;
    SmoothDamp lift = {CELL_SMOOTH, 0, 0, 0};
    // Current and target size start equal, so a new cell does not animate until Lift changes the
    // target.
    SmoothDamp size = {CELL_SMOOTH, CELL_SIZE, CELL_SIZE, 0};
    f32 elapsed = 0, duration = 0, from = 1, to = 1;

    // Sets targets and layer; the movement itself happens in the tick handler. The higher layer
    // keeps the enlarged cell above its neighbours.
    void Lift(u32 frame, bool on) {
        lift.target = on ? CELL_LIFT : 0;
        size.target = on ? CELL_SIZE_LIFTED : CELL_SIZE;
        FrameSetLayer(frame, on ? 2 : 1);
    }
    // A duration of 0 means no fade has been set, and the test also avoids dividing by it; the
    // cell then stands at its end value, 1 by default.
    f32 Opacity() const { return duration > 0 ? from + (elapsed / duration) * (to - from) : to; }
};

Cell *CellOf(const FrameMsgHdr &hdr) {
    return hdr.param ? (Cell *)*hdr.param : nullptr;
}

// Message handler of a preview cell, layered on the doll control. Messages that manage the cell's
// lifetime come first, since they must work while no Cell exists; the second switch may rely on
// one.
i32 CellProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Cell *cell = CellOf(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((const FrameBaseClassData *)data)->baseProc = GmDollProc; return 0;
    case FRAME_MSG_CREATE: {
        const CellParam &param = **(const CellParam *const *)data;
        cell = NEW(Cell);
        cell->context = param.context;
        cell->property = param.property;
        cell->choice = param.choice;
        *hdr.param = cell;
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        // The state is already stored in the param slot at this point, so messages sent during the
        // base's creation find it. The appearance is sent afterwards, when the doll underneath has
        // been created.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const u32 word = PreviewWord(*cell->context, cell->property, cell->choice);
        FrameSendMessage(hdr.frameId, DOLL_MSG_APPEARANCE, (void *)&word, nullptr);
        return result;
    }
    case FRAME_MSG_DESTROY: {
        // The base is torn down while the cell still exists; then the slot is cleared so that late
        // messages take the path for a missing cell.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        delete cell;
        *hdr.param = nullptr;
        return result;
    }
    default: break;
    }
    // Before creation and after destruction there is no state, so the base handles the message
    // alone.
    if (!cell) return FrameCallBaseProc(hdr, data, out);
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) {
            wchar path[3];
            ArtPath(ART_CELL, path);
            // The backing art reaches 2.5 units past the cell on all sides.
            FrameAddArt(hdr.frameId, {-2.5f, -2.5f, paint.width + 2.5f, paint.height + 2.5f}, path, {64, 64},
                        {0, 0}, {64, 64}, 7, 0, 0, nullptr);
        }
        return FrameCallBaseProc(hdr, data, out);
    }
    case FRAME_MSG_MOUSE_DOWN:
        // The cell does not mark itself; the mark arrives through the picker once the context
        // announces the change.
        cell->context->SetAppearanceProperty(cell->property, cell->choice);
        UiSoundCreate(CHAR_CREATE_SOUND_PICK, nullptr);
        return FrameCallBaseProc(hdr, data, out);
    case FRAME_MSG_MOUSE_HOVER:
        cell->hover = data ? 1 : 0;
        // A highlighted cell is lifted already and must stay so when the pointer leaves; hover
        // therefore moves unmarked cells only.
        if (!cell->highlight) cell->Lift(hdr.frameId, cell->hover != 0);
        return FrameCallBaseProc(hdr, data, out);
    case CHAR_CREATE_CELL_MSG_HIGHLIGHT: {
        const u32 on = data ? 1 : 0;
        // Without this test, a repeated "off" from the picker would drop an unmarked cell that is
        // lifted because the pointer is over it.
        if (on != cell->highlight) {
            cell->highlight = on;
            cell->Lift(hdr.frameId, on != 0);
        }
        return 0;
    }
    case FRAME_MSG_TICK: {
        const f32 elapsed = data ? ((const FrameTickData *)data)->elapsed : 0;
        SmoothDampUpdate(&cell->lift, elapsed);
        SmoothDampUpdate(&cell->size, elapsed);
        const u32 picker = FrameGetParent(hdr.frameId);
        const FrameRect rect = FrameGetClientRect(picker);
        // The position is recomputed on each tick from the picker's present height, so cells
        // follow a resize as well as their own animation.
        const FrameVec2 at = CellPosition(cell->choice, rect.y1 - rect.y0);
        // Moving the corner back by the lift while the size grows keeps the centre fixed: at full
        // lift, -5.1 + 78.2 / 2 = 34, the same as 68 / 2 at rest.
        FrameSetPosition(hdr.frameId, {at.x - cell->lift.value, at.y - cell->lift.value},
                         {cell->size.value, cell->size.value});
        return FrameCallBaseProc(hdr, data, out);
    }
    case CHAR_CREATE_CELL_MSG_FADE: {
        const CharCreateCellFade &fade = *(const CharCreateCellFade *)data;
        // The present opacity has to be read before the fields it is computed from are
        // overwritten.
        const f32 current = cell->Opacity();
        cell->from = fade.from;
        cell->to = fade.to;
        cell->duration = fade.seconds;
        const f32 span = fade.to - fade.from;
        // Starts the new fade at the point matching the present opacity, so reversing does not
        // jump. A cell at 0.4 asked to go from 0 to 1 in 0.5 seconds starts at 0.2 seconds. Equal
        // ends would divide by zero and start at 0 instead.
        f32 elapsed = span != 0 ? fade.seconds * (current - fade.from) / span : 0;
        cell->elapsed = std::clamp(elapsed, 0.0f, fade.seconds);
        FrameTimerKill(hdr.frameId, 0);
        FrameTimerSet(hdr.frameId, 0, 1.0f / 60);
        return 0;
    }
    case FRAME_MSG_TIMER: {
        if (((const FrameMsgTimer *)data)->code != 0) return FrameCallBaseProc(hdr, data, out);
        // Capping at the duration makes the last step land exactly on the end value.
        cell->elapsed = std::min(cell->elapsed + ((const FrameMsgTimer *)data)->elapsed, cell->duration);
        const f32 opacity = cell->Opacity();
        // The opacity goes both to the doll, which draws the character, and to the frame itself.
        FrameSendMessage(hdr.frameId, DOLL_MSG_OPACITY, (void *)&opacity, nullptr);
        FrameSetOpacity(hdr.frameId, opacity);
        // The timer is set again on each step until the fade has run its full time.
        if (cell->elapsed < cell->duration) FrameTimerSet(hdr.frameId, 0, 1.0f / 60);
        return 0;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

// ---- The appearance group

class AppearanceGroup : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        m_context = *(CharCreateContext **)data;
        ASSERTMSG(m_context, "m_context");
        for (u32 code : {PICK_SKIN, PICK_HAIR_STYLE, PICK_HAIR_COLOR, PICK_FACE}) {
            // The picker reads this parameter during FrameCreate, so a local is enough.
            const CharCreatePickParam param = {m_context, s_pickers[code].property, s_pickers[code].preset};
            FrameCreate(m_frameId, 0x100, code, CharCreateAppearancePickProc, (void *)&param,
                        s_pickers[code].name);
        }
        FrameApplyForm(m_frameId, u"CharCreate-AppearanceGroup");
        for (u32 msg : {CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_PROFESSION, (u32)FRAME_MSG_GAMEPAD_FOCUS})
            FrameRegisterMessage(m_frameId, msg);
        for (u32 code = 0; code < PICKERS; ++code) FrameInvalidatePosition(FrameGetChild(m_frameId, code));
        // The hair style picker starts open, so one grid is in use before any focus message
        // arrives.
        FrameSendMessage(FrameGetChild(m_frameId, PICK_HAIR_STYLE), CHAR_CREATE_PICK_MSG_OPEN, (void *)1,
                         nullptr);
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 style = FrameGetChild(m_frameId, PICK_HAIR_STYLE),
                  color = FrameGetChild(m_frameId, PICK_HAIR_COLOR);
        // The layout can be asked for before both pickers of a column exist, so each pair is
        // placed once it is complete.
        if (style && color) {
            const FrameVec2 s = FrameMeasureUnbounded(style), c = FrameMeasureUnbounded(color);
            // The y axis points up, so this leaves 36 units above the hair style picker. With a
            // client height of 768 and a picker 173 high, y is 559; a colour picker 100 high then
            // goes to 419, leaving a gap of 40 between them.
            const f32 y = size.clientHeight - s.y - 36;
            FrameSetPosition(style, {20, y}, s);
            FrameSetPosition(color, {20, y - (c.y + 40)}, c);
        }
        const u32 face = FrameGetChild(m_frameId, PICK_FACE), skin = FrameGetChild(m_frameId, PICK_SKIN);
        if (face && skin) {
            const FrameVec2 f = FrameMeasureUnbounded(face), k = FrameMeasureUnbounded(skin);
            // The right column is anchored by the face picker's width, and the skin picker shares
            // its x.
            const f32 x = size.clientWidth - f.x - 20, y = size.clientHeight - f.y - 36;
            FrameSetPosition(face, {x, y}, f);
            FrameSetPosition(skin, {x, y - (k.y + 40)}, k);
        }
    }
    // Opens the picker that is the focused frame or contains it, and closes the others. Focus
    // elsewhere changes nothing, so the last picker stays open.
    void OnFocus(u32 focus) {
        i32 match = -1;
        for (u32 code = 0; code < PICKERS && match < 0; ++code) {
            const u32 picker = FrameGetChild(m_frameId, code);
            if (picker && (picker == focus || FrameIsAncestor(picker, focus))) match = (i32)code;
        }
        if (match < 0) return;
        for (u32 code = 0; code < PICKERS; ++code)
            FrameSendMessage(FrameGetChild(m_frameId, code), CHAR_CREATE_PICK_MSG_OPEN,
                             (void *)(unsigned_ptr)(code == (u32)match), nullptr);
    }

private:
    CharCreateContext *m_context = nullptr;
};

// ---- Body scale

constexpr i32 HEIGHT_MIN = -8, HEIGHT_MAX = 7;
constexpr u32 TEXT_HEIGHT = 418, SOUND_SCALE = 175332;
constexpr u32 SCALE_MSG_TRACK = 71;
constexpr u32 ART_TRACK = 164459;

// Extends the sign of the four-bit height field: 7 stays 7, 0xd becomes 13 - 16 = -3 and 0xf
// becomes -1.
i32 SignedHeight(const CharCreateContext &c) {
    const u32 field = CharCliAppearanceDecode(CHAR_APPEARANCE_HEIGHT, c.GetAppearance()) & 0xf;
    return field & 0x8 ? (i32)field - 16 : (i32)field;
}

} // namespace

// Builds the slider's track line as a textured strip filling the rectangle. Returns null if the
// texture, material or model cannot be made; otherwise the caller owns the returned handle.
HGrModel CharCreateTrackModel(const FrameRect &rect) {
    wchar path[3];
    ArtPath(ART_TRACK, path);
    HGrTexture texture = GrTextureLoad(path, 0x30);
    if (!texture) return nullptr;
    // The transform flag is what lets BodyScale::OnRender shift the texture later without
    // rebuilding the model.
    const u32 op = GR_TEXOP_BLEND_ALPHA, texFlags = GR_TEXFLAG_TRANSFORM;
    const i32 arrays[1] = {0}, transforms[1] = {0};
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, arrays, transforms, 0x3e0, 0);
    // Closed before the material is checked, so the texture handle is released on failure too.
    HandleClose(texture);
    if (!material) return nullptr;
    // Three columns: the line's body stretched from the left edge, then the art's last pixels one to one
    // at the right end (cut from the left when the rectangle is narrower).
    const f32 w = (f32)CHAR_CREATE_TRACK_ART_WIDTH, end = (f32)CHAR_CREATE_TRACK_END;
    // The right-hand column keeps its width in pixels, but never starts left of the rectangle.
    const f32 xm = std::max(rect.x0, rect.x1 - end);
    // If the art were 256 wide with an end of 32, a strip 100 wide would put xm at 68, u0 at 1 -
    // 100 / 256 = 0.61 and um at 0.875: the last 100 pixels, unstretched. At 400 wide, u0 stops at
    // half a pixel and the body stretches instead.
    const f32 u0 = std::max(0.5f / w, 1 - (rect.x1 - rect.x0) / w), um = 1 - (rect.x1 - xm) / w;
    // Half a pixel is trimmed at the edges so that filtering does not reach past the art. The
    // lower y gets the larger v, because y grows upwards and v downwards.
    const f32 u1 = 1 - 0.5f / w, vTop = 0.5f / CHAR_CREATE_TRACK_ART_HEIGHT, vBottom = 1 - vTop;
    struct Vertex {
        f32 x, y, z, u, v;
    };
    const Vertex vertices[6] = {
        {rect.x0, rect.y0, 0, u0, vBottom}, {rect.x0, rect.y1, 0, u0, vTop},
        {xm, rect.y0, 0, um, vBottom},      {xm, rect.y1, 0, um, vTop},
        {rect.x1, rect.y0, 0, u1, vBottom}, {rect.x1, rect.y1, 0, u1, vTop},
    };
    // Two triangles for each of the two quads; the middle pair of vertices is shared.
    static const u16 indices[12] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    HGrGeoset geoset = GrGeosetCreate(6, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 12, indices, 0);
    // Stays null if the geometry fails, so that path still reaches the material's release below.
    HGrModel model = nullptr;
    if (geoset) {
        const void *geometry[1] = {geoset};
        model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
        HandleClose(geoset);
    }
    HandleClose(material);
    if (!model) return nullptr;
    GrModelSetLayer(model, FRAME_MODEL_LAYER);
    // The model takes its placement from the current world transform. An identity is pushed for
    // that moment, and the pop restores whatever was there.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

namespace {

// The page for the height. Its slider writes to the context and is set from it, while its position
// on screen tracks the range that the scene reports for the character.
class BodyScale : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        m_context = *(CharCreateContext **)data;
        ASSERTMSG(m_context, "m_context");
        const u32 label =
            FrameCreate(m_frameId, 0x24000, 0, CtlTextProc, (void *)TextEncodeId(TEXT_HEIGHT), u"Label");
        MakeLabel(label, 8);
        FrameSetMouseFlags(label, 0, 0xffffffff);
        const CtlSliderRange range = {HEIGHT_MIN, HEIGHT_MAX};
        FrameCreate(m_frameId, 0, 1, CharCreateScaleSliderProc, (void *)&range, u"ScaleSlider");
        const u32 marker = FrameCreate(m_frameId, 0, 2, CharCreateSliderMarkerProc, nullptr, u"SliderMarker");
        FrameSetMouseFlags(marker, 0, 0xffffffff);
        SetSlider();
        FrameApplyForm(m_frameId, u"CharCreate-AppearanceBodyScale");
        for (u32 msg : {(u32)FRAME_MSG_RENDER, CHAR_CREATE_MSG_APPEARANCE, CHAR_CREATE_MSG_SEX,
                        CHAR_CREATE_MSG_PROFESSION})
            FrameRegisterMessage(m_frameId, msg);
    }
    // The page holds its own handle to the track model, received through TakeTrack.
    void OnDestroy() override { CharCreateRelease(m_track); }
    void OnShow(void *data) override {
        if (!data) return;
        FrameFadeOpacity(m_frameId, 0, 1, 1, 4);
        // The context is the source of truth, so the slider is set again each time the page
        // appears.
        SetSlider();
    }
    // Ignores the size it is given and takes the right half of the screen at full height.
    void OnSize(void *) override {
        const FrameVec2 screen = FrameGetScreenSize();
        FrameSetPosition(m_frameId, {screen.x / 2, 0}, {screen.x / 2, screen.y});
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Child 1 is the slider; other children and other notifications are ignored.
        if (n.childCode != 1 || (n.notifyId != 7 && n.notifyId != 8)) return;
        // Passing through a signed integer keeps negative heights intact: -3 becomes 0xfffffffd,
        // whose low four bits, 0xd, SignedHeight reads as -3 again.
        m_context->SetAppearanceProperty(CHAR_APPEARANCE_HEIGHT, (u32)(i32)n.value1);
        UiSoundCreate(SOUND_SCALE, nullptr);
    }
    // Runs for each rendered frame: it asks the scene for the character's vertical range, places
    // the controls if needed and sways the track's texture.
    void OnRender(void *data) override {
        const f32 elapsed = data ? *(const f32 *)data : 0;
        // Zeros mean "no answer" to Valid, so a missing scene frame is handled like an unusable
        // range.
        f32 anchors[2] = {0, 0};
        if (const u32 scene = m_context->GetSceneFrame())
            FrameSendMessage(scene, UI_PREGAME_MSG_GET_SCREEN_RANGE, nullptr, anchors);
        if (!Valid(anchors)) {
            SetSlider();
            PlaceMarker();
        } else {
            // Relative change of the upper anchor. With 0.5 stored, 0.53 gives 0.06 and is
            // ignored, while 0.56 gives 0.12 and moves the controls. This keeps them still under
            // small movements. A stored 0 would divide by zero, so it counts as a full change.
            const f32 q = m_anchors[1] != 0 ? (anchors[1] - m_anchors[1]) / m_anchors[1] : 1;
            // While the slider is nearly invisible, the anchors are taken over regardless, since a
            // jump would not be noticed.
            if (q > 0.1f || q < -0.1f || FrameGetOpacity(FrameGetChild(m_frameId, 1)) < 0.2f) {
                m_anchors[0] = anchors[0];
                m_anchors[1] = anchors[1];
                PlaceMarker();
            }
        }
        m_time += elapsed;
        // There is no track until the slider has built its content and handed one over.
        if (m_track) {
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            // Slides the art sideways and back by about 1.1 percent of its width, once in roughly
            // 1.1 seconds.
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, {std::sin(m_time * 5.737337f) * 0.011021f, 0, 0});
            GrModelSetTextureTransform(m_track, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        }
    }
    void OnPaint(void *data) override {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) return;
        wchar path[3];
        ArtPath(164461, path);
        const FrameVec2 screen = FrameGetScreenSize();
        // A strip 16 wide along the page's right edge, as tall as the screen.
        FrameAddArt(m_frameId, {paint.width - 16, 0, paint.width, screen.y}, path, {16, 256}, {0, 0},
                    {16, 256}, 7, 0, 0, nullptr);
    }
    void OnContext() { SetSlider(); }
    // Takes ownership of the handle and releases the previous one, as the slider may build its
    // track more than once.
    void TakeTrack(HGrModel track) {
        CharCreateRelease(m_track);
        m_track = track;
    }

private:
    // Accepts a range of lower and upper anchor in normalised screen units. Two zeros stand for no
    // range, and a range reaching above 1 or below -1 is refused.
    static bool Valid(const f32 a[2]) { return !(a[0] == 0 && a[1] == 0) && a[1] <= 1 && a[0] >= -1; }
    void SetSlider() {
        // Widening through a signed 64-bit integer extends the sign, so -3 arrives as -3 and not
        // as a large positive number in a 64-bit pointer.
        FrameSendMessage(FrameGetChild(m_frameId, 1), CTL_SLIDER_MSG_SET_VALUE,
                         (void *)(unsigned_ptr)(i64)SignedHeight(*m_context), nullptr);
    }
    // Places slider, marker and label beside the character, using the stored anchors and not the
    // ones just queried.
    void PlaceMarker() {
        const u32 slider = FrameGetChild(m_frameId, 1);
        if (!Valid(m_anchors)) {
            if (FrameGetOpacity(slider) > 0) FrameFadeOpacity(slider, 1, 0, 1, 0);
            return;
        }
        if (FrameGetOpacity(slider) < 1) FrameFadeOpacity(slider, 0, 1, 1, 0);
        const u32 parent = FrameGetParent(m_frameId);
        const f32 ya = FrameMapNormalized(parent, {0, m_anchors[0]}).y;
        const f32 yb = FrameMapNormalized(parent, {0, m_anchors[1]}).y;
        const f32 w = FrameGetScreenSize().x;
        // The slider reaches 16 units past the marker at both ends. For ya = 100 and yb = 500 it
        // spans 52 to 484, and the marker spans 68 to 468.
        FrameSetPosition(slider, {0, ya - 48}, {w / 2, yb - ya + 32});
        FrameSetPosition(FrameGetChild(m_frameId, 2), {w / 2 - 32, ya - 32}, {32, yb - ya});
        FrameMoveTo(FrameGetChild(m_frameId, 0), {w / 2 - 144, ya + 82});
    }

    CharCreateContext *m_context = nullptr;
    // Starts as a pair that Valid accepts and is afterwards replaced only by accepted pairs, so a
    // frame without a usable range keeps the last placement.
    f32 m_anchors[2] = {1, 1};
    HGrModel m_track = nullptr;
    f32 m_time = 0;
};

// ---- Item colours

constexpr u32 ARMOUR_SLOTS = 5;
struct SlotRow {
    const wchar *frame, *label;
    u32 text;
};
// The index is both the armour slot number and the slot frame's child code; slot 0, the head, gets
// special treatment below.
const SlotRow s_slots[ARMOUR_SLOTS] = {
    {u"Head", u"HeadLabel", 385},   {u"Torso", u"TorsoLabel", 386}, {u"Legs", u"LegsLabel", 387},
    {u"Hands", u"HandsLabel", 388}, {u"Feet", u"FeetLabel", 389},
};
// Private messages from the group to its slots: select a colour, show an item, repaint the icon.
constexpr u32 SLOT_MSG_COLOR = 70, SLOT_MSG_ITEM = 71, SLOT_MSG_REDRAW = 72;
constexpr u32 TEXT_SHOW_HEAD = 409;
constexpr u32 PROFESSION_NO_HELM_A = 6, PROFESSION_NO_HELM_B = 9;

bool NoHelmColor(u32 profession) {
    return profession == PROFESSION_NO_HELM_A || profession == PROFESSION_NO_HELM_B;
}

// Fills the array with the creation colours, ending at the first 0 or when one place is left for
// the closing 0, and returns the count without it. An array of 32 holds at most 31 colours. max
// must be at least 1, as max - 1 would wrap.
u32 CreationColors(u32 *colors, u32 max) {
    u32 count = 0;
    while (count < max - 1 && (colors[count] = ConstItemColorGetCreationColor(count)) != 0) ++count;
    colors[count] = 0;
    return count;
}

// One armour piece: child 1 is the item icon, child 2 the colour picker and, for the head alone,
// child 0 the box for showing it. It reports choices to the group and does not touch the context
// itself.
class ItemColorSlot : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        // The slot number is carried in the create pointer's own value, so it is read as an
        // integer and not followed.
        m_slot = (u32) * (unsigned_ptr *)data;
        ASSERTMSG(m_slot < EQUIPMENT_SLOTS, "m_slot < EQUIPMENT_SLOTS");
        const GmCtlItemImageCreate icon = {2, 0, 0, 0};
        const u32 image = FrameCreate(m_frameId, 0, 1, GmCtlItemImageProc, (void *)&icon, u"ItemIcon");
        FrameSetMouseFlags(image, 0, 0xffffffff);
        // The colours are kept in lookup order, so an index picked here can be turned back into a
        // colour by the group with the same lookup.
        m_count = CreationColors(m_colors, arrsize(m_colors));
        const GmCtlColorPickCreate pick = {m_colors, 0, 0, m_count, 2, (u32)-1};
        FrameCreate(m_frameId, 0x100, 2, GmCtlColorPickProc, (void *)&pick, u"Colors");
        if (m_slot == 0) {
            FrameCreate(m_frameId, 0x8000, 0, CharCreateShowHeadProc, (void *)TextEncodeId(TEXT_SHOW_HEAD),
                        u"ShowHead");
            FrameApplyForm(m_frameId, u"CharCreate-ItemColorPickHead");
        } else {
            FrameApplyForm(m_frameId, u"CharCreate-ItemColorPick");
        }
        FrameRegisterMessage(m_frameId, UI_MSG_GAME_CONNECTION_CLOSED);
    }
    // Translates child notifications for the group, and the numbers change meaning on the way: the
    // colour picker's 6 goes up as 7 with slot and colour index, and the box's 7 or 8 goes up as 6
    // with 1 or 0.
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == 2 && n.notifyId == 6) {
            FrameNotifyParent(m_frameId, 7, m_slot, n.value1);
            // Child 0 exists for the head slot alone, so picking a head colour also ticks its box,
            // while other slots skip this.
            if (const u32 box = FrameGetChild(m_frameId, 0))
                FrameSendMessage(box, CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
        } else if (n.childCode == 0 && (n.notifyId == 7 || n.notifyId == 8)) {
            UiSoundCreate(CHAR_CREATE_SOUND_PICK, nullptr);
            FrameNotifyParent(m_frameId, 6, n.notifyId == 7 ? 1 : 0, 0);
        }
    }
    // Finds the index for a colour and selects it. A colour missing from the list leaves the
    // selection as it was.
    void SetColor(u32 color) {
        for (u32 i = 0; i < m_count; ++i)
            if (m_colors[i] == color) {
                FrameSendMessage(FrameGetChild(m_frameId, 2), GM_CTL_COLOR_PICK_MSG_SELECT,
                                 (void *)(unsigned_ptr)i, nullptr);
                return;
            }
    }
    void SetItem(u32 item) {
        const GmCtlItemImageItem show = {0, item, 0};
        FrameSendMessage(FrameGetChild(m_frameId, 1), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&show, nullptr);
        // For professions 6 and 9 a head item has no colour choice, so the picker is hidden and a
        // different form is used. The test uses the item's profession, and item 0 counts as an
        // ordinary slot.
        const bool noHelm = m_slot == 0 && item && NoHelmColor(ItemCliGetProfession(item));
        FrameShow(FrameGetChild(m_frameId, 2), noHelm ? 0 : 1);
        FrameApplyForm(m_frameId, noHelm        ? u"CharCreate-ItemColorNoHelmColor"
                                  : m_slot == 0 ? u"CharCreate-ItemColorPickHead"
                                                : u"CharCreate-ItemColorPick");
        FrameUpdatePosition(m_frameId);
    }
    void Redraw() {
        const u32 icon = FrameGetChild(m_frameId, 1);
        ASSERTMSG(icon, "itemIcon");
        FrameInvalidate(icon);
    }

private:
    u32 m_slot = 0;
    u32 m_colors[32] = {};
    u32 m_count = 0;
};

// Holds the five slots as children 0 to 4 and their labels as 5 to 9. It passes the slots' choices
// to the context and sends context changes back down to them.
class ItemColorGroup : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        m_context = *(CharCreateContext **)data;
        ASSERTMSG(m_context, "m_context");
        for (u32 slot = 0; slot < ARMOUR_SLOTS; ++slot) {
            const u32 frame = FrameCreate(m_frameId, 0, slot, CharCreateItemColorSlotProc,
                                          (void *)(unsigned_ptr)slot, s_slots[slot].frame);
            FrameSubclass(frame, UiCtlTipProc, 0);
            const u32 label = FrameCreate(m_frameId, 0, slot + ARMOUR_SLOTS, CtlTextProc,
                                          (void *)TextEncodeId(s_slots[slot].text), s_slots[slot].label);
            MakeLabel(label, 8);
            FrameSubclass(label, CharCreateLabelArtProc, 0);
            FrameSendMessage(frame, SLOT_MSG_COLOR, (void *)(unsigned_ptr)m_context->GetSlotColor(slot),
                             nullptr);
            FrameSendMessage(frame, SLOT_MSG_ITEM, (void *)(unsigned_ptr)CharCreateSlotGetItem(slot),
                             nullptr);
        }
        Highlight();
        for (u32 msg : {CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_SLOT_ITEM, CHAR_CREATE_MSG_PROFESSION,
                        (u32)FRAME_MSG_GAMEPAD_FOCUS})
            FrameRegisterMessage(m_frameId, msg);
        ApplyForm();
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Labels have codes from 5 up, so this lets through notifications from the slots alone.
        if (n.childCode >= ARMOUR_SLOTS) return;
        if (m_context->GetState() == STATE_BODY) UiSoundCreate(CHAR_CREATE_SOUND_PICK, nullptr);
        if (n.notifyId == 6) {
            if (n.value1)
                m_context->SetOption(CHAR_CREATE_OPTION_SHOW_HEAD);
            else
                m_context->ClearOption(CHAR_CREATE_OPTION_SHOW_HEAD);
        } else if (n.notifyId == 7 && n.value1 < ARMOUR_SLOTS) {
            // value1 is the slot and value2 an index into the creation colours, which has to be
            // converted because the context stores the colour itself.
            m_context->SetSlotColor(n.value1, ConstItemColorGetCreationColor((u32)n.value2));
        }
    }
    // Brings the slot holding the focus to full opacity and dims the others. Focus outside the
    // slots leaves the display unchanged.
    void OnFocus(u32 focus) {
        i32 match = -1;
        for (u32 slot = 0; slot < ARMOUR_SLOTS && match < 0; ++slot) {
            const u32 frame = FrameGetChild(m_frameId, slot);
            if (frame && (frame == focus || FrameIsAncestor(frame, focus))) match = (i32)slot;
        }
        if (match < 0) return;
        for (u32 slot = 0; slot < ARMOUR_SLOTS; ++slot) {
            if (slot == (u32)match)
                FrameFadeOpacity(FrameGetChild(m_frameId, slot), 0.1f, 1, 0.25f, 0);
            else
                FrameFadeOpacity(FrameGetChild(m_frameId, slot), 1, 0.1f, 0.25f, 0);
        }
    }
    void OnContext(u32 msgId, void *data) {
        switch (msgId) {
        case CHAR_CREATE_MSG_SEX:
            for (u32 slot = 0; slot < ARMOUR_SLOTS; ++slot) Send(slot, SLOT_MSG_REDRAW, 0);
            break;
        case CHAR_CREATE_MSG_SLOT_ITEM: {
            const u32 slot = (u32)(unsigned_ptr)data;
            // The message can name equipment slots that have no frame on this page.
            if (slot >= ARMOUR_SLOTS) break;
            Send(slot, SLOT_MSG_ITEM, CharCreateSlotGetItem(slot));
            Send(slot, SLOT_MSG_COLOR, m_context->GetSlotColor(slot));
            Send(slot, SLOT_MSG_REDRAW, 0);
            break;
        }
        case CHAR_CREATE_MSG_PROFESSION:
            for (u32 slot = 0; slot < ARMOUR_SLOTS; ++slot) {
                // Slots without an item keep the icon and colour they show; the forms below are
                // still applied to them.
                if (const u32 item = CharCreateSlotGetItem(slot)) {
                    Send(slot, SLOT_MSG_ITEM, item);
                    Send(slot, SLOT_MSG_COLOR, m_context->GetSlotColor(slot));
                }
            }
            Highlight();
            for (u32 slot = 0; slot < ARMOUR_SLOTS; ++slot) {
                const u32 frame = FrameGetChild(m_frameId, slot);
                const wchar *form = slot != 0 ? u"CharCreate-ItemColorPick"
                                    : NoHelmColor(m_context->GetProfession())
                                        ? u"CharCreate-ItemColorNoHelmColor"
                                        : u"CharCreate-ItemColorPickHead";
                // Sending an item above also made the slot choose a form from the item's
                // profession. This runs later, so for the head the character's profession decides.
                FrameApplyForm(frame, form);
                Send(slot, SLOT_MSG_REDRAW, 0);
            }
            ApplyForm();
            break;
        default: break;
        }
    }

private:
    void Send(u32 slot, u32 msg, u32 value) {
        FrameSendMessage(FrameGetChild(m_frameId, slot), msg, (void *)(unsigned_ptr)value, nullptr);
    }
    // The torso for profession 6, else the head, starts highlighted.
    void Highlight() {
        const u32 lit = m_context->GetProfession() == PROFESSION_NO_HELM_A ? 1 : 0;
        for (u32 slot = 0; slot < ARMOUR_SLOTS; ++slot) {
            const f32 opacity = slot == lit ? 1 : 0.1f;
            // Start and end are equal, so the opacity is set outright and does not depend on the
            // slot's earlier value.
            FrameFadeOpacity(FrameGetChild(m_frameId, slot), opacity, opacity, 0.25f, 4);
        }
    }
    void ApplyForm() {
        FrameApplyForm(m_frameId, NoHelmColor(m_context->GetProfession())
                                      ? u"CharCreate-ItemColorGroupNoHelmColor"
                                      : u"CharCreate-ItemColorGroup");
    }

    CharCreateContext *m_context = nullptr;
};

} // namespace

// Moves a choice through the four-wide grid with wrapping. Returns false and leaves the result
// untouched when there are no choices or the key is not one of the four.
bool CharCreatePickKey(u32 key, u32 current, u32 count, u32 *result) {
    count = std::min(count, CHAR_CREATE_PICK_CELLS);
    if (!count) return false;
    const i32 n = (i32)count;
    // An out-of-range current choice is treated as the last one.
    i32 c = (i32)std::min(current, count - 1), v;
    switch (key) {
    case KEY_UP:
        v = c + 4;
        // Past the last row it wraps to the first row in the same column: with 10 choices, 9 goes
        // to 13 and then to 9 % 4 = 1.
        if (v >= n) v = c % 4;
        break;
    case KEY_LEFT: v = c - 1 < 0 ? n - 1 : c - 1; break;
    case KEY_RIGHT: v = c + 1 >= n ? 0 : c + 1; break;
    case KEY_DOWN:
        v = c - 4;
        if (v < 0) {
            // Wraps to the last row, which may be short. With 10 choices the grid is rounded up to
            // 12: from 1, -3 + 12 = 9 is valid; from 2, -2 + 12 = 10 does not exist, so it drops
            // back a row to 6.
            v += (n + 3) / 4 * 4;
            if (v >= n) v -= 4;
        }
        break;
    default: return false;
    }
    ASSERTMSG(v >= 0 && v < n, "newValue >= 0 && newValue < (signed)valueCount");
    if (v < 0 || v >= n) return false;
    *result = (u32)v;
    return true;
}

i32 CharCreateAppearanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.param && *hdr.param) {
        if (hdr.msgId == CHAR_CREATE_MSG_SEX || hdr.msgId == CHAR_CREATE_MSG_PROFESSION) {
            // A new sex or profession can change the pickers' heights, so the columns are laid out
            // again.
            FrameInvalidatePosition(hdr.frameId);
            return 0;
        }
        if (hdr.msgId == FRAME_MSG_GAMEPAD_FOCUS) {
            UiCtlInstanceFromMsg<AppearanceGroup>(hdr)->OnFocus(
                data ? ((const FrameGamepadFocusMsg *)data)->newId : 0);
            return 0;
        }
    }
    return UiCtlInstanceFrameProc<AppearanceGroup>(hdr, data, out);
}

i32 CharCreateAppearancePickProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.param && *hdr.param) {
        Picker *picker = UiCtlInstanceFromMsg<Picker>(hdr);
        switch (hdr.msgId) {
        case CHAR_CREATE_PICK_MSG_OPEN: picker->Open(data ? 1 : 0); return 0;
        case CHAR_CREATE_MSG_APPEARANCE:
        case CHAR_CREATE_MSG_SEX:
        case CHAR_CREATE_MSG_PROFESSION:
        case CHAR_CREATE_MSG_STATE: picker->OnContext(hdr.msgId, data); return 0;
        default: break;
        }
    }
    return UiCtlInstanceFrameProc<Picker>(hdr, data, out);
}

// Gives CellProc a name that Picker, defined above it, can pass to FrameCreate.
i32 CharCreatePickCellProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return CellProc(hdr, data, out);
}

i32 CharCreatePickBackgroundProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {13, 10, 11, 13}; return 0;
    // Reports no hit, so the background does not take the mouse from the cells.
    case FRAME_MSG_NC_HIT_TEST: *((FrameMsgHitTest *)data)->result = FRAME_NC_NONE; return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        wchar path[3];
        ArtPath(164437, path);
        FrameAddArtGrid(hdr.frameId, paint.frame, path, {128, 128}, 7, 0, 0, nullptr);
        return 0;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

// Subclass procedure for labels: it removes the insets and adds backing art before the label
// paints its text.
i32 CharCreateLabelArtProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        wchar path[3];
        ArtPath(ART_LABEL, path);
        FrameAddArt(hdr.frameId, {-5, 8, paint.width, paint.height + 8}, path, {256, 64}, {0, 0}, {256, 64},
                    7, 0, 0, nullptr);
        return FrameCallBaseProc(hdr, data, out);
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

i32 CharCreateBodyScaleProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.param && *hdr.param) {
        BodyScale *page = UiCtlInstanceFromMsg<BodyScale>(hdr);
        switch (hdr.msgId) {
        case CHAR_CREATE_MSG_APPEARANCE:
        case CHAR_CREATE_MSG_SEX:
        case CHAR_CREATE_MSG_PROFESSION: page->OnContext(); return 0;
        // The data is a model handle whose ownership passes to the page.
        case SCALE_MSG_TRACK: page->TakeTrack((HGrModel)data); return 0;
        default: break;
        }
    }
    return UiCtlInstanceFrameProc<BodyScale>(hdr, data, out);
}

i32 CharCreateScaleSliderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: {
        // The slider's moving part is the track line reaching from the page's edge to the character: the
        // page scrolls its texture, so it gets a handle of its own.
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        // Other kinds of content are left to the base slider, as is this one when the track cannot
        // be built.
        if (add.kind != 2) break;
        HGrModel track = CharCreateTrackModel(FrameSnapRectToPixel(add.rect));
        if (!track) break;
        FrameAddModels(hdr.frameId, 1, &track, add.layer);
        // The page receives a duplicate, so its handle stays valid independently of the one the
        // slider's content holds.
        FrameSendMessage(FrameGetParent(hdr.frameId), SCALE_MSG_TRACK, HandleDuplicate(track), nullptr);
        // The original handle goes to the caller if it asked for the model and is closed
        // otherwise, so neither path leaks it.
        if (add.model)
            *add.model = track;
        else
            HandleClose(track);
        return 1;
    }
    // Builds on the standard slider, adds the vertical style and hands on the create parameter,
    // which carries the height range.
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameBaseClassData &query = *(const FrameBaseClassData *)data;
        *query.baseProc = CtlSliderProc;
        *query.styles |= CTL_SLIDER_STYLE_VERTICAL;
        *query.baseCreateParam = query.createParam;
        return 0;
    }
    case CTL_SLIDER_MSG_METRICS:
        // The last value is half the screen width, matching the width BodyScale gives the slider.
        if (out) *(CtlSliderMetrics *)out = {16, 32, FrameGetScreenSize().x / 2};
        return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 CharCreateSliderMarkerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {1, 3, 1, 3}; return 0;
    // The marker is decoration lying beside the slider, so it reports no hit.
    case FRAME_MSG_NC_HIT_TEST: *((FrameMsgHitTest *)data)->result = FRAME_NC_NONE; return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        wchar path[3];
        ArtPath(164463, path);
        FrameAddArtGrid(hdr.frameId, paint.frame, path, {32, 32}, 7, 0, 1, nullptr);
        return 0;
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

i32 CharCreateItemColorProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.param && *hdr.param) {
        ItemColorGroup *group = UiCtlInstanceFromMsg<ItemColorGroup>(hdr);
        switch (hdr.msgId) {
        case CHAR_CREATE_MSG_SEX:
        case CHAR_CREATE_MSG_SLOT_ITEM:
        case CHAR_CREATE_MSG_PROFESSION: group->OnContext(hdr.msgId, data); return 0;
        case FRAME_MSG_GAMEPAD_FOCUS:
            group->OnFocus(data ? ((const FrameGamepadFocusMsg *)data)->newId : 0);
            return 0;
        default: break;
        }
    }
    return UiCtlInstanceFrameProc<ItemColorGroup>(hdr, data, out);
}

i32 CharCreateItemColorSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.param && *hdr.param) {
        ItemColorSlot *slot = UiCtlInstanceFromMsg<ItemColorSlot>(hdr);
        switch (hdr.msgId) {
        case SLOT_MSG_COLOR: slot->SetColor((u32)(unsigned_ptr)data); return 0;
        case SLOT_MSG_ITEM: slot->SetItem((u32)(unsigned_ptr)data); return 0;
        case SLOT_MSG_REDRAW: slot->Redraw(); return 0;
        // When the game connection closes, the slot is reset to show no item.
        case UI_MSG_GAME_CONNECTION_CLOSED: slot->SetItem(0); return 0;
        default: break;
        }
    }
    return UiCtlInstanceFrameProc<ItemColorSlot>(hdr, data, out);
}

i32 CharCreateShowHeadProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: return 0;
    // The box is an ordinary interface button that gets its caption through the forwarded create
    // parameter; the mark's metrics are the part changed below.
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameBaseClassData &query = *(const FrameBaseClassData *)data;
        *query.baseProc = UiCtlBtnProc;
        *query.baseCreateParam = query.createParam;
        return 0;
    }
    case CTL_BTN_MSG_MARK_METRICS:
        if (out) *(CtlBtnMarkMetrics *)out = {16.0f, 16.0f, 2.0f};
        return 0;
    default: return FrameCallBaseProc(hdr, data, out);
    }
}
