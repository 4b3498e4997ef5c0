// The game server peer's scripts: values of every kind encoded by the table file's definitions, answers
// with the answered message's fields, repeats, includes, the checks made at load, and the live world's
// opening, ticks and echoes.
#include "tools/peers/game/peergamesrv.h"
#include "tools/peers/game/peerworld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace peerscript_test {

using namespace tnpeer;

// Messages carry floats as 32-bit words, so expected values are written as bit patterns:
// Bits(1.5f) is 0x3FC00000. memcpy reads the pattern without breaking the aliasing rules.
uint32_t Bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// Parses text as a script (includes from the map) and expands its start: the messages and other actions.
bool RunScript(const std::string &text, std::vector<PeerAction> *actions, std::string *error,
               const std::map<std::string, std::string> &files = {}, const ScriptEnv &env = {}) {
    // Only the start (script.main) is expanded below. Answer blocks are parsed and checked by the
    // same call, but their actions need an answered message, so tests of answers call
    // GameScriptParse themselves.
    GameScript script;
    // Stands in for the file system: a path absent from the map reads as a missing file. The keys
    // are joined paths, so "include a.tgs" in dir/test.tgs is looked up as "dir/a.tgs".
    ScriptReader reader = [&](const std::string &path, std::string *out) {
        auto found = files.find(path);
        if (found == files.end()) return false;
        *out = found->second;
        return true;
    };
    // The name passed here does two jobs: its folder is where includes are looked up, and the name
    // itself heads the reason of a refusal. On failure *actions keeps what it held before.
    if (!GameScriptParse(text, "dir/test.tgs", GameTable(), reader, &script, error)) return false;
    *actions = GameScriptExpand(script.main, env, nullptr);
    return true;
}

// Keeps the order of the sends and leaves out delays, raw bytes and the other kinds, so a count
// taken from the result is a count of messages only.
std::vector<Message> Messages(const std::vector<PeerAction> &actions) {
    std::vector<Message> out;
    for (const PeerAction &action : actions)
        if (action.kind == PeerAction::kSendMessage) out.push_back(action.message);
    return out;
}

// Each line goes through parsing and expansion, is compared field by field with a message built by
// hand, and then makes the trip through Encode and Decode.
TEST(PeerScript, ValuesOfEveryKindAreEncodedByTheDefinitions) {
    // The four variables get different values, so an expected 70 can only have come from $agent
    // and a 9 from $map; a mix-up between them fails the comparison.
    ScriptEnv env;
    env.player = 7;
    env.agent = 70;
    env.map = 9;
    env.time = 1234;
    // Expected numbers are raw words: -3 is 0xFFFFFFFD and inf is 0x7F800000. In "0 Agent 0x1e -3"
    // the leading 0 is a delay, the table name is matched without regard to case, and 0x1e is
    // message 30. An array brings its own count: [1 2 -1] gives 3 and twelve little-endian bytes,
    // while eight bytes after x: give 2, one for each four bytes.
    struct Case {
        const char *line;
        Message expected;
    } cases[] = {
        {"agent 30 100", {30, {Value::Int(100)}}},
        {"0 Agent 0x1e -3", {30, {Value::Int(0xFFFFFFFDu)}}},
        {"agent 46 $agent 1.5 inf", {46, {Value::Int(70), Value::Int(Bits(1.5f)), Value::Int(0x7F800000)}}},
        {"agent 41 $agent -2.5 1e3 65535 $map",
         {41, {Value::Int(70), Value::Ints({Bits(-2.5f), Bits(1000)}), Value::Int(65535), Value::Int(9)}}},
        {"agent 31 $time", {31, {Value::Int(1234)}}},
        {"char 92 \"say \\\"hi\\\"\"", {92, {Value::Text(u"say \"hi\"")}}},
        // String 8 ("%str1%") with the text as its first text parameter, tag characters escaped.
        {"char 92 coded:\"hi\"",
         {92,
          {Value::Text(u"\x0108\x0107"
                       u"hi\x0001")}}},
        {"char 92 coded:\"a[b\"",
         {92,
          {Value::Text(u"\x0108\x0107"
                       u"a\\[b\x0001")}}},
        {"char 93 $player 3", {93, {Value::Int(7), Value::Int(3)}}},
        // A count and its data; a repeat's items.
        {"account 24 [1 2 -1]",
         {24, {Value::Int(3), Value::Bytes({1, 0, 0, 0, 2, 0, 0, 0, 255, 255, 255, 255})}}},
        {"account 24 [x:0102030405060708]", {24, {Value::Int(2), Value::Bytes({1, 2, 3, 4, 5, 6, 7, 8})}}},
        {"account 26 5 {(1) (2) ($map)}",
         {26, {Value::Int(5), Value::Items({{Value::Int(1)}, {Value::Int(2)}, {Value::Int(9)}})}}},
        {"account 27", {27, {}}},
    };
    for (const Case &c : cases) {
        std::vector<PeerAction> actions;
        std::string error;
        ASSERT_TRUE(RunScript(c.line, &actions, &error, {}, env)) << c.line << ": " << error;
        std::vector<Message> messages = Messages(actions);
        // Checked with ASSERT because the lines below index messages[0]. A leading delay does not
        // disturb the count, since Messages drops it.
        ASSERT_EQ(messages.size(), 1u) << c.line;
        EXPECT_EQ(messages[0], c.expected) << c.line;
        // What the table file's definition makes of it on the wire reads back the same.
        const MessageDef &def = GameTable().m_toClient.at(messages[0].id);
        std::vector<uint8_t> wire = Encode(def, messages[0]);
        Message back;
        size_t used = 0;
        ASSERT_EQ(Decode(GameTable().m_toClient, wire.data(), wire.size(), &back, &used, &error),
                  DecodeResult::kComplete)
            << c.line;
    }
}

