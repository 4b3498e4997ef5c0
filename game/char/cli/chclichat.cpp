// What the server says to the player: chat lines and speech, labels, hints and screen cues, NPC dialogs and
// the dialogs the server opens, the merchant, trader and unlock pages, and small notices. Each ends in one
// game UI message; the client keeps little of it.
#include "game/char/cli/chclichat.h"

#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclibase.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliseam.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "net/msg/msggamerecv.h"

#include <cstring>

namespace {

// Texts appended to a player's chat line by the speaker's sex.
constexpr u32 TEXT_SPEAKER_SEX_SET = 10;
constexpr u32 TEXT_SPEAKER_SEX_CLEAR = 11;
// Player ids at or above this carry class-base bits and name no player.
constexpr u32 CHAT_PLAYER_ID_LIMIT = 0x10000000;
// The one merchant kind whose list is a list of {item, flag} pairs.
constexpr u32 MERCHANT_KIND_PAIRS = 10;

// The pending merchant pair: a merchant's agent the server named before its page, and whether the next page
// is the first one since. Module state, kept across a context reset.
u32 s_pendingMerchantValue = 0;
// RecvMerchantAgent sets this to 1 and BroadcastMerchant puts it back to 0, so of several pages
// that follow one agent message just the first carries 1. The agent value itself stays for the
// later pages.
u32 s_pendingMerchantFlag = 0;

CharCliContext *Ctx() {
    return CharCliGetContext();
}

// The payload is good only while the broadcast runs: callers pass records on their own stack,
// often with pointers into lists they empty right afterwards. A receiver that needs the data later
// has to copy it.
void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

void BroadcastValue(u32 msg, u32 value) {
    UiMsgValue record{value};
    Broadcast(msg, &record);
}

// Reads the first unit, so text itself must not be null. Labels and hints use it to tell the UI
// "no text" by a null pointer instead of an empty string.
const wchar *NullWhenEmpty(const wchar *text) {
    return text[0] ? text : nullptr;
}

// ---- chat and speech

// The collected chat text, or null when nothing was collected. False (logged, the collection emptied) when
// the text is not one well-formed coded string.
bool TakeChatText(const wchar **text) {
    *text = CharMsgAccumTextGet(&Ctx()->chatTextAccum);
    // A null text passes as true, because an empty collection is no error here; a caller that
    // needs a text tests for null itself, as RecvChatLineTagged does.
    if (*text && !TextValidateCoded(*text)) {
        LogPrintfA(2, "Invalid coded string received from server");
        CharMsgAccumEmpty(&Ctx()->chatTextAccum);
        return false;
    }
    return true;
}

// A null or empty name counts as not ignored, and the friend list isn't asked about it.
bool IsIgnored(const wchar *name) {
    return name && name[0] && g_charFriendSeam.Get()->friendIsIgnored(name);
}

// CharCliPlayerGetName is handed over as the callback that supplies names for the parameters from
// TEXT_PARAM_RESOLVE1 to TEXT_PARAM_RESOLVE3. Null stays null.
const wchar *ResolveNames(const wchar *text) {
    return text ? TextResolveParams(text, TEXT_PARAM_RESOLVE1, TEXT_PARAM_RESOLVE3, CharCliPlayerGetName)
                : nullptr;
}

// A player's chat line (ids 93 and 96): the player id must name no class base; an ignored player's line is
// dropped. With gender: the speaker's sex text follows the line.
u32 PlayerLine(const void *record, u32 uiMsg, bool gender) {
    MsRecord r(record);
    // MsRecord hands out fields in sequence, so the reads must keep the record's order. Separate
    // declarators are evaluated left to right; arguments of one function call would have no such
    // fixed order.
    u32 playerId = r.U32(), channel = r.U32();
    TArray<wchar> &accum = Ctx()->chatTextAccum;
    const wchar *text;
    // Each way out of this function leaves the collection empty (here TakeChatText has done it).
    // Text left behind would otherwise run into the next chat line.
    if (!TakeChatText(&text)) return 1;
    if (playerId >= CHAT_PLAYER_ID_LIMIT) {
        LogPrintfA(2, "Chat line (player %u): No player id", playerId);
        CharMsgAccumEmpty(&accum);
        return 1;
    }
    // Id 0 and ids beyond the table skip the ignore test, since there is no record to take a name
    // from; their lines are still shown.
    if (playerId && playerId < Ctx()->playerArray.Count() &&
        IsIgnored(Ctx()->playerArray[playerId].plainName)) {
        CharMsgAccumEmpty(&accum);
        return 1;
    }
    text = ResolveNames(text);
    if (gender) {
        // Player id 0 stands for the client's own player here. If that id is 0 too, or has no
        // record yet, the line goes out without a sex text.
        u32 speaker = playerId ? playerId : Ctx()->playerId;
        if (speaker && speaker < Ctx()->playerArray.Count()) {
            u32 appearance = Ctx()->playerArray[speaker].data[CHAR_DATA_APPEARANCE];
            u32 id = CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, appearance) ? TEXT_SPEAKER_SEX_SET
                                                                               : TEXT_SPEAKER_SEX_CLEAR;
            // With no collected text the sex text becomes the whole line, so msg.text isn't null
            // in this case.
            text = text ? TextConcatId(text, id) : TextEncodeId(id);
        }
    }
    UiMsgChatMessage msg = {};
    msg.channel = channel;
    msg.text = text;
    // The id is passed on for the plain player line alone; the line with a sex text reports 0 even
    // when the speaker is known.
    msg.playerId = gender ? 0 : playerId;
    Broadcast(uiMsg, &msg);
    // Emptied after the broadcast, not before, because msg.text may still refer to the collected
    // units.
    CharMsgAccumEmpty(&accum);
    return 1;
}

