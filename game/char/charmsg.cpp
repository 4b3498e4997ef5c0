// The character channel's senders and the collections of its chunk messages.
#include "game/char/charmsg.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/char/cli/chcliagentmsg.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chclichat.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclifwd.h"
#include "game/char/cli/chclimorale.h"
#include "game/char/cli/chcliplayer.h"
#include "game/char/cli/chcliquest.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "game/net/cli/gcapi.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggamerecv.h"

#include <cstring>

namespace {

// With no game connection the record is dropped without a report, so senders can be called at any
// time but never learn whether anything went out.
void GameSend(u32 bytes, const void *record) {
    if (MsgConn *conn = GcGetGameConnection()) MsgConnSend(conn, bytes, record);
}

} // namespace

// CharMsgRecord::Send looks up its send procedure here on each call, with GameSend as the starting
// one. Being constinit, the seam is set up before any dynamic initialiser runs.
constinit TSeam<CharMsgGcProcs> g_charMsgGcSeam(CharMsgGcProcs{GameSend});

namespace {

// The record of one out-message: its id, then the fields packed one after another in their record forms.
class CharMsgRecord {
public:
    // m_size has already been set to 0 by its member initialiser, so the id lands at offset 0.
    explicit CharMsgRecord(u32 id) { U32(id); }
    void U32(u32 value) { Put(&value, 4); }
    void Float(float value) { Put(&value, 4); }
    // A text in room characters (the terminator included): longer texts are cut.
    void Text(const wchar *text, u32 room) {
        // Text writes into the buffer directly instead of going through Room, so it needs its own
        // capacity check before the copy.
        ASSERT(m_size + room * sizeof(wchar) <= sizeof(m_bytes));
        auto *dst = (wchar *)(m_bytes + m_size);
        // A null text is sent as an empty one.
        StrCopy(dst, text ? text : u"", room);
        // Clears from the terminator to the end of the room, because the buffer starts
        // uninitialised and the whole room is sent. For "abc" in room 32, the last 29 characters
        // are zeroed and the record still grows by 64 bytes.
        memset(dst + StrLen(dst), 0, (room - StrLen(dst)) * sizeof(wchar));
        m_size += room * (u32)sizeof(wchar);
    }
    // A count, then room for max values.
    void List(u32 count, const u32 *values, u32 max) {
        // A count above max is a caller error here; senders that want to tolerate it cut the count
        // first.
        ASSERT(count <= max);
        U32(count);
        // The full room is taken whatever the count, which keeps later fields at fixed offsets.
        // Two values with a max of 16 still take 4 + 64 bytes, and Room has zeroed the 14 unused
        // places.
        u8 *dst = Room(max * 4);
        // The guard lets an empty list come with a null pointer, which memcpy must not be given
        // even for zero bytes.
        if (count) memcpy(dst, values, count * 4);
    }
    // The same list with its values copied last first, which leaves them in the same order.
    void ListBackToFront(u32 count, const u32 *values, u32 max) {
        ASSERT(count <= max);
        U32(count);
        auto *dst = (u32 *)Room(max * 4);
        // The test reads i before the decrement, so the loop runs from count - 1 down to 0 and not
        // at all for an empty list, with no unsigned wrap inside the body.
        for (u32 i = count; i-- > 0;) memcpy(dst + i, values + i, 4);
    }
    // The count takes four bytes but each value only one, with no padding after the block. A
    // following field may therefore start at an offset that is not a multiple of four, which Put
    // copes with by using memcpy.
    void Bytes(u32 count, const u8 *values, u32 max) {
        ASSERT(count <= max);
        U32(count);
        u8 *dst = Room(max);
        if (count) memcpy(dst, values, count);
    }
    // When values is null each of the count entries gets fill instead, so a caller can send a
    // block for a side that has no values of its own.
    void BytesBackToFront(u32 count, const u8 *values, u8 fill, u32 max) {
        ASSERT(count <= max);
        U32(count);
        u8 *dst = Room(max);
        for (u32 i = count; i-- > 0;) dst[i] = values ? values[i] : fill;
    }
    // Hands over only the bytes filled so far. The record is not reset afterwards, so each message
    // needs a fresh object.
    void Send() { g_charMsgGcSeam.Get()->send(m_size, m_bytes); }

private:
    // Copies the value in the machine's own byte order.
    void Put(const void *value, u32 bytes) { memcpy(Room(bytes), value, bytes); }
    // Reserves the next bytes of the record and returns their address. It zeroes them first, so
    // whatever the caller leaves unwritten goes out as zero, and it moves m_size on, so the next
    // field follows directly.
    u8 *Room(u32 bytes) {
        ASSERT(m_size + bytes <= sizeof(m_bytes));
        u8 *at = m_bytes + m_size;
        memset(at, 0, bytes);
        m_size += bytes;
        return at;
    }