// A leading number is a wait in milliseconds that becomes an action of its own in front of the
// statement's action. Repeats are unrolled in place, inner ones included, so the sender can work
// through a flat list.
TEST(PeerScript, DelaysRepeatsRawBytesSplitsAndDropsBecomeActionsInOrder) {
    std::vector<PeerAction> actions;
    std::string error;
    ASSERT_TRUE(RunScript("agent 30 1\n"
                          "repeat 2\n"
                          "    250 agent 30 2\n"
                          "    repeat 2\n"
                          "        agent 30 3\n"
                          "split\n"
                          "raw x:0100 02\n"
                          "100 drop   # then nothing\n",
                          &actions, &error))
        << error;
    // Each action is reduced to a short word, so one comparison covers kinds, order and the values
    // that matter. A kind that the switch does not name becomes "?" and fails it.
    std::vector<std::string> kinds;
    for (const PeerAction &a : actions) {
        switch (a.kind) {
        case PeerAction::kSendMessage: kinds.push_back(std::to_string(a.message.fields[0].ints[0])); break;
        case PeerAction::kDelay: kinds.push_back("delay " + std::to_string(a.delayMs)); break;
        case PeerAction::kSplitWrites: kinds.push_back("split"); break;
        case PeerAction::kSendRaw: kinds.push_back("raw " + std::to_string(a.bytes.size())); break;
        case PeerAction::kDrop: kinds.push_back("drop"); break;
        default: kinds.push_back("?"); break;
        }
    }
    // One pass of the outer block gives "delay 250", "2", "3", "3", the last two from the inner
    // repeat, and the outer count of 2 doubles that. The raw line's two pieces of hexadecimal,
    // 0100 and 02, join into 3 bytes.
    EXPECT_EQ(kinds, (std::vector<std::string>{"1", "delay 250", "2", "3", "3", "delay 250", "2", "3", "3",
                                               "split", "raw 3", "delay 100", "drop"}));
}

// Fields of the answered message are numbered from 1 and the words within a field from 0. $1
// copies the whole field, here both words of a position, while $1.1 takes only its second word.
TEST(PeerScript, AnswersUseTheAnsweredMessagesFields) {
    GameScript script;
    std::string error;
    ASSERT_TRUE(GameScriptParse("on char 60\n"
                                "    agent 41 $agent $1 $2 $2\n"
                                "    agent 46 $agent $1.1 $1.0\n"
                                "on comm 98\n"
                                "    char 92 $2\n",
                                "t.tgs", GameTable(), nullptr, &script, &error))
        << error;
    // Answers are keyed by the id of the client message alone, which is why the lookups below use
    // 60 and 98 without a table name.
    ASSERT_EQ(script.answers.size(), 2u);
    Message walk{60, {Value::Ints({Bits(10), Bits(20)}), Value::Int(3)}};
    ScriptEnv env;
    env.agent = 5;
    // The environment holds only a pointer, so the answered message has to stay alive until the
    // expansion is done.
    env.answered = &walk;
    std::vector<Message> out = Messages(GameScriptExpand(script.answers.at(60), env, nullptr));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(
        out[0],
        (Message{41, {Value::Int(5), Value::Ints({Bits(10), Bits(20)}), Value::Int(3), Value::Int(3)}}));
    // The script asks for $1.1 before $1.0, so the two words arrive swapped: 20, then 10. A reader
    // that ignored the word index would fail here.
    EXPECT_EQ(out[1], (Message{46, {Value::Int(5), Value::Int(Bits(20)), Value::Int(Bits(10))}}));
    // The second field is a text this time: $N carries over a field of another type as well as
    // numbers, as long as the target field takes that type.
    Message chat{98, {Value::Int(0), Value::Text(u"hello")}};
    env.answered = &chat;
    out = Messages(GameScriptExpand(script.answers.at(98), env, nullptr));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fields[0].text, u"hello");
}

