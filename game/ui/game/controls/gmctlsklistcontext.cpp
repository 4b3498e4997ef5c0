// Which skill list groups are open, per character, per kind of list and per sort method.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "game/const/constdefs.h"
#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <cstddef>

namespace {

// Remembers which skill list groups are open and which attributes have points. An agent id is
// first turned into a user index, then the pref type, sort method and group key find a record in
// that user's hash table; where there is no record, DefaultState answers. Changes come from a
// toggle by agent or from attribute tracking, and a changed state is broadcast with the agent id.
// One static context serves the whole process, and the free functions at the end are its entry
// points for attribute changes, a new player agent, a party refresh and a reset.
constexpr u32 PREF_TYPE_NONE = GM_CTL_SKILL_LIST_PREF_TYPES;
constexpr u32 PREF_TYPE_ATTRIBUTES_CLOSED = 1; // where attribute groups start closed
constexpr u32 SORT_METHOD_ATTRIBUTE = 0;
constexpr u32 HEROES = SkillListContext::SKILL_LIST_USERS - 1;

// The attribute bits keep no trailing zero words.
void TrimBits(TArray<u32> *bits) {
    // Counts back past zero words, so {5, 0, 0} is cut to {5} and an all-zero array becomes empty.
    u32 count = bits->Count();
    while (count && !(*bits)[count - 1]) --count;
    bits->Truncate(count);
}

} // namespace

SkillListContext::User::User() {
    // The table links records through the field inside them, so the offset has to be known before
    // the first Add.
    states.SetLinkOffset((i32)offsetof(GroupStateRecord, link));
}

SkillListContext::User::~User() {
    // The records are allocated in FindOrCreate and belong to the user, so each is unlinked before
    // it is deleted.
    while (GroupStateRecord *record = states.Head()) {
        states.Unlink(record);
        delete record;
    }
}

SkillListContext::SkillListContext() = default;
SkillListContext::~SkillListContext() = default;

SkillListContext &GmCtlSkListContext() {
    static SkillListContext s_context;
    return s_context;
}

u32 SkillListContext::UserIndex(u32 agentId) {
    // The test for a zero agent matters when nobody is controlled: 0 would otherwise match the
    // controlled agent and take user 0.
    if (agentId && agentId == g_gameCharCliSeam.Get()->charCliAgentGetControlled()) return 0;
    const u32 hero = g_gameCharCliSeam.Get()->charCliHeroIndexByAgent(agentId);
    if (hero == (u32)-1) return SKILL_LIST_USERS;
    // Hero index 37 gives the last user, 38; index 38 would give 39, which means none.
    return hero + 1 < SKILL_LIST_USERS ? hero + 1 : SKILL_LIST_USERS;
}

u32 SkillListContext::DefaultState(u32 prefType, u32 sortMethod, u32 groupKey) {
    // 1 is open, 0 closed. Keys 0 to 50 are attributes, so the group without one (51) and title
    // groups (from 52) start open even for this pref type.
    return prefType == PREF_TYPE_ATTRIBUTES_CLOSED && sortMethod == SORT_METHOD_ATTRIBUTE && groupKey <= 50 ? 0 : 1;
}

void SkillListContext::Broadcast(u32 agentId, u32 prefType, u32 sortMethod, u32 groupKey, u32 state) {
    UiMsgSkillListContext msg{agentId, prefType, sortMethod, groupKey, state};
    FrameBroadcastMessage(UI_MSG_SKILL_LIST_CONTEXT, &msg, nullptr);
}

SkillListContext::GroupStateRecord *SkillListContext::FindOrCreate(User *user, const GroupKey &key) {
    if (GroupStateRecord *record = user->states.Find(key)) return record;
    GroupStateRecord *record = NEW(GroupStateRecord);
    record->key = key;
    record->copy = key;
    // Starting from the default lets ToggleGroupState flip what the user saw before any record
    // existed.
    record->state = DefaultState(key.prefType, key.sortMethod, key.groupKey);
    user->states.Add(record, HashKey::Hash(key));
    return record;
}

u32 SkillListContext::GetGroupState(u32 agentId, u32 prefType, u32 sortMethod, u32 groupKey) {
    if (!agentId || prefType == PREF_TYPE_NONE) return 1;
    // An open list keeps its agent when the server hands control to another character: that agent has no
    // stored states any more, so its groups take their defaults.
    const u32 index = UserIndex(agentId);
    if (index >= SKILL_LIST_USERS) return DefaultState(prefType, sortMethod, groupKey);
    const GroupStateRecord *record = m_users[index].states.Find({prefType, sortMethod, groupKey});
    return record ? record->state : DefaultState(prefType, sortMethod, groupKey);
}

