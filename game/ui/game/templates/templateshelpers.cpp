/*
 * Decides whether a stored skill or equipment template fits an agent, sends the requests that put
 * it on, and words the refusals. Each check gathers its reasons in a flag word, and the apply
 * functions assert the matching check, so a caller runs the check first and applies only when it
 * answers true. Equipment is applied from a filtered copy, and a captured skill bar is normalised
 * skill by skill. Nothing is kept between calls: character, mission and item state is read through
 * the client seams each time, so an answer holds only for the state it was read from.
 */
#include "game/ui/game/templates/templateshelpers.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/const/constdefs.h"
#include "game/const/constitempvp.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/account/accttemplstore.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 TEXT_TYPE_SKILL = 54246, TEXT_TYPE_EQUIP = 54245;
constexpr u32 TEXT_ERROR_PROFESSION = 47356, TEXT_ERROR_SECONDARY = 47352;
// Equip slots run from 0 to 8; testing against this bound first also keeps the shift in the armour
// mask test in range.
constexpr u32 EQUIP_SLOTS = 9;
constexpr u32 ITEM_VALUES = 14; // item values 0-13; 1 is never one
// Only a skill with this flag has its linkedSkill followed when its id is normalised.
constexpr u32 SKILL_FLAG_PVP_VERSION = SKILLFLAG_NO_LINK;
// The first id is replaced by the second as the last step of normalising, after any link has been
// followed.
constexpr u32 SKILL_SHARED_OLD = 3068, SKILL_SHARED_NEW = 411;
constexpr u32 CREATE_FLAG = 255;

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}
const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}
const UiItemCliProcs &Items() {
    return *g_uiItemCliSeam.Get();
}

bool InOutpost() {
    return Mission().missionCliGetMap() == MISSION_MAP_OUTPOST;
}

// A profession an armour piece names: the flags and the profession out follow it unless it is "any".
void TestProfession(u32 profession, u32 agentProfession, u32 *flags, u32 *professionOut) {
    // A neutral piece leaves both outputs alone, so it cannot erase a demand that an earlier piece
    // or upgrade set.
    if (profession >= TEMPLATES_PROFESSION_ANY) return;
    *professionOut = profession;
    if (profession != agentProfession) *flags |= TEMPLATES_APPLY_ERROR_PROFESSION;
}

} // namespace

bool TemplatesSkillsCanApply(u32 agentId, const AccountTemplateSkillData &data, u32 *errorFlags) {
    u32 flags = 0;
    // An observer is refused on location alone and the agent is not looked at, so agentId may be 0
    // here but not in the other branch.
    if (Mission().missionCliIsObserver()) {
        flags = TEMPLATES_APPLY_ERROR_LOCATION;
    } else {
        ASSERTMSG(agentId, "agentId");
        if (!InOutpost()) flags |= TEMPLATES_APPLY_ERROR_LOCATION;
        if (Char().charCliAgentGetPrimaryProfession(agentId) != data.profPrimary)
            flags |= TEMPLATES_APPLY_ERROR_PROFESSION;
        // Only the controlled character is held to its available secondary professions; for
        // another agent the secondary flag is not raised.
        if (AccountCliTemplateSkillUsesSecondary(data) && agentId == Char().charCliAgentGetControlled()) {
            const u32 bits = Char().charCliAgentGetSecondaryProfessionBits(agentId);
            // The range test comes first because shifting a 32-bit value by 32 or more is
            // undefined. Secondary 5, for example, needs bit 0x20 of the word.
            if (data.profSecondary >= 32 || !((bits >> data.profSecondary) & 1))
                flags |= TEMPLATES_APPLY_ERROR_SECONDARY;
        }
    }
    if (errorFlags) *errorFlags = flags;
    return flags == 0;
}

