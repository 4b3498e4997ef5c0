// What a character wears and holds: equipment into the composite's slots, the hands and the stance they
// give, displayed and sheathed weapons, models attached to action points (link objects), morphs, the talk
// deformer and the character's own sounds, armour flags for the gear sounds.
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/pool.h"
#include "engine/model/mdlload.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avsound.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsapi.h"
#include "game/composite/cpsbase.h"
#include "game/item/cli/itcliapi.h"

#include <new>

namespace {

constexpr const char *LINK_TAG = "IAgentView::LinkObject";
// Stands in when the character's animation table is absent or lacks the wanted point.
constexpr u32 POINT_FALLBACK = 0x8EBF;
constexpr u32 POINT_RIGHT_HAND = 0x5F19EA9B;
constexpr u32 POINT_LEFT_HAND = 0x932B878;

CPool &LinkPool() {
    static CPool pool;
    return pool;
}

// Kinds 4, 5 and 7 hang one model in each hand. The count must stay within the two model and point
// places of a link object and match the index cases in KindPoint.
u32 ModelCount(i32 kind) {
    return kind == 4 || kind == 5 || kind == 7 ? 2 : 1;
}

// Picks the action point for one model of a link object. For the paired kinds, index 0 is the left
// hand and index 1 the right; kinds not listed ask the attached model for its own point.
u32 KindPoint(const AvChar *c, i32 kind, u32 index, HModel attached) {
    u32 point;
    switch (kind) {
    case 0:
    case 9: point = POINT_RIGHT_HAND; break;
    case 2: point = 0x9A20; break;
    case 3: point = 0x8EBF; break;
    case 4:
    case 5:
    case 7: point = index == 0 ? POINT_LEFT_HAND : POINT_RIGHT_HAND; break;
    case 8: point = POINT_LEFT_HAND; break;
    case 10: point = 0x2AE38F; break;
    default: point = attached ? ModelGetLinkActionPoint(attached) : 0; break;
    }
    const CCharAnimTable *table = AvCharAnimTable(c);
    if (point == 0 || !table || !CharAnimHasActionPoint(table, point)) point = POINT_FALLBACK;
    return point;
}

// Takes the models off the character, then the object out of the list, and last ends its life by
// hand, since it was built by placement new in pool memory. The pointer is dead afterwards, so
// loops must fetch the next object first.
void ReleaseLinkObject(AvChar *c, AvLinkObject *object) {
    for (u32 i = 0; i < 2; ++i) {
        if (!object->models[i]) continue;
        if (c->m_model) ModelUnlink(c->m_model, object->points[i], object->models[i]);
        ManagerDeferClose(object->models[i]);
        object->models[i] = nullptr;
    }
    object->link.Unlink();
    object->~AvLinkObject();
    LinkPool().Free(object);
}

// Stops the emitters and waits for the longest time they report before releasing. Meanwhile the
// object stays in the character's list, marked as fading; with immediate set, or no time to wait,
// it goes at once.
void DetachObject(AvChar *c, AvLinkObject *object, bool immediate) {
    f32 longest = 0;
    for (HModel model : object->models)
        if (model) longest = std::max(longest, g_avMapSeam.Get()->modelStopEmitters(model, 1));
    if (!immediate && longest > 0) {
        // The particles die out first; the removal timer takes the object afterwards.
        object->fading = true;
        AvCharArmTrigger(c, AV_CHAR_TRIGGER_LINK_FADED, longest, object);
        return;
    }
    ReleaseLinkObject(c, object);
}

// Bits 16 to 30 of the status, taken as one number. Nonzero means a displayed weapon takes
// precedence over sheathing.
u32 WeaponMode(const AvChar *c) {
    return (c->m_dataVisible.status >> 16) & 0x7FFF;
}

void RestartInStance(AvChar *c, u32 stance) {
    AvCharSetStance(c, stance);
}

} // namespace

// ---- link objects -----------------------------------------------------------------------------------------

