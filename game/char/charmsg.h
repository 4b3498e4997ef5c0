// The character channel: the senders of the character table's out-messages (one per id, fields in
// definition order, handed to the game connection), and its receive side's collections: results too large
// for one message arrive as chunks that collect in the character client's context, and one closing message
// publishes the collection and empties it.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"

// Limits of the list fields; a caller passing more breaks an invariant (asserted), except where a sender
// says it clamps.
constexpr u32 CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
constexpr u32 CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16;
constexpr u32 CHAR_MAX_ATTRIB_TEMPLATE = 16;
constexpr u32 CHAR_SKILL_HOTKEYS = 8; // hot keys of a skill bar
constexpr u32 CHAR_PREF_BLOB_MAX = 256;
constexpr u32 CHAR_SELECT_ITEMS_MAX = 4;

// The game connection the senders use; a test records the records instead. Default: MsgConnSend on the game
// connection, nothing while there is none.
struct CharMsgGcProcs {
    void (*send)(u32 bytes, const void *record);
};
extern TSeam<CharMsgGcProcs> g_charMsgGcSeam;

// Registers the character channel's handlers with the game channel's hooks.
void CharMsgRegister();

// ---- collections
// -------------------------------------------------------------------------------------------

// Appends a coded text chunk (the collection stays one terminated text); false when the collection would
// pass its cap (the chunk is dropped and the collection emptied, so that a closing message publishes null).
bool CharMsgAccumText(TArray<wchar> *accum, const wchar *chunk);
// Appends values to a list; false (the list emptied) past its cap.
bool CharMsgAccumList(TArray<u32> *accum, u32 count, const u32 *values);
// The collected text (null when empty), valid until the collection is emptied.
const wchar *CharMsgAccumTextGet(const TArray<wchar> *accum);
// Empties a collection, keeping its storage.
template <typename T> void CharMsgAccumEmpty(TArray<T> *accum) {
    accum->Truncate(0);
}

// ---- senders
// -----------------------------------------------------------------------------------------------

// An attribute template: both lists take the count, clamped to 16.
void CharMsgSendOut14(u32 agent, u32 count, const u32 *attributes, const u32 *levels);
// A minimap drawing: each point goes as y << 16 plus the low 16 bits of x.
struct CharMinimapPoint {
    i32 x, y;
};
void CharMsgSendOut41(u32 value, u32 count, const CharMinimapPoint *points);
void CharMsgSendOut50(u32 selection, u32 value, u32 count, const u32 *items); // at most 4 items
// Registers a guild: the name and tag are cut to 31 and 5 characters.
void CharMsgSendOut52(u32 value, const wchar *name, const wchar *tag);
void CharMsgSendPrefBlob(u32 count, const void *bytes); // out 67, at most 256 bytes
// Items for items: message 72 without quantities, 75 when either side has quantities (a side without them
// sends 1 for each item). Counts at most 16 per side.
void CharMsgSendTransact(u32 kind, u32 value, u32 giveCount, const u32 *giveItems, const u8 *giveQuantities,
                         u32 value2, u32 receiveCount, const u32 *receiveItems, const u8 *receiveQuantities);
void CharMsgSendOut74(u32 kind, u32 flag, u32 value, u32 giveCount, const u32 *giveItems, u32 value2,
                      u32 receiveCount, const u32 *receiveItems); // a quote; the flag goes as 0 or 1
// A skill bar's skills, the count clamped to 8.
void CharMsgSendOut91(u32 agent, u32 count, const u32 *skills);

