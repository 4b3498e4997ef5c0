/*
 * Keeps the player's creation choices and queues the requests that carry them to the game server.
 * Appearance changes stay local: they edit one packed word out of a table with a word per race,
 * sex and profession. Profession and colour choices share a single pending flag: a request sets
 * it, the OnProfessionChanged, OnItemAdded and OnItemRemoved answers clear it, and Tick sends what
 * had to wait. CanCreate is derived from the same flag and queues, so state must be updated before
 * the broadcasts that make pages read it. The free functions at the end convert between choice
 * indexes and stored values and draw random starting looks.
 */
#include "game/ui/char/crcontext.h"

#include "base/core/assert.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclireq.h"
#include "game/composite/cpsapi.h"
#include "game/const/constcolorhair.h"
#include "game/const/constcolorskin.h"
#include "game/const/programmer/constchar.h"
#include "game/const/tool/constitemcolor.h"
#include "game/item/cli/itcliapi.h"
#include "game/pref/prapi.h"
#include "game/ui/uiicon.h"

namespace {

// The item equip slot of each creation slot (9: none).
constexpr u32 s_equipSlots[EQUIPMENT_SLOTS] = {4, 2, 3, 6, 5, 0, 1, 9, 9};
// Must equal the 9 entries of s_equipSlots, since the loops below recognise slots without
// equipment by comparing with it.
constexpr u32 NO_EQUIP_SLOT = ITEM_EQUIP_SLOTS;

// The music of the profession page, by profession 1..10.
constexpr u32 s_professionMusic[CHAR_CREATE_PROFESSIONS] = {0,          0xbd8403a2, 0xbfc032e8, 0x84342cb6,
                                                            0x4362d1c8, 0xc7b94686, 0x57339eec, 0xa068cdb1,
                                                            0xd22a5138, 0xbd6a64dc, 0xbec4444d};
constexpr i32 MUSIC_PROFESSION = 4;
constexpr u32 STATE_PROFESSION = 1;

// Flag preferences creation sets when it starts and when the kind of character is chosen (what they mean
// belongs to the preference table).
constexpr u32 PREF_FLAG_CREATE_13 = 13, PREF_FLAG_CREATE_PVP = 14, PREF_FLAG_CREATE_15 = 15,
              PREF_FLAG_CREATE_16 = 16;

// Composite part types of faces and hair styles, by sex.
constexpr u32 PARTS_FACE_FEMALE = 10, PARTS_FACE_MALE = 11, PARTS_HAIR_FEMALE = 12, PARTS_HAIR_MALE = 13;

// The value travels in the pointer argument itself, not behind it, so a receiver casts the pointer
// back to a number and must not dereference it.
void Broadcast(u32 msg, unsigned_ptr data = 0) {
    FrameBroadcastMessage(msg, (void *)data, nullptr);
}

// Unsigned subtraction keeps the result right when the millisecond clock wraps: from 0xFFFFFFF0 to
// 0x10 gives 0x20, 32 ms.
u32 Since(u32 then) {
    return TimeGetMs() - then;
}

u32 CompositeCount(u32 type, u32 race, u32 profession) {
    u32 count = 0;
    CompositeGetIds(type, race, profession, &count);
    return count;
}

// A non-zero sex selects the female part type, here and in HairStyleCount.
u32 FaceCount(u32 race, u32 sex, u32 profession) {
    return CompositeCount(sex ? PARTS_FACE_FEMALE : PARTS_FACE_MALE, race, profession);
}

u32 HairStyleCount(u32 race, u32 sex, u32 profession) {
    return CompositeCount(sex ? PARTS_HAIR_FEMALE : PARTS_HAIR_MALE, race, profession);
}

u32 HairColorCount(u32 race, u32 sex, u32 profession) {
    u32 count = 0;
    ConstColorHairGet(race, sex, profession, &count);
    return count;
}

u32 SkinColorCount(u32 race, u32 sex, u32 profession) {
    u32 count = 0;
    ConstColorSkinGet(race, sex, profession, &count);
    return count;
}

// Replaces one property's bits of a packed appearance word.
u32 WithProperty(u32 word, u32 property, u32 value) {
    // Encoding all ones yields the property's whole bit field, which serves as the mask to clear.
    // This relies on the encoder cutting a value to its own field; otherwise neighbouring
    // properties would be wiped.
    return (word & ~CharCliAppearanceEncode(property, (u32)-1)) | CharCliAppearanceEncode(property, value);
}

} // namespace