    // Left uninitialised on purpose of cost to nobody: bytes below m_size have been written by
    // Room or Text, and bytes above it are not sent.
    u8 m_bytes[1024];
    u32 m_size = 0;
};

} // namespace

// ---- collections
// -------------------------------------------------------------------------------------------

bool CharMsgAccumText(TArray<wchar> *accum, const wchar *chunk) {
    // The length leaves out the terminator, which is accounted for separately below.
    u32 chars = StrLen(chunk);
    // An empty collection takes the chunk with its terminator; a later one overwrites the terminator.
    u32 base = accum->Count() ? accum->Count() - 1 : 0;
    // The limit includes the terminator. On overflow the earlier chunks go too, so a reader finds
    // nothing rather than a text with a gap, and the next chunk starts a new collection.
    if (base + chars + 1 > CHAR_ACCUM_TEXT_MAX) {
        LogPrintfA(2, "CharMsgAccumText (%u characters): Collected text too long", base + chars);
        accum->Truncate(0);
        return false;
    }
    // Drops the old terminator, appends, then terminates again, so a collection that is not empty
    // ends in a single terminator. With "ab" held (count 3), base is 2; adding "cd" gives four
    // characters and a count of 5.
    accum->SetCount(base);
    accum->AddCount(chunk, chars);
    accum->Add(0);
    return true;
}

// Appends a chunk whole or not at all. If the total would pass the limit, the values collected
// before are discarded as well, and the false result tells the caller so.
bool CharMsgAccumList(TArray<u32> *accum, u32 count, const u32 *values) {
    if (accum->Count() + count > CHAR_ACCUM_LIST_MAX) {
        LogPrintfA(2, "CharMsgAccumList (%u values): Collected list too long", accum->Count() + count);
        accum->Truncate(0);
        return false;
    }
    accum->AddCount(values, count);
    return true;
}

// Null means nothing has been collected, while an empty chunk leaves a lone terminator and so
// yields an empty string. The pointer refers to the collection's own storage, so take what you
// need before the collection changes.
const wchar *CharMsgAccumTextGet(const TArray<wchar> *accum) {
    return accum->Count() ? accum->Ptr() : nullptr;
}

// ---- receive side
// ------------------------------------------------------------------------------------------

