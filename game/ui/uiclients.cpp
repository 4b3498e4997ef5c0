#include "game/ui/uiclients.h"

#include "game/mission/account/acctcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/uiseam.h"
#include "game/world/guild/gucliapi.h"

namespace {

// The guild's tabard description: seven words, the 28 bytes the tabard controls draw.
const u8 *GuildTabard(u32 guildId) {
    static_assert(GUILD_TABARD_WORDS * 4 == GUILD_TABARD_BYTES);
    return (const u8 *)GuildCliGetTabard(guildId);
}

const UiGuildCliProcs s_guild = {
    GuildCliReset,         // guildCliReset
    GuildCliGetStatus,     // guildCliGetStatus
    GuildCliGetHall,       // guildCliGetHall
    GuildCliIsHallFlagged, // guildCliIsHallFlagged
    GuildCliGetMyGuildKey, // guildCliGetMyGuildKey
    GuildTabard,           // guildCliGetTabard
};
const UiAccountCliProcs s_account = {
    AccountCliFeatureGetUnused, // accountCliFeatureGetUnused
};

} // namespace

void UiClientsRegister() {
    MissionCliRegister();
    GuildCliRegister();
    g_uiGuildCliSeam.Register(&s_guild);
    g_uiAccountCliSeam.Register(&s_account);
}