u32 RecvChatLine(const void *record, void *) {
    return PlayerLine(record, UI_MSG_CHAT_MESSAGE, true);
}

u32 RecvChatLinePlayer(const void *record, void *) {
    return PlayerLine(record, UI_MSG_CHAT_MESSAGE_PLAYER, false);
}

// The speaker's name comes in the record itself, so neither the player table nor the ignore list
// is consulted. The text is optional: with nothing collected, msg.text is null.
u32 RecvChatLineNamed(const void *record, void *) {
    MsRecord r(record);
    u32 value = r.U32(), channel = r.U32();
    const wchar *name = r.Str(8);
    const wchar *text;
    if (!TakeChatText(&text)) return 1;
    UiMsgChatMessage msg = {};
    msg.channel = channel;
    msg.text = ResolveNames(text);
    msg.name = name;
    msg.playerId = value;
    Broadcast(UI_MSG_CHAT_MESSAGE_NAMED, &msg);
    CharMsgAccumEmpty(&Ctx()->chatTextAccum);
    return 1;
}

// A line under a name and a tag: its text is required.
u32 RecvChatLineTagged(const void *record, void *) {
    MsRecord r(record);
    u32 channel = r.U32();
    const wchar *name = r.Str(32);
    const wchar *tag = r.Str(6);
    TArray<wchar> &accum = Ctx()->chatTextAccum;
    const wchar *text;
    if (!TakeChatText(&text)) return 1;
    // TakeChatText lets an empty collection through, hence the second test. Nothing has to be
    // emptied on this path.
    if (!text) {
        LogPrintfA(2, "Invalid coded string received from server");
        return 1;
    }
    if (IsIgnored(name)) {
        CharMsgAccumEmpty(&accum);
        return 1;
    }
    UiMsgChatMessage msg = {};
    msg.channel = channel;
    msg.text = ResolveNames(text);
    msg.name = name;
    msg.tag = tag;
    Broadcast(UI_MSG_CHAT_MESSAGE_TAGGED, &msg);
    CharMsgAccumEmpty(&accum);
    return 1;
}

// The text travels inside the record, so speech doesn't touch chatTextAccum and can arrive between
// the chunks of a chat line without disturbing it.
u32 RecvSpeech(const void *record, void *) {
    MsRecord r(record);
    GameMsgCharSpeech msg = {};
    msg.agent = r.U32();
    msg.name = r.Str(32);
    msg.value = r.U32();
    msg.text = r.Str(122);
    Broadcast(UI_MSG_CHAR_SPEECH, &msg);
    return 1;
}

