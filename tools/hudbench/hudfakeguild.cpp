// The recording stand-ins of the guild window's calls: the guild client's records from the state; each
// request is logged ("GuildCliRequestPlayer177 \"Ann\" 3") and, when its name is in the state's refuse table,
// completes at once as the client completes a request it refuses itself.
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/ui/uiseam.h"
#include "tools/hudbench/hudfake.h"

#include <string>

namespace {

// The lambdas below call this when they are invoked instead of keeping a copy, so a test may
// change the guild state between two calls and the next answer shows it.
HudFakeState::Guild &G() {
    return HudFake::State().guild;
}

// A null text gives an empty string. Each 16-bit unit of 128 or above becomes one '?', so a
// character stored as a surrogate pair is logged as two.
std::string Narrow(const wchar *text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 128 ? (char)*text : '?';
    return out;
}

// Id 0 stands for the own guild, so it is replaced by myGuildId before the lookup. The result
// points into the state's table, or is null for a guild the state lacks, which lets callers choose
// between a default and the earlier procedure.
const HudFakeState::Guild::Record *Record(u32 guild) {
    if (!guild) guild = G().myGuildId;
    auto it = G().guilds.find(guild);
    return it == G().guilds.end() ? nullptr : &it->second;
}

// The message lives on this function's stack, so a handler that needs the id or the result later
// has to copy the values, not keep the pointer.
void Done(u32 requestId, u32 result) {
    UiMsgGuildValues msg{requestId, result};
    FrameBroadcastMessage(UI_MSG_GUILD_TRANSACTION_DONE, &msg, nullptr);
}

// The line is logged before any completion goes out, so it precedes whatever handlers log in
// reply. The refusal is looked up by the full wide name, not the narrowed one, and a null name is
// looked up as an empty one. With "Ann" refused as 5, request 3 logs the line and then broadcasts
// {3, 5}; without an entry nothing is broadcast and the request stays open.
void Request(const char *call, const wchar *name, u32 requestId) {
    HudFake::Calls().push_back(std::string(call) + " \"" + Narrow(name) + "\" " + std::to_string(requestId));
    auto it = G().refuse.find(name ? name : u"");
    if (it != G().refuse.end()) Done(requestId, it->second);
}
// Requests that carry a number have no name to look up in the refuse table, so they are only
// logged and the test has to send their completion.
void RequestValue(const char *call, u32 value, u32 requestId) {
    HudFake::Calls().push_back(std::string(call) + " " + std::to_string(value) + " " + std::to_string(requestId));
}

// Matches the slot field, not the position in the list, and the first match wins. The pointer goes
// straight into the vector, so it holds only until the list is resized or replaced.
template <class T> const T *BySlot(const std::vector<T> &list, u32 slot) {
    for (const T &item : list)
        if (item.slot == slot) return &item;
    return nullptr;
}

} // namespace