// ---- the context
// -----------------------------------------------------------------------------------------------

CharCreateContext::CharCreateContext(u32 sceneFrame) : m_sceneFrame(sceneFrame) {
    PrefSetFlag(PREF_FLAG_CREATE_13, 1);
    PrefSetFlag(PREF_FLAG_CREATE_15, 0);
    PrefSetFlag(PREF_FLAG_CREATE_16, 0);
    // The gender given to the text system has to follow m_sex, here and in SetSex.
    m_sex = RandNext() & 1;
    TextSetGender(m_sex);
    // Every combination gets its look up front, 3 * 2 * 11 = 66 words, so switching race, sex or
    // profession back and forth returns to the same character, edits included.
    for (u32 race = 0; race < CHAR_CREATE_RACES; ++race)
        for (u32 sex = 0; sex < 2; ++sex)
            for (u32 profession = 0; profession < CHAR_CREATE_PROFESSIONS; ++profession)
                Word(race, sex, profession) = CharCreateRandomAppearance(race, profession, sex);
    // One colour is drawn for all slots, so the starting outfit matches.
    const u32 color = CharCreateRandomItemColor();
    for (SlotRequest &slot : m_slots) slot.color = color;
}

// Changes the option bit directly, so no options message goes out; pages learn of the new kind
// through the state message.
void CharCreateContext::StartRoleplay() {
    m_options &= ~CHAR_CREATE_OPTION_PVP;
    PrefSetFlag(PREF_FLAG_CREATE_PVP, 0);
    SetState(0);
}

void CharCreateContext::StartPvp() {
    m_options |= CHAR_CREATE_OPTION_PVP;
    PrefSetFlag(PREF_FLAG_CREATE_PVP, 1);
    SetState(0);
}

// The starting value 6 lies outside the valid states, so the first SetState(0) counts as a change
// and is broadcast. Setting the current state again does nothing. The range is tested again after
// the assert so that a bad state is ignored wherever execution continues past it.
void CharCreateContext::SetState(u32 state) {
    ASSERTMSG(state < CREATE_STATES, "state < CREATE_STATES");
    if (state >= CREATE_STATES || state == m_state) return;
    m_state = state;
    Broadcast(CHAR_CREATE_MSG_STATE);
    if (state == STATE_PROFESSION) SetProfessionMusic();
}

void CharCreateContext::SetProfessionMusic() const {
    if (m_profession < CHAR_CREATE_PROFESSIONS)
        SndSetMusicState(MUSIC_PROFESSION, (i32)s_professionMusic[m_profession]);
}

// Chapters 1 to 3 select races 0 to 2; chapter 0 means none chosen, which keeps the race and drops
// a waiting profession.
void CharCreateContext::SetChapter(u32 chapter) {
    ASSERTMSG(chapter != CHAPTER_4, "chapter != CHAPTER_4");
    if (chapter >= CHAPTER_4) return;
    m_chapter = chapter;
    if (chapter) {
        m_race = chapter - 1;
        u32 &word = Word(m_race, m_sex, m_profession);
        // Only the word now on display is stamped with the race; the rest of its properties stay.
        word = WithProperty(word, CHAR_APPEARANCE_RACE, m_race);
        // A profession of the first chapter's or of this chapter's is kept; any other goes back to the first.
        const u32 own = ConstCharGetProfessionChapter(m_profession);
        const u32 keep = own == 1 || own == chapter ? m_profession : 1;
        // Unlike RequestProfession, this does not test the 50 ms wait: with no request pending the
        // change goes out at once, because the request also carries the chapter.
        if (m_created || m_netRequestPending) {
            m_pendingProfession = keep;
            m_lastProfessionRequestMs = TimeGetMs();
        } else {
            SendProfessionRequest(keep);
        }
    } else {
        m_pendingProfession = CHAR_CREATE_PROFESSION_NONE;
    }
    Broadcast(CHAR_CREATE_MSG_CHAPTER, chapter);
}

