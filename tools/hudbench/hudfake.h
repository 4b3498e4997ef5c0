// Recording stand-ins of every module the HUD calls through its seams (game/ui/game/hud/gmclient.h): each
// request is logged as one line ("CommCliSendChat \"!hi\" 0"), each query answered from a state the bench or
// the test sets. Requests that change what the modules hold change the state as the module would (a hot key
// set in an outpost, a swap, a history line) and broadcast what the module broadcasts. The skill texts'
// calls into the same modules answer from the same state; sounds the panels start are logged too.
#pragma once

#include "base/core/types.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chclicontext.h"
#include "game/mission/account/accttemplcode.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/msnteam.h"
#include "game/party/cli/pycliparty.h"
#include "game/world/friend/friendtable.h"
#include "game/ui/uiseam.h"
#include "game/world/guild/gucliapi.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

struct HudFakeHotkey {
    u32 skillId = 0, copy = 0;
    u32 adrenaline = 0, disabled = 0, pending = 0, active = 0;
    u32 rechargeMs = 0; // 0x7fffffff: until further notice
};

struct HudFakeLine {
    u32 channel;
    std::u16string text; // coded
    u64 time;
};

struct HudFakeState {
    // Mission client: MISSION_MAP_* and the map id.
    u32 mapKind = 1, mapId = 0;
    u32 observer = 0, gameMaster = 0, chatUnrestricted = 1;
    // Character client.
    u32 controlled = 0;
    std::set<u32> heroes;
    std::map<u32, std::array<HudFakeHotkey, 8>> bars;
    std::map<u32, u32> copies;             // skill inventory
    u32 useResult = 0;                     // what CharCliUseSkill answers
    std::map<u32, std::u16string> players; // player id -> plain character name
    std::map<u32, u32> playerAgents;
    // Account client.
    std::set<u32> unlockedSkills;
    std::map<std::u16string, u32> templateCodes; // code text -> template type
    // Agent views: targets, live agents, and the agents every skill accepts as its target.
    u32 manualTarget = 0, autoTarget = 0;
    std::set<u32> liveAgents, targetable;
    // Chat: the stored lines (oldest first), the sent-line history, the edits' fragments, the whisper names
    // and the filter's words.
    std::vector<HudFakeLine> chatLog;
    std::vector<std::u16string> history;
    i32 historyCursor = -1; // index of the line recalled, -1 when none
    std::u16string messageFragment, whisperFragment;
    u32 messageFocus = 0, whisperFocus = 0;
    std::vector<std::u16string> nameSet; // coded names
    std::u16string lastWhisper;
    std::vector<std::u16string> censored, suppressed;
    // Sound: how many sounds the panels started ("SndPlay FILE FLAGS" in the log).
    u32 soundsPlayed = 0;
    // Walking: the controlled character's position, facing (which its new facings change), velocity and
    // whether it walks; the camera's view direction and look-only flag; the ground under the screen (a ray
    // hits it at hit with hitPlane when rayHits is set); the mission's start points.
    f32 position[2] = {0, 0};
    f32 facing[2] = {0, 1};
    f32 velocity[2] = {0, 0};
    u32 moving = 0;
    f32 view[3] = {0, 1, -0.5f};
    u32 cameraKeyFlag = 0;
    bool rayHits = false;
    f32 hit[3] = {0, 0, 0};
    i32 hitPlane = 0;
    std::map<u32, std::array<f32, 2>> startPoints;
    // World actions: agent kinds (219 character, 512 gadget, 1024 item), allegiances (7: no character
    // record), view flags, player numbers, henchmen, agents with character data, the bundle the controlled
    // character carries, and whether it is busy (the client refuses messages 49, 55, 61 and 79 then).
    std::map<u32, u32> kinds, allegiances, charFlags, playerNumbers, levels, combos;
    std::map<u32, std::array<u32, 2>> professions;
    std::set<u32> henchmen, charData;
    u32 bundle = 0, busy = 0;
    // Items: the player's inventory, heroes' inventories (hero agent -> inventory), what each inventory
    // has equipped (inventory -> slot -> item), and per item its quantity, equipment slot (9 none), slot
    // mask, data flags, inventory, whether it can be equipped and the bag slot and count of the bag it
    // provides; bag ids by bag slot; the character's and the storage's gold.
    u32 playerInventory = 0;
    std::map<u32, u32> heroInventories;
    std::map<u32, std::map<u32, u32>> equipped;
    struct Item {
        u32 quantity = 1, equipSlot = 9, mask = 0, flags = 0, inventory = 0, canEquip = 0;
        u32 bagSlot = 21, bagCount = 0;
        u32 holder = 0; // the bag slot of the bag holding it (0..4 the basic bags)
        // The merchants: the gold value of one, the item type, the bag slot it lies in (21: none), whether
        // it is customized, the material's element, its unlock id, an upgrade's target type, its profession.
        u32 value = 0, itemType = 0, inBag = 21, customized = 0, element = 0, unlockId = 0, targetType = 46,
            profession = 11;
        u32 dye = 14; // the first dye colour (14: none)
        u32 color = 0, material = 0; // the packed colours and the material byte of its data
        u32 icon = 0;                // its icon's file (0: none)
        u32 itemDef = 0, lootDef = 0; // the item and loot definitions (0: none)
        u32 formulaArg = 0;           // the crafting formula's multiplier (0: none)
    };
    std::map<u32, Item> items;
    std::set<u32> hiddenItems; // equipped items that do not show on the character
    std::map<u32, i32> bagIds;
    u32 gold = 0, goldStorage = 0;
    // The dolls: agents' names, costume records (agent -> record) with their set parts (agent -> part ->
    // {value, extra}), the controlled character's display bits, the guild's cape.
    std::map<u32, std::u16string> agentNames;
    std::map<u32, std::array<u8, 16>> costumes;
    std::map<u32, std::map<u32, std::array<u32, 2>>> costumeParts;
    u32 statsVis = 0xFF;
    std::array<u8, 28> guildCape{};
    bool hasGuildCape = false;
    // Gadget names and the items item agents stand for (named "Item N").
    std::map<u32, std::u16string> gadgetNames;
    std::map<u32, u32> agentItems;
    // Character stats (0 experience, 9 the level bar's value), the experience table's steps {low, high},
    // agents' status flags (0x10: dead), and the mission's objectives by id (coded texts; an empty caption
    // stands for none).
    std::map<u32, i32> stats;
    std::vector<std::array<u32, 2>> experienceSteps;
    std::map<u32, u32> statusFlags;
    struct Objective {
        std::u16string caption, tip;
        u32 kind = 0;
        f32 rate = 0, position = 0;
        u32 color1 = 0xFF00FF00, color2 = 0xFF000000;
    };
    std::map<u32, Objective> objectives;
    // The player's weapon sets: the current one and each set's {weapon, off-hand}.
    u32 equipSet = 0;
    std::map<u32, std::array<u32, 2>> equipSets;
    // The own party (0: none), whether the player leads it and it is ready, its players (the leader first);
    // the current map's type and the mission clock in ms (0: no clock).
    u32 partyId = 0, partyLeader = 0, partyReady = 0;
    std::vector<u32> partyPlayers;
    u32 mapType = 0;
    u32 clockMs = 0;
    // Effects: the buffs lying on agents and kept up by them (each list in buff id order), agents' morale
    // (100 when missing), count effects' values, the mission counters.
    std::map<u32, std::vector<BuffTarget>> buffTargets;
    std::map<u32, std::vector<BuffSource>> buffSources;
    std::map<u32, u32> morale, effectValues;
    u32 missionCountA = 0, missionCountB = 0;
    // The teams of the current game (the match introduction; every team's first party), the guild whose
    // hall the map is, the guilds holding maps and the guilds' tags.
    struct Team {
        u32 token, party, rank = 0, rating = 0, territory = 7;
    };
    std::vector<Team> teams;
    u32 markedGuild = 0;
    std::map<u32, UiGuildTerritory> territories; // by location key
    std::map<u32, std::u16string> guildTags;
    // The start menu: a developer's account, the score history's slices.
    u32 developer = 0, scoreSlices = 0;
    // The help guide: the quest log {id, plain name}, its mission entries, the known guilds {id, name} and the
    // alliance's guild names.
    std::vector<std::pair<u32, std::u16string>> quests;
    u32 questMissions = 0;
    std::vector<std::pair<u32, std::u16string>> guilds;
    std::vector<std::u16string> allianceNames;
    // The party panels: every party's players, heroes, henchmen, minions and extra count (0: the own party;
    // when the own party has no players here, partyPlayers answers), the lock, the mission state and hard
    // mode of the own party, ready and invited players, invitations received and sent, the target callers
    // (the newest first), the party battles, the current map's flags and the local player's id; the account's
    // heroes, hero ids by agent, the pets' agents, the outpost's henchmen, the hard-mode value, how many
    // heroes may be active, agents' monster flags, parties' team colours and names in the current game.
    struct Party {
        std::map<u32, std::vector<PartyPlayer>> players;
        std::map<u32, std::vector<PartyHero>> heroes;
        std::map<u32, std::vector<PartyHenchman>> henchmen;
        std::map<u32, std::vector<u32>> minions;
        std::map<u32, u32> extra;
        u32 locked = 0, inMission = 0, hardMode = 0;
        std::set<u32> readyPlayers, invited;
        std::vector<u32> invitesIn, invitesOut;
        std::vector<PartyPlayer> callers;
        std::vector<PartyCliBattle> battles;
        u32 mapFlags = 0, playerId = 0;
        std::vector<CharHeroData> heroData;
        std::map<u32, u32> heroIds;
        std::vector<u32> pets, knownHenchmen;
        u32 readyValue = 0, heroMaxActive = 7;
        std::map<u32, u32> monsterFlags, colors;
        std::map<u32, std::u16string> names; // coded party names
        // The party search: entries by search id, the own entry's id, the entries that asked the own one and
        // those it asked; the district's number and language.
        std::map<u32, PartySearchEntry> search;
        u32 ownSearchId = 0;
        std::set<u32> searchIn, searchOut;
        u32 district = 1, districtLanguage = 0;
    } party;
    // The observer panels: the observable games of the mission client's table (in arrival order), the
    // current game's team tokens with their parties and the parties' tabards, the camera modes requested.
    struct Observe {
        std::vector<MissionCliObserveGame> games;
        std::vector<u32> tokens;
        std::map<u32, u32> tokenParties;
        std::map<u32, MissionTeamTabard> tabards;
        std::set<u32> cameraModes;
    } observe;
    // The build templates: the controlled character is a PvP character; agents' available secondary
    // professions (a bit each) and attributes with their bought ranks; PvP items' table indexes and the PvP
    // pieces an inventory wears.
    struct Templates {
        u32 pvpCharacter = 0;
        std::map<u32, u32> secondaryBits;
        std::map<u32, std::vector<std::array<u32, 2>>> attributes;
        std::map<u32, u32> pvpItems;
        std::map<u32, AccountTemplateEquipData> pvpEquip;
    } templates;
    // The friends window and the commanders: the friend list by entry id (ids from 1) with the own status;
    // activated heroes' records by agent (hero id, behaviour, locked target) and the bundles heroes carry.
    struct Friends {
        std::map<u32, FriendData> entries;
        u32 myStatus = 4;
        u32 nextId = 1;
    } friends;
    std::map<u32, CharHeroActivation> heroActivations;
    std::map<u32, u32> heroBundles; // the bundle a hero's agent carries
    // The texts over agents and the status bars: agents' positions and model heights, the camera's eye,
    // agents' health and energy records (a health record's flags come from statusFlags when it has none),
    // team colour ids and the agents that are players' characters.
    struct Views {
        std::map<u32, std::array<f32, 3>> positions;
        std::map<u32, f32> heights;
        f32 eye[3] = {0, 0, 0};
        std::map<u32, AgentStatusRecord> health, energy;
        std::map<u32, u32> teamColors;
        std::set<u32> playerChars;
    } views;
    // The quest log: per quest of `quests` (whose names are coded here) its group text, flags and details
    // (description, objectives text, location, map; none until details is set); the active quest and its
    // marker position (+infinity: none); the mission's objectives by key {coded text, flags}.
    struct Quest {
        std::u16string group;
        u32 flags = 0;
        bool details = false;
        std::u16string description, objectives, location;
        u32 mapId = 877;
    };
    std::map<u32, Quest> questInfo;
    u32 activeQuest = 0;
    bool hasActiveQuest = false;
    f32 activeQuestPosition[2] = {1.0f / 0.0f, 1.0f / 0.0f};
    std::map<u32, std::pair<std::u16string, u32>> missionObjectives;
    // The guild window: whether the guild client has its data, the own guild and the player's rank and
    // name; per guild {name, tag, status, faction, faction points, standing, statistics 1 and 3, territory,
    // server flag A}; the roster, invitations, history, message of the day and alliance (in order); the
    // leading guild. A request naming an entry of refuse completes at once with its code, as the client does
    // when it refuses a request itself; the others wait for the test's UI_MSG_GUILD_TRANSACTION_DONE.
    struct Guild {
        u32 infoReceived = 0, myGuildId = 0, myRank = 0;
        std::u16string myName;
        struct Record {
            std::u16string name, tag;
            u32 status = 0, faction = 4, points = 0, standing = 0, statistic1 = 0, statistic3 = 0;
            u32 territory = 0, flagA = 0;
            bool hasTabard = false;
            std::array<u8, 28> tabard{};
        };
        std::map<u32, Record> guilds;
        std::vector<GuildMember> members;
        std::vector<GuildInvite> invites;
        std::vector<GuildEvent> events;
        std::u16string motd, motdAuthor;
        std::vector<GuildAllianceEntry> alliance;
        u32 allianceLeaderId = 0;
        std::map<std::u16string, u32> refuse;
    } guild;
    // The merchants: the bag item in each bag slot, the local player's data block (word 5 the profession) and
    // the account's display name (empty: none).
    struct Vendor {
        std::map<u32, u32> bagItems;
        std::array<u32, 8> playerData{};
        std::u16string accountName;
        u32 allegiance = 4; // the leading faction (4: equal)
    } vendor;
    // The book window: book items' book rows and bound-page masks, items' definitions and the items the
    // player carries; pages (1-based) whose text has no body, and whether pages have no absent title.
    struct Book {
        std::map<u32, u32> books, masks, defs;
        std::set<u32> carried, noBody;
        bool noAbsentTitle = false;
    } book;
    // The tournament window and the feat board: the mission client's tournaments by id, the parties of each
    // {tournament, instance} in stage order, the own entries' types by tournament; the feat lists by {feat,
    // list type} with the ms time they arrived (a list asked for again within a minute is announced at once).
    struct Tourn {
        std::map<u32, MissionCliTournament> tournaments;
        std::map<std::array<u32, 2>, std::vector<MissionCliTournMatch>> parties;
        std::map<u32, u32> entryTypes;
        struct FeatList {
            std::vector<MissionCliFeat> entries;
            u32 receivedMs = 0;
        };
        std::map<std::array<u32, 2>, FeatList> feats;
    } tourn;
    // The inventory windows: each bag slot's item array (0: an empty slot; a bag slot listed here answers
    // its items, size and count from it), items' crafting formulas (1498: none) and tool kinds (10: none),
    // the component fits {base, component}, item types' equipment slots (9: none) and the storage's panes.
    struct Inventory {
        std::map<u32, std::vector<u32>> bags;
        std::map<u32, u32> formulas, tools, typeSlots;
        std::set<std::pair<u32, u32>> fits;
        u32 panes = 0;
    } inventory;
    // The skills window and the skill dialogs: agents' unspent and total attribute points, and whether the
    // current map is a deck map.
    struct Deck {
        std::map<u32, i32> attribPoints, attribTotal;
        u32 deckMode = 0;
    } deck;
};