AvLinkObject *AvCharAttach(AvChar *c, i32 kind, i32 key, u32 fileId, f32 scale, u32 flags) {
    // Nothing hangs on a dead character, nor on one without a model (no graphics device).
    if ((c->m_viewFlags & AV_CHAR_VIEW_DEAD) || !c->m_model) return nullptr;
    wchar path[3];
    AvArchivePath(fileId, path);
    // Flag 2 skips the preload; without it, a failed preload attaches nothing.
    if (!(flags & 2) && !ModelPreload(path)) return nullptr;
    // Flag 1 allows one object per kind and key. A fading one does not count, so a replacement can
    // be attached while its particles die out.
    if (flags & 1)
        for (AvLinkObject *o = c->m_linkObjects.Head(); o; o = c->m_linkObjects.Next(o))
            if (o->kind == kind && o->key == key && !o->fading) return nullptr;
    // A positive base scale other than 1 on the character's model replaces the caller's scale
    // instead of multiplying it: 1 passed in with a base of 1.5 gives 1.5.
    if (c->m_model) {
        const f32 linkScale = ModelGetBaseScale(c->m_model);
        if (linkScale != 1 && linkScale > 0) scale = linkScale;
    }
    auto *object = new (LinkPool().Alloc(sizeof(AvLinkObject), LINK_TAG)) AvLinkObject();
    object->kind = kind;
    object->key = key;
    c->m_linkObjects.LinkTail(object);
    for (u32 i = 0; i < ModelCount(kind); ++i) {
        HModel model = ModelCreate(path, c->m_position, 0, nullptr);
        // A model that cannot be created leaves its place null, which the detach and release code
        // skips. The object is returned all the same.
        if (!model) continue;
        if (scale != 0 && scale != 1) ModelSetScale(model, scale);
        ModelSetRenderGroup(model, 2);
        object->models[i] = model;
        // The point is remembered because ModelUnlink needs the same one later, when the animation
        // table that chose it may have been replaced.
        object->points[i] = KindPoint(c, kind, i, model);
        if (c->m_model) ModelLink(c->m_model, object->points[i], model, 0);
    }
    return object;
}

void AvCharDetach(AvChar *c, i32 kind, i32 key) {
    for (AvLinkObject *o = c->m_linkObjects.Head(); o;) {
        // Read ahead, because DetachObject may free the current object.
        AvLinkObject *next = c->m_linkObjects.Next(o);
        if (o->kind == kind && o->key == key && !o->fading) DetachObject(c, o, false);
        o = next;
    }
}

void AvCharDetachKind(AvChar *c, i32 kind) {
    for (AvLinkObject *o = c->m_linkObjects.Head(); o;) {
        AvLinkObject *next = c->m_linkObjects.Next(o);
        if (o->kind == kind && !o->fading) DetachObject(c, o, false);
        o = next;
    }
}

// Spares the objects of the given kind. Fading objects are left to their timers unless immediate
// is set, in which case they are released too.
void AvCharDetachAllBut(AvChar *c, bool immediate, i32 kind) {
    for (AvLinkObject *o = c->m_linkObjects.Head(); o;) {
        AvLinkObject *next = c->m_linkObjects.Next(o);
        if (o->kind != kind && !(o->fading && !immediate)) DetachObject(c, o, immediate);
        o = next;
    }
}

// Looks for the pointer in the list before using it, since the object may have been released
// between arming the timer and its firing.
void AvCharLinkFaded(AvChar *c, AvLinkObject *object) {
    for (AvLinkObject *o = c->m_linkObjects.Head(); o; o = c->m_linkObjects.Next(o))
        if (o == object) {
            ReleaseLinkObject(c, o);
            return;
        }
}

// Takes fading objects as well and does not wait for particles. It needs the model the objects
// were linked to, so call it before the model is replaced.
void AvCharReleaseLinkObjects(AvChar *c) {
    while (AvLinkObject *o = c->m_linkObjects.Head()) ReleaseLinkObject(c, o);
}