// Expects 0 or 1, as Word computes a table index from it. The other sex has its own appearance
// word, so pages must read the whole appearance again on this message; no appearance message
// follows.
void CharCreateContext::SetSex(u32 sex) {
    if (sex == m_sex) return;
    m_sex = sex;
    TextSetGender(sex == 1 ? 1 : 0);
    Broadcast(CHAR_CREATE_MSG_SEX);
}

bool CharCreateContext::IsProfessionAvailable(u32 profession) const {
    const u32 chapter = ConstCharGetProfessionChapter(profession);
    return chapter == 0 || chapter == m_chapter;
}

// Only the latest waiting choice is kept, and each one restarts the wait. With a request sent at 0
// ms and choices at 20 and 60 ms, both wait (20 and 40 ms since the last stamp), and Tick sends
// the second from 110 ms on, once the first request is answered.
void CharCreateContext::RequestProfession(u32 profession) {
    if (m_created || m_netRequestPending ||
        Since(m_lastProfessionRequestMs) < CHAR_CREATE_PROFESSION_WAIT_MS) {
        m_pendingProfession = profession;
        m_lastProfessionRequestMs = TimeGetMs();
        return;
    }
    SendProfessionRequest(profession);
}

void CharCreateContext::SendProfessionRequest(u32 profession) {
    // Cleared before BeginNetRequest, which compares against CanCreate: with a profession still
    // waiting, CanCreate would already be false and the pages would not be told.
    m_pendingProfession = CHAR_CREATE_PROFESSION_NONE;
    m_lastProfessionRequestMs = TimeGetMs();
    BeginNetRequest();
    CharCliSendOut94(IsPvp() ? 0 : m_chapter, profession);
    // The colours go along under the profession's request, without in-flight bits or a new slot
    // time stamp. This also delivers colours that RequestSlot held back for lack of an item.
    for (u32 slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        if (s_equipSlots[slot] != NO_EQUIP_SLOT)
            ItemCliSetCreationColor(s_equipSlots[slot], m_slots[slot].color);
}

// m_profession changes only here, on the server's answer, not when the player chooses. The
// appearance message is needed because another profession means another word of the table. The
// request ends after the new profession is stored, so pages reacting to CanCreate already see it.
void CharCreateContext::OnProfessionChanged(u32 profession) {
    if (profession == 0 || profession >= CHAR_CREATE_PROFESSIONS) return;
    m_profession = profession;
    Broadcast(CHAR_CREATE_MSG_PROFESSION);
    Broadcast(CHAR_CREATE_MSG_APPEARANCE, CHAR_APPEARANCE_PROFESSION);
    EndNetRequest();
    if (m_state == STATE_PROFESSION) SetProfessionMusic();
}

u32 CharCreateContext::GetAppearanceForSex(u32 sex) const {
    return Word(m_race, sex & 1, m_profession);
}

u32 CharCreateContext::GetAppearanceProperty(u32 property) const {
    return CharCliAppearanceDecode(property, GetAppearance());
}

// Takes a choice index, not a stored value. Profession, sex and race are refused because they
// select the word within the table and must agree with its position.
void CharCreateContext::SetAppearanceProperty(u32 property, u32 choice) {
    ASSERTMSG(property < CHAR_APPEARANCES && property != CHAR_APPEARANCE_PROFESSION &&
                  property != CHAR_APPEARANCE_SEX && property != CHAR_APPEARANCE_RACE,
              "property");
    if (property >= CHAR_APPEARANCES || property == CHAR_APPEARANCE_PROFESSION ||
        property == CHAR_APPEARANCE_SEX || property == CHAR_APPEARANCE_RACE)
        return;
    u32 &word = Word(m_race, m_sex, m_profession);
    const u32 race = CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word);
    const u32 value = CharCreateAppearanceEncode(property, choice, race, m_sex, m_profession);
    const u32 changed = WithProperty(word, property, value);
    if (changed == word) return;
    word = changed;
    Broadcast(CHAR_CREATE_MSG_APPEARANCE, property);
}

u32 CharCreateContext::GetSlotColor(u32 slot) const {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return slot < EQUIPMENT_SLOTS ? m_slots[slot].color : 0;
}

void CharCreateContext::SetSlotColor(u32 slot, u32 color) {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    if (slot >= EQUIPMENT_SLOTS || m_slots[slot].color == color) return;
    m_slots[slot].color = color;
    // The colour is stored before the request is made, so a request that has to wait sends
    // whatever colour is current by then.
    m_slots[slot].flags |= 1;
    RequestSlot(slot);
}