struct UiPartyCliProcs;
struct UiFriendCliProcs;
struct UiItemCliProcs;
struct UiGuildCliProcs;
struct UiAvProcs;
struct GameCharCliProcs;
struct MissionCliProcs;

namespace HudFake {

// Registers the recording tables (and resets the state and the log), or puts every default back.
void Register();
void Unregister();
HudFakeState &State();
// The requests in the order they came; Take empties the log.
std::vector<std::string> &Calls();
std::vector<std::string> Take();
// The hot key record of an agent (made when missing).
HudFakeHotkey &Hotkey(u32 agentId, u32 hotkey);

// Fills the party panels' members of the tables Register makes (hudfakeparty.cpp).
void FillParty(UiPartyCliProcs *party, GameCharCliProcs *character, MissionCliProcs *mission);
// Fills the guild window's members of the guild client's table (hudfakeguild.cpp).
void FillGuild(UiGuildCliProcs *guild);
// Fills the build templates' members: agents' professions, secondary professions and attributes, the PvP
// character, PvP items and the requests that apply a template (hudfaketemplates.cpp).
void FillTemplates(UiItemCliProcs *items, GameCharCliProcs *character);
// Fills the quest log's members: quests' records and details, the active quest, the mission's objectives
// and the quest requests (hudfakequest.cpp).
void FillQuest(GameCharCliProcs *character);

// Fills the friend list's members and the commanders' and the vote's requests (hudfakefriends.cpp). The
// friend list's requests change the state and broadcast as the client does once the server has answered.
void FillFriends(UiFriendCliProcs *friends, GameCharCliProcs *character);
// An entry of the fake friend list (category, status, friend name, character name), broadcast as added.
FriendData *FriendAdded(u32 category, u32 status, const std::u16string &friendName,
                        const std::u16string &characterName);
// Fills the merchants' members: item values, names, bags and upgrades from the state; transactions and dialog
// answers are logged (hudfakevendor.cpp).
void FillVendor(UiItemCliProcs *items, GameCharCliProcs *character);
// Fills the book window's members: books, pages, page items and the book requests, and the character sounds
// the book plays ("AvPlayCharSound AGENT FILE FLAGS") (hudfakebook.cpp).
void FillBook(UiItemCliProcs *items);
void FillBookSounds(UiAvProcs *views);

// Fills the tournament window's and the feat board's members of the mission client's table
// (hudfaketourn.cpp): tournaments, parties and feat lists from the state, requests logged.
void FillTourn(MissionCliProcs *mission);
// Fills the NPC window's, the notices' and the appearance windows' members from HudFake::Npc()
// (hudfakenpc.cpp, hudfakenpc.h).
void FillNpc(GameCharCliProcs *character, UiItemCliProcs *items, UiAccountCliProcs *account);
// Fills the inventory windows' members: bags, formulas, tools and fits from the state; their requests and
// the display bits' request are logged ("ItemCliSwapBags 2 0", "CharCliSendOut85 1 3") and change nothing
// (hudfakeinv.cpp).
void FillInventory(UiItemCliProcs *items, GameCharCliProcs *character);
// Fills the skills window's and the skill dialogs' members: the known skills (copies), attribute points and
// the deck map from the state; placements, captures and tomes are logged (hudfakedeck.cpp).
void FillDeck(UiItemCliProcs *items, GameCharCliProcs *character, MissionCliProcs *mission);

// Every member of every seam the facade declares, as "table Member"; and those whose table holds its default
// (no module, nor this bench, answers them).
std::vector<std::string> Members();
std::vector<std::string> MembersAtDefaults();

} // namespace HudFake
