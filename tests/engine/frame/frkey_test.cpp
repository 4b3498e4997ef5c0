/*
 * Feeds key, character, input-method and gamepad events to the frame system's handlers and checks
 * which frame receives the resulting message. An event goes through the fixture's Event to a
 * handler, which picks a frame by modal dialog, registrations and focus; that frame's Proc appends
 * to g_msgs, where Downs and Of look it up. The log is shared and only grows within a test, so
 * tests clear it where earlier messages would disturb a count. Focus and registrations have to be
 * in place before the press, and a key must be released before its next press counts as new.
 */
#include "tests/engine/frame/frinputtest.h"

namespace frkey_test {

using namespace frinput;

namespace {

class KeyTest : public InputTest {
protected:
    // Rebuilt from g_msgs on each call, so the result covers all presses since the last clear. The
    // key is the one delivered, which a remap can make differ from the one pressed.
    std::vector<std::pair<u32, u32>> Downs() { // (frame, delivered key)
        std::vector<std::pair<u32, u32>> out;
        for (const Msg &m : Of(FRAME_MSG_KEY_DOWN)) out.push_back({m.frameId, m.key.key});
        return out;
    }
};

TEST_F(KeyTest, WinnerTable) {
    struct Case {
        const char *name;
        u32 key;
        // These flags go to FrameRegisterKey, while modifiers below is the state sent with the
        // press.
        u32 flags; // of the registration
        u32 modifiers;
        bool regWins;
    } cases[] = {
        {"a plain registration loses to the focus frame", 20, 0, 0, false},
        {"priority beats the focus frame", 20, FRAME_KEY_PRIORITY, 0, true},
        {"any single-key registration of F5 beats the focus frame", 36, 0, 0, true},
        {"Ctrl alone matches a plain registration of key 1", 1, FRAME_KEY_PRIORITY, FRAME_MODIFIER_CTRL,
         true},
        {"modifiers must match exactly", 20, FRAME_KEY_PRIORITY, FRAME_MODIFIER_SHIFT, false},
        {"ignore-modifiers matches any state", 20, FRAME_KEY_PRIORITY | FRAME_KEY_IGNORE_MODIFIERS,
         FRAME_MODIFIER_SHIFT, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        u32 focus = Make(0, 0, 0, 100, 100);
        u32 reg = Make(0, 200, 0, 100, 100);
        FrameSetKeyFocus(focus);
        FrameRegisterKey(reg, c.key, c.flags);
        // Drops what the previous case and the creation of these frames recorded.
        g_msgs.clear();
        KeyDown(c.key, c.modifiers);
        auto downs = Downs();
        // Exactly one frame gets the press; the loser sees nothing.
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].first, c.regWins ? reg : focus);
        // Without the release, the next case's press of key 20 would be dropped as a second press
        // of a held key.
        KeyUp(c.key, c.modifiers);
        FrameDestroy(reg);
        FrameDestroy(focus);
    }
}

TEST_F(KeyTest, EqualRegistrationsGoToTheFrameDrawnOnTop) {
    u32 below = Make(0, 0, 0, 100, 100);
    u32 above = Make(0, 50, 0, 100, 100);
    // The upper frame registers first, so a rule that favoured the latest registration would pick
    // the wrong frame. No frame has the focus, so plain registrations are enough.
    FrameRegisterKey(above, 20, 0);
    FrameRegisterKey(below, 20, 0);
    KeyDown(20);
    ASSERT_EQ(Downs().size(), 1u);
    EXPECT_EQ(Downs()[0].first, above);
}

TEST_F(KeyTest, CtrlSAgainstCtrlShiftS) {
    constexpr u32 S = 60;
    u32 exact = Make(0, 0, 0, 100, 100);
    u32 loose = Make(0, 200, 0, 100, 100); // drawn later
    // With Ctrl both registrations match, and the exact one wins although the other frame is drawn
    // on top. With Ctrl and Shift the exact one no longer matches, which leaves the loose one.
    FrameRegisterKey(exact, S, FRAME_KEY_CTRL);
    FrameRegisterKey(loose, S, FRAME_KEY_IGNORE_MODIFIERS);
    KeyDown(S, FRAME_MODIFIER_CTRL);
    KeyUp(S, FRAME_MODIFIER_CTRL);
    KeyDown(S, FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT);
    KeyUp(S, FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT);
    auto downs = Downs();
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].first, exact);
    EXPECT_EQ(downs[1].first, loose);
}