bool CharCreateContext::IsSlotBusy(u32 slot) const {
    return slot < EQUIPMENT_SLOTS && ((m_deferredSlots | m_inFlightSlots) & (1u << slot)) != 0;
}

// Slots collect in a bit mask, and every deferral restarts the 500 ms wait. After a send at 0 ms,
// changes at 300 and 700 ms both wait, and Tick sends from 1200 ms on. The caller must have
// checked the slot's range.
void CharCreateContext::RequestSlot(u32 slot) {
    // A PvP slot without an item has nothing to dye; the colour stays in m_slots for the next
    // profession request.
    if (!m_items[slot] && IsPvp()) {
        m_deferredSlots &= ~(1u << slot);
        return;
    }
    if (m_created || m_netRequestPending || Since(m_lastSlotRequestMs) < CHAR_CREATE_SLOT_WAIT_MS) {
        m_deferredSlots |= 1u << slot;
        m_lastSlotRequestMs = TimeGetMs();
        return;
    }
    SendSlotRequest(slot);
}

void CharCreateContext::SendSlotRequest(u32 slot) {
    m_inFlightSlots |= 1u << slot;
    m_lastSlotRequestMs = TimeGetMs();
    BeginNetRequest();
    ItemCliSetCreationColor(s_equipSlots[slot], m_slots[slot].color);
    m_slots[slot].flags = 0;
}

void CharCreateContext::SetOption(u32 bits) {
    const u32 before = m_options;
    m_options |= bits;
    if (m_options != before) Broadcast(CHAR_CREATE_MSG_OPTIONS);
}

void CharCreateContext::ClearOption(u32 bits) {
    const u32 before = m_options;
    m_options &= ~bits;
    if (m_options != before) Broadcast(CHAR_CREATE_MSG_OPTIONS);
}

