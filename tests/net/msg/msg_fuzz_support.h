// What the message fuzzers share beside the executive's stand-ins of msg_fuzz_support.cpp: a connection
// whose key is known, and arrivals cut from the fuzzer's bytes.
#pragma once

#include "net/msg/msgconn.h"
#include "net/msg/msgutil.h"

#include <cstddef>

// A connection on the channel without a key block (so its shared secret is empty and the key material is
// the key itself). *stream is keyed as the server's, and keyRecord gets the key record that turns the
// connection to the enciphered stream.
MsgConn *FuzzConnCreate(u32 channelKey, MsgConnEventProc eventProc, MsgRc4State *stream,
                        u8 keyRecord[2 + MSG_CONN_SECRET_BYTES]);
// Hands data to the connection in arrivals of 1 to maxArrival bytes cut by the seed, each enciphered by
// stream unless it is null; false once the connection refused.
bool FuzzFeed(MsgConn *conn, const u8 *data, size_t size, u32 cutSeed, size_t maxArrival,
              MsgRc4State *stream);