// A negative kind counts the whole list. Objects still fading are included.
u32 AvCharLinkObjectCount(const AvChar *c, i32 kind) {
    u32 n = 0;
    for (AvLinkObject *o = c->m_linkObjects.Head(); o; o = c->m_linkObjects.Next(o))
        if (kind < 0 || o->kind == kind) ++n;
    return n;
}

// Frees the storage without unlinking or closing models, so characters must have released their
// link objects beforehand.
void AvCharLinkPoolRelease() {
    LinkPool().FreeAll(LINK_TAG);
}

// ---- hands and equipment ----------------------------------------------------------------------------------

void AvCharSetSlot(AvChar *c, u32 slot, u32 itemId) {
    // The character's own composite is updated even during a morph, so AvCharUnmorph finds current
    // equipment in it. The morph composite takes the two hand slots and no others.
    if (c->m_composite) CompositeSetSlotItem(c->m_composite, slot, itemId, 0);
    if (slot < 2 && c->m_morphComposite) CompositeSetSlotItem(c->m_morphComposite, slot, itemId, 0);
}

// Records both hands and derives stance and sound class from the pair, which is why callers
// changing one hand pass the other along. An item without data counts as an empty hand. The
// composite's slots are not touched here.
void AvCharSetHands(AvChar *c, u32 mainItem, u32 offItem) {
    const ItemCliData *main = mainItem ? ItemCliGetData(mainItem) : nullptr;
    const ItemCliData *off = offItem ? ItemCliGetData(offItem) : nullptr;
    c->m_mainItem = (u16)(main ? mainItem : 0);
    c->m_offItem = (u16)(off ? offItem : 0);
    c->m_mainType = (u8)(main ? main->type : AV_ITEM_TYPE_EMPTY);
    c->m_offType = (u8)(off ? off->type : AV_ITEM_TYPE_EMPTY);
    const bool twoHanded = main && (main->flags & ITEM_FLAG_TWO_HANDED);
    u32 stance = 0, sound = 0;
    AvCharStanceFromItems(c->m_mainType, c->m_offType, twoHanded, main ? AvItemTypeSoundClass(main->type) : 0,
                          &stance, &sound);
    c->m_weaponSoundClass = (u8)sound;
    RestartInStance(c, stance);
}

void AvCharUpdateWeaponDisplay(AvChar *c) {
    // Kinds 7 to 10 are shared with AvCharUpdateSheathing, so this also clears what that function
    // attached.
    for (i32 kind = 7; kind <= 10; ++kind) AvCharDetachKind(c, kind);
    const u32 status = c->m_dataVisible.status;
    // The low byte of the weapon mode drives the main hand and the seven bits above it the off
    // hand: status 0x02030000 gives mode 3 and offMode 2.
    const u32 mode = (status >> 16) & 0xFF, offMode = (status >> 24) & 0x7F;
    const bool emptyHands = c->m_mainType == AV_ITEM_TYPE_EMPTY && c->m_offType == AV_ITEM_TYPE_EMPTY;
    if (emptyHands && mode != 5) return;
    // With no mode bits set, or main type 6, the real items go back into the slots and the stance
    // is derived from them again.
    if (c->m_mainType == 6 || !(status & 0x7FFF0000)) {
        AvCharSetSlot(c, 0, c->m_mainItem);
        AvCharSetSlot(c, 1, c->m_offItem);
        AvCharSetHands(c, c->m_mainItem, c->m_offItem);
        return;
    }
    u32 stance = 0, mainFile = 0, offFile = 0;
    i32 offKind = 8;
    switch (mode) {
    case 1: stance = 11, mainFile = 369360; break;
    case 2: stance = 1, mainFile = 369359, offKind = 10, offFile = 369356; break;
    case 3:
        // Mode 3 applies to main types 2 and 27; for others the slots and stance stay as they
        // were.
        if (c->m_mainType != 2 && c->m_mainType != 27) return;
        stance = 1, mainFile = 14392;
        break;
    case 4: stance = 9, mainFile = 14392, offFile = 158394; break;
    case 5: stance = 2, mainFile = 14392; break;
    default: break;
    }
    // Runs after the switch so that the off-hand mode wins: mode 2 alone puts file 369356 on kind
    // 10, but with offMode 1 it becomes 175885 on kind 8.
    if (offMode == 1) offFile = 175885, offKind = 8;
    if (offMode == 2 && c->m_mainType == 2) stance = 9, offFile = 230701, offKind = 8;
    AvLinkObject *mainModel = mainFile ? AvCharAttach(c, 9, 0, mainFile, 1, 2) : nullptr;
    AvLinkObject *offModel = offFile ? AvCharAttach(c, offKind, 0, offFile, 1, 2) : nullptr;
    // A hand slot is emptied only if its replacement was attached. Where AvCharAttach refuses, as
    // for a dead character, the real item stays visible.
    AvCharSetSlot(c, 0, mainModel ? 0 : c->m_mainItem);
    AvCharSetSlot(c, 1, offModel ? 0 : c->m_offItem);
    // Zero means the mode chose no stance, and the current one is kept.
    if (stance) RestartInStance(c, stance);
}