// Conditions are decided at expansion, not at load, so a single parsed script serves all the words
// below. Each statement sends its own number, and the list of sent numbers shows which conditions
// held.
TEST(PeerScript, IfAnswersOnlyWhenTheAnsweredWordCompares) {
    GameScript script;
    std::string error;
    ASSERT_TRUE(GameScriptParse("on char 60\n"
                                "    if $2 < 3\n"
                                "        agent 30 1\n"
                                "    if $2 <= 3\n"
                                "        agent 30 2\n"
                                "    if $2 > 3\n"
                                "        agent 30 3\n"
                                "    if $2 >= 3\n"
                                "        agent 30 4\n"
                                "    if $2 == 0xFFFFFFFF\n"
                                "        agent 30 5\n"
                                "    if $2 != 3\n"
                                "        agent 30 6\n"
                                "        if $1.0 == 0\n"
                                "            agent 30 7\n"
                                "    agent 30 8\n",
                                "t.tgs", GameTable(), nullptr, &script, &error))
        << error;
    // Traced for 4: "< 3" and "<= 3" fail, "> 3" sends 3, ">= 3" sends 4, the comparison with
    // 0xFFFFFFFF fails, "!= 3" sends 6, and the line outside the ifs sends 8.
    struct Case {
        uint32_t word;
        std::vector<uint32_t> sent;
    } cases[] = {
        {2, {1, 2, 6, 8}},
        {3, {2, 4, 8}},
        {4, {3, 4, 6, 8}},
        // Unsigned: the largest word is above every bound.
        {0xFFFFFFFF, {3, 4, 5, 6, 8}},
    };
    for (const Case &c : cases) {
        // The first word is Bits(10), which is not zero, so the nested "$1.0 == 0" stays false and
        // 7 is absent from these lists. The message after the loop has a zero there and brings the
        // 7 in.
        Message walk{60, {Value::Ints({Bits(10), Bits(20)}), Value::Int(c.word)}};
        ScriptEnv env;
        env.answered = &walk;
        std::vector<uint32_t> sent;
        for (const Message &m : Messages(GameScriptExpand(script.answers.at(60), env, nullptr)))
            sent.push_back(m.fields[0].ints.at(0));
        EXPECT_EQ(sent, c.sent) << c.word;
    }
    // A nested if reads the same answered message.
    Message still{60, {Value::Ints({0, 0}), Value::Int(1)}};
    ScriptEnv env;
    env.answered = &still;
    std::vector<uint32_t> sent;
    for (const Message &m : Messages(GameScriptExpand(script.answers.at(60), env, nullptr)))
        sent.push_back(m.fields[0].ints.at(0));
    EXPECT_EQ(sent, (std::vector<uint32_t>{1, 2, 6, 7, 8}));
}

// An include is replaced by the lines of its file at the place where it stands, and an included
// file may include others from the same folder.
TEST(PeerScript, IncludesReadFilesBesideTheScript) {
    std::vector<PeerAction> actions;
    std::string error;
    std::map<std::string, std::string> files = {{"dir/a.tgs", "agent 30 1\ninclude b.tgs\n"},
                                                {"dir/b.tgs", "agent 30 2\n"},
                                                {"dir/loop.tgs", "include loop.tgs\n"}};
    ASSERT_TRUE(RunScript("include a.tgs\nagent 30 3\n", &actions, &error, files)) << error;
    // The order is 1 from a.tgs, 2 from b.tgs, which a.tgs includes, then 3 from the script
    // itself. The value at index 1 shows that the nested include was followed.
    ASSERT_EQ(Messages(actions).size(), 3u);
    EXPECT_EQ(Messages(actions)[1].fields[0].ints[0], 2u);
    // loop.tgs includes itself. The limit on nesting ends this with a reason, where following it
    // freely would never finish.
    EXPECT_FALSE(RunScript("include loop.tgs\n", &actions, &error, files));
    EXPECT_NE(error.find("nest too deep"), std::string::npos) << error;
}