u32 RecvEmote(const void *record, void *) {
    MsRecord r(record);
    GameMsgCharEmote msg = {};
    msg.agent = r.U32();
    msg.text = r.Str(122);
    Broadcast(UI_MSG_CHAR_EMOTE, &msg);
    return 1;
}

u32 RecvOpenVote(const void *record, void *) {
    MsRecord r(record);
    GameMsgOpenVote msg = {};
    msg.name = r.Str(32);
    msg.value = r.U32();
    Broadcast(UI_MSG_OPEN_VOTE, &msg);
    return 1;
}

// ---- labels, hints and screen cues

u32 RecvAnnouncement(const void *record, void *) {
    MsRecord r(record);
    UiMsgTextPointer msg{r.Str(64)};
    Broadcast(UI_MSG_OPEN_KVNOUNCEMENT, &msg);
    return 1;
}

u32 RecvShowLabel(const void *record, void *) {
    MsRecord r(record);
    UiMsgShowLabel msg = {};
    // An empty line becomes null for the receiver; the two lines are judged separately, so either
    // may be missing.
    msg.text = NullWhenEmpty(r.Str(8));
    msg.secondLine = NullWhenEmpty(r.Str(128));
    // Despite the field's name this is a value from the server, not a constant zero.
    msg.zero2 = r.U32();
    // The duration isn't part of the server's record: labels opened here always carry -1.
    msg.seconds = -1.0f;
    msg.colour = r.U32();
    Broadcast(UI_MSG_SHOW_LABEL, &msg);
    return 1;
}

u32 RecvCameraDistance(const void *record, void *) {
    MsRecord r(record);
    UiMsgCameraSetDistance msg = {};
    msg.distance = r.F32();
    msg.seconds = r.F32();
    Broadcast(UI_MSG_CAMERA_SET_DISTANCE, &msg);
    return 1;
}

u32 RecvSpeechCue(const void *record, void *) {
    MsRecord r(record);
    GameMsgWords msg = {};
    // The size of msg.word decides how many fields are read, so changing that array also changes
    // what is expected of the record.
    for (u32 &word : msg.word) word = r.U32();
    Broadcast(UI_MSG_AGENT_SPEECH_CUE, &msg);
    return 1;
}

u32 RecvPositionCue(const void *record, void *) {
    MsRecord r(record);
    GameMsgPositionCue msg = {};
    msg.a = r.U32();
    msg.b = r.U32();
    msg.x = r.F32();
    msg.y = r.F32();
    msg.plane = r.U32();
    Broadcast(UI_MSG_AGENT_POSITION_CUE, &msg);
    return 1;
}

u32 RecvScreenEffect(const void *record, void *) {
    MsRecord r(record);
    u32 level = r.U32();
    GameMsgScreenEffect msg = {};
    msg.value = r.U32();
    // Scales the server's whole-number level by a fifth: 0 gives 0.0, 2 gives 0.4 and 5 gives 1.0.
    // Nothing clamps it, so a level above 5 gives more than 1.
    msg.level = (float)level / 5.0f;
    Broadcast(UI_MSG_SCREEN_EFFECT_LEVEL, &msg);
    return 1;
}

// A hint by the server: the client's own hint ids are refused.
u32 RecvHint(const void *record, void *) {
    MsRecord r(record);
    GameMsgHint msg = {};
    msg.hintId = r.U32();
    msg.text = NullWhenEmpty(r.Str(8));
    u32 seconds = r.U32();
    msg.a = r.U32();
    msg.b = r.U32();
    // A refused hint is logged and not broadcast. The handler still returns 1, as each handler in
    // this table does, also when it drops a message.
    if (msg.hintId & HINT_ID_BIT_CLIENT) {
        LogPrintfA(2, "Hint (id %08x): A client hint id", msg.hintId);
        return 1;
    }
    // Half a second is added to the server's time: 3 seconds become 3500 ms, and 0 still shows the
    // hint for 500 ms.
    msg.milliseconds = seconds * 1000 + 500;
    Broadcast(UI_MSG_HINT, &msg);
    return 1;
}

u32 RecvHintRemove(const void *record, void *) {
    MsRecord r(record);
    BroadcastValue(UI_MSG_HINT_REMOVE, r.U32());
    return 1;
}

