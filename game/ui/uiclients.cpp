#include "game/ui/uiclients.h"

#include "game/char/cli/chcliapi.h"
#include "game/comm/commcli.h"
#include "game/mission/account/acctcliapi.h"
#include "game/mission/cli/mscliapi.h"
#include "game/party/cli/pycliparty.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/ui/uiseam.h"
#include "game/world/guild/gucliapi.h"

namespace {

// The guild's tabard description: seven words, the 28 bytes the tabard controls draw.
const u8 *GuildTabard(u32 guildId) {
    static_assert(GUILD_TABARD_WORDS * 4 == GUILD_TABARD_BYTES);
    return (const u8 *)GuildCliGetTabard(guildId);
}

// Each table starts from its seam's defaults: members no client here answers keep them.
UiGuildCliProcs MakeGuildProcs() {
    UiGuildCliProcs procs = g_uiGuildCliSeam.Defaults();
    procs.guildCliReset = GuildCliReset;
    procs.guildCliGetStatus = GuildCliGetStatus;
    procs.guildCliGetHall = GuildCliGetHall;
    procs.guildCliIsHallFlagged = GuildCliIsHallFlagged;
    procs.guildCliGetMyGuildKey = GuildCliGetMyGuildKey;
    procs.guildCliGetTabard = GuildTabard;
    return procs;
}
UiAccountCliProcs MakeAccountProcs() {
    UiAccountCliProcs procs = g_uiAccountCliSeam.Defaults();
    procs.accountCliFeatureGetUnused = AccountCliFeatureGetUnused;
    return procs;
}
UiCommCliProcs MakeCommProcs() {
    UiCommCliProcs procs = g_uiCommCliSeam.Defaults();
    procs.commCliWriteChannel = CommCliWriteChannel;
    procs.commCliClearCache = CommCliFreeSentTexts;
    procs.commCliSendChat = CommCliSendChat;
    return procs;
}
const UiGuildCliProcs s_guild = MakeGuildProcs();
const UiAccountCliProcs s_account = MakeAccountProcs();
const UiCommCliProcs s_comm = MakeCommProcs();

} // namespace

void UiClientsRegister() {
    MissionCliRegister();
    GuildCliRegister();
    CharCliRegister();
    CommCliRegister();
    TradeCliRegister();
    PartyCliRegister();
    g_uiGuildCliSeam.Register(&s_guild);
    g_uiAccountCliSeam.Register(&s_account);
    g_uiCommCliSeam.Register(&s_comm);
}