namespace {

// Record forms of the chunk messages.
struct RecText122 {
    // The handlers below cast the raw record to these structs, so field order and sizes must match
    // the message. The id comes first, as in the records sent.
    u32 id;
    wchar text[122];
};
// Only the first count entries of values are collected.
struct RecList {
    u32 id;
    u32 count;
    u32 values[64];
};
// Like RecList but with a selector before the count, so the two structs cannot stand in for each
// other.
struct RecSelectorList {
    u32 id;
    u32 selector;
    u32 count;
    u32 values[16];
};

// Only collects; nothing is announced here. The result of the append can be ignored because a
// failed one has already logged and emptied the collection.
u32 RecvChatChunk(const void *record, void *) {
    CharMsgAccumText(&CharCliGetContext()->chatTextAccum, ((const RecText122 *)record)->text);
    return 1;
}

// Uses a collection separate from the chat one, so chunks of the two texts may arrive interleaved
// without mixing.
u32 RecvDialogChunk(const void *record, void *) {
    CharMsgAccumText(&CharCliGetContext()->dialogTextAccum, ((const RecText122 *)record)->text);
    return 1;
}

// Successive chunks add to the first list in the order they arrive; this handler never clears it
// beforehand.
u32 RecvFirstListChunk(const void *record, void *) {
    auto *rec = (const RecList *)record;
    CharMsgAccumList(&CharCliGetContext()->accumIntList[0], rec->count, rec->values);
    return 1;
}

// Same record form as the first list's handler; only the target list differs.
u32 RecvSecondListChunk(const void *record, void *) {
    auto *rec = (const RecList *)record;
    CharMsgAccumList(&CharCliGetContext()->accumIntList[1], rec->count, rec->values);
    return 1;
}

// Selector 2 fills the second list, any other the first.
u32 RecvSelectedListChunk(const void *record, void *) {
    auto *rec = (const RecSelectorList *)record;
    // These are the same two lists the handlers above fill, so chunks from either route end up one
    // after another in one list.
    CharMsgAccumList(&CharCliGetContext()->accumIntList[rec->selector == 2 ? 1 : 0], rec->count, rec->values);
    return 1;
}

// Score values have their own collection and leave the two general lists untouched.
u32 RecvScoreValues(const void *record, void *) {
    auto *rec = (const RecList *)record;
    CharMsgAccumList(&CharCliGetContext()->scoreValueAccum, rec->count, rec->values);
    return 1;
}

// A gadget's dialogue line (gadget channel): kind, coded text and two values.
u32 RecvGadgetDialog(const void *record, void *) {
    // The reader is taken field by field, so these calls must stay in record order; the text takes
    // a fixed room of 122 characters.
    MsRecord r(record);
    UiMsgNpcDialog msg;
    msg.kind = r.U32();
    msg.text = r.Str(122);
    msg.a = r.U32();
    msg.b = r.U32();
    // The message is a local, so a receiver must not keep its address past this call.
    FrameBroadcastMessage(UI_MSG_NPC_DIALOG_CHANGED, &msg, nullptr);
    return 1;
}

// Starts from the seam's defaults so that slots not set here keep a valid entry. The fill
// functions run after the assignments, so one that sets the same slot replaces the handler given
// here.
ChCliApiRecvProcs MakeApiProcs() {
    ChCliApiRecvProcs procs = g_chCliApiRecvSeam.Defaults();
    procs.msg0x5c = RecvChatChunk;
    procs.msg0x7f = RecvDialogChunk;
    procs.msg0x109 = RecvGadgetDialog;
    procs.msg0x83_0xd6 = RecvFirstListChunk;
    procs.msg0xd7_0xf8 = RecvSecondListChunk;
    procs.msg0xdf = RecvSelectedListChunk;
    procs.msg0xbe = RecvScoreValues;
    CharCliAgentMsgFill(&procs);
    CharCliBuffMsgFill(&procs);
    CharCliChatMsgFill(&procs);
    CharCliQuestMsgFill(&procs);
    CharCliFwdMsgFill(&procs);
    CharCliPlayerMsgFill(&procs);
    return procs;
}
// Built once during static initialisation, so the seam's defaults must be usable by then. It has
// static lifetime because its address is what gets registered.
const ChCliApiRecvProcs s_apiProcs = MakeApiProcs();

// The two handlers come from their own modules through getter functions; the remaining slots keep
// the channel's defaults.
CharMsgRecvProcs MakeChannelProcs() {
    CharMsgRecvProcs procs = g_charMsgRecvSeam.Defaults();
    procs.msg0x56 = CharCliPlayerMonsterCompositeHandler();
    procs.msg0x90 = CharCliQuestCompassRangeHandler();
    return procs;
}
const CharMsgRecvProcs s_channelProcs = MakeChannelProcs();

} // namespace

