/*
 * Drives the page that binds keys to actions, and its capture field both inside that page and
 * alone under a test parent. The page tests open the page, select an action, send key messages to
 * the capture child and push buttons, then compare the listed keys and labels with the stored
 * binding table. That table is indexed by key and holds action codes, so a key serves one action
 * at a time while an action may have several keys. The capture tests read the notices the field
 * sends its parent. The last test renders the page and counts bright pixels to find its text.
 */
#include "game/ui/options/dlgkey.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/options/dlgoptpages.h"
#include "tests/game/ui/uilargescreen.h"

#include <algorithm>
#include <cstring>

namespace dlgkey_test {

namespace {

// Codes as FrameKeyMsg carries them. They also index the binding table, so a wrong number here
// would read another key's entry.
constexpr u32 KEY_F1 = 32, KEY_SPACE = 21, KEY_BACKSPACE = 18, KEY_ESCAPE = 9, KEY_UP = 31, KEY_W = 87,
              KEY_A = 65;
// Ordered x0, y0, x1, y1 in UI units with y growing upward: 800 wide and 600 high.
const FrameRect PAGE{112, 84, 912, 684};

// A null pointer becomes an empty string, because constructing std::u16string from null is
// undefined.
std::u16string Str(const wchar *text) {
    return text ? std::u16string(text) : std::u16string();
}

class DlgKeyTest : public UiLargeScreenTest {
protected:
    // The helpers below look up children of the opened page, so a test calls this before using
    // them.
    u32 Open() { return OpenPage(DlgKeyProc, PAGE); }

    // Takes the action's code, such as 173, and not a row number; the rows are sorted by name.
    void SelectAction(u32 action) { CtlFrameListSetSelection(Child(DLG_KEY_CHILD_ACTIONS), action); }
    // Sends the key straight to the capture child, so the result does not depend on which frame
    // has the focus.
    void Press(u32 key) {
        FrameKeyMsg msg{key, 0, 0};
        SendSystem(Child(DLG_KEY_CHILD_CAPTURE), FRAME_MSG_KEY_DOWN, &msg, nullptr);
    }
    // The keys listed under the selected action, in row order.
    std::vector<u32> Bound() const {
        std::vector<u32> keys;
        const u32 list = Child(DLG_KEY_CHILD_BOUND);
        for (u32 row = 0; row < CtlListGetRowCount(list); ++row) {
            CtlListItem item{};
            // The mask asks for the row's value, which is the key code; the displayed text is not
            // needed.
            item.fieldMask = CtlListItem::FIELD_VALUE;
            item.index = (i32)row;
            CtlListGetItem(list, &item);
            keys.push_back(item.value);
        }
        return keys;
    }
    // What the current-meaning label reads once decoded.
    std::u16string Current() const {
        // Label text is decoded separately, so it has to be completed before it is read back.
        Decode();
        TArray<wchar> text;
        CtlTextGetDecodedText(Child(DLG_KEY_CHILD_CURRENT), &text);
        // An empty array gives an empty string here, which differs from the single space the label
        // holds when no key is captured.
        return text.Count() ? Str(text.Ptr()) : u"";
    }
    std::u16string CaptureText() const {
        wchar text[64] = {};
        // The buffer's capacity travels in the pointer-sized first argument and must match the
        // array's 64 characters.
        FrameSendMessage(Child(DLG_KEY_CHILD_CAPTURE), CTL_EDIT_MSG_GET_TEXT, (void *)(unsigned_ptr)64, text);
        return Str(text);
    }
    // Entry [key] is an action code, or the key's own code when the key is bound to no action.
    static u32 Stored(u32 key) { return PrefGetKeyBindings()[key]; }
};

TEST_F(DlgKeyTest, OpensOnTheFirstActionWithItsKeys) {
    Open();
    u32 selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(Child(DLG_KEY_CHILD_ACTIONS), &selected));
    EXPECT_EQ(selected, 128u);
    EXPECT_EQ(Bound(), std::vector<u32>{KEY_SPACE});
    EXPECT_EQ(Current(), u" ");
    TArray<wchar> name;
    CtlTextGetCodedText(Child(DLG_KEY_CHILD_ACTION_NAME), &name);
    EXPECT_EQ(Str(name.Ptr()), Str(ConstKeyGetName(128)));
    // Nothing captured, nothing chosen, and the table is the default one.
    for (u32 code :
         {DLG_KEY_CHILD_ASSIGN, DLG_KEY_CHILD_REMOVE, DLG_KEY_CHILD_DEFAULTS, DLG_KEY_CHILD_REVERT})
        EXPECT_FALSE(Enabled(code)) << code;
    // Every action is listed once, in the order of their names.
    Decode();
    u32 item = 0, code = 0, count = 0;
    std::vector<std::u16string> names;
    // Walks the list by code: the first call asks for the first item, later ones for the item
    // after the code just returned. An item of 0 ends the loop.
    for (CtlFrameListGetItem(Child(DLG_KEY_CHILD_ACTIONS), CTL_FRAMELIST_FIRST, 0, &item, &code); item;
         CtlFrameListGetItem(Child(DLG_KEY_CHILD_ACTIONS), CTL_FRAMELIST_AFTER, code, &item, &code)) {
        TArray<wchar> text;
        CtlTextSelectableGetText(item, &text);
        names.push_back(Str(text.Ptr()));
        ++count;
    }
    // The range is half open: CONST_KEY_TERM is one past the last action.
    EXPECT_EQ(count, CONST_KEY_TERM - CONST_KEY_FIRST);
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LE(CtlTextNaturalCompare(names[i - 1].c_str(), names[i].c_str()), 0) << i;
}

TEST_F(DlgKeyTest, AssigningAKeyTakesItFromItsOldAction) {
    Open();
    SelectAction(175);
    EXPECT_EQ(Bound(), std::vector<u32>{KEY_ESCAPE});
    Press(KEY_F1);
    EXPECT_EQ(Current(), u"Currently: Group 128 #1"); // F1's default action, 129
    Push(DLG_KEY_CHILD_ASSIGN);
    EXPECT_EQ(Stored(KEY_F1), 175u);
    // Rows come in ascending key code, 9 before 32, whatever the order of assignment.
    EXPECT_EQ(Bound(), (std::vector<u32>{KEY_ESCAPE, KEY_F1}));
    EXPECT_EQ(CaptureText(), u"");
    EXPECT_EQ(Current(), u" ");
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_ASSIGN));
    EXPECT_TRUE(Enabled(DLG_KEY_CHILD_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_KEY_CHILD_REVERT));
    // Writing 175 into F1's entry replaced 129 there, so action 129 loses the key without a
    // separate removal.
    SelectAction(129);
    EXPECT_TRUE(Bound().empty());
}