// The name, tag and tabard procedures already in the table are read here before they are replaced,
// so whatever should answer for guilds outside the state must be installed first.
void HudFake::FillGuild(UiGuildCliProcs *guild) {
    guild->guildCliIsInfoReceived = [] { return G().infoReceived; };
    guild->guildCliGetMyGuildId = [] { return G().myGuildId; };
    guild->guildCliGetMyRank = [] { return G().myRank; };
    guild->guildCliGetMyName = [] { return (const wchar *)G().myName.c_str(); };
    // A lambda stored in a plain function pointer cannot capture, so the earlier procedure is kept
    // in a static. It is assigned apart from the declaration, because an initialiser would run on
    // the first call only.
    static const wchar *(*s_before)(u32);
    s_before = guild->guildCliGetName;
    guild->guildCliGetName = [](u32 id) -> const wchar * {
        if (const auto *r = Record(id)) return r->name.c_str();
        return s_before ? s_before(id) : nullptr;
    };
    static const wchar *(*s_tagBefore)(u32);
    s_tagBefore = guild->guildCliGetTag;
    guild->guildCliGetTag = [](u32 id) -> const wchar * {
        if (const auto *r = Record(id)) return r->tag.c_str();
        return s_tagBefore ? s_tagBefore(id) : nullptr;
    };
    // Unlike name, tag and tabard, an unknown guild's status is not asked of an earlier procedure;
    // it is simply 0.
    guild->guildCliGetStatus = [](u32 id) -> u32 {
        const auto *r = Record(id);
        return r ? r->status : 0;
    };
    static const u8 *(*s_tabardBefore)(u32);
    s_tabardBefore = guild->guildCliGetTabard;
    // A guild in the state without a tabard answers null at once. Only a guild the state lacks
    // reaches the earlier procedure.
    guild->guildCliGetTabard = [](u32 id) -> const u8 * {
        if (const auto *r = Record(id)) return r->hasTabard ? r->tabard.data() : nullptr;
        return s_tabardBefore ? s_tabardBefore(id) : nullptr;
    };
    // Both outputs are written whether or not the guild is known, so the caller must pass two
    // valid pointers.
    guild->guildCliGetFaction = [](u32 id, u32 *faction, u32 *points) {
        const auto *r = Record(id);
        *faction = r ? r->faction : 4;
        *points = r ? r->points : 0;
    };
    guild->guildCliGetStanding = [](u32 id) -> u32 { return Record(id) ? Record(id)->standing : 0; };
    guild->guildCliGetStatistic1 = [](u32 id) -> u32 { return Record(id) ? Record(id)->statistic1 : 0; };
    guild->guildCliGetStatistic3 = [](u32 id) -> u32 { return Record(id) ? Record(id)->statistic3 : 0; };
    guild->guildCliGetTerritory = [](u32 id) -> u32 { return Record(id) ? Record(id)->territory : 0; };
    guild->guildCliHasServerFlagA = [](u32 id) -> u32 { return Record(id) ? Record(id)->flagA : 0; };
    guild->guildCliGetMember = [](u32 slot) { return BySlot(G().members, slot); };
    // The cursor is a position in the member list: callers start at 0 and it moves on by one with
    // each member returned. At the end it stays put, so further calls keep answering null.
    guild->guildCliGetMemberNext = [](u32 *cursor) -> const GuildMember * {
        if (*cursor >= G().members.size()) return nullptr;
        return &G().members[(*cursor)++];
    };
    guild->guildCliGetOfficerCount = []() -> u32 {
        u32 count = 0;
        // Ranks 3 to 5 count, both ends included: members of ranks 2, 3, 5 and 6 give 2.
        for (const GuildMember &m : G().members) count += m.rank >= 3 && m.rank <= 5 ? 1 : 0;
        return count;
    };
    guild->guildCliInviteGet = [](u32 slot) { return BySlot(G().invites, slot); };
    // An unknown slot yields 16 zero bytes instead of null, so callers can read or compare the
    // result without a check. The array is static because the pointer outlives the call.
    guild->guildCliInviteGetGuid = [](u32 slot) -> const u8 * {
        const GuildInvite *invite = BySlot(G().invites, slot);
        static const u8 s_none[16] = {};
        return invite ? invite->guildGuid : s_none;
    };
    guild->guildCliInviteGetCount = [](u32 kind) -> u32 {
        u32 count = 0;
        for (const GuildInvite &i : G().invites) count += i.kind == kind ? 1 : 0;
        return count;
    };
    guild->guildCliInviteGetNext = [](u32 *cursor) -> const GuildInvite * {
        if (*cursor >= G().invites.size()) return nullptr;
        return &G().invites[(*cursor)++];
    };
    // The index is the position in the event list, not a slot field as with members and invites.
    guild->guildCliHistoryGet = [](u32 index) -> const GuildEvent * {
        return index < G().events.size() ? &G().events[index] : nullptr;
    };
    guild->guildCliGetMotd = [] { return (const wchar *)G().motd.c_str(); };
    guild->guildCliGetMotdAuthor = [] { return (const wchar *)G().motdAuthor.c_str(); };
    guild->guildCliGetAllianceLeaderId = [] { return G().allianceLeaderId; };
    guild->guildCliIsAllianceLeader = [] {
        // The test for a nonzero guild id comes first because without a guild and an alliance both
        // ids are 0 and would compare equal. The leading guild's other ranks answer false.
        return G().myGuildId && G().allianceLeaderId == G().myGuildId && G().myRank == GUILD_RANK_LEADER;
    };
    guild->guildCliAllianceGetGuid = [](u32 id) -> const u8 * {
        static const u8 s_none[16] = {};
        for (const GuildAllianceEntry &e : G().alliance)
            if (e.guildId == id) return e.guildGuid;
        return s_none;
    };
    // A guild outside the alliance answers 0, which a caller cannot tell from an entry whose rank
    // is 0.
    guild->guildCliAllianceGetRank = [](u32 id) -> u32 {
        for (const GuildAllianceEntry &e : G().alliance)
            if (e.guildId == id) return e.allianceRank;
        return 0;
    };
    guild->guildCliAllianceGetNext = [](const GuildAllianceEntry *previous) -> const GuildAllianceEntry * {
        auto &list = G().alliance;
        if (list.empty()) return nullptr;
        if (!previous) return &list[0];
        // The position comes from pointer subtraction, so previous must be an entry this procedure
        // returned and the list must not be reallocated between steps. With three entries, passing
        // the second gives next = 2 and returns the third; passing the third gives 3 and ends the
        // walk with null.
        const size_t next = (size_t)(previous - list.data()) + 1;
        return next < list.size() ? &list[next] : nullptr;
    };
    guild->guildCliRequestPlayer177 = [](const wchar *n, u32 id) { Request("GuildCliRequestPlayer177", n, id); };
    guild->guildCliRequestPlayer178 = [](const wchar *n, u32 id) { Request("GuildCliRequestPlayer178", n, id); };
    guild->guildCliRequestGuild179Kind0 = [](const wchar *n, u32 id) { Request("GuildCliRequestGuild179Kind0", n, id); };
    guild->guildCliRequestGuild179Kind1 = [](const wchar *n, u32 id) { Request("GuildCliRequestGuild179Kind1", n, id); };
    guild->guildCliRequestGuild179Kind2 = [](const wchar *n, u32 id) { Request("GuildCliRequestGuild179Kind2", n, id); };
    guild->guildCliAcceptInvite = [](u32 slot, u32 id) { RequestValue("GuildCliAcceptInvite", slot, id); };
    guild->guildCliDeclineInvite = [](u32 slot, u32 id) { RequestValue("GuildCliDeclineInvite", slot, id); };
    guild->guildCliRequestPlayer182 = [](const wchar *n, u32 id) { Request("GuildCliRequestPlayer182", n, id); };
    guild->guildCliRequestValue183 = [](u32 value, u32 id) { RequestValue("GuildCliRequestValue183", value, id); };
    guild->guildCliRequestPlayer184 = [](const wchar *n, u32 id) { Request("GuildCliRequestPlayer184", n, id); };
    // There is no value to send, so a fixed 0 keeps the line in the common form: request 7 logs
    // "GuildCliRequestPlain185 0 7".
    guild->guildCliRequestPlain185 = [](u32 id) { RequestValue("GuildCliRequestPlain185", 0, id); };
    guild->guildCliLeaveAlliance = [](u32 id) {
        // The client sends nothing while the own guild leads the alliance.
        if (G().allianceLeaderId != G().myGuildId) RequestValue("GuildCliLeaveAlliance", 0, id);
    };
    guild->guildCliRequestPlayer187 = [](const wchar *n, u32 id) { Request("GuildCliRequestPlayer187", n, id); };
    guild->guildCliSetMotd = [](const wchar *text, u32 id) {
        // The request id is left out of this line, and the refuse table is not consulted, so no
        // completion follows.
        HudFake::Calls().push_back("GuildCliSetMotd \"" + Narrow(text) + "\"");
        (void)id;
    };
    guild->guildCliRequestGuild189Kind0 = [](const wchar *n, u32 id) { Request("GuildCliRequestGuild189Kind0", n, id); };
    guild->guildCliRequestGuild189Kind2 = [](const wchar *n, u32 id) { Request("GuildCliRequestGuild189Kind2", n, id); };
}