void CharMsgSendOut12(u32 agent, u32 sequence, u32 attribute);          // lowers an attribute
void CharMsgSendOut13(u32 agent, u32 sequence, u32 attribute);          // raises an attribute
void CharMsgSendOut15(u32 challenge);                                   // a quest log action
void CharMsgSendOut16(u32 challenge);                                   // a challenge action
void CharMsgSendOut17();                                                // clears the active quest
void CharMsgSendOut18(u32 challenge, u32 value);                        // sets the active quest
void CharMsgSendOut19(u32 agent, u32 mode);                             // a hero's behaviour mode (< 3)
void CharMsgSendOut20(u32 agent, u32 target);                           // a hero's target
void CharMsgSendOut21(u32 agent);                                       // clears a hero's target
void CharMsgSendOut22(u32 value);                                       // defined, sent by no request
void CharMsgSendOut23(u32 agent, u32 hotkey);                           // a hero's hot key on or off (< 8)
void CharMsgSendOut24(u32 kind, float pointX, float pointY, u32 plane); // a compass marker (game maps)
void CharMsgSendOut25(float pointX, float pointY, u32 plane);           // a compass ping (game maps)
void CharMsgSendOut26(u32 agent, u32 skill, u32 copy, u32 target);      // uses a skill of a bar
void CharMsgSendOut27(u32 agent, u32 skill, u32 copy);                  // stops a bar's active skill
void CharMsgSendOut28(u32 hero);                                        // adds a hero (1-37)
void CharMsgSendOut29(u32 hero);                                        // kicks a hero (1-38)
void CharMsgSendOut30(u32 value);
void CharMsgSendOut31(u32 a, u32 b);
void CharMsgSendOut32(u32 agent, u32 value);
void CharMsgSendOut33(u32 kind, u32 agent);  // calls a target
void CharMsgSendOut34(u32 agent, u32 value); // monitors a skill
void CharMsgSendOut35(u32 a, u32 b, u32 c);
void CharMsgSendOut36(u32 agent, u32 value);       // a core action
void CharMsgSendOut37(u32 a, u32 b, u32 c, u32 d); // uses a skill
void CharMsgSendOut38();
void CharMsgSendOut39(u32 value);
void CharMsgSendOut40(u32 value);           // defined, sent by no request
void CharMsgSendOut42(u32 agent, u32 flag); // interacts with an agent
void CharMsgSendOut44();                    // drops the carried bundle
void CharMsgSendOut45(u32 value);
void CharMsgSendOut46(u32 value);                              // an item request
void CharMsgSendOut47(u32 item, u32 value);                    // an item request
void CharMsgSendOut48(u32 slot);                               // selects an equipment set
void CharMsgSendOut49(u32 agent);                              // a core action
void CharMsgSendOut51(u32 a, u32 b, u32 c);                    // a guild faction
void CharMsgSendOut53(u32 value, u32 count, const u32 *items); // defined, sent by no request
void CharMsgSendOut54(u32 value, u32 b0, u32 b1, u32 b2, u32 b3, u32 b4, u32 w5, u32 b6); // the guild tabard
void CharMsgSendOut55(u32 agent, u32 value);                                              // a core action
void CharMsgSendOut56(u32 value, u32 count, const u32 *items); // defined, sent by no request
void CharMsgSendOut57(u32 answer);                             // a dialog answer
void CharMsgSendOut58(u32 answer);                             // places a skill
void CharMsgSendOut59(float fromX, float fromY, u32 fromPlane, float toX, float toY,
                      u32 toPlane);                           // keyboard walking
void CharMsgSendOut60(float pointX, float pointY, u32 plane); // walks to a point
void CharMsgSendOut61(u32 agent, u32 value);                  // a core action
void CharMsgSendOut62(u32 a, u32 b);                          // the turn report
void CharMsgSendOut63(u32 agent, u32 profession);             // the second profession
void CharMsgSendOut64(u32 value);
void CharMsgSendOut65(u32 value);
void CharMsgSendOut66(u32 value);
void CharMsgSendOut68(u32 a, u32 b, u32 c, u32 d);            // uses a skill
void CharMsgSendOut69(float pointX, float pointY, u32 plane); // reports the position
void CharMsgSendOut70(float pointX, float pointY, u32 plane); // walks to a point
void CharMsgSendOut71(u32 value);                             // a core action
void CharMsgSendOut73(u32 value);                             // cancels a transaction
void CharMsgSendOut76(u32 value, const wchar *text);          // sets a name
void CharMsgSendOut77(u32 a, u32 b, u32 c);                   // an item request
void CharMsgSendOut78(u32 agent, u32 a, u32 b, u32 c);        // an item request
void CharMsgSendOut79(u32 agent, u32 value);                  // a core action
void CharMsgSendOut80(u32 agent, u32 value);
void CharMsgSendOut81(u32 value);                                       // talks to an NPC
void CharMsgSendOut82(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f, u32 g); // defined, sent by no request
void CharMsgSendOut83(u32 value);
void CharMsgSendOut84(u32 hero, u32 value); // a hero roster entry
void CharMsgSendOut85(u32 a, u32 b);
void CharMsgSendOut86(u32 title);                                  // a title request
void CharMsgSendOut87();                                           // a title request
void CharMsgSendOut88();                                           // a skill capture request
void CharMsgSendOut89(u32 value);                                  // captures a skill
void CharMsgSendOut90(u32 agent, u32 hotkey, u32 skill, u32 copy); // sets a bar's hot key
void CharMsgSendOut92(u32 agent, u32 a, u32 b, u32 c, u32 d);      // exchanges bar skills
void CharMsgSendOut93(u32 agent, u32 a, u32 b, u32 c);             // exchanges bar skills
void CharMsgSendOut94(u32 a, u32 b);                               // the profession request
void CharMsgSendOut95(const wchar *name);                          // defined, sent by no request
void CharMsgSendOut96(const wchar *name, u32 value);               // defined, sent by no request
void CharMsgSendOut190(const wchar *name, u32 vote);               // a vote (< 6)
void CharMsgSendOut191(u32 agent, u32 value);                      // a selection