TEST_F(DlgKeyTest, RemovingAKeyMakesItActAsItself) {
    Open();
    SelectAction(173);
    EXPECT_EQ(Bound(), (std::vector<u32>{KEY_UP, KEY_W}));
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_REMOVE));
    // The user picks W's row.
    CtlListSetSelection(Child(DLG_KEY_CHILD_BOUND), 1);
    // The page acts on the notice, so it is sent by hand after the selection is set. Row 1 is W
    // because 31 sorts before 87.
    FrameNotifyParent(Child(DLG_KEY_CHILD_BOUND), CTL_LIST_NOTIFY_SELECT, 1, 0);
    Push(DLG_KEY_CHILD_REMOVE);
    EXPECT_EQ(Stored(KEY_W), KEY_W); // not its default, 173
    EXPECT_EQ(Bound(), std::vector<u32>{KEY_UP});
    // Remove stays usable only while the list still has a row selected.
    EXPECT_EQ(Enabled(DLG_KEY_CHILD_REMOVE),
              CtlListGetSelection(Child(DLG_KEY_CHILD_BOUND)) != CTL_LIST_INDEX_NULL);
    // Captured now, W says it keeps its own meaning.
    Press(KEY_W);
    EXPECT_EQ(Current(), u"Currently: its own meaning");
}

TEST_F(DlgKeyTest, AssignStaysDisabledWhileTheKeyAlreadyDoesTheAction) {
    Open();
    struct Case {
        u32 action, key;
        bool assignable;
    };
    // The button depends on the pair, not on the key alone: A is refused for 162, which it already
    // does, yet accepted for 173.
    const Case cases[] = {
        {128, KEY_SPACE, false},                               // Space already is action 128
        {128, KEY_A, true},      {128, CONST_KEY_NONE, false}, // the no-key code is never captured
        {162, KEY_A, false},                                   // A is bound to 162 by default
        {173, KEY_A, true},
    };
    for (const Case &c : cases) {
        SelectAction(c.action);
        // Needed for the no-key case: if the field still shows A from the case before, Backspace
        // empties it, the no-key code is ignored and Assign stays disabled. In an empty field
        // Backspace is itself captured, and the next key replaces it.
        Press(KEY_BACKSPACE); // clears a shown key (or captures Backspace)
        Press(c.key);
        EXPECT_EQ(Enabled(DLG_KEY_CHILD_ASSIGN), c.assignable) << c.action << " " << c.key;
    }
}

