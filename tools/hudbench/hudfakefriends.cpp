// The recording stand-ins of the friends window's calls (the friend list, kept in the state by entry id)
// and of the commanders' and the vote's requests. The friend list's requests change the list and broadcast
// what the client broadcasts once the server has answered; the others are logged ("CharCliSendVote Ann 5").
#include "engine/frame/frame.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"
#include "tools/hudbench/hudfake.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

HudFakeState::Friends &F() {
    return HudFake::State().friends;
}

void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 512-byte buffer, so a longer line is cut to 511 characters before it joins the
// shared call log.
void Log(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    HudFake::Calls().push_back(line);
}

// A null text gives an empty string. Units below 32 or from 128 up become '?', so a log line stays
// single-line ASCII.
std::string Narrow(const wchar *text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 128 && *text >= 32 ? (char)*text : '?';
    return out;
}

// The array reference ties the bound to the field's size: at most FRIEND_NAME_CHARS - 1 units are
// copied and a terminator always follows. A null source gives an empty name.
void CopyName(wchar (&dest)[FRIEND_NAME_CHARS], const wchar *source) {
    u32 i = 0;
    for (; source && source[i] && i + 1 < FRIEND_NAME_CHARS; ++i) dest[i] = source[i];
    dest[i] = 0;
}

bool SameName(const wchar *a, const wchar *b) {
    for (; *a && *b; ++a, ++b)
        if (*a != *b) return false;
    // At least one text has ended here, so they match only if both have: "Ann" against "Anna"
    // compares 0 with 'a' and fails.
    return *a == *b;
}

// The index is the lowest id still to visit, not a position, so gaps left by removed entries are
// skipped. With ids 1 and 3, starting at 0, it returns 1 (index 2), then 3 (index 4), then null.
FriendData *Enum(u32 *index) {
    auto it = F().entries.lower_bound(*index);
    if (it == F().entries.end()) return nullptr;
    *index = it->first + 1;
    // Points into the map node, so it stays valid while other entries come and go, until this one
    // is erased.
    return &it->second;
}

FriendData *FindByCharacter(const wchar *name) {
    for (auto &[id, entry] : F().entries)
        if (SameName(entry.characterName, name)) return &entry;
    return nullptr;
}

FriendData *FindByGuid(const u8 *guid) {
    for (auto &[id, entry] : F().entries)
        if (!memcmp(entry.guid, guid, FRIEND_GUID_BYTES)) return &entry;
    return nullptr;
}

// Takes the character name first, while FriendAdded takes the friend name first, hence the swapped
// arguments.
FriendData *Add(const wchar *characterName, const wchar *friendName, u32 category) {
    Log("FriendAdd %s %s %u", Narrow(characterName).c_str(), Narrow(friendName).c_str(), category);
    return HudFake::FriendAdded(category, FRIEND_STATUS_UNKNOWN, std::u16string(friendName),
                                std::u16string(characterName));
}

// An unknown id is logged but broadcasts nothing. Otherwise the entry is gone before handlers run,
// so they get only its id.
void Remove(u32 id) {
    Log("FriendRemove %u", id);
    if (!F().entries.erase(id)) return;
    u32 record = id;
    FrameBroadcastMessage(UI_MSG_FRIEND_REMOVED, &record, nullptr);
}

void Move(u32 id, u32 category) {
    Log("FriendMove %u %u", id, category);
    auto it = F().entries.find(id);
    if (it == F().entries.end()) return;
    // Filled before the category changes: handlers find the old category in the message and the
    // new one through the entry pointer.
    GameMsgFriendStatus msg = {&it->second, it->second.category, it->second.status};
    it->second.category = category;
    FrameBroadcastMessage(UI_MSG_FRIEND_STATUS_CHANGED, &msg, nullptr);
}

// Only logs: the entry keeps its names and nothing is broadcast.
void Rename(u32 id, const wchar *name) {
    Log("FriendRename %u %s", id, Narrow(name).c_str());
}

u32 CategoryCount(u32 category) {
    u32 count = 0;
    for (auto &[id, entry] : F().entries) count += entry.category == category;
    return count;
}

} // namespace

namespace HudFake {

FriendData *FriendAdded(u32 category, u32 status, const std::u16string &friendName,
                        const std::u16string &characterName) {
    // The counter never steps back on removal, so a removed entry's id is not handed out again.
    const u32 id = F().nextId++;
    FriendData &entry = F().entries[id];
    entry.category = category;
    entry.status = status;
    memset(entry.guid, 0, sizeof(entry.guid));
    // The id's low 16 bits make the guid distinct for FindByGuid: id 258 gives bytes 2, 1, then
    // zeros.
    entry.guid[0] = (u8)id;
    entry.guid[1] = (u8)(id >> 8);
    CopyName(entry.friendName, friendName.c_str());
    CopyName(entry.characterName, characterName.empty() ? friendName.c_str() : characterName.c_str());
    entry.friendId = id;
    entry.mapId = 0;
    FrameBroadcastMessage(UI_MSG_FRIEND_ADDED, &entry, nullptr);
    return &entry;
}

void FillFriends(UiFriendCliProcs *friends, GameCharCliProcs *character) {
    friends->friendSetMyStatus = [](u32 status) {
        Log("FriendSetMyStatus %u", status);
        F().myStatus = status;
    };
    friends->friendEnum = Enum;
    friends->friendFindByCharacterName = FindByCharacter;
    friends->friendFindByGuid = FindByGuid;
    friends->friendAdd = Add;
    friends->friendRemove = Remove;
    friends->friendMove = Move;
    friends->friendRename = Rename;
    friends->friendGetMyStatus = []() { return F().myStatus; };
    friends->friendGetCategoryCount = CategoryCount;
    character->charCliHeroGetActivation = [](u32 agent) -> const CharHeroActivation * {
        auto &heroes = HudFake::State().heroActivations;
        auto it = heroes.find(agent);
        return it == heroes.end() ? nullptr : &it->second;
    };
    character->charCliSendCommanderMode = [](u32 agent, u32 mode) {
        Log("CharCliSendCommanderMode %u %u", agent, mode);
    };
    character->charCliSendCommanderTarget = [](u32 agent, u32 target) {
        Log("CharCliSendCommanderTarget %u %u", agent, target);
    };
    character->charCliSendCommanderClear = [](u32 agent) { Log("CharCliSendCommanderClear %u", agent); };
    static u32 (*s_bundle)(u32) = nullptr;
    // Keeps the handler installed earlier as the fallback, so this must run after that one is set.
    // Saving the lambda below instead would make it call itself.
    s_bundle = character->charCliAgentGetBundle;
    character->charCliAgentGetBundle = [](u32 agent) -> u32 {
        auto &bundles = HudFake::State().heroBundles;
        auto it = bundles.find(agent);
        // Presence decides, not the value: a hero listed with bundle 0 answers 0 without reaching
        // the fallback.
        return it != bundles.end() ? it->second : s_bundle(agent);
    };
    character->charCliSendVote = [](const wchar *name, u32 vote) {
        Log("CharCliSendVote %s %u", Narrow(name).c_str(), vote);
    };
}

} // namespace HudFake
