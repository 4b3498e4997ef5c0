// Message definitions and the registry of message channels.
//
// A message definition is an array of 32-bit words: word 0 is the message id, every further word one
// field (type in bits 0-3, log2 of the element size in bits 4-7, count in bits 8-31). One definition
// drives the record a module hands over for sending, the bytes on the wire and the record a receive
// handler gets. Modules register their definitions, grouped into tables, on a channel named by a key
// (and an owner, always null in this client); connections look their channel up when they are created.
//
// Records are packed: each field starts right after the previous one. Record forms per field type:
//   DWORD, VECTOR1..3        u32 x 1, 1, 2, 3                wire: the same words
//   INTEGER(_ALT)            u32 holding the value           wire: its low `count` bytes (1, 2 or 4)
//   BYTES(_ALT)              `count` bytes                   wire: the same bytes
//   COUNT                    u32 element count               wire: u16
//   VAR_BYTES(_ALT)          room for maxCount elements      wire: count elements (size from the COUNT)
//   STRING                   `count` wide characters, 0-terminated   wire: u16 length, then the characters
//   STRUCT                   u32 item count, then the items  wire: u8 count, then the items
// Every multi-byte wire value is little-endian.
#pragma once

#include "base/core/types.h"

using MsgDef = u32;

enum MsgField : u32 {
    MSG_FIELD_DWORD = 0,
    MSG_FIELD_VECTOR1 = 1,
    MSG_FIELD_VECTOR2 = 2,
    MSG_FIELD_VECTOR3 = 3,
    MSG_FIELD_INTEGER = 4,
    MSG_FIELD_BYTES = 5,
    MSG_FIELD_VAR_BYTES = 6,
    MSG_FIELD_STRING = 7,
    MSG_FIELD_INTEGER_ALT = 8,
    MSG_FIELD_BYTES_ALT = 9,
    MSG_FIELD_VAR_BYTES_ALT = 10,
    MSG_FIELD_COUNT = 11,
    MSG_FIELD_STRUCT = 12,
};

constexpr u32 MSG_FIELD_MAX_STRUCT_COUNT = 128;
// The largest record bound a definition may have.
constexpr u32 MSG_MAX_BUFFER_SIZE = 8192;

constexpr u32 MSG_FIELD_TYPE_GET(MsgDef word) {
    return word & 0xF;
}
constexpr u32 MSG_FIELD_INDEX_GET(MsgDef word) {
    return (word >> 4) & 0xF;
}
constexpr u32 MSG_FIELD_COUNT_GET(MsgDef word) {
    return word >> 8;
}
// A field word from its parts.
constexpr MsgDef MsgFieldWord(u32 type, u32 index, u32 count) {
    return (type & 0xF) | ((index & 0xF) << 4) | (count << 8);
}

// Channel keys.
enum MsgChannelKey : u32 {
    MsgChannelGame = 0,
    MsgChannelAuth = 3,
};

// A receive handler: record is the unpacked message (its first u32 the id), userParam what the owner gave
// MsgConnReceive. Non-zero goes on; zero ends the connection.
using MsgHandler = u32 (*)(const void *record, void *userParam);

// Table entries. An entry with word count 0 is free.
struct MsgSendDef {
    const MsgDef *msg;
    u32 count; // words, the id included
};
struct MsgRecvDef {
    const MsgDef *msg;
    u32 count;
    MsgHandler dispatch;
};

class MsgChannel;

// Adds a table to the channel of (channelKey, owner), creating the channel on first use. Tables are
// registered at start-up by explicit calls of their owners, before any connection holds the channel
// (asserted). An id may be defined once per direction. The definitions must outlive the channel.
void MsgChannelRegister(u32 channelKey, const void *owner, const MsgSendDef *sendDefs, u32 sendCount,
                        const MsgRecvDef *recvDefs, u32 recvCount);
// Takes the channel out of the registry and drops the registry's reference; connections still holding
// it keep it until they are destroyed. Nothing when there is no such channel.
void MsgChannelUnregister(u32 channelKey, const void *owner);
// The channel with a reference added and its largest receive record bound, or null (and 0).
MsgChannel *MsgChannelAcquire(u32 channelKey, const void *owner, u32 *largestRecv);
void MsgChannelRelease(MsgChannel *channel);
// The send entry of an id; an id the channel does not define is a fatal assertion.
const MsgSendDef *MsgChannelGetSendDef(const MsgChannel *channel, u32 messageId);
// The receive entry of an id, or null for an id the channel does not define.
const MsgRecvDef *MsgChannelGetRecvDef(const MsgChannel *channel, u32 messageId);
// The record size bound of a definition (a repeated item counted once more than its maximum); checks
// the definition with fatal assertions. maxFieldBytes limits each field.
u32 MsgDefGetRecordBytes(const MsgDef *cmds, u32 count, u32 maxFieldBytes);
// Releases every channel still registered (at process exit).
void MsgChannelShutdown();