TEST_F(DlgKeyTest, DefaultsThenRevert) {
    u32 changed[CONST_KEY_BINDINGS];
    memcpy(changed, ConstKeyGetDefaultBindings(), sizeof(changed));
    // Leaves A bound to no action, so the table differs from the defaults in one entry and action
    // 162 keeps just key 29. It must be stored before the page opens, since Revert returns to the
    // table found at opening.
    changed[KEY_A] = KEY_A;
    PrefSetKeyBindings(CONST_KEY_BINDINGS, changed);
    Open();
    EXPECT_TRUE(Enabled(DLG_KEY_CHILD_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_REVERT));
    SelectAction(162);
    EXPECT_EQ(Bound(), std::vector<u32>{29});

    Push(DLG_KEY_CHILD_DEFAULTS);
    EXPECT_EQ(memcmp(PrefGetKeyBindings(), ConstKeyGetDefaultBindings(), sizeof(changed)), 0);
    EXPECT_EQ(Bound(), (std::vector<u32>{29, KEY_A}));
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_KEY_CHILD_REVERT));

    // Goes back to the opening table and not to the defaults, so the two buttons swap their
    // enabled states again.
    Push(DLG_KEY_CHILD_REVERT);
    EXPECT_EQ(memcmp(PrefGetKeyBindings(), changed, sizeof(changed)), 0);
    EXPECT_EQ(Bound(), std::vector<u32>{29});
    EXPECT_TRUE(Enabled(DLG_KEY_CHILD_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_CHILD_REVERT));
}

// The capture field alone under a parent that records its notifications.
class DlgKeyCaptureTest : public UiTest {
protected:
    // Keeps the captured keys and drops other notices, so that those sent on focus changes cannot
    // upset the comparison.
    static std::vector<u32> Captured(u32 field) {
        std::vector<u32> keys;
        for (const auto &[code, value] : Notes(field))
            if (code == DLG_KEY_NOTIFY_CAPTURED) keys.push_back(value);
        return keys;
    }
};

