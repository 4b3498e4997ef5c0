/*
 * Carries chat both ways between the interface and the game connection. A typed line is copied
 * whole into a ring of recent lines and then sent in a fixed-size record; a later server request
 * names a ring slot, and its handler passes that stored copy to the server-text call. Coded lines
 * for display take a separate path, from CommCliWriteChannel to a frame broadcast. Other modules
 * reach these functions through seams that CommCliRegister fills.
 */
#include "game/comm/commcli.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliseam.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliseam.h"
#include "game/net/cli/gcapi.h"
#include "game/party/cli/pycliseam.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggamerecv.h"

#include <cstring>

namespace {

// With no game connection the record is dropped and the caller is not told.
void GameSend(u32 bytes, const void *record) {
    if (MsgConn *conn = GcGetGameConnection()) MsgConnSend(conn, bytes, record);
}

} // namespace

constinit TSeam<CommCliGcProcs> g_commCliGcSeam(CommCliGcProcs{GameSend, GcSendServerText});

namespace {

// Out-message 98 and in-message 261 (ids fixed by the wire).
constexpr u32 COMM_MSG_SEND_CHAT = 98;
struct CommSendChatRecord {
    u32 id;
    u32 targetAgentId;
    wchar text[COMM_SEND_TEXT_ROOM];
};
struct CommForwardRecord {
    u32 id;
    u32 slot;
};

// Each entry is null or a heap copy owned here. The outgoing record carries no slot number, so a
// slot the server names fits only while s_nextSlot moves once per sent line.
wchar *s_sentTexts[COMM_SENT_TEXTS];
u32 s_nextSlot;

struct ErrorTextRow {
    u32 code;
    u32 textId;
};
constexpr ErrorTextRow s_errorTexts[] = {
    {2, 1646},  {23, 501},   {28, 715},   {31, 1275},  {36, 499},    {37, 500},
    {44, 1268}, {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918},   {65, 1924},
    {91, 502},  {117, 1919}, {118, 1646}, {123, 1294}, {231, 83574},
};

const wchar *PlayerName(u32 playerId) {
    return CharCliPlayerGetName(playerId);
}

// The server asks for a recent line to be forwarded; an empty or unknown slot is ignored.
u32 RecvForward(const void *record, void *) {
    // The slot comes off the wire, so its range is tested before it indexes the array.
    u32 slot = ((const CommForwardRecord *)record)->slot;
    if (slot < COMM_SENT_TEXTS && s_sentTexts[slot]) g_commCliGcSeam.Get()->sendServerText(s_sentTexts[slot]);
    return 1;
}

const CommRecvProcs s_recvProcs = {RecvForward};
const MissionCommCliProcs s_missionProcs = {CommCliReset};
const CharCommCliProcs s_charProcs = {CommCliWriteChannel};
const PartyCommCliProcs s_partyProcs = {CommCliWriteChannel};

} // namespace

void CommCliRegister() {
    g_commRecvSeam.Register(&s_recvProcs);
    g_missionCommCliSeam.Register(&s_missionProcs);
    g_charCommCliSeam.Register(&s_charProcs);
    g_partyCommCliSeam.Register(&s_partyProcs);
}

// A null text is sent as an empty line and still uses up a slot. The text must not point into the
// ring, because the slot is freed before the copy.
void CommCliSendChat(const wchar *text, u32 targetAgentId) {
    if (!text) text = u"";
    FREE(s_sentTexts[s_nextSlot]);
    u32 chars = StrLen(text) + 1;
    s_sentTexts[s_nextSlot] = (wchar *)ALLOC(chars * sizeof(wchar));
    memcpy(s_sentTexts[s_nextSlot], text, chars * sizeof(wchar));
    // Wraps to overwrite the oldest line: after slot 15, (15 + 1) % 16 gives 0.
    s_nextSlot = (s_nextSlot + 1) % COMM_SENT_TEXTS;

    // The full record goes out however short the text is, so it is zeroed first.
    CommSendChatRecord record = {};
    record.id = COMM_MSG_SEND_CHAT;
    record.targetAgentId = targetAgentId;
    StrCopy(record.text, text, COMM_SEND_TEXT_ROOM);
    g_commCliGcSeam.Get()->send(sizeof(record), &record);
}

void CommCliWriteChannel(u32 channel, const wchar *codedText) {
    ASSERT(TextValidateCoded(codedText));
    UiMsgChatMessage msg = {};
    msg.channel = channel;
    msg.text = TextResolveParams(codedText, TEXT_PARAM_RESOLVE1, TEXT_PARAM_RESOLVE3, PlayerName);
    FrameBroadcastMessage(UI_MSG_CHAT_MESSAGE, &msg, nullptr);
}

// Codes may share a text: 2 and 118 both give 1646, while 3 has no row and gives 0.
u32 CommCliGetErrorText(u32 code) {
    for (const ErrorTextRow &row : s_errorTexts)
        if (row.code == code) return row.textId;
    return 0;
}

void CommCliReset() {
    s_nextSlot = 0;
    CommCliFreeSentTexts();
}

void CommCliFreeSentTexts() {
    // Taken by reference so that the null lands in the array; otherwise a forward request would
    // read freed text and the next send would free it twice.
    for (wchar *&text : s_sentTexts) {
        FREE(text);
        text = nullptr;
    }
}