void AvCharUpdateSheathing(AvChar *c) {
    // A displayed weapon uses the same link kinds, so going on would remove it.
    if (WeaponMode(c)) return;
    for (i32 kind = 7; kind <= 10; ++kind) AvCharDetachKind(c, kind);
    if (c->m_mainType == AV_ITEM_TYPE_EMPTY) return;
    if (c->m_mainType == 6 || !(c->m_dataVisible.status & 0x8000)) {
        AvCharSetSlot(c, 0, c->m_mainItem);
        return;
    }
    // The slot is emptied before the lookup, so a type with no row below shows nothing in the main
    // hand.
    AvCharSetSlot(c, 0, 0);
    // Main item type, link kind and model file. Type 32 uses kind 7 and so gets two models of file
    // 164529, one per hand; the kind 8 rows go to the left hand and the kind 9 rows to the right.
    static constexpr struct {
        u8 type;
        i8 kind;
        u32 file;
    } SHEATHED[] = {{2, 9, 153621},  {5, 8, 153624},  {15, 8, 153627}, {22, 9, 153630}, {26, 9, 153633},
                    {27, 9, 153636}, {32, 7, 164529}, {35, 8, 265607}, {36, 9, 265608}};
    for (const auto &row : SHEATHED)
        if (row.type == c->m_mainType) AvCharAttach(c, row.kind, 0, row.file, 1, 2);
}

bool AvCharEquip(AvChar *c, u32 slot, u32 itemId) {
    // An item that fails validation changes nothing on the character.
    if (!ItemCliValidate(itemId)) {
        AvLogAgent(2, c->m_agentId, u"(AgentId=%d) equipped unreported item #%d", (int)c->m_agentId,
                   (int)itemId);
        return false;
    }
    // The hands are recorded first, because both update functions read the item types from there.
    // They then decide what the slots show, in place of the plain slot change at the end.
    if (slot == 0 || slot == 1) {
        AvCharSetHands(c, slot == 0 ? itemId : c->m_mainItem, slot == 1 ? itemId : c->m_offItem);
        if (WeaponMode(c)) {
            AvCharUpdateWeaponDisplay(c);
            return true;
        }
        if (slot == 0 && (c->m_dataVisible.status & 0x8000)) {
            AvCharUpdateSheathing(c);
            return true;
        }
    }
    if (slot < COMPOSITE_EQUIP_SLOTS) AvCharSetSlot(c, slot, itemId);
    return true;
}

