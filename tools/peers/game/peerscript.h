// The game server peer's scripts (.tgs): what the peer sends after the key, how it answers the client's
// messages, and the live world. Every message line is encoded by the client's table file and checked when
// the script is loaded (tables, ids, the number and kind of the values, their ranges), so a script that
// loads sends only what the definitions describe.
//
//   # a comment                   to the end of the line
//   DELAY TABLE ID VALUE...       a message to the client DELAY ms after the line before; TABLE is the
//                                 table's name without "MsgTable" (agent, comm, account, cinematic, gadget,
//                                 trade, item, char, mission, party, guild, gamecmd), any case; ID decimal
//                                 or 0x-hexadecimal. DELAY may be left out (0).
//   [DELAY] raw HEX...            bytes as they stand in the enciphered stream (an unknown id, say)
//   [DELAY] drop                  the connection ends once what is before has been written
//   split                         from here on every byte goes out in a write of its own
//   repeat N                      the lines indented below it, N times
//   on TABLE ID                   the lines indented below it answer every client message of the id
//   if $N[.K] OP NUMBER           in an answer: the lines indented below it, only when the answered word
//                                 compares so with the number (OP: < <= > >= == !=, unsigned)
//   include FILE                  the lines of FILE (beside this one), at the top level only
//   world N X0 Y0 X1 Y1           the live world: the player's agent and N wanderers in the rectangle
//   (below),
//                                 from the session's start, or in an answer from the first message answered
//
// Values, one or more per field in the field's order: numbers (12, -3, 0x1F), floats (1.5, -2e3, inf,
// nan; their bit pattern), "text" for a string field (\" \\ \n escape), coded:"text" for a string field
// holding a coded text (a bare literal part), line:"text" for a chat line's coded text (string 0 with the
// text as a literal part), x:HEX for a byte field, [E E ...] for a count and its data (each element a
// number of the element's size, or [x:HEX]), {(VALUES) (VALUES)} for a repeat's items, $player, $agent,
// $map and $time (the session's ids and the server clock, ms), and in an answer $N, the answered message's
// N-th field (every value of it), or $N.K, the K-th word of that field.
//
// The live world sends a clock tick (30) every step of its clock, keeps N wanderers (32, definition 1)
// walking from point to point (41), echoes the player's moves (the character messages 60 and 70 as 41 to
// the point, 59 as 41 along its move, 62 as 46) and answers chat (98 as 92 and 93, "echo: ..."). The clock
// steps every 100 ms of real time, or only when a test (or standard input, tnpeer_game --step) steps it.
#pragma once

#include "tools/peers/common/peercodec.h"
#include "tools/peers/common/peermsg.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tnpeer {

// One value of a script line before it is bound to a field.
struct ScriptAtom {
    enum Kind { kWord, kVar, kField, kText, kBytes, kArray, kItems };
    Kind kind = kWord;
    uint32_t word = 0;                          // kWord
    std::string var;                            // kVar: player, agent, map, time
    uint32_t field = 0, part = 0;               // kField: the answered message's field and word
    bool wholeField = false;                    // kField: every value of the field
    std::u16string text;                        // kText
    std::vector<uint8_t> bytes;                 // kBytes; kArray given as x:HEX
    std::vector<ScriptAtom> elements;           // kArray
    std::vector<std::vector<ScriptAtom>> items; // kItems
};

struct WorldSpec {
    uint32_t wanderers = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ScriptStep {
    enum Kind { kSend, kRaw, kDrop, kSplit, kRepeat, kWorld, kIf };
    Kind kind = kSend;
    uint32_t delayMs = 0;
    const MessageDef *def = nullptr; // kSend
    std::vector<ScriptAtom> atoms;   // kSend: bound to def's fields
    std::vector<uint8_t> bytes;      // kRaw
    uint32_t count = 0;              // kRepeat
    std::vector<ScriptStep> body;    // kRepeat, kIf
    ScriptAtom test;                 // kIf: the answered word compared
    std::string op;                  // kIf: < <= > >= == !=
    uint32_t bound = 0;              // kIf: the number it is compared with
    WorldSpec world;                 // kWorld
    std::string where;               // "file:line", for messages
};

struct GameScript {
    std::vector<ScriptStep> main;                        // after the key
    std::map<uint32_t, std::vector<ScriptStep>> answers; // by client message id
};

// What the values $player, $agent, $map and $time stand for, and the message an answer answers.
struct ScriptEnv {
    uint32_t player = 1;
    uint32_t agent = 1;
    uint32_t map = 0;
    uint32_t time = 0;
    const Message *answered = nullptr;
};

// Reads another script file's text for include; false when it cannot be read.
using ScriptReader = std::function<bool(const std::string &path, std::string *text)>;

// Loads a script file (with its includes); false with "file:line: reason".
bool GameScriptLoad(const std::string &path, const MessageTable &table, GameScript *script,
                    std::string *error);
// Parses script text named name; includes are read through reader (null: none allowed).
bool GameScriptParse(const std::string &text, const std::string &name, const MessageTable &table,
                     const ScriptReader &reader, GameScript *script, std::string *error);

// The world's part in running a script: starting it where the script says so.
using ScriptWorldStart = std::function<std::vector<PeerAction>(const WorldSpec &spec)>;
// The actions of steps under env (an answer's env names the answered message).
std::vector<PeerAction> GameScriptExpand(const std::vector<ScriptStep> &steps, const ScriptEnv &env,
                                         const ScriptWorldStart &worldStart);

// How many lines steps come to with their repeats (capped just past the most a script may have).
uint64_t GameScriptSize(const std::vector<ScriptStep> &steps);

// A coded text that shows only the literal text: string 8 ("%str1%") with the text as its first text
// parameter, '[', '\\' and ']' escaped.
std::u16string GameCodedLiteral(const std::u16string &text);
// A chat line's coded text: string 0's value word, then the text as a literal part (a bare literal is no
// chat line to the client).
std::u16string GameCodedChatLine(const std::u16string &text);

} // namespace tnpeer
