// The Environment chunk's reader and what it shares with the environment's lifecycle.
#pragma once

#include "base/core/types.h"

struct Environment;

constexpr u32 ENV_CHUNK_MAGIC = 0x92991030;
constexpr u32 ENV_CHUNK_VERSION = 16;

// The chunk's payload as an environment that is not set up yet; null when it is corrupt (everything built so
// far is freed). names: the chunk's file names, each ended by a NUL, the list by an empty name (may be null).
Environment *EnvImport(u32 payloadBytes, const void *payload, const wchar *names);
// Frees the records, tags and parts without touching the device (a failed import; the tail of EnvDestroy).
void EnvFree(Environment *environment);