void AvCharUnequip(AvChar *c, u32 slot) {
    // An already empty main hand skips the stance change, while slot 1 always goes through it.
    const bool hand = (slot == 0 && c->m_mainType != AV_ITEM_TYPE_EMPTY) || slot == 1;
    if (hand) AvCharSetHands(c, slot == 0 ? 0 : c->m_mainItem, slot == 1 ? 0 : c->m_offItem);
    if (hand && WeaponMode(c)) {
        AvCharUpdateWeaponDisplay(c);
        // Needed after the update, which returns early for two empty hands in modes other than 5
        // and would leave the old item in the slot.
        AvCharSetSlot(c, slot, 0);
        return;
    }
    if (slot == 0 && (c->m_dataVisible.status & 0x8000)) {
        AvCharUpdateSheathing(c);
        return;
    }
    if (slot < COMPOSITE_EQUIP_SLOTS) AvCharSetSlot(c, slot, 0);
}

u32 AvCharGetArmorFlags(const AvChar *c, u32 slot) {
    u32 f = 0;
    if (c->m_player && c->m_composite)
        f = CompositeGetSlotClassFlags(c->m_composite, slot);
    else if (c->m_model)
        f = ModelGetClassFlags(c->m_model);
    // Pairs of result bit and source bit. Source bits 11 and 4 give result bits 1 and 5, or 0x22.
    static constexpr u8 MAP[][2] = {{0, 0}, {1, 11}, {2, 10}, {4, 13}, {5, 4},
                                    {6, 3}, {7, 7},  {8, 8},  {9, 14}};
    u32 result = 0;
    for (const auto &m : MAP)
        if (f & (1u << m[1])) result |= 1u << m[0];
    // 8 is bit 3, which no row produces, so it stands apart as the answer when nothing matched.
    if (result == 0 && !(f & (1u << 14))) result = 8;
    return result;
}

// ---- morphs -----------------------------------------------------------------------------------------------

void AvCharMorph(AvChar *c, u32 modelId) {
    c->m_morphModel = (i32)modelId;
    // Must come before the model changes, as the links are undone on the model the character has
    // now.
    AvCharReleaseLinkObjects(c);
    if (c->m_morphAnimTable) CharAnimTableRelease(c->m_morphAnimTable);
    c->m_morphAnimTable = nullptr;
    if (c->m_morphComposite) HandleClose(c->m_morphComposite);
    c->m_morphComposite = nullptr;
    c->m_viewFlags &= ~AV_CHAR_VIEW_HIT_FLASH;
    HModel model = nullptr;
    f32 scale = 1;
    c->m_morphComposite =
        CompositeMonsterCreateForAgent(c->m_agentId, modelId, c->m_position, &model, &scale);
    scale = AvCharCheckScale(c, scale);
    // If no model came back, the character keeps its present one and has no morph animation table.
    // The local handle is closed only after the agent and the table lookup have used it.
    if (model) {
        AvAgentSetModel(c, model);
        c->m_morphAnimTable = CharAnimTableGet(model, (c->m_classFlags & 0x200) != 0);
        HandleClose(model);
    }
    AvAgentSetScale(c, scale, false);
    // The new composite has not been given the hand items yet, so they are set again here.
    AvCharSetSlot(c, 0, c->m_mainItem);
    AvCharSetSlot(c, 1, c->m_offItem);
    // Kind 15 is played if the morph's table has it for the current stance; otherwise an idle is
    // chosen.
    if (c->m_morphAnimTable && CharAnimResolve(c->m_morphAnimTable, c->m_stance, 15).found)
        AvCharPlayKind(c, 15);
    else
        AvCharPlayKind(c, AvCharChooseIdleKind(c));
    // Both run last, since they hang models on the new model and may empty the slots just filled.
    // With a weapon mode set, the second one does nothing.
    AvCharUpdateWeaponDisplay(c);
    AvCharUpdateSheathing(c);
}

// Releases the links while the morph's model is still in place, then returns to the model of the
// character's own composite. Clearing the morph composite first means the slot changes below reach
// the own composite alone.
void AvCharUnmorph(AvChar *c) {
    AvCharReleaseLinkObjects(c);
    if (c->m_morphAnimTable) CharAnimTableRelease(c->m_morphAnimTable);
    c->m_morphAnimTable = nullptr;
    if (c->m_morphComposite) HandleClose(c->m_morphComposite);
    c->m_morphComposite = nullptr;
    ASSERTMSG(c->m_composite, "m_composite");
    HModel model = CompositeGetModel(c->m_composite);
    AvAgentSetModel(c, model);
    if (model) {
        AvAgentSetScale(c, ModelGetScale(model), false);
        HandleClose(model);
    }
    c->m_morphModel = 0;
    AvCharPlayKind(c, AvCharChooseIdleKind(c));
    AvCharUpdateWeaponDisplay(c);
    AvCharUpdateSheathing(c);
}