// Takes nothing from the record; the three words sent to the UI are fixed.
u32 RecvNoticeLog(const void *, void *) {
    u32 words[3] = {0, 0, 1};
    Broadcast(UI_MSG_NOTICE_LOG, words);
    return 1;
}

u32 RecvLabelAdd(const void *record, void *) {
    MsRecord r(record);
    const wchar *text = r.Str(128);
    u32 value = r.U32();
    // The list keeps its own copy because the record's text belongs to the message.
    // RecvLabelsClear frees the copy, or ClearLabels on a context reset or destruction. Equal
    // labels aren't merged: each message adds an entry.
    Ctx()->labelList.Add(CharLabel{value, CharCliStrDup(text)});
    GameMsgLabel msg{text, value};
    Broadcast(UI_MSG_KVIM_AGENT_CHANGED, &msg);
    return 1;
}

u32 RecvLabelsClear(const void *, void *) {
    TArray<CharLabel> &labels = Ctx()->labelList;
    // CharLabel holds a bare pointer and has no destructor, so the texts must be freed while the
    // entries still exist.
    for (u32 i = 0; i < labels.Count(); ++i) FREE(labels[i].text);
    labels.Truncate(0);
    // Sent after the list is emptied, so a receiver that looks at the list finds no labels.
    Broadcast(UI_MSG_KVIM_AGENT_REMOVED, nullptr);
    return 1;
}

u32 RecvPartyReady(const void *record, void *) {
    MsRecord r(record);
    // Stored before the broadcast, so the context and the message agree if a receiver reads either
    // one.
    Ctx()->partyReadyValue = r.U32();
    BroadcastValue(UI_MSG_PARTY_READY_CHANGED, Ctx()->partyReadyValue);
    return 1;
}

// Stores the word without telling the UI. CharCliContextReset sets it back to 0.
u32 RecvSummaryWord(const void *record, void *) {
    MsRecord r(record);
    Ctx()->charSummaryWord = r.U32();
    return 1;
}

u32 RecvNoticeWord(const void *record, void *) {
    MsRecord r(record);
    Ctx()->noticeWord = r.U32();
    return 1;
}

// ---- NPC dialogs and the dialogs the server opens

u32 RecvNpcDialog(const void *record, void *) {
    MsRecord r(record);
    UiMsgNpcDialog msg = {};
    msg.kind = r.U32();
    msg.text = r.Str(128);
    msg.a = r.U32();
    msg.b = r.U32();
    Broadcast(UI_MSG_NPC_DIALOG_CHANGED, &msg);
    return 1;
}

// Does nothing while the player controls no character.
void FaceAgent(u32 agent) {
    if (CharObject *object = Ctx()->playerControlledChar) CharFaceAgent(object, agent);
}

u32 RecvNpcInteract(const void *record, void *) {
    MsRecord r(record);
    UiMsgOpenNpcInteract msg = {};
    msg.source = 1;
    msg.value = r.U32();
    FaceAgent(msg.value);
    // Dialog text has its own collection apart from chatTextAccum, so chat chunks that arrive
    // while a dialog is being sent don't mix with it.
    msg.text = CharMsgAccumTextGet(&Ctx()->dialogTextAccum);
    Broadcast(UI_MSG_OPEN_NPC_INTERACT, &msg);
    CharMsgAccumEmpty(&Ctx()->dialogTextAccum);
    return 1;
}

u32 RecvSkillPlace(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), skill = r.U32();
    // The order changes here: the record names the agent first, the UI message the skill. The
    // third word is 1 when the skill's bit is set in skillInventory, otherwise 0.
    GameMsgWords msg{{skill, agent, Ctx()->skillInventory.TestBit(skill) ? 1u : 0u}};
    Broadcast(UI_MSG_OPEN_SKILL_PLACE, &msg);
    return 1;
}