// Compares CanCreate rather than the flag: a name that becomes valid during a request causes no
// message until EndNetRequest.
void CharCreateContext::SetNameValid(bool valid) {
    const bool before = CanCreate();
    m_nameValid = valid ? 1 : 0;
    if (CanCreate() != before) Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

bool CharCreateContext::CanCreate() const {
    return m_nameValid && !m_netRequestPending && !m_deferredSlots &&
           m_pendingProfession == CHAR_CREATE_PROFESSION_NONE;
}

// Callers must have checked that no request is pending. A pending request forces CanCreate to
// false, so the earlier value alone decides whether it changed.
void CharCreateContext::BeginNetRequest() {
    ASSERTMSG(!m_netRequestPending, "!m_netRequestPending");
    const bool before = CanCreate();
    m_netRequestPending = 1;
    if (before) Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

// Without a pending request this changes nothing and broadcasts nothing, so unrelated item answers
// may call it too.
void CharCreateContext::EndNetRequest() {
    const bool before = CanCreate();
    m_netRequestPending = 0;
    if (CanCreate() != before) Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

void CharCreateContext::OnItemAdded(u32 item) {
    UiIconForgetItem(item);
    const u32 equip = ItemCliGetEquipSlot(item);
    // Items without an equip slot are kept out of the search, as slots 7 and 8 hold the same 9 and
    // slot 7 would match. Equip slot 0, for example, finds creation slot 5.
    for (u32 slot = 0; slot < EQUIPMENT_SLOTS && equip != NO_EQUIP_SLOT; ++slot) {
        if (s_equipSlots[slot] != equip) continue;
        m_items[slot] = item;
        m_inFlightSlots &= ~(1u << slot);
        Broadcast(CHAR_CREATE_MSG_SLOT_ITEM, slot);
        break;
    }
    EndNetRequest();
}

void CharCreateContext::OnItemRemoved(u32 item) {
    UiIconForgetItem(item);
    // Item 0 must not be searched for, since it would match the first empty slot.
    for (u32 slot = 0; slot < EQUIPMENT_SLOTS && item; ++slot) {
        if (m_items[slot] != item) continue;
        m_items[slot] = 0;
        m_inFlightSlots &= ~(1u << slot);
        Broadcast(CHAR_CREATE_MSG_SLOT_ITEM, slot);
        break;
    }
    EndNetRequest();
}

// A waiting profession goes first and holds back the slots, even while its own wait is still
// running.
void CharCreateContext::Tick() {
    if (m_created || m_netRequestPending) return;
    if (m_pendingProfession != CHAR_CREATE_PROFESSION_NONE) {
        if (Since(m_lastProfessionRequestMs) >= CHAR_CREATE_PROFESSION_WAIT_MS)
            SendProfessionRequest(m_pendingProfession);
        return;
    }
    if (m_deferredSlots && Since(m_lastSlotRequestMs) >= CHAR_CREATE_SLOT_WAIT_MS) {
        // The lowest waiting slot goes first: mask 0b10100 sends slot 2, and slot 4 follows at
        // least 500 ms later. The count of trailing zeros is undefined for 0, which the test above
        // excludes. The bit is cleared before sending so that BeginNetRequest can notice CanCreate
        // changing.
        const u32 slot = (u32)__builtin_ctz(m_deferredSlots);
        m_deferredSlots &= ~(1u << slot);
        SendSlotRequest(slot);
    }
}

// ---- slots and appearance
// --------------------------------------------------------------------------------------

u32 CharCreateSlotGetEquipSlot(u32 slot) {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return slot < EQUIPMENT_SLOTS ? s_equipSlots[slot] : NO_EQUIP_SLOT;
}

// Asks the inventory directly instead of the context's m_items; an equipped but hidden item counts
// as none.
u32 CharCreateSlotGetItem(u32 slot) {
    const u32 equip = CharCreateSlotGetEquipSlot(slot);
    const u32 inventory = ItemCliGetPlayerInventoryId();
    if (equip == NO_EQUIP_SLOT || !inventory) return 0;
    bool visible = false;
    const u32 item = ItemCliInventoryGetEquipped(inventory, equip, &visible);
    return visible ? item : 0;
}

u32 CharCreateAppearanceChoiceCount(u32 race, u32 sex, u32 profession, u32 property) {
    switch (property) {
    case CHAR_APPEARANCE_FACE: return FaceCount(race, sex, profession);
    case CHAR_APPEARANCE_HAIR_STYLE: return HairStyleCount(race, sex, profession);
    case CHAR_APPEARANCE_HAIR_COLOR: return HairColorCount(race, sex, profession);
    case CHAR_APPEARANCE_SKIN_COLOR: return SkinColorCount(race, sex, profession);
    default: return 0;
    }
}

// For race 0 the choice index is the stored value; the other races go through their own mapping.
// The choice is not checked against the number of choices.
u32 CharCreateAppearanceEncode(u32 property, u32 choice, u32 race, u32 sex, u32 profession) {
    switch (property) {
    case CHAR_APPEARANCE_HAIR_STYLE:
        return race ? ConstCharEncodeHairStyle(choice, race, profession, sex) : choice;
    case CHAR_APPEARANCE_FACE: {
        // Faces are numbered across the races.
        u32 value = choice;
        // With 8 faces for race 0 and 7 for race 1, choice 3 of race 2 is stored as 3 + 8 + 7 =
        // 18.
        if (race >= 1) value += ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, profession, sex);
        if (race >= 2) value += ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, profession, sex);
        return value;
    }
    case CHAR_APPEARANCE_HAIR_COLOR:
        return race ? ConstCharEncodeHairColor(choice, race, profession) : choice;
    case CHAR_APPEARANCE_SKIN_COLOR:
        return race ? ConstCharEncodeSkinColor(choice, race, profession) : choice;
    default: return choice;
    }
}

// Returns the value itself when no choice matches, so a caller cannot tell a failed lookup from an
// index by the result alone.
u32 CharCreateAppearanceDecode(u32 property, u32 value, u32 race, u32 sex, u32 profession) {
    switch (property) {
    case CHAR_APPEARANCE_HAIR_STYLE: {
        const u32 count = ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_STYLE, race, profession, sex);
        // The mapping is inverted by encoding each choice until one gives the value; the first
        // match wins.
        for (u32 i = 0; i < count; ++i)
            if (ConstCharEncodeHairStyle(i, race, profession, sex) == value) return i;
        return value;
    }
    case CHAR_APPEARANCE_FACE: {
        const u32 c0 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, profession, sex);
        const u32 c1 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, profession, sex);
        const u32 c2 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 2, profession, sex);
        // The face number alone tells the race, so the race argument is not used. With counts 8
        // and 7, value 18 is past both and gives 18 - 8 - 7 = 3.
        if (value < c0) return value;
        if (value < c0 + c1) return value - c0;
        if (value < c0 + c1 + c2) return value - c0 - c1;
        return value;
    }
    case CHAR_APPEARANCE_HAIR_COLOR:
    case CHAR_APPEARANCE_SKIN_COLOR: {
        if (race != 1 && race != 2) return value;
        const u32 count = ConstCharGetAppearanceCount(property, race, profession, sex);
        for (u32 i = 0; i < count; ++i) {
            const u32 encoded = property == CHAR_APPEARANCE_HAIR_COLOR
                                    ? ConstCharEncodeHairColor(i, race, profession)
                                    : ConstCharEncodeSkinColor(i, race, profession);
            if (encoded == value) return i;
        }
        return value;
    }
    default: return value;
    }
}