TEST_F(KeyTest, RepeatsAndSecondPresses) {
    u32 focus = Make(0, 0, 0, 100, 100);
    u32 reg = Make(0, 200, 0, 100, 100);
    u32 repeating = Make(0, 400, 0, 100, 100);
    FrameSetKeyFocus(focus);
    FrameRegisterKey(reg, 36, 0);                      // F5
    FrameRegisterKey(repeating, 37, FRAME_KEY_REPEAT); // F6
    // Each key gets one press, two repeats, a second press and a release.
    for (u32 key : {20u, 36u, 37u}) {
        KeyDown(key);
        KeyDown(key, 0, 1);
        KeyDown(key, 0, 1);
        KeyDown(key); // a second non-repeat press of a held key is dropped
        KeyUp(key);
    }
    auto downs = Downs();
    // Key 20 has no registration, so the focus frame gets the press and both repeats. Key 36 is
    // registered without FRAME_KEY_REPEAT: its repeats vanish and do not fall back to the focus
    // frame. Key 37 delivers all three.
    std::vector<std::pair<u32, u32>> expected = {{focus, 20},     {focus, 20},     {focus, 20},    {reg, 36},
                                                 {repeating, 37}, {repeating, 37}, {repeating, 37}};
    EXPECT_EQ(downs, expected);
    EXPECT_EQ(Of(FRAME_MSG_KEY_UP).size(), 3u);
}

TEST_F(KeyTest, ReleaseFollowsThePressAfterAFocusMove) {
    u32 a = Make(0, 0, 0, 100, 100);
    u32 b = Make(0, 200, 0, 100, 100);
    FrameSetKeyFocus(a);
    KeyDown(20);
    FrameSetKeyFocus(b);
    KeyUp(20);
    auto ups = Of(FRAME_MSG_KEY_UP);
    ASSERT_EQ(ups.size(), 1u);
    // The frame that took the press gets the release, even though the focus has moved to another
    // frame by then.
    EXPECT_EQ(ups[0].frameId, a);
    EXPECT_EQ(ups[0].key.key, 20u);
}

TEST_F(KeyTest, ModalDialogConfinesKeysAndRestoresTheFocus) {
    u32 a = Make(0, 0, 0, 100, 100);
    u32 outside = Make(0, 200, 0, 100, 100);
    // A priority registration would normally win; it loses here only because its frame lies
    // outside the modal dialog.
    FrameRegisterKey(outside, 20, FRAME_KEY_PRIORITY);
    FrameSetKeyFocus(a);
    u32 dialog = Make(0, 300, 300, 200, 200, FRAME_STYLE_MODAL);
    // Creating the modal frame takes the focus from the frame outside it; destroying the dialog
    // gives it back.
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
    u32 inside = Make(dialog, 10, 10, 50, 50);
    FrameRegisterKey(inside, 20, 0);
    g_msgs.clear();
    KeyDown(20);
    KeyUp(20);
    ASSERT_EQ(Downs().size(), 1u);
    EXPECT_EQ(Downs()[0].first, inside);
    FrameDestroy(dialog);
    EXPECT_EQ(FrameGetKeyFocus(), a);
    // Hiding the focus frame's parent clears the focus.
    u32 parent = Make(0, 0, 200, 100, 100);
    u32 child = Make(parent, 0, 0, 10, 10);
    FrameSetKeyFocus(child);
    FrameShow(parent, 0);
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
    // A hidden frame cannot take the focus.
    FrameSetKeyFocus(child);
    EXPECT_EQ(FrameGetKeyFocus(), 0u);
}

TEST_F(KeyTest, RemapSendsKeyFiveAsThirtyToRegistrations) {
    u32 focus = Make(0, 0, 0, 100, 100);
    u32 reg = Make(0, 200, 0, 100, 100);
    FrameSetKeyFocus(focus);
    u32 table[FRAME_KEY_COUNT];
    // The whole table is read, one entry changed and the table written back, so every other key
    // keeps its mapping.
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
    table[5] = 30;
    FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    // index carries the enumeration's position between calls, so it starts at 0 and is left alone.
    // Keys 5 and 30 both map to 30 now, and the third call finds no more.
    u32 index = 0, osKey = 0;
    EXPECT_TRUE(FrameKeyEnumOsKeys(30, &index, &osKey));
    EXPECT_EQ(osKey, 5u);
    EXPECT_TRUE(FrameKeyEnumOsKeys(30, &index, &osKey));
    EXPECT_EQ(osKey, 30u);
    EXPECT_FALSE(FrameKeyEnumOsKeys(30, &index, &osKey));
    // Without a registration the focus frame gets the pressed key.
    KeyDown(5);
    KeyUp(5);
    FrameRegisterKey(reg, 30, FRAME_KEY_PRIORITY);
    KeyDown(5);
    KeyUp(5);
    // The remapped key serves to match registrations and is what they receive; the focus frame
    // gets the raw 5.
    std::vector<std::pair<u32, u32>> expected = {{focus, 5}, {reg, 30}};
    EXPECT_EQ(Downs(), expected);
    EXPECT_EQ(Of(FRAME_MSG_KEY_UP).back().key.key, 30u);
}