u32 RecvOpenDialog(const void *record, void *) {
    MsRecord r(record);
    u32 value = r.U32(), kind = r.U32(), flags = r.U32();
    // The kind picks the window, and each window takes a different part of the record: kinds 3 to
    // 5 need no data. An unknown kind opens nothing.
    switch (kind) {
    case 0: {
        // The second flag keeps its bit value and isn't reduced to 1: flags of 3 give the words
        // {value, 1, 2}.
        GameMsgWords msg{{value, flags & 1, flags & 2}};
        Broadcast(UI_MSG_OPEN_INV_ACCOUNT, &msg);
        break;
    }
    case 1: BroadcastValue(UI_MSG_OPEN_AUTO_TOURN, value); break;
    case 2: {
        GameMsgPair msg{value, flags};
        Broadcast(UI_MSG_OPEN_FEAT_BOARD, &msg);
        break;
    }
    case 3: Broadcast(UI_MSG_OPEN_HAIR_STYLE, nullptr); break;
    case 4: Broadcast(UI_MSG_OPEN_MERCENARY_ROSTER, nullptr); break;
    case 5: Broadcast(UI_MSG_OPEN_PROMOTION, nullptr); break;
    default: break;
    }
    return 1;
}

// ---- merchant, trader and unlock pages

TArray<u32> &FirstList() {
    return Ctx()->accumIntList[0];
}
TArray<u32> &SecondList() {
    return Ctx()->accumIntList[1];
}

// Uses the first list alone and leaves the second as it is.
u32 RecvUnlockItemResult(const void *record, void *) {
    MsRecord r(record);
    GameMsgLists msg = {};
    msg.kind = r.U32();
    msg.count = FirstList().Count();
    msg.first = FirstList().Ptr();
    Broadcast(UI_MSG_UNLOCK_ITEM_RESULT, &msg);
    CharMsgAccumEmpty(&FirstList());
    return 1;
}

// The trader's quote pairs the two lists value by value.
u32 RecvTraderQuote(const void *record, void *) {
    MsRecord r(record);
    GameMsgLists msg = {};
    msg.kind = r.U32();
    // The lists are matched by index, so unequal counts would leave values without a partner. The
    // quote is then dropped, but both lists are still emptied below.
    if (FirstList().Count() != SecondList().Count()) {
        LogPrintfA(2, "Trader quote (%u and %u values): Unequal lists", FirstList().Count(),
                   SecondList().Count());
    } else {
        msg.count = msg.secondCount = FirstList().Count();
        msg.first = FirstList().Ptr();
        msg.second = SecondList().Ptr();
        Broadcast(UI_MSG_TRADER_QUOTE, &msg);
    }
    CharMsgAccumEmpty(&FirstList());
    CharMsgAccumEmpty(&SecondList());
    return 1;
}

// The two lists are independent here, each with its own count, so they may differ in length.
u32 RecvUnlockSkillResult(const void *record, void *) {
    MsRecord r(record);
    GameMsgLists msg = {};
    msg.kind = r.U32();
    msg.count = FirstList().Count();
    msg.first = FirstList().Ptr();
    msg.secondCount = SecondList().Count();
    msg.second = SecondList().Ptr();
    Broadcast(UI_MSG_UNLOCK_SKILL_RESULT, &msg);
    CharMsgAccumEmpty(&FirstList());
    CharMsgAccumEmpty(&SecondList());
    return 1;
}

// Opens no page by itself: it turns the player's character to the agent and keeps the agent for
// the pages that follow, whose own records don't name one.
u32 RecvMerchantAgent(const void *record, void *) {
    MsRecord r(record);
    u32 value = r.U32();
    FaceAgent(value);
    s_pendingMerchantValue = value;
    s_pendingMerchantFlag = 1;
    return 1;
}

// A merchant page's head; the pending flag goes with the page and is cleared after it.
VnTabDesc MerchantHead(u32 kind, u32 value = 0) {
    // Zero-fills the rest of the record, so fields a page doesn't set are 0. Building a head only
    // reads the pending flag; a page given up before BroadcastMerchant leaves it for the next one.
    VnTabDesc msg = {};
    msg.service = kind;
    msg.agent = s_pendingMerchantValue;
    msg.value = value;
    msg.newWindow = s_pendingMerchantFlag;
    return msg;
}

void BroadcastMerchant(const VnTabDesc &msg) {
    // The message must have been built by MerchantHead before this call, since the flag is cleared
    // right after sending.
    Broadcast(UI_MSG_MERCHANT_ITEMS, &msg);
    s_pendingMerchantFlag = 0;
}

