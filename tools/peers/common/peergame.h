// The game channel for the peers: the table file the client's tables are made from (read with the peer
// codec), sample messages of any definition, and a script that sends every message the client receives.
#pragma once

#include "tools/peers/common/peercodec.h"
#include "tools/peers/common/peermsg.h"

#include <functional>
#include <random>

namespace tnpeer {

// The client's table file of the game channel.
const char *GameTablesPath();
// Loads it; false with a reason.
bool LoadGameTables(MessageTable *table, std::string *error);

// How a sample fills its counts, strings and repeats: at random, all at their maximum, or all empty.
// Values are random in the first, all bits set in the second and zero in the third; the characters of
// strings are random and never 0.
enum class SampleSize { kRandom, kMost, kLeast };

// A message of the definition with a value for every field.
Message MakeSample(const MessageDef &def, SampleSize size, std::mt19937 *random);

// One message per receive definition of the table (in id order) that include() accepts, each sent as
// its own action.
std::vector<PeerAction> SendAllActions(const MessageTable &table, SampleSize size, uint32_t seed,
                                       const std::function<bool(const MessageDef &)> &include);

} // namespace tnpeer
