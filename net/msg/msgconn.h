// Message connections: the client's message protocol over one TCP socket that its owner has connected.
//
// A connection first runs a plaintext handshake in which client and server agree a key (records of
// {u8 type, u8 length, body}), then enciphers every byte both ways with RC4 (net/msg/msgutil.h).
// Outgoing messages are packed by the channel's send definitions into a 1460-byte send buffer; incoming
// bytes are parsed by its receive definitions, resuming at any byte, and each message's handler gets the
// unpacked record. The owner feeds every arrival to MsgConnReceive and closes the socket when a receive
// fails. A connection has no lock: its owner uses it from one thread (the event loop).
//
// No heap allocation per message: the send buffer and the receive record live in the connection, and the
// cipher works through fixed buffers on the stack.
#pragma once

#include "base/core/types.h"
#include "net/msg/msgchannel.h"

struct ExeSocket;
struct MsgConn;
struct MsgQueue;

constexpr u32 MSGCONN_MODE_HANDSHAKE = 1;
constexpr u32 MSGCONN_MODE_ENCRYPTED = 2;
constexpr u32 MSG_SEND_BUFFER_BYTES = 1460;
constexpr u32 MSG_CONN_SECRET_BYTES = 20;

// Handshake record types.
constexpr u8 MSG_HANDSHAKE_CLIENT_KEY = 0; // client to server: the client's public value
constexpr u8 MSG_HANDSHAKE_SERVER_KEY = 1; // server to client: 20 bytes of key material
constexpr u8 MSG_HANDSHAKE_ERROR = 2;      // server to client: u32 error code

// Called with code 0 once the server's key record has been accepted (the stream is enciphered from then
// on), or with the server's non-zero error code from an error record. Non-zero goes on.
using MsgConnEventProc = u32 (*)(void *userParam, u32 code);

// A new connection on the channel (channelKey, no owner), or null when there is no such channel. params
// is the key-exchange block (MsgGetKeyParams); secret gives 20 random bytes (with 0 bytes they are drawn
// from the random pool). With a socket the client's key record is sent at once.
MsgConn *MsgConnCreate(ExeSocket *socket, u32 channelKey, MsgConnEventProc eventProc, u32 paramBytes,
                       const void *params, u32 secretBytes, const void *secret);
// Frees the connection: drops the channel, disconnects the socket when asked, removes the entry of a
// non-zero player id from the context's table (MsgProp), leaves its queue. Unsent bytes are discarded.
void MsgConnDestroy(MsgConn *conn, u32 disconnect, u32 playerId);
// Handles one arrival; false when the owner must end the connection (and every later receive is false).
// userParam goes unchanged to the event procedure and to every handler called.
bool MsgConnReceive(MsgConn *conn, const void *data, u32 byteCount, void *userParam);
// Sends a message given as its record (the first u32 is the id). Dropped before the key is agreed.
void MsgConnSend(MsgConn *conn, u32 byteCount, const void *record);
// Sends a message given as pointer-sized words: the id, then per field its value, the address of its
// bytes or of its zero-terminated string, a count, or a struct's item count followed by each item's
// words. wordCount must be exactly the words used.
void MsgConnSendArgs(MsgConn *conn, u32 wordCount, const unsigned_ptr *words);
// Sends the send buffer when it holds bytes.
void MsgConnFlushPending(MsgConn *conn);
// Enciphers and sends the send buffer (only once the key is agreed).
void MsgConnFlush(MsgConn *conn);
// Sets Nagle's algorithm of the socket, if there is one.
void MsgConnSetNagle(MsgConn *conn, u32 enable);
// Attaches a flush queue (null detaches); a connection already listed stays where it is.
void MsgConnSetQueue(MsgConn *conn, MsgQueue *queue);

// Deferred flushing: connections that sent something are listed until the owner flushes the queue.
MsgQueue *MsgQueueCreate(u32 flushMs);
// Unlists every connection without sending anything; null does nothing.
void MsgQueueDestroy(MsgQueue *queue);
// Flushes and unlists every listed connection; an empty queue does nothing (not even take the time).
void MsgQueueFlush(MsgQueue *queue);
// Seconds until the queue is due (negative when overdue); +infinity when nothing is listed.
float MsgQueueGetTimeToFlush(const MsgQueue *queue);
void MsgQueueSetFlushMs(MsgQueue *queue, u32 flushMs);