TEST_F(DlgKeyCaptureTest, CapturesKeysAndLetsTheEditBoxHaveSomeOnceOneIsShown) {
    struct Case {
        const char *name;
        u32 shown; // the key the field shows first, CONST_KEY_NONE for none
        u32 key;
        std::vector<std::pair<u32, u32>> notes;
    };
    // A cleared field reports all bits set as its value, which tells the parent that no key is
    // held any more.
    const u32 none = CONST_KEY_NONE, cleared = (u32)-1;
    // In the expected pairs, code 12 is the capture notice with the key as its value. Codes 10 and
    // 9 are the edit box's own notices for Esc and Enter, with value 0.
    const Case cases[] = {
        {"Backspace into an empty field is captured", none, KEY_BACKSPACE, {{12, KEY_BACKSPACE}}},
        {"Backspace clears a shown key", KEY_A, KEY_BACKSPACE, {{12, cleared}}},
        {"Esc into an empty field is captured", none, KEY_ESCAPE, {{12, KEY_ESCAPE}}},
        {"Esc over a shown key is the edit box's", KEY_A, KEY_ESCAPE, {{10, 0}}},
        {"Enter over a shown key is the edit box's", KEY_A, 20, {{9, 0}}},
        {"another key replaces a shown one", KEY_A, KEY_F1, {{12, KEY_F1}}},
        {"the no-key code is ignored", none, none, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const u32 parent = Parent();
        RecordNotes(parent);
        const u32 field = Make(parent, DlgKeyCaptureProc, {10, 10, 200, 40});
        FrameKeyMsg first{c.shown, 0, 0};
        if (c.shown != none) SendSystem(field, FRAME_MSG_KEY_DOWN, &first, nullptr);
        // Showing the first key sends a capture notice too; dropping it leaves just what the
        // second key causes.
        s_notes.clear();
        FrameKeyMsg msg{c.key, 0, 0};
        SendSystem(field, FRAME_MSG_KEY_DOWN, &msg, nullptr);
        EXPECT_EQ(Notes(field), c.notes);
        // The next case gets a new parent and field, so it starts with nothing shown.
        FrameDestroy(parent);
    }
}

TEST_F(DlgKeyCaptureTest, ShowsTheKeyNameAndSwallowsCharacters) {
    const u32 parent = Parent();
    const u32 field = Make(parent, DlgKeyCaptureProc, {10, 10, 200, 40});
    FrameCharMsg ch{'x', 0, 0};
    SendSystem(field, FRAME_MSG_CHAR, &ch, nullptr);
    FrameKeyMsg key{KEY_SPACE, 0, 0};
    SendSystem(field, FRAME_MSG_KEY_DOWN, &key, nullptr);
    Decode();
    wchar text[32] = {};
    FrameSendMessage(field, CTL_EDIT_MSG_GET_TEXT, (void *)(unsigned_ptr)32, text);
    EXPECT_EQ(Str(text), u"Space");
}

TEST_F(DlgKeyCaptureTest, HoldsTheFunctionKeysAndEscOnlyWhileFocused) {
    const u32 parent = Parent();
    RecordNotes(parent);
    const u32 field = Make(parent, DlgKeyCaptureProc, {10, 10, 200, 40});
    // Another frame that wants F1 everywhere.
    const u32 other = Make(parent, frinput::Proc, {300, 10, 350, 40}, 0, nullptr, 1);
    // A competing registration for F1: the field must still receive the key while focused, and
    // must let it go once the focus moves.
    FrameRegisterKey(other, KEY_F1, FRAME_KEY_IGNORE_MODIFIERS);
    FrameSetKeyFocus(field);
    // Unlike the direct sends in the other tests, this goes through the normal key routing, where
    // focus and registered keys matter.
    Key(KEY_F1);
    EXPECT_EQ(Captured(field), std::vector<u32>{KEY_F1});
    FrameSetKeyFocus(other);
    s_notes.clear();
    Key(KEY_F1);
    EXPECT_TRUE(Captured(field).empty());
}

// Text is drawn near white; the sample art behind it is in stronger colours.
bool Lit(u32 color) {
    // The three low bytes must all reach 0xD0 and the top byte is ignored: 0xFFE0E0E0 counts,
    // while 0xFFFFFF80 fails on its last byte.
    return ((color >> 16) & 0xFF) >= 0xD0 && ((color >> 8) & 0xFF) >= 0xD0 && (color & 0xFF) >= 0xD0;
}
// Text pixels inside a rectangle of UI units.
u32 LitIn(const std::vector<u32> &pixels, const FrameRect &r) {
    // Takes one sample per whole unit, leaving out the upper edges. Coordinates must not be
    // negative, as they are cast to unsigned, and an empty or inverted rectangle gives 0.
    u32 count = 0;
    for (u32 y = (u32)r.y0; y < (u32)r.y1; ++y)
        for (u32 x = (u32)r.x0; x < (u32)r.x1; ++x) count += Lit(UiLargeScreenTest::At(pixels, x, y));
    return count;
}

TEST_F(DlgKeyTest, PictureShowsBothLists) {
    Open();
    SelectAction(173); // Up and W
    Decode();
    // Positions are settled after decoding and before the picture is taken, so the rectangles read
    // below match the pixels.
    FrameUpdatePositions();
    const std::vector<u32> pixels = Picture();
    KeepLarge(pixels, "dlgkey_page");
    const FrameRect actions = FrameGetFrameRect(Child(DLG_KEY_CHILD_ACTIONS));
    const FrameRect bound = FrameGetFrameRect(Child(DLG_KEY_CHILD_BOUND));
    // The actions list sits left of the bound keys, both below the header and filled from the top.
    EXPECT_LT(actions.x1, bound.x0);
    EXPECT_GT(actions.y1 - actions.y0, 200.0f);
    EXPECT_GT(bound.y1 - bound.y0, 40.0f);
    const float h = FrameGetTextHeight(m_page);
    // With y growing upward, the strip under y1 is the top of the list and the next check's strip
    // above y0 is its bottom. Text in both means the rows fill the list's height.
    EXPECT_GT(LitIn(pixels, {actions.x0 + 4, actions.y1 - 2 * h, actions.x1 - 20, actions.y1 - 2}), 40u);
    EXPECT_GT(LitIn(pixels, {actions.x0 + 4, actions.y0 + 2, actions.x1 - 20, actions.y0 + 2 * h}), 40u);
    // Two rows of keys, then nothing.
    EXPECT_GT(LitIn(pixels, {bound.x0 + 6, bound.y1 - 2 * h - 4, bound.x1 - 6, bound.y1 - 4}), 20u);
    // Starts four text heights below the top, clear of the two rows, and is inset from the sides
    // so that the border is not counted.
    EXPECT_EQ(LitIn(pixels, {bound.x0 + 8, bound.y0 + 8, bound.x1 - 24, bound.y1 - 4 * h}), 0u);
}

} // namespace

} // namespace dlgkey_test