// Builds a separate figure at the origin and hands model and composite to the caller. A morph
// takes precedence over the player's look; other characters are built from their class. Both
// results start as null, so callers must expect a null model.
void AvCharMakeDoll(AvChar *c, HModel *model, void **composite) {
    *model = nullptr;
    *composite = nullptr;
    f32 scale = 1;
    if (c->m_morphModel) {
        *composite =
            CompositeMonsterCreateForAgent(c->m_agentId, (u32)c->m_morphModel, {0, 0, 0}, model, &scale);
    } else if (c->m_player) {
        const u32 *record = CharCliClassGetData((u32)c->m_charClass);
        *composite =
            CompositePlayerCreate(0, 1, record ? record[CHAR_DATA_APPEARANCE] : 0, {0, 0, 0}, model, &scale);
        // Copies what the slots hold now, so a hand emptied for a displayed weapon is empty on the
        // doll as well.
        for (u32 slot = 0; slot < COMPOSITE_EQUIP_SLOTS && c->m_composite && *composite; ++slot)
            CompositeSetSlotItem(*composite, slot, CompositeGetSlotItem(c->m_composite, slot), 0);
    } else {
        *composite =
            CompositeMonsterCreateForAgent(c->m_agentId, (u32)c->m_charClass, {0, 0, 0}, model, &scale);
    }
    if (*model) ModelPlaySequence(*model, AV_DOLL_SEQUENCE, 0);
}

// ---- talk and sounds --------------------------------------------------------------------------------------

void AvCharStartLipSync(AvChar *c, void *sound) {
    if (c->m_lipSyncSound) AvCharStopLipSync(c);
    ASSERTMSG(!c->m_lipSyncSound, "!m_lipSyncSound");
    // A handle of its own, because m_charSound may hold the same sound and each of the two is
    // closed separately.
    c->m_lipSyncSound = HandleDuplicate(sound);
    if (c->m_model) ModelPlayDeformers(c->m_model, AV_TALK_DEFORMER, 0, 0);
}

void AvCharStopLipSync(AvChar *c) {
    if (!c->m_lipSyncSound) return;
    // Ends the sound as well as the mouth movement.
    if (SndIsPlaying((HSound)c->m_lipSyncSound)) SndStop((HSound)c->m_lipSyncSound, 0);
    HandleClose(c->m_lipSyncSound);
    c->m_lipSyncSound = nullptr;
    if (c->m_model) ModelStopDeformers(c->m_model, AV_TALK_DEFORMER);
}

void AvCharPlaySound(AvChar *c, const wchar *file, u32 flags) {
    if (c->m_charSound) {
        // One sound at a time: a request made while the last is still playing is dropped, not
        // queued. A finished sound's handle is closed before the next starts.
        if (SndIsPlaying((HSound)c->m_charSound)) return;
        HandleClose(c->m_charSound);
        c->m_charSound = nullptr;
    }
    // The handle is needed to track the sound, so the no-handle flag is removed. 0x10000 asks this
    // function for lip sync and is not passed on to the sound call.
    u32 playFlags = flags & ~(SND_FLAG_NO_HANDLE | 0x10000u);
    if (c->m_player) playFlags |= SND_FLAG_PRIORITY;
    const GrVec3 &p = c->m_position;
    HSound sound = SndPlayAt(file, playFlags, MathVec3{p.x, p.y, p.z}, 0);
    if (!sound) return;
    c->m_charSound = sound;
    if (flags & 0x10000) AvCharStartLipSync(c, sound);
}