bool TemplatesEquipmentCanApply(u32 agentId, const AccountTemplateEquipData &data, u32 *errorFlags,
                                u32 *profession) {
    u32 flags = 0, demanded = TEMPLATES_PROFESSION_ANY;
    bool result = false;
    if (Mission().missionCliIsObserver()) {
        flags = TEMPLATES_APPLY_ERROR_LOCATION;
    } else {
        ASSERTMSG(agentId, "agentId");
        if (agentId == Char().charCliAgentGetControlled() && !Char().charCliIsPvpCharacter()) {
            // Equipment templates dress heroes and PvP characters only.
            if (errorFlags) *errorFlags = 0;
            if (profession) *profession = TEMPLATES_PROFESSION_ANY;
            // This refusal carries no flag, so a caller has to go by the return value and not take
            // zero flags as consent.
            return false;
        }
        if (!InOutpost()) flags |= TEMPLATES_APPLY_ERROR_LOCATION;
        const u32 agentProfession = Char().charCliAgentGetPrimaryProfession(agentId);
        const u32 count = data.itemCount < ACCOUNT_TEMPLATE_ITEMS ? data.itemCount : ACCOUNT_TEMPLATE_ITEMS;
        for (u32 i = 0; i < count; ++i) {
            const AccountTemplateEquipItem &item = data.item[i];
            // Pieces outside the armour slots demand no profession and are passed over.
            if (item.equipSlot >= EQUIP_SLOTS || !GmItemMaskHasArmor(1u << item.equipSlot)) continue;
            // A piece that names a PvP item is judged by that item's row alone; its upgrades count
            // only when the index is 0.
            if (item.pvpItemIndex) {
                const ConstItemPvpItem *row =
                    item.pvpItemIndex < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(item.pvpItemIndex) : nullptr;
                if (row) TestProfession(row->profession, agentProfession, &flags, &demanded);
                continue;
            }
            const u32 unlocks = item.unlockCount < ACCOUNT_TEMPLATE_ITEM_UNLOCKS ? item.unlockCount
                                                                                 : ACCOUNT_TEMPLATE_ITEM_UNLOCKS;
            // Runs from the last upgrade to the first, so the first one that names a profession
            // has the final word in the profession out. With upgrades of professions 3 and 5 the
            // answer is 3, while the mismatch flag is raised if either differs from the agent's.
            for (u32 u = unlocks; u-- > 0;) {
                const ConstItemPvpUnlock *row =
                    item.unlockId[u] < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(item.unlockId[u]) : nullptr;
                if (row) TestProfession(row->profession, agentProfession, &flags, &demanded);
            }
        }
        result = flags == 0;
    }
    if (errorFlags) *errorFlags = flags;
    if (profession) *profession = demanded;
    return result;
}

void TemplatesSkillsApply(u32 agentId, const AccountTemplateSkillData &data) {
    ASSERTMSG(TemplatesSkillsCanApply(agentId, data, nullptr), "TemplatesSkillsCanApply(agentId, data)");
    ASSERTMSG(data.profPrimary == Char().charCliAgentGetPrimaryProfession(agentId),
              "data.profPrimary == CharCliAgentGetProfessionPrimary(agentId)");
    // Requested only when the template uses it, and ahead of the attributes and the skill bar that
    // follow.
    if (AccountCliTemplateSkillUsesSecondary(data)) Char().charCliSendSecondProfession(agentId, data.profSecondary);
    const u32 count = data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    Char().charCliAttribSendTemplate(agentId, count, data.attrib, data.attribValue);
    Char().charCliSkillSetBar(agentId, ACCOUNT_TEMPLATE_SKILLS, data.skill);
}

