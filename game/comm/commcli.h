// The communication client: sends the user's chat lines to the game server (keeping the last 16 so that
// the server can ask for one to be forwarded to the authentication server), posts coded lines into the chat
// as UI messages, and maps the result codes of the authentication server's chat and friend services to text
// ids. Module state only, no per-thread context.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

// Chat channels, each line carries one below COMM_TYPES.
constexpr u32 COMM_TYPES = 15;
constexpr u32 COMM_CHANNEL_UNRECORDED = 7; // shown, not kept in the chat history
constexpr u32 COMM_CHANNEL_SERVICES = 10;
constexpr u32 COMM_CHANNEL_AUTH_NOTICE = 13;
constexpr u32 COMM_CHANNEL_WHISPER = 14;
// Sent lines kept for the server's forward requests.
constexpr u32 COMM_SENT_TEXTS = 16;
// Room of the chat text in the out-message, the terminator included: at most 137 characters go out.
constexpr u32 COMM_SEND_TEXT_ROOM = 138;

// The game and authentication servers as the client reaches them; tests record instead. Defaults: the game
// connection's MsgConnSend (nothing while there is none) and the authentication client's chat forward.
struct CommCliGcProcs {
    void (*send)(u32 bytes, const void *record);
    u32 (*sendServerText)(const wchar *text);
};
extern TSeam<CommCliGcProcs> g_commCliGcSeam;

// Registers the forward request's handler and the mission client's reset (the interface registers its own
// table of the client's calls).
void CommCliRegister();

// Sends a typed line (with its channel designator or command character) and the agent it refers to (0:
// none); the ring keeps the whole line, the message carries its first 137 characters.
void CommCliSendChat(const wchar *text, u32 targetAgentId);
// Posts a coded line on a channel: player-name parameters are resolved, UI_MSG_CHAT_MESSAGE goes out. The
// text must be valid (callers check server text first).
void CommCliWriteChannel(u32 channel, const wchar *codedText);
// The text id of a result code of the authentication server's chat and friend services; 0 for none.
u32 CommCliGetErrorText(u32 code);
// Restarts the ring (slot 0) and frees its texts: the game-server connection ended.
void CommCliReset();
// Frees the ring's texts, keeping the slot index: the screen changed.
void CommCliFreeSentTexts();