TEST_F(KeyTest, CharactersGoToAnyKeyRegistrationsFirst) {
    u32 focus = Make(0, 0, 0, 100, 100);
    u32 any = Make(0, 200, 0, 100, 100);
    FrameSetKeyFocus(focus);
    // Sends the character between press and release, as it follows the receiver of the press. Its
    // 16-bit code fills the first two bytes of the payload.
    auto typed = [](u32 key, u16 ch) {
        KeyDown(key);
        u8 payload[12] = {};
        memcpy(payload, &ch, 2);
        Event(EVENT_CHAR, payload, sizeof(payload));
        KeyUp(key);
    };
    typed(65, 'a');
    // An any-key registration beats the focus frame even with no flags.
    FrameRegisterAnyKey(any, 0);
    typed(66, 'b');
    FrameUnregisterAnyKey(any);
    // A character whose press went elsewhere is dropped.
    FrameRegisterKey(any, 67, FRAME_KEY_PRIORITY);
    typed(67, 'c');
    auto chars = Of(FRAME_MSG_CHAR);
    // The third character is missing: its press went to a registration for key 67 alone, which
    // takes no characters, and it does not fall back to the focus frame.
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].frameId, focus);
    EXPECT_EQ(chars[0].value, (unsigned_ptr)'a');
    EXPECT_EQ(chars[1].frameId, any);
    EXPECT_EQ(chars[1].value, (unsigned_ptr)'b');
}

TEST_F(KeyTest, InputMethodRecordsReachTheFocusOrAreDropped) {
    u32 focus = Make(0, 0, 0, 100, 100);
    FrameSetKeyFocus(focus);
    std::vector<u32> chars;
    const u8 *attributes = nullptr;
    // Proc does not store this message's data, so a behaviour picks it up. Returning 0 lets Proc
    // go on to FrameDefProc.
    g_behaviour[focus] = [&](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId == FRAME_MSG_IME_COMPOSITION) {
            auto *msg = (FrameImeCompositionMsg *)data;
            chars.push_back(msg->chars);
            attributes = msg->attributes;
        }
        return 0;
    };
    // Composition: 36-byte head, 4 bytes of text, 2 attribute bytes.
    u8 record[42] = {};
    // The 4 and the 2 after it are the byte lengths of text and attributes: 36 + 4 + 2 = 42, the
    // record's size. Four bytes of text are two characters, and the attributes start at 36 + 4 =
    // 40.
    u32 head[9] = {1, 2, 3, 4, 5, 0, 4, 2, 6};
    memcpy(record, head, sizeof(head));
    Event(EVENT_IME_COMPOSITION, record, sizeof(record));
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0], 2u);
    // The message points into the event's own record, so the pointer is good only while that
    // record lives.
    EXPECT_EQ(attributes, record + 40);
    // Records that do not hold what they name are dropped with one log line each.
    Event(EVENT_IME_COMPOSITION, record, 35);
    Event(EVENT_IME_COMPOSITION, record, 40);
    u32 list[8] = {0, 0, 0, 0, 0, 0, 0, 100};
    Event(EVENT_IME_CANDIDATES, list, sizeof(list));
    Event(EVENT_IME_CANDIDATES_OPEN, list, 16);
    u32 reading[4] = {0, 1, 0, 8};
    Event(EVENT_IME_READING, reading, sizeof(reading));
    // This record and the gamepad one have their full length; they are dropped for the key and
    // button numbers they carry.
    u32 key[3] = {117, 0, 0};
    Event(EVENT_KEY_DOWN, key, sizeof(key));
    u32 pad[2] = {0, 17};
    Event(EVENT_GAMEPAD_DOWN, pad, sizeof(pad));
    EXPECT_EQ(chars.size(), 1u);
    // Two composition, two candidate, one reading, one key and one gamepad record make seven
    // lines.
    EXPECT_EQ(g_logLines.size(), 7u);
    EXPECT_TRUE(Of(FRAME_MSG_IME_CANDIDATES).empty());
    EXPECT_TRUE(Of(FRAME_MSG_KEY_DOWN).empty());
    // Without an eligible focus frame the events go nowhere.
    FrameSetKeyFocus(0);
    // The record is the valid one from above, so only the missing focus can stop it.
    Event(EVENT_IME_COMPOSITION, record, sizeof(record));
    EXPECT_EQ(chars.size(), 1u);
}

TEST_F(KeyTest, ImeStateChangeIsBroadcast) {
    u32 focus = Make(0, 0, 0, 100, 100);
    FrameRegisterMessage(focus, FRAME_MSG_IME_STATE_CHANGED);
    FrameSetKeyFocus(focus);
    u32 state[3] = {1, 4, 2};
    Event(EVENT_IME_STATE, state, sizeof(state));
    // The same state again: the focus frame is told of both events, but the change message, which
    // a frame must register for, goes out only for the first.
    Event(EVENT_IME_STATE, state, sizeof(state));
    EXPECT_EQ(Of(FRAME_MSG_IME_STATE, focus).size(), 2u);
    EXPECT_EQ(Of(FRAME_MSG_IME_STATE_CHANGED, focus).size(), 1u);
}

} // namespace

} // namespace frkey_test
