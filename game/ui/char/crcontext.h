// Character creation's choices and the requests that keep the character on the game server in step with
// them. While the player chooses, the character being created already exists on the creation map: the
// context sends the chosen profession and the item colours as game messages, one request at a time, holds
// back bursts (50 ms between profession requests, 500 ms between slot requests) and stops once the
// creation has been answered. The creation frame forwards the character and item clients' answers to it.
// Every change is broadcast to the creation pages as a creation message. UI thread only.
#pragma once

#include "base/core/types.h"

// Creation messages, broadcast through the frame system.
constexpr u32 CHAR_CREATE_MSG_APPEARANCE = 0x20000000; // data: the property index
constexpr u32 CHAR_CREATE_MSG_SEX = 0x20000001;
constexpr u32 CHAR_CREATE_MSG_CHAPTER = 0x20000002; // data: the chapter
constexpr u32 CHAR_CREATE_MSG_CAN_CREATE = 0x20000003;
constexpr u32 CHAR_CREATE_MSG_SLOT_ITEM = 0x20000004; // data: the creation slot
constexpr u32 CHAR_CREATE_MSG_OPTIONS = 0x20000005;
constexpr u32 CHAR_CREATE_MSG_PROFESSION = 0x20000006;
constexpr u32 CHAR_CREATE_MSG_STATE = 0x20000008;

constexpr u32 CHAR_CREATE_OPTION_SHOW_HEAD = 0x1; // the head item on the doll in the body state
constexpr u32 CHAR_CREATE_OPTION_PVP = 0x2;

// Creation slots: 0-4 the dyeable armour (head, torso, legs, hands, feet), 5 and 6 the items of equip slots
// 0 and 1, 7 and 8 without an equip slot.
constexpr u32 EQUIPMENT_SLOTS = 9;
constexpr u32 CREATE_STATES = 6;
constexpr u32 CHAR_CREATE_STATE_START = 6; // before the first state
constexpr u32 CHAR_CREATE_RACES = 3;
constexpr u32 CHAR_CREATE_PROFESSIONS = 11; // 0..10; the choices use 1..10
constexpr u32 CHAR_CREATE_PROFESSION_NONE = 11;
constexpr u32 CHAPTER_4 = 4;

// Waits between requests, in milliseconds of the context's clock.
constexpr u32 CHAR_CREATE_PROFESSION_WAIT_MS = 50;
constexpr u32 CHAR_CREATE_SLOT_WAIT_MS = 500;

class CharCreateContext {
public:
    explicit CharCreateContext(u32 sceneFrame);

    void StartRoleplay();
    void StartPvp();
    u32 GetState() const { return m_state; }
    void SetState(u32 state);
    u32 GetChapter() const { return m_chapter; }
    void SetChapter(u32 chapter);
    u32 GetRace() const { return m_race; }
    u32 GetSex() const { return m_sex; }
    void SetSex(u32 sex);
    u32 GetProfession() const { return m_profession; }
    bool IsProfessionAvailable(u32 profession) const;
    void RequestProfession(u32 profession);
    // The server changed the player's primary profession.
    void OnProfessionChanged(u32 profession);
    bool IsPvp() const { return TestOption(CHAR_CREATE_OPTION_PVP); }
    u32 GetAppearance() const { return GetAppearanceForSex(m_sex); }
    u32 GetAppearanceForSex(u32 sex) const;
    u32 GetAppearanceProperty(u32 property) const;
    void SetAppearanceProperty(u32 property, u32 choice);
    u32 GetSceneFrame() const { return m_sceneFrame; }
    u32 GetSlotColor(u32 slot) const;
    void SetSlotColor(u32 slot, u32 color);
    bool IsSlotBusy(u32 slot) const;
    void SetOption(u32 bits);
    void ClearOption(u32 bits);
    bool TestOption(u32 bits) const { return (m_options & bits) != 0; }
    void SetNameValid(bool valid);
    bool CanCreate() const;
    void SetCreated() { m_created = 1; }
    bool IsCreated() const { return m_created != 0; }
    bool IsRequestPending() const { return m_netRequestPending != 0; }
    void OnItemAdded(u32 item);
    void OnItemRemoved(u32 item);
    // Sends what waited, one request at most (every frame of the creation frame).
    void Tick();

private:
    struct SlotRequest {
        u32 color;
        u32 flags; // bit 0: the colour changed
    };
    u32 &Word(u32 race, u32 sex, u32 profession) { return m_appearance[race * 22 + sex * 11 + profession]; }
    u32 Word(u32 race, u32 sex, u32 profession) const {
        return m_appearance[race * 22 + sex * 11 + profession];
    }
    void SendProfessionRequest(u32 profession);
    void RequestSlot(u32 slot);
    void SendSlotRequest(u32 slot);
    void BeginNetRequest();
    void EndNetRequest();
    void SetProfessionMusic() const;

    u32 m_appearance[CHAR_CREATE_RACES * 2 * CHAR_CREATE_PROFESSIONS] = {};
    u32 m_nameValid = 0;
    u32 m_created = 0;
    u32 m_netRequestPending = 0;
    u32 m_options = 0;
    u32 m_race = 0;
    u32 m_sceneFrame = 0;
    u32 m_sex = 0;
    u32 m_state = CHAR_CREATE_STATE_START;
    u32 m_items[EQUIPMENT_SLOTS] = {};
    SlotRequest m_slots[EQUIPMENT_SLOTS] = {};
    u32 m_inFlightSlots = 0;
    u32 m_deferredSlots = 0;
    u32 m_lastSlotRequestMs = 0;
    u32 m_chapter = 0;
    u32 m_profession = 1;
    u32 m_lastProfessionRequestMs = 0;
    u32 m_pendingProfession = CHAR_CREATE_PROFESSION_NONE;
};

// The item equip slot of a creation slot (9: none).
u32 CharCreateSlotGetEquipSlot(u32 slot);
// The item the player's inventory has visibly equipped in the slot's equip slot; 0 without one.
u32 CharCreateSlotGetItem(u32 slot);
// An appearance property's choice index (within race, sex and profession) to its stored value, and back.
u32 CharCreateAppearanceEncode(u32 property, u32 choice, u32 race, u32 sex, u32 profession);
u32 CharCreateAppearanceDecode(u32 property, u32 value, u32 race, u32 sex, u32 profession);
u32 CharCreateAppearanceChoiceCount(u32 race, u32 sex, u32 profession, u32 property);
// A random appearance word of allowed choices (0 when a choice list is empty).
u32 CharCreateRandomAppearance(u32 race, u32 profession, u32 sex);
// One colour of the creation colour list, at random.
u32 CharCreateRandomItemColor();
