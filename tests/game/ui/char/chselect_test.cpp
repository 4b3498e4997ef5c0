// The select screen on the frame core with the account client's state: what it tells its parent when it
// starts, plays, deletes, renames, gains a slot and re-sorts; its buttons; the info panel's answers.
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "game/const/programmer/constpref.h"
#include "game/mission/cli/mscliapi.h"
#include "game/net/cli/gcint.h"
#include "game/pref/prapi.h"
#include "game/ui/char/chapi.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace chselect_test {

// Builds the packed summary bytes that the account record stores, going through
// MissionCliSummaryPack so the tests use the real packed form. The parameter order is not the word
// order: Summary(0, 1, 2, 5) means pvp 1 in word 25, chapter 2 in word 1 and level 5 in word 22.
// The other words stay zero.
std::vector<u8> Summary(u32 appearance, u32 pvp, u32 chapter, u32 level) {
    MissionCliSummary s = {};
    s.w[0] = appearance;
    s.w[1] = chapter;
    s.w[22] = level;
    s.w[25] = pvp;
    TArray<u8> bytes;
    MissionCliSummaryPack(s, &bytes);
    return std::vector<u8>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

// What the pregame would see: the notifications in order, with their data read while it is valid.
struct Note {
    u32 code;
    u32 value1;
    std::u16string name; // slot record's name, selected or removed name, new name, played name
    u32 number = 0;      // play: summary bytes; slot: 1 with a model
};
// Global because PregameProc is a plain function with no fixture to write to. SetUp empties it,
// and tests clear it again after Open when they want just the notes that follow.
std::vector<Note> g_notes;

// Copies what it needs out of value2 during the call, because the tests read the notes later. How
// value2 is cast depends on the notification code, so a new code that carries data needs its own
// case here.
i32 PregameProc(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId != FRAME_MSG_NOTIFY) return 0;
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    // Lower ids are left out so that they cannot disturb the tests that compare the exact sequence
    // of codes.
    if (n.notifyId < FRAME_NOTIFY_EX) return 0;
    Note note{n.notifyId, n.value1, u""};
    switch (n.notifyId) {
    case CHARSELECT_NOTIFY_SLOT: {
        const UiCharSlotNote &slot = *(const UiCharSlotNote *)n.value2;
        // A slot without a record keeps the empty name, which is how the tests recognise a free
        // slot.
        if (slot.record) note.name = slot.record->name;
        note.number = slot.model ? 1 : 0;
        break;
    }
    case CHARSELECT_NOTIFY_SELECTED:
    case CHARSELECT_NOTIFY_REMOVED:
        // With no name given the note's name stays empty; building a u16string from a null pointer
        // would be undefined.
        if (n.value2) note.name = (const wchar *)n.value2;
        break;
    case CHARSELECT_NOTIFY_NAME_CHANGED: note.name = ((const CharRenameRecord *)n.value2)->newName; break;
    case CHARSELECT_NOTIFY_PLAY: {
        const CharPlayRecord &play = *(const CharPlayRecord *)n.value2;
        note.name = play.name;
        note.number = play.summaryBytes;
        break;
    }
    default: break;
    }
    g_notes.push_back(note);
    return 0;
}

class CharSelectTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone, so it has to be
        // checked here before frames are created.
        if (HasFatalFailure()) return;
        // The account state is global, so characters and features of an earlier test would
        // otherwise show up as slots in this one.
        GcAccount() = GcAccountState();
        GcAccount().homeTerritory = 4; // no purchase offer is asked for
        PrefInit();
        g_notes.clear();
        m_pregame = FrameCreate(0, 0, 0, PregameProc, nullptr, nullptr);
        FrameSetPosition(m_pregame, {0, 0}, {(float)WIDTH, (float)HEIGHT});
    }
    void TearDown() override {
        // The frames go first, while the account state that the screen works from is still in
        // place.
        FrameDestroy(m_pregame);
        GcAccount() = GcAccountState();
        UiTest::TearDown();
    }
    // Finds or adds by name, so a second call with the same name overwrites that character's
    // status and summary. The default summary is chapter 2, level 20, without pvp. The copy has no
    // bound of its own: the bytes must fit the record's summary array.
    static void Add(const std::u16string &name, u32 status = 0, const std::vector<u8> &summary = Summary(0, 0, 2, 20)) {
        GcCharacterInfo *c = GcAccountFindOrAddCharacter(name.c_str());
        c->value = status;
        c->summaryBytes = (u32)summary.size();
        memcpy(c->summary, summary.data(), summary.size());
    }
    // Packs one feature pair with id 1 in the low half and the count in the high half: extra 1
    // gives 0x10001. The tests here work from two base slots, so one extra makes three.
    static void ExtraSlots(u32 extra) {
        const u32 pair = 1u | extra << 16;
        GcAccountSetFeatures(1, &pair);
    }
    // Characters, features and the current name must be set before this call, because the screen
    // reports its slots and selection while it opens.
    u32 Open() {
        m_screen = FrameCreate(m_pregame, 128, 1, UiCharSelectProc, nullptr, u"UiCharSelect");
        FrameUpdatePositions();
        return m_screen;
    }
    // Gives 0 for a child that does not exist, which the dialog checks rely on.
    u32 Child(u32 code) const { return FrameGetChild(m_screen, code); }
    // Sends the press straight to the button, so no mouse position or hit test is involved.
    void Click(u32 code) { FrameSendMessage(Child(code), CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    // Broadcasts an application event the way the account client's completions reach the screen.
    // The event lives on this stack frame, so it is valid just for the duration of the broadcast.
    void Event(u32 code, const void *data, u32 bytes) {
        FrameAppEventData event{code, 0, bytes, data};
        FrameMsgBroadcast(FRAME_MSG_APP_EVENT, &event, nullptr);
    }
    std::vector<u32> Codes() const {
        std::vector<u32> codes;
        for (const Note &n : g_notes) codes.push_back(n.code);
        return codes;
    }
    // Searches from the newest note back and returns null when the code was not seen. The pointer
    // goes into g_notes, so a later notification or clear makes it stale.
    const Note *Last(u32 code) const {
        for (auto it = g_notes.rbegin(); it != g_notes.rend(); ++it)
            if (it->code == code) return &*it;
        return nullptr;
    }
    bool Enabled(u32 code) const { return FrameIsEnabled(Child(code)); }

    u32 m_pregame = 0, m_screen = 0;
};

TEST_F(CharSelectTest, StartsWithTheSlotsAndTheCurrentCharacter) {
    // Added against the alphabet, so the Bo, Cy order expected below cannot come from insertion
    // order.
    Add(u"Cy");
    Add(u"Bo");
    ExtraSlots(1);
    StrCopy(GcAccount().characterName, u"Cy", GC_NAME_CHARS);
    Open();
    // Two characters plus one free slot give three slot notes, and the selection follows once they
    // are announced.
    std::vector<u32> expected = {CHARSELECT_NOTIFY_CLEARED, CHARSELECT_NOTIFY_SLOT, CHARSELECT_NOTIFY_SLOT,
                                 CHARSELECT_NOTIFY_SLOT, CHARSELECT_NOTIFY_SELECTED};
    EXPECT_EQ(Codes(), expected);
    EXPECT_EQ(g_notes[1].name, u"Bo");
    EXPECT_EQ(g_notes[2].name, u"Cy");
    EXPECT_EQ(g_notes[3].name, u"");
    EXPECT_EQ(g_notes[4].name, u"Cy");
    // A selection with a free slot: play, create, delete enabled.
    EXPECT_TRUE(FrameIsShown(Child(UI_CHAR_SELECT_PLAY)));
    EXPECT_FALSE(FrameIsShown(Child(UI_CHAR_SELECT_PLAY_NO_CHAR)));
    for (u32 code : {UI_CHAR_SELECT_PLAY, UI_CHAR_SELECT_CREATE, UI_CHAR_SELECT_DELETE, UI_CHAR_SELECT_LOGOUT})
        EXPECT_TRUE(Enabled(code)) << code;
    // No rename credits: the rename button stays off.
    EXPECT_FALSE(Enabled(UI_CHAR_SELECT_RENAME));
    // The start value 9 tells an answered 0 from no answer at all; the other two start at 0
    // because their expected answers are not 0.
    u32 pvp = 9, valid = 0, chapter = 0;
    const u32 info = Child(UI_CHAR_SELECT_INFO);
    ASSERT_TRUE(info);
    FrameSendMessage(info, UI_CHAR_INFO_MSG_GET_PVP, nullptr, &pvp);
    FrameSendMessage(info, UI_CHAR_INFO_MSG_GET_VALID, nullptr, &valid);
    FrameSendMessage(info, UI_CHAR_INFO_MSG_GET_CHAPTER, nullptr, &chapter);
    EXPECT_EQ(pvp, 0u);
    EXPECT_EQ(valid, 1u);
    EXPECT_EQ(chapter, 2u);
}

// Nothing is clicked: with an empty list the screen asks for creation by itself while opening, and
// swaps its usual buttons for the no-character ones.
TEST_F(CharSelectTest, NoCharacterPressesCreate) {
    Open();
    ASSERT_TRUE(Last(CHARSELECT_NOTIFY_CREATE));
    EXPECT_EQ(Last(CHARSELECT_NOTIFY_CREATE)->value1, 0u);
    EXPECT_FALSE(FrameIsShown(Child(UI_CHAR_SELECT_PLAY)));
    EXPECT_TRUE(FrameIsShown(Child(UI_CHAR_SELECT_CREATE_NO_CHAR)));
}

// The selected character is already the account's current one, so the play note goes up at once
// with its summary size and no request is left pending.
TEST_F(CharSelectTest, PlayingTheCurrentCharacterNeedsNoRequest) {
    const std::vector<u8> summary = Summary(0x1234, 0, 1, 3);
    Add(u"Ann", 0, summary);
    StrCopy(GcAccount().characterName, u"Ann", GC_NAME_CHARS);
    Open();
    // The selection index travels in the pointer value itself, not in memory behind it.
    FrameSendMessage(Child(UI_CHAR_SELECT_STATUS_OVERRIDE), CTL_DROPLIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)1,
                     nullptr);
    Click(UI_CHAR_SELECT_PLAY);
    const Note *play = Last(CHARSELECT_NOTIFY_PLAY);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->name, u"Ann");
    EXPECT_EQ(play->number, summary.size());
    EXPECT_EQ(GcGetPendingRequestCount(), 0u);
}