void SkillListContext::ToggleGroupState(u32 agentId, u32 prefType, u32 sortMethod, u32 groupKey) {
    ASSERTMSG(prefType < GM_CTL_SKILL_LIST_PREF_TYPES, "m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    ASSERTMSG(sortMethod < SKILL_LIST_SORT_METHODS, "m_sortMethod < SKILL_LIST_SORT_METHODS");
    const u32 index = UserIndex(agentId);
    if (index >= SKILL_LIST_USERS) {
        LogPrintfA(2, "Skill list: agent %u is neither the controlled character nor a hero; group %u not toggled.",
                   agentId, groupKey);
        return;
    }
    GroupStateRecord *record = FindOrCreate(&m_users[index], {prefType, sortMethod, groupKey});
    record->state = record->state ? 0 : 1;
    Broadcast(agentId, prefType, sortMethod, groupKey, record->state);
}

void SkillListContext::SetGroupState(User *user, u32 prefType, u32 sortMethod, u32 groupKey, u32 state,
                                     u32 agentId) {
    const GroupKey key{prefType, sortMethod, groupKey};
    GroupStateRecord *record = user->states.Find(key);
    // A state equal to the default needs no record, and nothing is broadcast because nothing
    // changes on screen.
    if (!record && state == DefaultState(prefType, sortMethod, groupKey)) return;
    if (!record) record = FindOrCreate(user, key);
    if (record->state == state) return;
    record->state = state;
    Broadcast(agentId, prefType, sortMethod, groupKey, state);
}

// Acts only when an attribute goes from no points to some or back. While the mark agrees with the
// points, a group the user toggled by hand keeps its state.
void SkillListContext::TrackAttribute(User *user, u32 attribute, u32 agentId) {
    ASSERTMSG(agentId, "currentAgentId");
    const bool hasPoints = g_gameCharCliSeam.Get()->charCliAgentGetAttribute(agentId, attribute) != 0;
    // Attribute 37 is bit 5 of word 1.
    const u32 word = attribute / 32, bit = 1u << (attribute % 32);
    const bool marked = word < user->attributeBits.Count() && (user->attributeBits[word] & bit);
    if (hasPoints == marked) return;
    if (hasPoints) {
        while (user->attributeBits.Count() <= word) user->attributeBits.Add(0);
        user->attributeBits[word] |= bit;
    } else {
        // The mark was set to get here, so the word exists and needs no bounds check.
        user->attributeBits[word] &= ~bit;
        TrimBits(&user->attributeBits);
    }
    SetGroupState(user, PREF_TYPE_ATTRIBUTES_CLOSED, SORT_METHOD_ATTRIBUTE,
                  GmCtlSkListAttributeGroupKey(attribute, TITLES), hasPoints ? 1 : 0, agentId);
}

void SkillListContext::RefreshUser(u32 agentId) {
    // An agent that is no user stops at the assertion, so callers must pass the controlled
    // character or a hero within range.
    const u32 index = UserIndex(agentId);
    ASSERTMSG(index != SKILL_LIST_USERS, "SkillListContext::SKILL_LIST_USERS != skillListUser");
    // Counts down through 0; the unsigned wrap to -1 ends the loop.
    for (u32 attribute = CHAR_ATTRIBS - 1; attribute != (u32)-1; --attribute)
        TrackAttribute(&m_users[index], attribute, agentId);
}

// Nothing is broadcast. As the attribute bits are cleared too, the next refresh treats attributes
// with points as new and opens their groups again.
void SkillListContext::Reset() {
    for (User &user : m_users) {
        while (GroupStateRecord *record = user.states.Head()) {
            user.states.Unlink(record);
            delete record;
        }
        user.attributeBits.Clear();
    }
}

// Attributes keep their own number, 51 stands for neither, and titles follow from 52, so title 3
// becomes 55 and the ranges cannot meet.
u32 GmCtlSkListAttributeGroupKey(u32 attribute, u32 title) {
    const bool hasAttribute = attribute != CHAR_ATTRIBS, hasTitle = title != TITLES;
    ASSERTMSG(attribute <= CHAR_ATTRIBS, "attrib < CHAR_ATTRIBS");
    ASSERTMSG(title <= TITLES, "title < TITLES");
    ASSERTMSG(!(hasAttribute && hasTitle), "!(hasAttribute && hasTitle)");
    if (hasAttribute) return attribute;
    if (hasTitle) return title + 52;
    return CHAR_ATTRIBS;
}

void GmCtlSkListContextOnAttribute(u32 agentId, u32 attribute) {
    const u32 index = SkillListContext::UserIndex(agentId);
    // Attribute changes of agents that are no user are dropped here, before any state is touched.
    if (index >= SkillListContext::SKILL_LIST_USERS) return;
    SkillListContext &context = GmCtlSkListContext();
    context.TrackAttribute(context.GetUser(index), attribute, agentId);
}

void GmCtlSkListContextOnPlayerAgent(const GmCtlSkListPlayerAgent *record) {
    ASSERTMSG(record, "record");
    // Records of other players are ignored; for the own player, RefreshUser expects the agent to
    // be the controlled character or a hero already.
    if (record->playerId != g_missionCliSeam.Get()->missionCliGetPlayerId()) return;
    GmCtlSkListContext().RefreshUser(record->agentId);
}

void GmCtlSkListContextRefreshParty() {
    SkillListContext &context = GmCtlSkListContext();
    if (const u32 controlled = g_gameCharCliSeam.Get()->charCliAgentGetControlled())
        context.RefreshUser(controlled);
    TArray<u32> heroes;
    g_gameCharCliSeam.Get()->charCliHeroEnum(&heroes);
    for (u32 i = 0; i < heroes.Count(); ++i) {
        // A hero past the users' room has no record of its own.
        if (SkillListContext::UserIndex(heroes[i]) >= SkillListContext::SKILL_LIST_USERS) continue;
        context.RefreshUser(heroes[i]);
    }
}

void GmCtlSkListContextReset() {
    GmCtlSkListContext().Reset();
}

// 38 heroes and the controlled character at index 0 make the 39 users.
static_assert(HEROES == 38);
