// The recording stand-ins of the NPC window's, the notices' and the appearance windows' calls: answers and
// requests are logged ("CharCliSendNpcInteract 0x5"), queries answered from the state below, which Register
// empties.
#pragma once

#include "base/core/types.h"
#include "game/char/cli/chclicontext.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct HudFakeNpcState {
    // The character client's blurb list: {coded text, flags} in order.
    std::vector<std::pair<std::u16string, u32>> blurbs;
    // The account's features: count and unused amount by feature.
    std::map<u32, u32> featureCounts, featureUnused;
    // The hero pool by hero id, and plain character names by player id.
    std::map<u32, CharHeroData> heroes;
    std::map<u32, std::u16string> characterNames;
    // Dye items' colour words (4-bit colours from the lowest nibble, 0 ends them) and items' dye words.
    std::map<u32, u32> dyeColors;
    // Item types' equipment slots (9 when missing).
    std::map<u32, u32> typeSlots;
};

namespace HudFake {
HudFakeNpcState &Npc();
} // namespace HudFake
