/*
 * Connects the interface's panels to the game clients. For the larger areas a function builds a
 * table of function pointers, starting from the seam's defaults and replacing members with client
 * functions, or with small adapters where the types differ or a question may come before the
 * client can answer it. The tables are built once as file-wide constants; UiClientsRegister
 * registers the clients themselves and then hands the tables' addresses to the seams, through
 * which the panels call. Some adapters return pointers to static storage, so their answers last
 * until the next call.
 */
#include "game/ui/uiclients.h"

#include "engine/services/postproc/postproc.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliseam.h"
#include "game/comm/commcli.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/account/acctcliapi.h"
#include "game/mission/account/accttemplstore.h"
#include "game/mission/cli/mscliapi.h"
#include "game/party/cli/pyclimsg.h"
#include "game/party/cli/pycliparty.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/ui/uiseam.h"
#include "game/world/chat/ctchatedit.h"
#include "game/world/chat/ctchatlog.h"
#include "game/world/chat/ctfilter.h"
#include "game/world/cinematic/cicliapi.h"
#include "game/world/cinematic/cicliseam.h"
#include "game/world/friend/friendapi.h"
#include "game/world/gadget/gdcliapi.h"
#include "game/world/guild/gucliapi.h"

#include <cstring>

namespace {

// The guild's tabard description: seven words, the 28 bytes the tabard controls draw.
const u8 *GuildTabard(u32 guildId) {
    // Equal sizes make the word array readable as the byte array the controls expect. The pointer
    // is passed through, so a null from the client stays null.
    static_assert(GUILD_TABARD_WORDS * 4 == GUILD_TABARD_BYTES);
    return (const u8 *)GuildCliGetTabard(guildId);
}

// The names of the alliance's guilds that the current server has named, the cursor counting entries.
const wchar *AllianceNameNext(u32 *cursor) {
    const GuildAllianceEntry *entry = nullptr;
    // Walks from the head to the entry at position *cursor: the step runs up to *cursor + 1 times,
    // so cursor 0 gives the first entry and cursor 2 the third. A list that ends sooner leaves
    // entry null, and the call answers null.
    for (u32 i = 0; i <= *cursor && (entry = GuildCliAllianceGetNext(entry));) ++i;
    for (; entry; entry = GuildCliAllianceGetNext(entry)) {
        // Unnamed entries are counted too, before the name is tested. In a list of three where the
        // second has no name, the first call returns with the cursor at 1, the next with 3, and
        // the one after that returns null.
        ++*cursor;
        if (const wchar *name = entry->guildId ? GuildCliGetName(entry->guildId) : nullptr) return name;
    }
    return nullptr;
}

// The guild client's territory entry of a location in the interface's form (the same fields), or null. The
// callers read it at once; the next call overwrites it.
const UiGuildTerritory *TerritoryFind(u32 locationKey) {
    const GuildTerritory *t = GuildCliTerritoryFind(locationKey);
    if (!t) return nullptr;
    static UiGuildTerritory s_entry;
    // The copies below take their length from the destination, so the two arrays of a pair must
    // match in size, or memcpy would read past the source or cut the data short.
    static_assert(sizeof(s_entry.holderName) == sizeof(t->holderName), "holder name");
    static_assert(sizeof(s_entry.holderTag) == sizeof(t->holderTag), "holder tag");
    static_assert(sizeof(s_entry.holderTabard) == sizeof(t->holderTabard), "holder tabard");
    s_entry.holderValue = t->holderValue;
    s_entry.side = t->side;
    s_entry.holderValue2 = t->holderValue2;
    memcpy(s_entry.holderName, t->holderName, sizeof(s_entry.holderName));
    memcpy(s_entry.holderTag, t->holderTag, sizeof(s_entry.holderTag));
    memcpy(s_entry.holderTabard, t->holderTabard, sizeof(s_entry.holderTabard));
    s_entry.locationKey = t->locationKey;
    return &s_entry;
}

// Each table starts from its seam's defaults: members no client here answers keep them.
UiGuildCliProcs MakeGuildProcs() {
    UiGuildCliProcs procs = g_uiGuildCliSeam.Defaults();
    // The tabard, the territory lookup and the alliance names go through the adapters above. The
    // other members are bound to client functions directly, so those functions must keep the exact
    // signature of the seam's member.
    procs.guildCliReset = GuildCliReset;
    procs.guildCliGetStatus = GuildCliGetStatus;
    procs.guildCliGetHall = GuildCliGetHall;
    procs.guildCliIsHallFlagged = GuildCliIsHallFlagged;
    procs.guildCliGetMyGuildKey = GuildCliGetMyGuildKey;
    procs.guildCliGetTabard = GuildTabard;
    procs.guildCliTerritoryGetValue = GuildCliTerritoryGetValue;
    procs.guildCliTerritoryFind = TerritoryFind;
    procs.guildCliGetMarkedGuildId = GuildCliGetMarkedGuildId;
    procs.guildCliEnum = GuildCliEnum;
    procs.guildCliGetName = GuildCliGetName;
    procs.guildCliEnumAllianceNames = AllianceNameNext;
    procs.guildCliGetHallMapId = GuildCliGetHallMapId;
    procs.guildCliIsInfoReceived = GuildCliIsInfoReceived;
    procs.guildCliGetMyGuildId = GuildCliGetMyGuildId;
    procs.guildCliGetMyRank = GuildCliGetMyRank;
    procs.guildCliGetMyName = GuildCliGetMyName;
    procs.guildCliGetTag = GuildCliGetTag;
    procs.guildCliGetFaction = GuildCliGetFaction;
    procs.guildCliGetStanding = GuildCliGetStanding;
    procs.guildCliGetStatistic1 = GuildCliGetStatistic1;
    procs.guildCliGetStatistic3 = GuildCliGetStatistic3;
    procs.guildCliGetTerritory = GuildCliGetTerritory;
    procs.guildCliHasServerFlagA = GuildCliHasServerFlagA;
    procs.guildCliGetMember = GuildCliGetMember;
    procs.guildCliGetMemberNext = GuildCliGetMemberNext;
    procs.guildCliGetOfficerCount = GuildCliGetOfficerCount;
    procs.guildCliInviteGet = GuildCliInviteGet;
    procs.guildCliInviteGetGuid = GuildCliInviteGetGuid;
    procs.guildCliInviteGetCount = GuildCliInviteGetCount;
    procs.guildCliInviteGetNext = GuildCliInviteGetNext;
    procs.guildCliHistoryGet = GuildCliHistoryGet;
    procs.guildCliGetMotd = GuildCliGetMotd;
    procs.guildCliGetMotdAuthor = GuildCliGetMotdAuthor;
    procs.guildCliGetAllianceLeaderId = GuildCliGetAllianceLeaderId;
    procs.guildCliIsAllianceLeader = GuildCliIsAllianceLeader;
    procs.guildCliAllianceGetGuid = GuildCliAllianceGetGuid;
    procs.guildCliAllianceGetRank = GuildCliAllianceGetRank;
    procs.guildCliAllianceGetNext = GuildCliAllianceGetNext;
    procs.guildCliRequestPlayer177 = GuildCliRequestPlayer177;
    procs.guildCliRequestPlayer178 = GuildCliRequestPlayer178;
    procs.guildCliRequestGuild179Kind0 = GuildCliRequestGuild179Kind0;
    procs.guildCliRequestGuild179Kind1 = GuildCliRequestGuild179Kind1;
    procs.guildCliRequestGuild179Kind2 = GuildCliRequestGuild179Kind2;
    procs.guildCliAcceptInvite = GuildCliAcceptInvite;
    procs.guildCliDeclineInvite = GuildCliDeclineInvite;
    procs.guildCliRequestPlayer182 = GuildCliRequestPlayer182;
    procs.guildCliRequestValue183 = GuildCliRequestValue183;
    procs.guildCliRequestPlayer184 = GuildCliRequestPlayer184;
    procs.guildCliRequestPlain185 = GuildCliRequestPlain185;
    procs.guildCliLeaveAlliance = GuildCliLeaveAlliance;
    procs.guildCliRequestPlayer187 = GuildCliRequestPlayer187;
    procs.guildCliSetMotd = GuildCliSetMotd;
    procs.guildCliRequestGuild189Kind0 = GuildCliRequestGuild189Kind0;
    procs.guildCliRequestGuild189Kind2 = GuildCliRequestGuild189Kind2;
    return procs;
}
UiAccountCliProcs MakeAccountProcs() {
    UiAccountCliProcs procs = g_uiAccountCliSeam.Defaults();
    procs.accountCliFeatureGetUnused = AccountCliFeatureGetUnused;
    procs.accountCliFeatureGetCount = AccountCliFeatureGetCount;
    procs.accountCliGetUnlockedSkills = [](const CBitArray **skills) {
        // The account client keeps the words; callers read them as a bit set, valid until the next call.
        static CBitArray bits;
        const TArray<u32> &words = AccountCliGetUnlockedSkills();
        // The set is static, so the previous answer is cleared before the current words go in.
        bits.Clear();
        // The length is given in bytes, four per word: three stored words make 12 bytes, or 96
        // bits.
        bits.SetBytes(words.Ptr(), words.Count() * 4);
        *skills = &bits;
    };
    procs.accountCliTemplateClassifyCode = AccountCliTemplateClassifyCode;
    return procs;
}
UiChatProcs MakeChatProcs() {
    UiChatProcs procs = g_uiChatSeam.Defaults();
    // The seam's names and the chat module's differ here: clearing the log runs ChatShutdown,
    // resetting its lines runs ChatInit, and hold and live mark the log not ready and ready. Go by
    // the function bound here, not by the member's name, when tracing a panel's call.
    procs.chatLogClear = ChatShutdown;
    procs.chatLogResetLines = ChatInit;
    procs.chatLogHold = ChatLogSetNotReady;
    procs.chatLogSetLive = ChatLogSetReady;
    procs.chatLogAdd = ChatLogAddLine;
    procs.chatLogEnumLines = ChatLogEnumLines;
    procs.chatLogDump = ChatLogDump;
    procs.chatChannelGetPref = ChatChannelGetPref;
    procs.chatChannelIsHidden = ChatChannelIsHidden;
    procs.chatFilterApply = ChatFilterApply;
    procs.chatEditRefresh = ChatEditRefreshNames;
    procs.chatCopyCharacterName = ChatCopyCharacterName;
    procs.chatEditAddHistory = ChatEditAddHistory;
    procs.chatEditHistoryPrev = ChatEditHistoryPrev;
    procs.chatEditHistoryNext = ChatEditHistoryNext;
    procs.chatEditHistoryReset = ChatEditHistoryReset;
    procs.chatEditGetMessageFragment = ChatEditGetMessageFragment;
    procs.chatEditSetMessageFragment = ChatEditSetMessageFragment;
    procs.chatEditGetWhisperFragment = ChatEditGetWhisperFragment;
    procs.chatEditSetWhisperFragment = ChatEditSetWhisperFragment;
    procs.chatEditGetNameSet = ChatEditGetNameSet;
    procs.chatEditGetLastWhisperName = ChatEditGetLastWhisperName;
    return procs;
}
UiFriendCliProcs MakeFriendProcs() {
    UiFriendCliProcs procs = g_uiFriendCliSeam.Defaults();
    procs.friendCliStart = FriendListStart;
    procs.friendCliStop = FriendListStop;
    procs.friendSetMyStatus = FriendSetMyStatus;
    procs.friendListReset = FriendListClear;
    procs.friendEnum = FriendEnum;
    procs.friendFindByCharacterName = FriendFindByCharacterName;
    procs.friendFindByGuid = FriendFindByGuid;
    procs.friendAdd = FriendAdd;
    procs.friendRemove = FriendRemove;
    procs.friendMove = FriendMove;
    procs.friendRename = FriendRename;
    procs.friendGetMyStatus = FriendGetMyStatus;
    procs.friendGetCategoryCount = FriendGetCategoryCount;
    return procs;
}
UiCommCliProcs MakeCommProcs() {
    UiCommCliProcs procs = g_uiCommCliSeam.Defaults();
    procs.commCliWriteChannel = CommCliWriteChannel;
    // What the seam calls clearing the cache is freeing the sent texts.
    procs.commCliClearCache = CommCliFreeSentTexts;
    procs.commCliSendChat = CommCliSendChat;
    return procs;
}
// The item client's answers in the forms the interface asks for. The interface asks before the player's
// inventory exists and about items it no longer shows: those answers are "none", without a fault logged.
const UiItemData *ItemData(u32 itemId) {
    // One copy per thread, overwritten by the next lookup on that thread: a caller that needs two
    // items' data together must copy the first. UiCharModelEquipSlot, for one, reads the weapon's
    // flags before UiCharModelPlayIdle asks again.
    static thread_local UiItemData s_data;
    // An unknown id is answered with null before the client is asked for data, because the result
    // is dereferenced below without a test.
    if (!ItemCliValidate(itemId)) return nullptr;
    const ItemCliData *data = ItemCliGetData(itemId);
    // Filled by position, so the order must follow the fields of UiItemData; the client's type
    // becomes itemType there.
    s_data = {data->fileId, data->type, data->flags, data->value, data->color, data->material};
    return &s_data;
}
u32 ItemValid(u32 itemId) {
    return ItemCliValidate(itemId) ? 1 : 0;
}
u32 ItemQuantity(u32 itemId) {
    return ItemCliValidate(itemId) ? ItemCliGetQuantity(itemId) : 0;
}
// 0 stands for no inventory. Equipped recognises it and answers no item, so the two calls can be
// chained before the inventory exists.
u32 PlayerInventory() {
    return ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
}
// visible is cleared before the checks, so a refused question still leaves it defined: Equipped(0,
// 3, &v) returns 0 with v false. A null visible is accepted here and passed on to the client as
// null.
u32 Equipped(u32 inventory, u32 slot, bool *visible) {
    if (visible) *visible = false;
    return inventory && slot < ITEM_EQUIP_SLOTS ? ItemCliInventoryGetEquipped(inventory, slot, visible) : 0;
}
// Reads the type with no separate validation, as the id comes straight from the equipped slot; an
// empty slot gives 0.
u32 EquippedType(u32 inventory, u32 slot) {
    const u32 item = Equipped(inventory, slot, nullptr);
    return item ? ItemCliGetData(item)->type : 0;
}
// ITEM_EQUIP_SLOTS, one past the last slot that Equipped accepts, means no slot. A caller has to
// test for it before indexing an array by the result.
u32 EquipSlot(u32 itemId) {
    return ItemCliValidate(itemId) ? ItemCliGetEquipSlot(itemId) : ITEM_EQUIP_SLOTS;
}
u32 EquipSlotMask(u32 itemId) {
    return ItemCliValidate(itemId) ? ItemCliGetEquipSlotMask(itemId) : 0;
}
u32 CanEquip(u32 itemId) {
    return ItemCliValidate(itemId) && ItemCliCanEquip(itemId) ? 1 : 0;
}
// slot is preset to ITEM_BAG_SLOTS, which BagIdBySlot rejects as out of range, so an invalid item
// gives that value with a count of 0. count is written unconditionally and must not be null.
u32 BagItemSlot(u32 itemId, u32 *count) {
    u32 slot = ITEM_BAG_SLOTS;
    *count = 0;
    if (ItemCliValidate(itemId)) ItemCliGetBagItemSlot(itemId, &slot, count);
    return slot;
}
// The tests depend on their order: the inventory must exist and the slot be in range before its
// size is asked. A slot of size 0 counts as having no bag and gives -1, which is why the result is
// signed.
i32 BagIdBySlot(u32 bagSlot) {
    if (!ItemCliHasPlayerInventory() || bagSlot >= ITEM_BAG_SLOTS || !ItemCliBagSlotGetSize(bagSlot))
        return -1;
    return (i32)ItemCliBagSlotGetBagId((i32)bagSlot);
}
// Requests are not validated at this level; the client's own answer is reduced to 1 or 0, the form
// the seam uses.
u32 Move(u32 itemId, i32 bagSlot, u32 slot) {
    return ItemCliMove(itemId, bagSlot, slot) ? 1 : 0;
}
u32 MoveQuantity(u32 itemId, u32 quantity, i32 bagSlot, u32 slot) {
    return ItemCliMoveQuantity(itemId, quantity, bagSlot, slot) ? 1 : 0;
}
// What the seam calls moving a bag is the client's ItemCliUnequipBag, with a bag slot and a slot
// as its target; putting a bag on goes through itemCliEquipBag instead.
u32 MoveBag(u32 itemId, i32 bagSlot, u32 slot) {
    return ItemCliUnequipBag(itemId, bagSlot, slot) ? 1 : 0;
}
// An invalid item gives null and not an empty text, so the caller must test the result before
// using it.
const wchar *ItemName(u32 itemId, u32 partFlags, u32 count) {
    return ItemCliValidate(itemId) ? ItemCliGetName(itemId, partFlags, count) : nullptr;
}
// Three kinds of member meet here: client functions bound as they are, the named adapters above,
// and lambdas. The table holds plain function pointers, to which a lambda converts as long as it
// captures nothing, so an adapter added here cannot carry state of its own. Adapters that answer
// about an item check its id first and give a fixed value for none; requests such as destroying or
// opening an item go straight through.
UiItemCliProcs MakeItemProcs() {
    UiItemCliProcs procs = g_uiItemCliSeam.Defaults();
    procs.itemCliGetData = ItemData;
    procs.itemCliValidate = ItemValid;
    procs.itemCliGetQuantity = ItemQuantity;
    procs.itemCliDyeMix = ItemCliDyeMix;
    procs.itemCliInventoryGetEquippedType = EquippedType;
    procs.itemCliGetPlayerInventoryId = PlayerInventory;
    procs.itemCliInventoryGetEquipped = Equipped;
    procs.itemCliGetEquipSlot = EquipSlot;
    procs.itemCliGetEquipSlotMask = EquipSlotMask;
    procs.itemCliCanEquip = CanEquip;
    procs.itemCliGetInventoryId = ItemCliGetInventoryId;
    procs.itemCliGetBagItemSlot = BagItemSlot;
    procs.itemCliGetBagIdBySlot = BagIdBySlot;
    procs.itemCliGetItemBagSlot = ItemCliGetBagSlot;
    procs.itemCliMove = Move;
    procs.itemCliMoveQuantity = MoveQuantity;
    procs.itemCliMoveBag = MoveBag;
    procs.itemCliGetGold = ItemCliGetGold;
    procs.itemCliGetGoldStorage = ItemCliGetGoldStorage;
    procs.itemCliGetAgentItem = ItemCliGetAgentItem;
    procs.itemCliGetName = ItemName;
    procs.itemCliGetEquipSet = ItemCliGetEquipSet;
    procs.itemCliGetEquipSetItems = ItemCliGetEquipSetItems;
    procs.itemCliGetPvpItemIndex = ItemCliGetPvpItemIndex;
    procs.itemCliInventoryGetPvpEquip = ItemCliInventoryGetPvpEquip;
    procs.itemCliInventoryRequestPvpEquip = ItemCliInventoryRequestPvpEquip;
    procs.itemCliCreatePvpItem = ItemCliCreatePvpItem;
    // Both texts start as null, so an invalid item gives null for name and description. Either
    // output pointer may be null when the caller wants just one of the two.
    procs.itemCliGetNameAndDetailBasic = [](u32 itemId, u32 partFlags, u32 count, const wchar **name,
                                            const wchar **description) {
        const TextCoded *n = nullptr, *d = nullptr;
        if (ItemCliValidate(itemId)) ItemCliGetNameAndDetailBasic(itemId, partFlags, count, &n, &d);
        if (name) *name = n;
        if (description) *description = d;
    };
    procs.itemCliIsCustomized = [](u32 itemId) -> u32 { return ItemCliValidate(itemId) && ItemCliIsCustomized(itemId); };
    procs.itemCliGetEquipSetMask = [](u32 itemId) -> u32 {
        return ItemCliValidate(itemId) ? ItemCliGetEquipSetMask(itemId) : 0;
    };
    // itemCliGetItemBagSlot above is bound to the same client function directly; this member
    // validates first and answers 21 for an invalid item.
    procs.itemCliGetBagSlot = [](u32 itemId) -> u32 { return ItemCliValidate(itemId) ? ItemCliGetBagSlot(itemId) : 21; };
    procs.itemCliIsInInventory = [](u32 itemId) -> u32 { return ItemCliValidate(itemId) && ItemCliIsInInventory(itemId); };
    procs.itemCliGetElement = [](u32 itemId) -> u32 { return ItemCliValidate(itemId) ? ItemCliGetElement(itemId) : 0; };
    procs.itemCliBagSlotGetItem = [](u32 bagSlot) -> u32 {
        return ItemCliHasPlayerInventory() ? ItemCliBagSlotGetItem(bagSlot) : 0;
    };
    // The list is emptied before the inventory test, so without an inventory the caller gets an
    // empty list and not its old contents.
    procs.itemCliBagSlotGetItems = [](u32 bagSlot, TArray<u32> *ids) {
        ids->Clear();
        if (ItemCliHasPlayerInventory()) ItemCliBagSlotGetItems(bagSlot, ids);
    };
    procs.itemCliInventoryGetItems = ItemCliInventoryGetItems;
    procs.itemCliFormatGold = ItemCliFormatGold;
    // The answer for an invalid item, 46, is also the type that uicharmodel.cpp uses for no item.
    procs.itemCliGetComponentTargetType = [](u32 itemId) -> u32 {
        return ItemCliValidate(itemId) ? ItemCliGetComponentTargetType(itemId) : 46;
    };
    procs.itemCliGetUnlockId = [](u32 itemId) -> u32 { return ItemCliValidate(itemId) ? ItemCliGetUnlockId(itemId) : 0; };
    // An invalid item answers 11, not 0, so testing the result for zero does not catch it.
    procs.itemCliGetProfession = [](u32 itemId) -> u32 {
        return ItemCliValidate(itemId) ? ItemCliGetProfession(itemId) : 11;
    };
    procs.itemCliGetBook = ItemCliGetBook;
    procs.itemCliGetBookPageMask = [](u32 itemId) -> u32 {
        return ItemCliValidate(itemId) ? ItemCliGetBookPageMask(itemId) : 0;
    };
    procs.itemCliGetBookPage = ItemCliGetBookPage;
    // False for an invalid item, and *def then stays as the caller set it, because && stops before
    // the client call. itemCliGetLootDef below works the same way.
    procs.itemCliGetItemDef = [](u32 itemId, u32 *def) { return ItemCliValidate(itemId) && ItemCliGetItemDef(itemId, def); };
    procs.itemCliInventoryFindNext = [](u32 def, u32 previousItemId) -> u32 {
        return ItemCliHasPlayerInventory() ? ItemCliInventoryFindNext(def, previousItemId) : 0;
    };
    procs.itemCliGetNameAndDetail = [](u32 itemId, u32 partFlags, u32 count, u32 level, const wchar **name,
                                       const wchar **description) {
        const TextCoded *n = nullptr, *d = nullptr;
        if (ItemCliValidate(itemId)) ItemCliGetNameAndDetail(itemId, partFlags, count, level, &n, &d);
        if (name) *name = n;
        if (description) *description = d;
    };
    procs.itemCliBookAction = ItemCliBookAction;
    procs.itemCliBookInsertPage = ItemCliBookInsertPage;
    procs.itemCliBookRemovePage = ItemCliBookRemovePage;
    procs.itemCliGetLootDef = [](u32 itemId, u32 *def) { return ItemCliValidate(itemId) && ItemCliGetLootDef(itemId, def); };
    procs.itemCliCanCustomize = [](u32 itemId) { return ItemCliValidate(itemId) && ItemCliCanCustomize(itemId); };
    // An invalid item answers 14 with a second colour of 0, and second may be null on that path. A
    // valid item returns before those lines, so there the client alone deals with second.
    procs.itemCliGetDyeColors = [](u32 itemId, u32 *second) -> u32 {
        if (ItemCliValidate(itemId)) return ItemCliGetDyeColors(itemId, second);
        if (second) *second = 0;
        return 14;
    };
    procs.itemCliGetFormula = [](u32 itemId) -> u32 {
        return ItemCliValidate(itemId) ? ItemCliGetFormula(itemId) : ITEM_FORMULA_NONE;
    };
    procs.itemCliGetTool = [](u32 itemId) -> u32 { return ItemCliValidate(itemId) ? ItemCliGetTool(itemId) : ITEM_TOOLS; };
    // Both ids must validate before the pair is put to the client; the first bad one ends the test
    // with 0.
    procs.itemCliCanApplyComponent = [](u32 baseItemId, u32 componentItemId) -> u32 {
        return ItemCliValidate(baseItemId) && ItemCliValidate(componentItemId) &&
               ItemCliCanApplyComponent(baseItemId, componentItemId);
    };
    // Takes a type and not an item, so the guard is a range check. A type out of range gives
    // ITEM_EQUIP_SLOTS, the same no-slot value as EquipSlot.
    procs.itemCliTypeGetEquipSlot = [](u32 type) -> u32 {
        return type < ITEM_TYPES ? ItemCliTypeGetEquipSlot(type) : ITEM_EQUIP_SLOTS;
    };
    // Without an inventory, or with a slot out of range, the size is 0, the same size that
    // BagIdBySlot takes to mean no bag.
    procs.itemCliBagSlotGetSize = [](u32 bagSlot) -> u32 {
        return ItemCliHasPlayerInventory() && bagSlot < ITEM_BAG_SLOTS ? ItemCliBagSlotGetSize(bagSlot) : 0;
    };
    procs.itemCliBagSlotGetItemCount = [](u32 bagSlot) -> u32 {
        return ItemCliHasPlayerInventory() && bagSlot < ITEM_BAG_SLOTS ? ItemCliBagSlotGetItemCount(bagSlot) : 0;
    };
    procs.itemCliGetStoragePaneCount = []() -> u32 {
        return ItemCliHasPlayerInventory() ? ItemCliGetStoragePaneCount() : 0;
    };
    // The requests from here to itemCliUpgradeCancel pass their arguments on without a check at
    // this level. The lambdas convert the client's results to the u32 that the seam's members
    // return.
    procs.itemCliDestroy = [](u32 itemId) -> u32 { return ItemCliDestroy(itemId); };
    procs.itemCliEquipBag = [](u32 bagItemId, i32 bagSlot) -> u32 { return ItemCliEquipBag(bagItemId, (u32)bagSlot); };
    procs.itemCliUseOnItem = [](u32 source, u32 target) -> u32 { return ItemCliUseOnItem(source, target); };
    procs.itemCliUseOnInventoryItem = [](u32 inventory, u32 source, u32 target) -> u32 {
        return ItemCliUseOnInventoryItem(inventory, source, target);
    };
    procs.itemCliOpen = [](u32 itemId) -> u32 { return ItemCliOpen(itemId); };
    procs.itemCliAcceptAll = []() -> u32 { return ItemCliAcceptAll(); };
    procs.itemCliSwapBags = [](i32 from, i32 to) -> u32 { return ItemCliSwapBags(from, to); };
    procs.itemCliSalvageCancel = []() -> u32 { return ItemCliSalvageCancel(); };
    procs.itemCliSalvageDefault = []() -> u32 { return ItemCliSalvageDefault(); };
    procs.itemCliSalvageChoose = [](u32 choice) -> u32 { return ItemCliSalvageChoose(choice); };
    procs.itemCliMoveGold = [](u32 gold, u32 storage) -> u32 { return ItemCliMoveGold(gold, storage); };
    procs.itemCliUpgradeConfirm = []() -> u32 { return ItemCliUpgradeConfirm(); };
    procs.itemCliUpgradeCancel = []() -> u32 { return ItemCliUpgradeCancel(); };
    procs.itemCliUseSkillTome = ItemCliUseSkillTome;
    procs.itemCliGetFormulaArg = [](u32 itemId) -> u32 { return ItemCliValidate(itemId) ? ItemCliGetFormulaArg(itemId) : 0; };
    return procs;
}
// The party client answers the panels' questions, takes their requests and the travel of a player in a party.
UiPartyCliProcs MakePartyProcs() {
    UiPartyCliProcs procs = g_uiPartyCliSeam.Defaults();
    procs.partyCliGetMyPartyId = PartyCliGetMyPartyId;
    procs.partyCliIsLeader = PartyCliIsLeader;
    procs.partyCliIsReady = PartyCliIsReady;
    procs.partyCliGetPlayer = PartyCliGetPlayer;
    procs.partyCliGetPlayerCount = PartyCliGetPlayerCount;
    procs.partyCliGetHeroCount = PartyCliGetHeroCount;
    procs.partyCliGetHenchmanCount = PartyCliGetHenchmanCount;
    procs.partyCliGetMinionCount = PartyCliGetMinionCount;
    procs.partyCliGetHero = PartyCliGetHero;
    procs.partyCliGetHenchman = PartyCliGetHenchman;
    procs.partyCliGetMinion = PartyCliGetMinion;
    procs.partyCliGetPartyValue = PartyCliGetPartyValue;
    procs.partyCliFindPlayer = PartyCliFindPlayer;
    procs.partyCliFindHenchman = PartyCliFindHenchman;
    procs.partyCliIsMembershipLocked = PartyCliIsMembershipLocked;
    procs.partyCliIsInMissionState = PartyCliIsInMissionState;
    procs.partyCliIsPlayerReady = PartyCliIsPlayerReady;
    procs.partyCliIsPlayerInvited = PartyCliIsPlayerInvited;
    procs.partyCliGetInvitesReceived = PartyCliGetInvitesReceived;
    procs.partyCliGetInvitesSent = PartyCliGetInvitesSent;
    procs.partyCliGetTargetCaller = PartyCliGetTargetCaller;
    procs.partyCliBattleGet = PartyCliBattleGet;
    procs.partyCliBattleGetNext = PartyCliBattleGetNext;
    // Travel in the seam's terms is a redirect in the client's. The signed district and language
    // are cast to unsigned, which keeps their bits: -1 arrives as 0xFFFFFFFF.
    procs.partyCliTravelToMap = [](u32 mapId, i32 territory, i32 district, i32 language, u32 flag) {
        PartyCliRedirect(mapId, territory, (u32)district, (u32)language, flag);
    };
    procs.partyCliTravelToGuildHall = PartyCliRequestGameById;
    procs.partyCliTravelDefault = PartyCliRedirectDefault;
    procs.partyCliIsHardMode = []() -> u32 { return PartyCliIsHardMode(); };
    procs.partyCliRequestEnterMission = PartyCliRequestEnterMission;
    procs.partyCliInviteName = PartyCliInviteName;
    procs.partyCliInvitePlayer = PartyCliInvitePlayer;
    procs.partyCliInviteAgent = PartyCliInviteAgent;
    procs.partyCliAcceptInvite = PartyCliAcceptInvite;
    procs.partyCliDeclineInvite = PartyCliDeclineInvite;
    procs.partyCliCancelInvite = PartyCliCancelInvite;
    procs.partyCliSendLeaderValue1 = PartyCliSendLeaderValue1;
    procs.partyCliSendLeaderValue2 = PartyCliSendLeaderValue2;
    procs.partyCliLeave = PartyCliLeave;
    procs.partyCliSetHardMode = PartyCliSetHardMode;
    procs.partyCliSendOption = PartyCliSendOption;
    procs.partyCliSetReady = PartyCliSetReady;
    procs.partyCliClearReady = PartyCliClearReady;
    procs.partyCliRequestMission = PartyCliRequestMission;
    procs.partyCliRequestMissionDefault = PartyCliRequestMissionDefault;
    procs.partyCliJoinBattle = PartyCliJoinBattle;
    procs.partyCliJoinBattleByTournament = PartyCliJoinBattleByTournament;
    procs.partyCliRequestFormation = PartyCliRequestFormation;
    procs.partyCliAcceptRedirect = PartyCliAcceptRedirect;
    procs.partyCliSearchGetOwnId = PartyCliSearchGetOwnId;
    procs.partyCliSearchGetParty = PartyCliSearchGetParty;
    procs.partyCliSearchGetNext = PartyCliSearchGetNext;
    procs.partyCliSearchHasIncoming = PartyCliSearchHasIncoming;
    procs.partyCliSearchHasOutgoing = PartyCliSearchHasOutgoing;
    procs.partyCliSearchRequest = PartyCliSearchRequest;
    procs.partyCliSearchCancelRequest = PartyCliSearchCancelRequest;
    procs.partyCliSearchSendOwnValue = PartyCliSearchSendOwnValue;
    procs.partyCliSearchSendText = PartyCliSearchSendText;
    procs.partyCliSearchSendLeaderRequest = PartyCliSearchSendLeaderRequest;
    return procs;
}
// The seams are given the addresses of these tables, so they live at file scope for the whole run
// of the program; a table local to UiClientsRegister would be gone by the time a panel calls
// through it.
const UiPartyCliProcs s_party = MakePartyProcs();
const UiGuildCliProcs s_guild = MakeGuildProcs();
const UiItemCliProcs s_items = MakeItemProcs();
const UiAccountCliProcs s_account = MakeAccountProcs();
const UiCommCliProcs s_comm = MakeCommProcs();
const UiChatProcs s_chat = MakeChatProcs();
const UiFriendCliProcs s_friend = MakeFriendProcs();
// This table and the next two are written out whole instead of starting from the seam's defaults.
// A member added to their types has to be listed here as well to get a function.
const CharFriendProcs s_charFriend = {FriendIsIgnored};
const UiCinematicCliProcs s_cinematic = {CinematicCliRequestSkip};
const UiGadgetCliProcs s_gadget = {GadgetCliGetName};
// A cut scene's picture effects; its tint colour comes as red, green and blue bytes.
const CinematicPostProcProcs s_cinematicPostProc = {
    PostProcFadeIn, PostProcFadeOut, PostProcSetBloom, PostProcSetMotionBlur,
    [](float amount, float red, float green, float blue, float saturation) {
        // Clamps to 0..255 before the cast, which drops the fraction: -5 gives 0, 127.9 gives 127
        // and 300 gives 255. Without the clamp a larger value would spill into the neighbouring
        // colour's bits.
        const auto byte = [](float v) { return (u32)(v < 0 ? 0 : v > 255 ? 255 : v); };
        // The top byte is fixed at 0xFF: red 255, green 128 and blue 0 make 0xFFFF8000.
        PostProcSetColorTint(amount, 0xFF000000u | byte(red) << 16 | byte(green) << 8 | byte(blue), saturation);
    }};

} // namespace

