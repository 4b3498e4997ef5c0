// The account and character locations of the preference store as byte blobs: the account blob goes to
// the authentication server, the character blob to the game server, and both come back after a login.
// A blob is {u16 version, sections}; each section is {byte tag, u16 body length, body}, little-endian.
// Blobs written by older clients are brought up to date stage by stage before they are read. Received
// blobs are outside input: every read stays inside the blob.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

constexpr u32 PREF_ACCOUNT_VERSION = 8;
constexpr u32 PREF_CHARACTER_VERSION = 5;

// Builds the location's blob (account or character) and hands it to its server; false when the account
// client cannot take it yet.
bool PrefDataWrite(u32 location);
// The blob PrefDataWrite sends, into blob (emptied first).
void PrefDataBuild(u32 location, TArray<u8> *blob);
// Applies a received blob without marking anything dirty. A blob too short, of a newer version or of an
// old one no stage brings up to date is ignored; a truncated or failing section ends the read with what
// was applied so far.
void PrefDataRead(u32 location, u32 bytes, const void *data);

// The stage runners: bring a blob of the version it carries up to the current one, into out. Return the
// version reached (the current one on success).
u32 PrefAccountUpgrade(u32 bytes, const void *data, TArray<u8> *out);
u32 PrefCharacterUpgrade(u32 bytes, const void *data, TArray<u8> *out);