// Installs both receive tables, then lets the character modules do their own registration. Call it
// after static initialisation, since the tables are filled in then.
void CharMsgRegister() {
    g_chCliApiRecvSeam.Register(&s_apiProcs);
    g_charMsgRecvSeam.Register(&s_channelProcs);
    CharCliAttribRegister();
    CharCliBuffRegister();
    CharCliFwdRegister();
    CharCliMoraleRegister();
    CharCliPlayerRegister();
}

// ---- senders
// -----------------------------------------------------------------------------------------------

void CharMsgSendOut14(u32 agent, u32 count, const u32 *attributes, const u32 *levels) {
    // Surplus entries are silently cut, which also keeps the assertion in List from firing. The
    // one count serves both lists, so attributes[i] pairs with levels[i] and both arrays need at
    // least that many entries.
    if (count > CHAR_MAX_ATTRIB_TEMPLATE) count = CHAR_MAX_ATTRIB_TEMPLATE;
    CharMsgRecord rec(14);
    rec.U32(agent);
    rec.List(count, attributes, CHAR_MAX_ATTRIB_TEMPLATE);
    rec.List(count, levels, CHAR_MAX_ATTRIB_TEMPLATE);
    rec.Send();
}

void CharMsgSendOut41(u32 value, u32 count, const CharMinimapPoint *points) {
    // Checked before the loop because the count also bounds the local array.
    ASSERT(count <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
    u32 packed[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    // Puts y in the high half and x in the low half: x 3 and y 2 give 0x00020003. The mask keeps
    // the upper bits of x, set when it is negative, from being added into y.
    for (u32 i = 0; i < count; ++i) packed[i] = ((u32)points[i].y << 16) + ((u32)points[i].x & 0xFFFF);
    CharMsgRecord rec(41);
    rec.U32(value);
    rec.List(count, packed, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
    rec.Send();
}

// The count is not cut here as in CharMsgSendOut14; more than CHAR_SELECT_ITEMS_MAX items trips
// the assertion in List.
void CharMsgSendOut50(u32 selection, u32 value, u32 count, const u32 *items) {
    CharMsgRecord rec(50);
    rec.U32(selection);
    rec.U32(value);
    rec.List(count, items, CHAR_SELECT_ITEMS_MAX);
    rec.Send();
}

// The rooms include the terminators, so at most 31 characters of the name and 5 of the tag are
// sent. The record is always 84 bytes.
void CharMsgSendOut52(u32 value, const wchar *name, const wchar *tag) {
    CharMsgRecord rec(52);
    rec.U32(value);
    rec.Text(name, 32);
    rec.Text(tag, 6);
    rec.Send();
}

// The bytes are copied as they are, and the count before them tells how many of the fixed room are
// meant.
void CharMsgSendPrefBlob(u32 count, const void *bytes) {
    CharMsgRecord rec(67);
    rec.Bytes(count, (const u8 *)bytes, CHAR_PREF_BLOB_MAX);
    rec.Send();
}

void CharMsgSendTransact(u32 kind, u32 value, u32 giveCount, const u32 *giveItems, const u8 *giveQuantities,
                         u32 value2, u32 receiveCount, const u32 *receiveItems, const u8 *receiveQuantities) {
    // Quantities on one side are enough to choose the longer form; the side without them is then
    // sent with 1 for each item.
    bool quantities = giveQuantities || receiveQuantities;
    // The id tells the receiver which layout follows, so it must agree with the two conditional
    // blocks below: 75 has both quantity blocks, 72 has neither.
    CharMsgRecord rec(quantities ? 75 : 72);
    rec.U32(kind);
    rec.U32(value);
    rec.ListBackToFront(giveCount, giveItems, CHAR_MAX_TRANSACT_ITEM_COUNT);
    // The quantities follow the item ids of their own side, before value2, and match them index by
    // index.
    if (quantities) rec.BytesBackToFront(giveCount, giveQuantities, 1, CHAR_MAX_TRANSACT_ITEM_COUNT);
    rec.U32(value2);
    rec.ListBackToFront(receiveCount, receiveItems, CHAR_MAX_TRANSACT_ITEM_COUNT);
    if (quantities) rec.BytesBackToFront(receiveCount, receiveQuantities, 1, CHAR_MAX_TRANSACT_ITEM_COUNT);
    rec.Send();
}

void CharMsgSendOut74(u32 kind, u32 flag, u32 value, u32 giveCount, const u32 *giveItems, u32 value2,
                      u32 receiveCount, const u32 *receiveItems) {
    CharMsgRecord rec(74);
    rec.U32(kind);
    // Any nonzero flag is sent as 1, so 8 and 1 give the same record.
    rec.U32(flag ? 1 : 0);
    rec.U32(value);
    rec.ListBackToFront(giveCount, giveItems, CHAR_MAX_TRANSACT_ITEM_COUNT);
    rec.U32(value2);
    rec.ListBackToFront(receiveCount, receiveItems, CHAR_MAX_TRANSACT_ITEM_COUNT);
    rec.Send();
}

void CharMsgSendOut91(u32 agent, u32 count, const u32 *skills) {
    // Entries past the hotkey count are dropped rather than asserted on. A shorter list is
    // allowed, with the rest of its room sent as zeros.
    if (count > CHAR_SKILL_HOTKEYS) count = CHAR_SKILL_HOTKEYS;
    CharMsgRecord rec(91);
    rec.U32(agent);
    rec.List(count, skills, CHAR_SKILL_HOTKEYS);
    rec.Send();
}

// In the plain senders the order of the field calls is the record layout. The parameters are
// mostly u32, so two swapped arguments still compile and simply send a different message.
void CharMsgSendOut12(u32 agent, u32 sequence, u32 attribute) {
    CharMsgRecord rec(12);
    rec.U32(agent);
    rec.U32(sequence);
    rec.U32(attribute);
    rec.Send();
}

// Same fields as CharMsgSendOut12; the id alone tells the two apart.
void CharMsgSendOut13(u32 agent, u32 sequence, u32 attribute) {
    CharMsgRecord rec(13);
    rec.U32(agent);
    rec.U32(sequence);
    rec.U32(attribute);
    rec.Send();
}

void CharMsgSendOut15(u32 challenge) {
    CharMsgRecord rec(15);
    rec.U32(challenge);
    rec.Send();
}

void CharMsgSendOut16(u32 challenge) {
    CharMsgRecord rec(16);
    rec.U32(challenge);
    rec.Send();
}

// The id is the whole message, four bytes.
void CharMsgSendOut17() {
    CharMsgRecord rec(17);
    rec.Send();
}

void CharMsgSendOut18(u32 challenge, u32 value) {
    CharMsgRecord rec(18);
    rec.U32(challenge);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut19(u32 agent, u32 mode) {
    CharMsgRecord rec(19);
    rec.U32(agent);
    rec.U32(mode);
    rec.Send();
}

void CharMsgSendOut20(u32 agent, u32 target) {
    CharMsgRecord rec(20);
    rec.U32(agent);
    rec.U32(target);
    rec.Send();
}

void CharMsgSendOut21(u32 agent) {
    CharMsgRecord rec(21);
    rec.U32(agent);
    rec.Send();
}

void CharMsgSendOut22(u32 value) {
    CharMsgRecord rec(22);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut23(u32 agent, u32 hotkey) {
    CharMsgRecord rec(23);
    rec.U32(agent);
    rec.U32(hotkey);
    rec.Send();
}

// The coordinates go out as the raw bits of the floats, not converted to integers; the plane stays
// an integer.
void CharMsgSendOut24(u32 kind, float pointX, float pointY, u32 plane) {
    CharMsgRecord rec(24);
    rec.U32(kind);
    rec.Float(pointX);
    rec.Float(pointY);
    rec.U32(plane);
    rec.Send();
}

// The point layout of CharMsgSendOut24 without the leading kind, so the coordinates start four
// bytes earlier.
void CharMsgSendOut25(float pointX, float pointY, u32 plane) {
    CharMsgRecord rec(25);
    rec.Float(pointX);
    rec.Float(pointY);
    rec.U32(plane);
    rec.Send();
}

void CharMsgSendOut26(u32 agent, u32 skill, u32 copy, u32 target) {
    CharMsgRecord rec(26);
    rec.U32(agent);
    rec.U32(skill);
    rec.U32(copy);
    rec.U32(target);
    rec.Send();
}

// CharMsgSendOut26 without the target at the end.
void CharMsgSendOut27(u32 agent, u32 skill, u32 copy) {
    CharMsgRecord rec(27);
    rec.U32(agent);
    rec.U32(skill);
    rec.U32(copy);
    rec.Send();
}

void CharMsgSendOut28(u32 hero) {
    CharMsgRecord rec(28);
    rec.U32(hero);
    rec.Send();
}

void CharMsgSendOut29(u32 hero) {
    CharMsgRecord rec(29);
    rec.U32(hero);
    rec.Send();
}

void CharMsgSendOut30(u32 value) {
    CharMsgRecord rec(30);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut31(u32 a, u32 b) {
    CharMsgRecord rec(31);
    rec.U32(a);
    rec.U32(b);
    rec.Send();
}

void CharMsgSendOut32(u32 agent, u32 value) {
    CharMsgRecord rec(32);
    rec.U32(agent);
    rec.U32(value);
    rec.Send();
}

// Here the kind comes before the agent, whereas CharMsgSendOut32 and CharMsgSendOut34 lead with
// the agent.
void CharMsgSendOut33(u32 kind, u32 agent) {
    CharMsgRecord rec(33);
    rec.U32(kind);
    rec.U32(agent);
    rec.Send();
}

void CharMsgSendOut34(u32 agent, u32 value) {
    CharMsgRecord rec(34);
    rec.U32(agent);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut35(u32 a, u32 b, u32 c) {
    CharMsgRecord rec(35);
    rec.U32(a);
    rec.U32(b);
    rec.U32(c);
    rec.Send();
}

void CharMsgSendOut36(u32 agent, u32 value) {
    CharMsgRecord rec(36);
    rec.U32(agent);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut37(u32 a, u32 b, u32 c, u32 d) {
    CharMsgRecord rec(37);
    rec.U32(a);
    rec.U32(b);
    rec.U32(c);
    rec.U32(d);
    rec.Send();
}

void CharMsgSendOut38() {
    CharMsgRecord rec(38);
    rec.Send();
}

void CharMsgSendOut39(u32 value) {
    CharMsgRecord rec(39);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut40(u32 value) {
    CharMsgRecord rec(40);
    rec.U32(value);
    rec.Send();
}

// The flag is sent as given, not reduced to 0 or 1 as CharMsgSendOut74 does, so the caller has to
// pass the exact value.
void CharMsgSendOut42(u32 agent, u32 flag) {
    CharMsgRecord rec(42);
    rec.U32(agent);
    rec.U32(flag);
    rec.Send();
}

void CharMsgSendOut44() {
    CharMsgRecord rec(44);
    rec.Send();
}

void CharMsgSendOut45(u32 value) {
    CharMsgRecord rec(45);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut46(u32 value) {
    CharMsgRecord rec(46);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut47(u32 item, u32 value) {
    CharMsgRecord rec(47);
    rec.U32(item);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut48(u32 slot) {
    CharMsgRecord rec(48);
    rec.U32(slot);
    rec.Send();
}

void CharMsgSendOut49(u32 agent) {
    CharMsgRecord rec(49);
    rec.U32(agent);
    rec.Send();
}

void CharMsgSendOut51(u32 a, u32 b, u32 c) {
    CharMsgRecord rec(51);
    rec.U32(a);
    rec.U32(b);
    rec.U32(c);
    rec.Send();
}

// At most four items, asserted in List. The record is 28 bytes however many are given, with unused
// places zero.
void CharMsgSendOut53(u32 value, u32 count, const u32 *items) {
    CharMsgRecord rec(53);
    rec.U32(value);
    rec.List(count, items, 4);
    rec.Send();
}

// Each parameter takes a full 32-bit field whatever its value, and none is masked or
// range-checked. With the id that makes 36 bytes.
void CharMsgSendOut54(u32 value, u32 b0, u32 b1, u32 b2, u32 b3, u32 b4, u32 w5, u32 b6) {
    CharMsgRecord rec(54);
    rec.U32(value);
    rec.U32(b0);
    rec.U32(b1);
    rec.U32(b2);
    rec.U32(b3);
    rec.U32(b4);
    rec.U32(w5);
    rec.U32(b6);
    rec.Send();
}

void CharMsgSendOut55(u32 agent, u32 value) {
    CharMsgRecord rec(55);
    rec.U32(agent);
    rec.U32(value);
    rec.Send();
}

// Same layout and limit as CharMsgSendOut53 under another id.
void CharMsgSendOut56(u32 value, u32 count, const u32 *items) {
    CharMsgRecord rec(56);
    rec.U32(value);
    rec.List(count, items, 4);
    rec.Send();
}

void CharMsgSendOut57(u32 answer) {
    CharMsgRecord rec(57);
    rec.U32(answer);
    rec.Send();
}

void CharMsgSendOut58(u32 answer) {
    CharMsgRecord rec(58);
    rec.U32(answer);
    rec.Send();
}

// Two points, each followed by its own plane, so the ends may lie on different planes.
void CharMsgSendOut59(float fromX, float fromY, u32 fromPlane, float toX, float toY, u32 toPlane) {
    CharMsgRecord rec(59);
    rec.Float(fromX);
    rec.Float(fromY);
    rec.U32(fromPlane);
    rec.Float(toX);
    rec.Float(toY);
    rec.U32(toPlane);
    rec.Send();
}

void CharMsgSendOut60(float pointX, float pointY, u32 plane) {
    CharMsgRecord rec(60);
    rec.Float(pointX);
    rec.Float(pointY);
    rec.U32(plane);
    rec.Send();
}

void CharMsgSendOut61(u32 agent, u32 value) {
    CharMsgRecord rec(61);
    rec.U32(agent);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut62(u32 a, u32 b) {
    CharMsgRecord rec(62);
    rec.U32(a);
    rec.U32(b);
    rec.Send();
}

void CharMsgSendOut63(u32 agent, u32 profession) {
    CharMsgRecord rec(63);
    rec.U32(agent);
    rec.U32(profession);
    rec.Send();
}

void CharMsgSendOut64(u32 value) {
    CharMsgRecord rec(64);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut65(u32 value) {
    CharMsgRecord rec(65);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut66(u32 value) {
    CharMsgRecord rec(66);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut68(u32 a, u32 b, u32 c, u32 d) {
    CharMsgRecord rec(68);
    rec.U32(a);
    rec.U32(b);
    rec.U32(c);
    rec.U32(d);
    rec.Send();
}

// Shares its point layout with CharMsgSendOut25, CharMsgSendOut60 and CharMsgSendOut70; the id is
// the only difference on the wire.
void CharMsgSendOut69(float pointX, float pointY, u32 plane) {
    CharMsgRecord rec(69);
    rec.Float(pointX);
    rec.Float(pointY);
    rec.U32(plane);
    rec.Send();
}

void CharMsgSendOut70(float pointX, float pointY, u32 plane) {
    CharMsgRecord rec(70);
    rec.Float(pointX);
    rec.Float(pointY);
    rec.U32(plane);
    rec.Send();
}

void CharMsgSendOut71(u32 value) {
    CharMsgRecord rec(71);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut73(u32 value) {
    CharMsgRecord rec(73);
    rec.U32(value);
    rec.Send();
}

// Sends one record with at most 121 characters and the terminator. A longer text is cut, not split
// into several messages.
void CharMsgSendOut76(u32 value, const wchar *text) {
    CharMsgRecord rec(76);
    rec.U32(value);
    rec.Text(text, 122);
    rec.Send();
}

void CharMsgSendOut77(u32 a, u32 b, u32 c) {
    CharMsgRecord rec(77);
    rec.U32(a);
    rec.U32(b);
    rec.U32(c);
    rec.Send();
}

void CharMsgSendOut78(u32 agent, u32 a, u32 b, u32 c) {
    CharMsgRecord rec(78);
    rec.U32(agent);
    rec.U32(a);
    rec.U32(b);
    rec.U32(c);
    rec.Send();
}

void CharMsgSendOut79(u32 agent, u32 value) {
    CharMsgRecord rec(79);
    rec.U32(agent);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut80(u32 agent, u32 value) {
    CharMsgRecord rec(80);
    rec.U32(agent);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut81(u32 value) {
    CharMsgRecord rec(81);
    rec.U32(value);
    rec.Send();
}

// Seven fields after the id, 32 bytes in all, passed through unchanged.
void CharMsgSendOut82(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f, u32 g) {
    CharMsgRecord rec(82);
    rec.U32(a);
    rec.U32(b);
    rec.U32(c);
    rec.U32(d);
    rec.U32(e);
    rec.U32(f);
    rec.U32(g);
    rec.Send();
}

void CharMsgSendOut83(u32 value) {
    CharMsgRecord rec(83);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut84(u32 hero, u32 value) {
    CharMsgRecord rec(84);
    rec.U32(hero);
    rec.U32(value);
    rec.Send();
}

void CharMsgSendOut85(u32 a, u32 b) {
    CharMsgRecord rec(85);
    rec.U32(a);
    rec.U32(b);
    rec.Send();
}

void CharMsgSendOut86(u32 title) {
    CharMsgRecord rec(86);
    rec.U32(title);
    rec.Send();
}

void CharMsgSendOut87() {
    CharMsgRecord rec(87);
    rec.Send();
}

void CharMsgSendOut88() {
    CharMsgRecord rec(88);
    rec.Send();
}

void CharMsgSendOut89(u32 value) {
    CharMsgRecord rec(89);
    rec.U32(value);
    rec.Send();
}

// The hotkey sits between the agent and the skill; CharMsgSendOut26 and CharMsgSendOut27 have the
// skill directly after the agent.
void CharMsgSendOut90(u32 agent, u32 hotkey, u32 skill, u32 copy) {
    CharMsgRecord rec(90);
    rec.U32(agent);
    rec.U32(hotkey);
    rec.U32(skill);
    rec.U32(copy);
    rec.Send();
}

void CharMsgSendOut92(u32 agent, u32 a, u32 b, u32 c, u32 d) {
    CharMsgRecord rec(92);
    rec.U32(agent);
    rec.U32(a);
    rec.U32(b);
    rec.U32(c);
    rec.U32(d);
    rec.Send();
}

// One field shorter than CharMsgSendOut92, with the agent first in both.
void CharMsgSendOut93(u32 agent, u32 a, u32 b, u32 c) {
    CharMsgRecord rec(93);
    rec.U32(agent);
    rec.U32(a);
    rec.U32(b);
    rec.U32(c);
    rec.Send();
}

void CharMsgSendOut94(u32 a, u32 b) {
    CharMsgRecord rec(94);
    rec.U32(a);
    rec.U32(b);
    rec.Send();
}

// A null name goes out as 32 zero characters, and the record is 68 bytes for any name.
void CharMsgSendOut95(const wchar *name) {
    CharMsgRecord rec(95);
    rec.Text(name, 32);
    rec.Send();
}

// The value is at offset 68 however short the name is, because Text takes its whole room.
void CharMsgSendOut96(const wchar *name, u32 value) {
    CharMsgRecord rec(96);
    rec.Text(name, 32);
    rec.U32(value);
    rec.Send();
}

// Same layout as CharMsgSendOut96, with the vote in the place of the value; it is not
// range-checked here.
void CharMsgSendOut190(const wchar *name, u32 vote) {
    CharMsgRecord rec(190);
    rec.Text(name, 32);
    rec.U32(vote);
    rec.Send();
}

void CharMsgSendOut191(u32 agent, u32 value) {
    CharMsgRecord rec(191);
    rec.U32(agent);
    rec.U32(value);
    rec.Send();
}