// Returns the very table that is registered with the seam, so a caller can use the item procedures
// without going through the seam.
const UiItemCliProcs &UiClientsItemProcs() {
    return s_items;
}

// The clients register first, then the tables go to their seams. A new table needs both its
// definition above and a Register call here; without the call its members are not reached through
// the seam.
void UiClientsRegister() {
    MissionCliRegister();
    GuildCliRegister();
    CharCliRegister();
    CommCliRegister();
    TradeCliRegister();
    PartyCliRegister();
    ItemCliRegister();
    GadgetCliRegister();
    CinematicCliRegister();
    g_uiGuildCliSeam.Register(&s_guild);
    g_uiItemCliSeam.Register(&s_items);
    g_uiAccountCliSeam.Register(&s_account);
    g_uiCommCliSeam.Register(&s_comm);
    g_uiChatSeam.Register(&s_chat);
    g_uiFriendCliSeam.Register(&s_friend);
    g_charFriendSeam.Register(&s_charFriend);
    g_uiPartyCliSeam.Register(&s_party);
    g_uiCinematicCliSeam.Register(&s_cinematic);
    g_uiGadgetCliSeam.Register(&s_gadget);
    g_cinematicPostProcSeam.Register(&s_cinematicPostProc);
    UiAgentViewRegister();
}