void TemplatesEquipmentApply(u32 agentId, const AccountTemplateEquipData &data) {
    ASSERTMSG(TemplatesEquipmentCanApply(agentId, data, nullptr, nullptr),
              "TemplatesEquipmentCanApply(agentId, data)");
    // The check below compacts the pieces in place, so it works on a copy and the caller's
    // template stays as it was. It also bounds itemCount for the loop.
    AccountTemplateEquipData pieces = data;
    if (const u32 dropped = TemplatesPvpEquipCheck(&pieces))
        LogPrintfA(2, "Templates: %u pieces of the equipment template cannot be made", dropped);
    const u32 inventory = GmItemGetAgentInventory(agentId);
    const bool controlled = agentId == Char().charCliAgentGetControlled();
    for (u32 i = 0; i < pieces.itemCount; ++i) {
        const AccountTemplateEquipItem &item = pieces.item[i];
        const u32 worn = Items().itemCliInventoryGetEquipped(inventory, item.equipSlot, nullptr);
        if (worn) {
            const UiItemData *itemData = Items().itemCliGetData(worn);
            // Ordinary equipment is never replaced.
            if (!itemData || !(itemData->flags & ITEM_FLAG_PVP)) continue;
        }
        // Index 0 means the template names no item of its own. For the controlled character the
        // worn PvP piece then supplies it: if the worn piece has index 120, item 120 is requested
        // with the template's upgrades and dye.
        u32 index = item.pvpItemIndex;
        if (!index && worn && controlled) index = Items().itemCliGetPvpItemIndex(worn);
        // With neither a named nor a worn PvP item there is nothing to base the request on. For
        // another agent the request goes out with index 0.
        if (controlled && !index) continue;
        Items().itemCliCreatePvpItem(inventory, index, item.unlockCount, item.unlockId, item.dyeColor, item.equipSlot,
                                     CREATE_FLAG);
    }
}

const TextCoded *TemplatesGetApplyErrorText(u32 agentId, u32 errorFlags, u32 primary, u32 secondary) {
    ASSERTMSG(primary < CHAR_PROFESSIONS, "primary < CHAR_PROFESSIONS");
    ASSERTMSG(secondary < CHAR_PROFESSIONS, "secondary < CHAR_PROFESSIONS");
    // The primary profession outranks the secondary: flags 0x12 give this text. Parameter 10 is
    // the demanded profession, 11 the agent's own and 12 its name.
    if (errorFlags & TEMPLATES_APPLY_ERROR_PROFESSION) {
        ASSERTMSG(agentId, "agentId");
        const u32 agentProfession = Char().charCliAgentGetPrimaryProfession(agentId);
        const wchar *name = Char().charCliAgentGetName(agentId);
        return TextEncode(TEXT_ERROR_PROFESSION,
                          {TextParamCoded(10, TextEncodeId(ConstCharGetProfessionName(primary))),
                           TextParamCoded(11, TextEncodeId(ConstCharGetProfessionName(
                                                  agentProfession < CHAR_PROFESSIONS ? agentProfession : 0))),
                           TextParamCoded(12, name ? name : u"")});
    }
    // A refusal for location alone, or one without flags, has no words here and stops at this
    // assertion; callers must filter those out.
    ASSERTMSG(errorFlags & TEMPLATES_APPLY_ERROR_SECONDARY, "errorFlags & TEMPLATES_APPLY_ERROR_SECONDARY");
    ASSERTMSG(agentId == Char().charCliAgentGetControlled(), "agentId == CharCliAgentGetControlled()");
    ASSERTMSG(secondary, "secondary");
    return TextEncode(TEXT_ERROR_SECONDARY, {TextParamCoded(10, TextEncodeId(ConstCharGetProfessionName(secondary)))});
}

const TextCoded *TemplatesGetTypeText(u32 store, u32 type) {
    ASSERTMSG(store == ACCOUNT_TEMPLATE_STORE_LOCAL, "store == ACCOUNT_TEMPLATE_STORE_LOCAL");
    switch (type) {
    case ACCOUNT_TEMPLATE_TYPE_SKILL: return TextEncodeId(TEXT_TYPE_SKILL);
    case ACCOUNT_TEMPLATE_TYPE_EQUIP: return TextEncodeId(TEXT_TYPE_EQUIP);
    }
    FATAL("No valid case for switch variable 'type'");
}