u32 RecvMerchantValue(const void *record, void *) {
    MsRecord r(record);
    u32 kind = r.U32(), value = r.U32();
    BroadcastMerchant(MerchantHead(kind, value));
    return 1;
}

// A page with a text: the first list's first value goes last, the rest by pointer.
u32 RecvMerchantText(const void *record, void *) {
    MsRecord r(record);
    u32 kind = r.U32();
    const wchar *text = r.Str(122);
    TArray<u32> &first = FirstList();
    // Without a first value there is no trophy, and the count below, Count() - 1, would wrap round
    // to 0xFFFFFFFF.
    if (!first.Count()) {
        LogPrintfA(2, "Merchant page (kind %u): No values", kind);
        return 1;
    }
    VnTabDesc msg = MerchantHead(kind);
    msg.collector.factor = 1.0f;
    // The first value is split off: a list {7, 20, 21} gives trophy 7, count 2 and ids pointing at
    // 20.
    msg.collector.count = first.Count() - 1;
    msg.collector.ids = first.Ptr() + 1;
    msg.collector.text = text;
    msg.collector.trophy = first[0];
    BroadcastMerchant(msg);
    CharMsgAccumEmpty(&first);
    return 1;
}

u32 RecvMerchantList(const void *record, void *) {
    MsRecord r(record);
    u32 kind = r.U32(), value = r.U32(), count = r.U32();
    // The field is a fixed block of 64 bytes, room for sixteen words; the count read before it
    // goes to the receiver beside the pointer.
    const u32 *values = (const u32 *)r.Bytes(16 * 4);
    VnTabDesc msg = MerchantHead(kind);
    msg.words[0] = value;
    msg.words[1] = count;
    // The pointer is carried as an integer in the general word array; the receiver has to turn it
    // back and use it during the broadcast.
    msg.words[2] = (unsigned_ptr)values;
    BroadcastMerchant(msg);
    return 1;
}

u32 RecvMerchantPair(const void *record, void *) {
    MsRecord r(record);
    // The kind is read in a statement of its own, ahead of the two words below, which keeps the
    // reads in field order.
    VnTabDesc msg = MerchantHead(r.U32());
    msg.words[0] = r.U32();
    msg.words[1] = r.U32();
    BroadcastMerchant(msg);
    return 1;
}

u32 RecvMerchantByte(const void *record, void *) {
    MsRecord r(record);
    VnTabDesc msg = MerchantHead(r.U32());
    msg.words[0] = r.U32();
    BroadcastMerchant(msg);
    return 1;
}

// The factor comes from the record and the item ids from the first list, which must outlast the
// broadcast.
u32 RecvMerchantFloat(const void *record, void *) {
    MsRecord r(record);
    VnTabDesc msg = MerchantHead(r.U32());
    msg.buy.factor = r.F32();
    msg.buy.count = FirstList().Count();
    msg.buy.ids = FirstList().Ptr();
    BroadcastMerchant(msg);
    CharMsgAccumEmpty(&FirstList());
    return 1;
}

// The paired page: each value's top bit is a flag beside the item.
u32 RecvMerchantPairs(const void *record, void *) {
    MsRecord r(record);
    u32 kind = r.U32();
    TArray<u32> &first = FirstList();
    if (kind == MERCHANT_KIND_PAIRS) {
        // Room for two words per value; the added 1 keeps the number above zero for an empty list.
        TArray<u32> pairs(first.Count() * 2 + 1);
        for (u32 i = 0; i < first.Count(); ++i) {
            // A value of 0x80000005 becomes the pair {5, 1}, and 0x00000005 becomes {5, 0}.
            pairs.Add(first[i] & 0x7FFFFFFF);
            pairs.Add(first[i] >> 31);
        }
        VnTabDesc msg = MerchantHead(kind);
        // Counts pairs, not words: three values give a count of 3 and six words. The pairs live in
        // a local array, so the page has to be sent inside this block.
        msg.learn.count = first.Count();
        msg.learn.pairs = pairs.Ptr();
        BroadcastMerchant(msg);
    }
    // Runs for other kinds as well: their list is dropped without a page, and the pending flag
    // stays set.
    CharMsgAccumEmpty(&first);
    return 1;
}

