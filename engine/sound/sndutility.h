// Sound categories: named groups of sounds with a volume, a reverb send level and voice limits that follow
// the share of free voices (the headroom). Their ids pack a name of at most seven characters; the same
// packing makes the keys of the global sound variables.
#pragma once

#include "base/core/types.h"
#include "base/rtl/hash.h"

constexpr u32 SND_CATEGORY_DEFAULT_ID = 0xD2FA8D3F; // "default"
constexpr u32 SND_CATEGORY_MUSIC_ID = 0x300A2B5B;   // "music"
constexpr u32 SND_CATEGORY_NAME_CHARS = 7;

// The id of a name of at most seven narrow characters (longer names are cut to seven). Lower-case letters
// count in a fold of 23 symbols (j and k, q and v, x and z share one); every other byte counts as 0.
u32 SndMakeCategoryId(const char *name);

// A category record. The operations sit in this order in its table.
class CSndCategory {
public:
    CSndCategory(u32 id);
    virtual ~CSndCategory();
    virtual i32 GetVolume() const;  // millibels, added to the sounds that name the category
    virtual i32 GetEffects() const; // millibels, the reverb send of the occlusion pass
    virtual i32 GetLimit() const;   // voices allowed now
    virtual i32 GetNumPlaying() const;
    virtual void AddPlaying();
    virtual void RemovePlaying();
    virtual u32 GetSoundType() const; // 0..4, given to sounds of type 0
    virtual u32 Get3dMode() const;    // 0 2-D, 1 positional, 2 positional and moving (scripted sounds)
    virtual u32 GetSolo() const;
    virtual u32 GetMute() const;
    virtual const char *GetName() const;

    u32 m_id;
    char m_name[8]; // the last byte always 0
    i32 m_volume = 0;
    i32 m_effects = 0;
    i32 m_playing = 0;
    i32 m_maxSounds = 0;
    i32 m_limit = 0;
    i32 m_minSounds = 0;
    u32 m_soundType = 0;
    u32 m_3dMode = 0;
    u32 m_solo = 0;
    u32 m_mute = 0;
    THashLink m_hashLink;
};

// The category with the id; without one the default category (made when missing).
CSndCategory *SndFindCategory(u32 id);
// The category with the id, made when missing: with no category file loaded a new one allows 4 to 12 voices
// (8 at first), with one loaded all its limits are 0.
CSndCategory *SndGetCategory(u32 id);
u32 SndGetDefaultCategoryId();
u32 SndGetMusicCategoryId();
// Recomputes every category's voice limit from the headroom (each frame).
void SndUpdateCategoryLimits();
// Recomputes one category's limit: 0 when muted or silenced by another's solo, else min + (max - min) x
// headroom rounded, taken only when it differs from the limit by more than 1.
void SndUpdateCategoryLimit(CSndCategory *category);
void SndUpdateCategoryLimit(CSndCategory *category, float headroom);
void SndDeleteCategories();
// The category file's state: whether the last SndLoadCategories found no file, and whether a loaded
// category is solo (never cleared).
void SndSetNoCategoryFile(bool none);
bool SndGetNoCategoryFile();
void SndSetAnySolo();
bool SndGetAnySolo();
// Every category in the order made (null after the last).
CSndCategory *SndFirstCategory();
CSndCategory *SndNextCategory(const CSndCategory *category);