// Follows the link of a flagged skill, where a linkedSkill equal to SKILLS means there is none,
// and then maps 3068 to 411. A link that leads to 3068 therefore also ends at 411. Zero and ids
// beyond the table skip the lookup.
u32 TemplatesSkillNormalize(u32 skillId) {
    if (skillId && skillId < SKILLS) {
        const ConstSkill *row = ConstSkillGet(skillId);
        if (row && (row->flags & SKILL_FLAG_PVP_VERSION) && row->linkedSkill != SKILLS) skillId = row->linkedSkill;
    }
    return skillId == SKILL_SHARED_OLD ? SKILL_SHARED_NEW : skillId;
}

void TemplatesSkillsCapture(u32 agentId, AccountTemplateSkillData *data) {
    ASSERTMSG(data, "data");
    *data = AccountTemplateSkillData{};
    data->profPrimary = Char().charCliAgentGetPrimaryProfession(agentId);
    data->profSecondary = Char().charCliAgentGetProfessionSecondary(agentId);
    u32 cursor = 0, attribute = 0, rank = 0;
    while (Char().charCliAgentEnumAttributes(agentId, &cursor, &attribute, &rank)) {
        // Unranked attributes would use up places in the template without adding anything.
        if (rank < 1) continue;
        if (data->attribCount >= ACCOUNT_TEMPLATE_ATTRIBS) {
            // A template holds twelve ranked attributes; the rest stays with the character.
            LogPrintfA(2, "Templates: agent %u has more than %u ranked attributes", agentId, ACCOUNT_TEMPLATE_ATTRIBS);
            break;
        }
        data->attrib[data->attribCount] = attribute;
        data->attribValue[data->attribCount] = rank;
        ++data->attribCount;
    }
    for (u32 hotkey = 0; hotkey < ACCOUNT_TEMPLATE_SKILLS; ++hotkey) {
        u32 skill = 0, copy = 0;
        Char().charCliSkillHotkeyGet(agentId, hotkey, &skill, &copy);
        data->skill[hotkey] = TemplatesSkillNormalize(skill);
    }
    // Done last, once the attributes and skills are in place.
    AccountCliTemplateSkillClearUnusedSecondary(data);
}

// Compacts the valid pieces to the front in their order. Of three pieces whose second has dye 1,
// the third moves to index 1, itemCount becomes 2 and the answer is 1.
u32 TemplatesPvpEquipCheck(AccountTemplateEquipData *data) {
    ASSERTMSG(data, "data");
    const u32 count = data->itemCount < ACCOUNT_TEMPLATE_ITEMS ? data->itemCount : ACCOUNT_TEMPLATE_ITEMS;
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i) {
        const AccountTemplateEquipItem &item = data->item[i];
        // Item index 0 passes. The upgrade count is tested here, before the loop below uses it to
        // index unlockId.
        bool valid = item.equipSlot < EQUIP_SLOTS && item.pvpItemIndex < ITEM_PVP_ITEM_COUNT &&
                     item.unlockCount <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS && item.dyeColor < ITEM_VALUES &&
                     item.dyeColor != 1;
        for (u32 u = 0; valid && u < item.unlockCount; ++u) valid = item.unlockId[u] < ITEM_PVP_UNLOCK_COUNT;
        // kept never runs ahead of i, so the copy cannot overwrite a piece still to be read.
        if (valid) data->item[kept++] = item;
    }
    // Counts from the stored itemCount, so pieces beyond the array's capacity are reported too: a
    // count of 9 with seven valid pieces gives 2.
    const u32 dropped = data->itemCount - kept;
    for (u32 i = kept; i < ACCOUNT_TEMPLATE_ITEMS; ++i) data->item[i] = AccountTemplateEquipItem{};
    data->itemCount = kept;
    return dropped;
}