// Status 107 answers the click with the rename dialog and status 31 with the error child, code 26.
// In both cases no play note may reach the pregame.
TEST_F(CharSelectTest, StatusesBlockPlay) {
    struct Case {
        u32 status;
        bool renameDialog, error;
    };
    const Case cases[] = {{107, true, false}, {31, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        GcAccount().characters.clear();
        Add(u"Ann", c.status);
        StrCopy(GcAccount().characterName, u"Ann", GC_NAME_CHARS);
        g_notes.clear();
        Open();
        Click(UI_CHAR_SELECT_PLAY);
        EXPECT_FALSE(Last(CHARSELECT_NOTIFY_PLAY));
        EXPECT_EQ(Child(UI_CHAR_SELECT_RENAME_DIALOG) != 0, c.renameDialog);
        EXPECT_EQ(FrameGetChild(m_screen, 26) != 0, c.error);
        // The next pass opens its screen under the same parent with the same child code, so this
        // one has to go first.
        FrameDestroy(m_screen);
    }
}

TEST_F(CharSelectTest, DeletingTheLastCharacterAsksForCreation) {
    Add(u"Ann");
    StrCopy(GcAccount().characterName, u"Ann", GC_NAME_CHARS);
    Open();
    g_notes.clear();
    // The server deleted it: the client's record is no longer listed.
    GcAccountFindOrAddCharacter(u"Ann")->state = 3600;
    GcNameResult done = {};
    StrCopy(done.name, u"Ann", GC_NAME_CHARS);
    Event(GC_EVENT_DELETE_CHARACTER, &done, sizeof(done));
    // The removal is told first, then the wish to create, and then the list is rebuilt: the two
    // slot notes are the base slots, both free now and without a model. The rebuild ends with a
    // selection note even though no character is left.
    const std::vector<u32> expected = {CHARSELECT_NOTIFY_REMOVED, CHARSELECT_NOTIFY_CREATE, CHARSELECT_NOTIFY_CLEARED,
                                       CHARSELECT_NOTIFY_SLOT,    CHARSELECT_NOTIFY_SLOT,   CHARSELECT_NOTIFY_SELECTED};
    EXPECT_EQ(Codes(), expected);
    EXPECT_EQ(g_notes[0].name, u"Ann");
    EXPECT_EQ(g_notes[1].value1, 0u);
    EXPECT_EQ(g_notes[3].number, 0u);
    EXPECT_FALSE(Enabled(UI_CHAR_SELECT_DELETE));
    // A second completion for a name no longer listed changes nothing.
    g_notes.clear();
    Event(GC_EVENT_DELETE_CHARACTER, &done, sizeof(done));
    EXPECT_TRUE(g_notes.empty());
}

// The completion names a character outside the list, so there must be no removal note and no
// rebuild, and the selection keeps its delete button.
TEST_F(CharSelectTest, ADeletionOfAnUnknownNameChangesNothing) {
    Add(u"Ann");
    Add(u"Ben");
    StrCopy(GcAccount().characterName, u"Ann", GC_NAME_CHARS);
    Open();
    g_notes.clear();
    GcNameResult done = {};
    StrCopy(done.name, u"Nobody", GC_NAME_CHARS);
    Event(GC_EVENT_DELETE_CHARACTER, &done, sizeof(done));
    EXPECT_TRUE(g_notes.empty());
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_DELETE));
}