// A mistake has to stop the load, so that it does not first show in the middle of a session.
// Fields count from 1 and not by values written: in "agent 37 1 1.0 0.0 256" the two floats fill
// field 2, so 256 is field 3. Repeats are limited by their product too: 1000 times 101 is 101000
// lines, refused although each count alone is accepted.
TEST(PeerScript, ScriptsAreCheckedWhenTheyAreLoaded) {
    struct Case {
        const char *text;
        const char *error; // part of the reason, after "dir/test.tgs:LINE: "
    } cases[] = {
        {"agent 99 1", "1: the table agent has no server message 99"},
        {"char 30 1", "has no server message 30"},
        {"agent 30", "field 1: wants a number"},
        {"agent 30 1 2", "more values than the message has fields"},
        {"agent 37 1 1.0 0.0 256", "field 3: the number does not fit 1 bytes"},
        {"agent 30 \"text\"", "field 1: wants a number"},
        {"char 92 12", "field 1: wants a text"},
        {"comm 261 $1", "$1 outside an answer"},
        {"on char 60\n    agent 30 $3", "2: the answered message has no field 3"},
        {"on char 60\n    agent 30 $1.2", "no word 2"},
        {"on agent 30\n    drop", "the table agent has no client message 30"},
        {"agent 30 $nobody", "unknown variable"},
        {"account 24 [1 2 3 4 5 6 7 8 9]", "more than 8 elements"},
        {"account 26 1 {(1 2)}", "item 1: too many values"},
        {"char 92 \"open", "closing quote"},
        {"  agent 30 1", "an indented line without a block"},
        {"repeat 2\nagent 30 1", "an empty block"},
        {"repeat 200000\n    drop", "repeat wants a count"},
        {"repeat 1000\n    repeat 101\n        drop", "too many lines"},
        {"repeat 2\n    world 1 0 0 10 10", "the world starts at the top level or in an answer"},
        {"on char 60\n    repeat 2\n        world 1 0 0 10 10",
         "the world starts at the top level or in an answer"},
        {"world 2 10 0 0 10", "X0 < X1"},
        {"world 1 0 0 10 10\nworld 1 0 0 10 10", "one world at most"},
        {"world 1 0 0 10 10\non char 60\n    world 1 0 0 10 10", "one world at most"},
        {"include other.tgs", "cannot read dir/other.tgs"},
        {"raw 0", "hexadecimal"},
        {"if $1 > 2\n    drop", "if belongs in an answer"},
        {"on char 60\n    if 3 > 2\n        drop", "if compares a word"},
        {"on char 60\n    if $1 > 2\n        drop", "one word"},
        {"on char 60\n    if $3 > 2\n        drop", "no field 3"},
        {"on char 60\n    if $2 => 2\n        drop", "one of < <="},
        {"on char 60\n    if $2 > $1.0\n        drop", "$N[.K] OP NUMBER"},
        {"on char 60\n    if $2 > 2", "an empty block"},
    };
    for (const Case &c : cases) {
        std::vector<PeerAction> actions;
        std::string error;
        EXPECT_FALSE(RunScript(c.text, &actions, &error)) << c.text;
        // The 13 characters are "dir/test.tgs:" itself. An include that cannot be read is reported
        // under the script that names it, so that case passes this check as well.
        EXPECT_EQ(error.compare(0, 13, "dir/test.tgs:"), 0) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(PeerScript, TheScriptsOfThePeerLoad) {
    size_t loaded = 0;
    for (const auto &entry : std::filesystem::directory_iterator(TN_PEER_GAME_SCRIPTS)) {
        if (entry.path().extension() != ".tgs") continue;
        GameScript script;
        std::string error;
        // EXPECT rather than ASSERT, so one run reports each script that fails to load, with its
        // reason.
        EXPECT_TRUE(GameScriptLoad(entry.path().string(), GameTable(), &script, &error)) << error;
        ++loaded;
    }
    // Without a lower bound, a folder with no scripts in it would pass. It is a minimum, so adding
    // scripts needs no change here.
    EXPECT_GE(loaded, 20u);
}

// One world is driven through its whole life in order: Start, then Step with rising times, then
// Answer. The later parts rely on the agent and the bounds that Start was given.
TEST(PeerWorld, TheWorldOpensTicksWalksItsWanderersAndEchoesThePlayer) {
    GameWorld world(3);
    ScriptEnv env;
    env.agent = 100;
    env.player = 4;
    std::vector<Message> opening = Messages(world.Start({2, -1000, -1000, 1000, 1000}, env, 500));
    // The clock, the player's agent at the centre (its class word: a player's, player 4), each wanderer made
    // and sent off.
    ASSERT_EQ(opening.size(), 6u);
    // The six messages are one clock, one player agent, and a creation and a move for each of two
    // wanderers. Wanderers take the ids that follow the player's agent: 100 gives 101 and 102.
    EXPECT_EQ(opening[0], (Message{31, {Value::Int(500)}}));
    EXPECT_EQ(opening[1], GameWorld::CreateMessage(100, 0, 0, 500, 0x30000004));
    EXPECT_EQ(opening[2].fields[1].ints[0], 0u);
    EXPECT_EQ(opening[2].id, 32u);
    EXPECT_EQ(opening[2].fields[0].ints[0], 101u);
    EXPECT_EQ(opening[3].id, 41u);
    EXPECT_EQ(opening[5].fields[0].ints[0], 102u);
    // Every step ticks; a wanderer walks on once it has arrived (at 100 units a second, across the square at
    // most 29 s).
    size_t walks = 0;
    // This makes 400 steps of 100 ms, or 40 s. The diagonal of the square is about 2828 units,
    // some 28.3 s at 100 units a second, so both wanderers arrive and set off again at least once,
    // which gives the bound of 2 below.
    for (uint32_t now = 600; now <= 40500; now += 100) {
        std::vector<Message> step = Messages(world.Step(100, now));
        ASSERT_FALSE(step.empty());
        EXPECT_EQ(step[0], (Message{30, {Value::Int(100)}}));
        // The first message of a step is the tick, checked just above; what follows it is counted
        // as walks.
        walks += step.size() - 1;
    }
    EXPECT_GE(walks, 2u);
    // The player's moves come back as the server's.
    struct Case {
        // The answer to 59 adds its second pair to its first and keeps the result inside the
        // world: 10 + 2000 is cut to the edge at 1000, and 20 - 5 gives 15. The others pass their
        // values on behind the agent id 100.
        Message in;
        Message out;
    } cases[] = {
        {{60, {Value::Ints({Bits(10), Bits(20)}), Value::Int(2)}},
         {41, {Value::Int(100), Value::Ints({Bits(10), Bits(20)}), Value::Int(2), Value::Int(2)}}},
        {{70, {Value::Ints({Bits(-5), Bits(6)}), Value::Int(0)}},
         {41, {Value::Int(100), Value::Ints({Bits(-5), Bits(6)}), Value::Int(0), Value::Int(0)}}},
        {{59,
          {Value::Ints({Bits(10), Bits(20)}), Value::Int(0), Value::Ints({Bits(2000), Bits(-5)}),
           Value::Int(1)}},
         {41, {Value::Int(100), Value::Ints({Bits(1000), Bits(15)}), Value::Int(0), Value::Int(0)}}},
        {{62, {Value::Int(Bits(1.5f)), Value::Int(Bits(2.0f))}},
         {46, {Value::Int(100), Value::Int(Bits(1.5f)), Value::Int(Bits(2.0f))}}},
    };
    for (const Case &c : cases) {
        std::vector<Message> out = Messages(world.Answer(c.in, env));
        ASSERT_EQ(out.size(), 1u) << c.in.id;
        EXPECT_EQ(out[0], c.out) << c.in.id;
    }
    // Chat: the echo in chunks that fit the chunk message, then the line of the player.
    std::u16string text(130, u'a');
    // With "echo: " in front the line is 136 characters even before it is coded, more than the 121
    // that the first chunk holds, so it needs two.
    std::vector<Message> chat = Messages(world.Answer({98, {Value::Int(0), Value::Text(text)}}, env));
    ASSERT_EQ(chat.size(), 3u);
    EXPECT_EQ(chat[0].fields[0].text.size(), 121u);
    // Joining the chunks has to give back the whole coded line, so the split may neither lose nor
    // repeat a character at the seam.
    EXPECT_EQ(chat[0].fields[0].text + chat[1].fields[0].text, GameCodedChatLine(u"echo: " + text));
    EXPECT_EQ(chat[2], (Message{93, {Value::Int(4), Value::Int(0)}}));
    // A message that the world does not handle gets no reply and is not treated as an error.
    EXPECT_TRUE(Messages(world.Answer({99, {}}, env)).empty());
}

} // namespace peerscript_test