// Mind the argument order: profession comes before sex here, unlike in the count and encode
// functions, and the compiler cannot catch a swap.
u32 CharCreateRandomAppearance(u32 race, u32 profession, u32 sex) {
    const u32 faces = FaceCount(race, sex, profession), styles = HairStyleCount(race, sex, profession);
    u32 hairColors[32], skinColors[32], hairAllowed = 0, skinAllowed = 0;
    const u32 hairCount = HairColorCount(race, sex, profession),
              skinCount = SkinColorCount(race, sex, profession);
    // Collects the indexes whose flag bit 0 is set, so the draw below is even among them; those
    // beyond the first 32 are left out.
    for (u32 i = 0; i < hairCount && hairAllowed < 32; ++i)
        if (ConstColorHairGetFlags(i) & 1) hairColors[hairAllowed++] = i;
    for (u32 i = 0; i < skinCount && skinAllowed < 32; ++i)
        if (ConstColorSkinGetFlags(i) & 1) skinColors[skinAllowed++] = i;
    // Must precede the draws, as each takes a remainder by one of these counts.
    if (!faces || !styles || !hairAllowed || !skinAllowed) return 0;
    const u32 face = RandNext() % faces;
    const u32 style = RandNext() % styles;
    const u32 hair = hairColors[RandNext() % hairAllowed];
    const u32 skin = skinColors[RandNext() % skinAllowed];
    // Gives -8 to 7 in two's complement: a draw of 3 becomes -5, 0xFFFFFFFB, of which the encoder
    // has to keep only the height's own bits.
    const u32 height = (u32)((i32)(RandNext() & 15) - 8);
    return CharCliAppearanceEncode(CHAR_APPEARANCE_HEIGHT, height) |
           CharCliAppearanceEncode(
               CHAR_APPEARANCE_SKIN_COLOR,
               CharCreateAppearanceEncode(CHAR_APPEARANCE_SKIN_COLOR, skin, race, sex, profession)) |
           CharCliAppearanceEncode(
               CHAR_APPEARANCE_HAIR_COLOR,
               CharCreateAppearanceEncode(CHAR_APPEARANCE_HAIR_COLOR, hair, race, sex, profession)) |
           CharCliAppearanceEncode(
               CHAR_APPEARANCE_HAIR_STYLE,
               CharCreateAppearanceEncode(CHAR_APPEARANCE_HAIR_STYLE, style, race, sex, profession)) |
           CharCliAppearanceEncode(
               CHAR_APPEARANCE_FACE,
               CharCreateAppearanceEncode(CHAR_APPEARANCE_FACE, face, race, sex, profession)) |
           CharCliAppearanceEncode(CHAR_APPEARANCE_RACE, race) |
           CharCliAppearanceEncode(CHAR_APPEARANCE_PROFESSION, profession) |
           CharCliAppearanceEncode(CHAR_APPEARANCE_SEX, sex);
}

// The list ends at its first 0 entry, so 0 cannot be a creation colour and also stands for an
// empty list.
u32 CharCreateRandomItemColor() {
    u32 count = 0;
    while (ConstItemColorGetCreationColor(count)) ++count;
    return count ? ConstItemColorGetCreationColor(RandNext() % count) : 0;
}