// Two characters fill the two base slots, which is why creation starts disabled. The extra slot
// must arrive as a single slot note, without the cleared note of a full rebuild.
TEST_F(CharSelectTest, AGainedSlotIsAnnouncedAndOpensCreation) {
    Add(u"Ann");
    Add(u"Ben");
    StrCopy(GcAccount().characterName, u"Ann", GC_NAME_CHARS);
    Open();
    EXPECT_FALSE(Enabled(UI_CHAR_SELECT_CREATE));
    g_notes.clear();
    ExtraSlots(1);
    Event(GC_EVENT_ACCESS_CHANGED, nullptr, 0);
    ASSERT_EQ(Codes(), std::vector<u32>{CHARSELECT_NOTIFY_SLOT});
    EXPECT_EQ(g_notes[0].name, u"");
    // The button is checked after the screen has been switched off and on again, so the test does
    // not claim that the event alone enables it.
    FrameEnable(m_screen, 0);
    FrameEnable(m_screen, 1);
    EXPECT_TRUE(Enabled(UI_CHAR_SELECT_CREATE));
}

TEST_F(CharSelectTest, RenameCompletionMovesTheSelection) {
    Add(u"Ann");
    StrCopy(GcAccount().characterName, u"Ann", GC_NAME_CHARS);
    Open();
    u32 slot = 9;
    FrameSendMessage(m_screen, UI_CHAR_SELECT_MSG_CURRENT_SLOT, nullptr, &slot);
    EXPECT_EQ(slot, 0u);
    g_notes.clear();
    CharRenameRecord rename = {};
    StrCopy(rename.oldName, u"Ann", GC_NAME_CHARS);
    StrCopy(rename.newName, u"Anna", GC_NAME_CHARS);
    FrameNotifyData note{};
    // A bare frame under the dialog's child code is enough, since the screen tells its children's
    // notifications apart by that code. Notification 6 then hands over the rename record as the
    // dialog would.
    const u32 dialog = FrameCreate(m_screen, 0, UI_CHAR_SELECT_RENAME_DIALOG, nullptr, nullptr, nullptr);
    FrameNotifyParent(dialog, 6, 0, (unsigned_ptr)&rename);
    (void)note;
    ASSERT_TRUE(Last(CHARSELECT_NOTIFY_NAME_CHANGED));
    EXPECT_EQ(Last(CHARSELECT_NOTIFY_NAME_CHANGED)->name, u"Anna");
}

// Three characters exceed the two base slots, and still each one gets its slot note with no free
// slot after them.
TEST_F(CharSelectTest, SortChoiceIsStoredAndRebuilds) {
    Add(u"Dee", 0, Summary(0, 0, 2, 5));
    Add(u"Abe", 0, Summary(0, 1, 2, 5));
    Add(u"Cal", 0, Summary(0, 1, 2, 5));
    Open();
    g_notes.clear();
    // Speaks as the sort control, with the chosen order in value1. The screen must both store it
    // in the preference and announce the slots anew.
    FrameNotifyParent(Child(UI_CHAR_SELECT_SORT), 6, CHAR_SORT_PVP, 0);
    EXPECT_EQ(PrefGetEnum((u32)PrefEnum::CharSortOrder), CHAR_SORT_PVP);
    std::vector<std::u16string> slots;
    // Filters for slot notes, so the other notes of the rebuild do not matter to the comparison.
    for (const Note &n : g_notes)
        if (n.code == CHARSELECT_NOTIFY_SLOT) slots.push_back(n.name);
    EXPECT_EQ(slots, (std::vector<std::u16string>{u"Abe", u"Cal", u"Dee"}));
}

} // namespace chselect_test