u32 RecvMerchantChoice(const void *record, void *) {
    MsRecord r(record);
    u32 kind = r.U32(), a = r.U32(), b = r.U32(), c = r.U32();
    // Just these two kinds have this page; others are dropped without a log line.
    if (kind != 12 && kind != 13) return 1;
    VnTabDesc msg = MerchantHead(kind);
    msg.words[0] = a;
    msg.words[1] = b;
    // Kind 13 has no third word, so words[2] keeps the 0 from MerchantHead although the field was
    // read.
    if (kind == 12) msg.words[2] = c;
    BroadcastMerchant(msg);
    return 1;
}

u32 RecvTransactionStarted(const void *record, void *) {
    MsRecord r(record);
    u32 kind = r.U32(), value = r.U32();
    GameMsgPair msg{kind, value};
    Broadcast(UI_MSG_TRANSACTION_STARTED, &msg);
    return 1;
}

u32 RecvTransactionDone(const void *record, void *) {
    MsRecord r(record);
    BroadcastValue(UI_MSG_TRANSACTION_DONE, r.U32());
    return 1;
}

u32 RecvUnlockItemDone(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), b = r.U32();
    // The first word is fixed at 15; the server sends the other two.
    GameMsgWords msg{{15, a, b}};
    Broadcast(UI_MSG_UNLOCK_ITEM_DONE, &msg);
    return 1;
}

u32 RecvTraderQuoteDone(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), b = r.U32();
    GameMsgPair msg{a, b};
    Broadcast(UI_MSG_TRADER_QUOTE_DONE, &msg);
    return 1;
}

} // namespace

// Members are named by message id in hex: msg0x5d is id 93 and msg0x60 is id 96. Handlers read
// their records by position, so one put in the wrong slot would misread its fields. Slots not
// assigned here keep what they hold.
void CharCliChatMsgFill(ChCliApiRecvProcs *procs) {
    procs->msg0x5d = RecvChatLine;
    procs->msg0x5e = RecvChatLineNamed;
    procs->msg0x5f = RecvChatLineTagged;
    procs->msg0x60 = RecvChatLinePlayer;
    procs->msg0x9d = RecvSpeech;
    procs->msg0xa4 = RecvEmote;
    procs->msg0xfc = RecvOpenVote;
    procs->msg0x33 = RecvAnnouncement;
    procs->msg0x3c = RecvShowLabel;
    procs->msg0x44 = RecvCameraDistance;
    procs->msg0x45 = RecvSpeechCue;
    procs->msg0x46 = RecvPositionCue;
    procs->msg0x6a = RecvScreenEffect;
    procs->msg0x79 = RecvHint;
    procs->msg0x7a = RecvHintRemove;
    procs->msg0xb7 = RecvNoticeLog;
    procs->msg0xb8 = RecvLabelAdd;
    procs->msg0xb9 = RecvLabelsClear;
    procs->msg0x6f = RecvPartyReady;
    procs->msg0x7b = RecvSummaryWord;
    procs->msg0x7c = RecvNoticeWord;
    procs->msg0x7d = RecvNpcDialog;
    procs->msg0x80 = RecvNpcInteract;
    procs->msg0x81 = RecvSkillPlace;
    procs->msg0x82 = RecvOpenDialog;
    procs->msg0x84 = RecvUnlockItemResult;
    procs->msg0x85 = RecvTraderQuote;
    procs->msg0xe0 = RecvUnlockSkillResult;
    procs->msg0xc3 = RecvMerchantAgent;
    procs->msg0xc2 = RecvMerchantValue;
    procs->msg0xc4 = RecvMerchantText;
    procs->msg0xc6 = RecvMerchantList;
    procs->msg0xc7 = RecvMerchantPair;
    procs->msg0xc8 = RecvMerchantByte;
    procs->msg0xc9 = RecvMerchantFloat;
    procs->msg0xca = RecvMerchantPairs;
    procs->msg0xcc = RecvMerchantChoice;
    procs->msg0xc5 = RecvTransactionStarted;
    procs->msg0xcb = RecvTransactionDone;
    procs->msg0xcd = RecvUnlockItemDone;
    procs->msg0xf6 = RecvTraderQuoteDone;
}
