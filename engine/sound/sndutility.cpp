/*
 * Derives category ids from names and keeps the sound categories in a hash table keyed by id, next
 * to the shared category-file and solo flags. A lookup either creates a missing category or falls
 * back to the default one, so callers need not handle a miss. The limit on sounds playing at once
 * is recomputed from the headroom between the category's two counts, with mute and solo able to
 * force it to 0.
 */
#include "engine/sound/sndutility.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/sound/sndmain.h"

#include <cmath>
#include <cstring>

namespace {

// The 23-symbol fold of the lower-case letters.
constexpr u8 s_letterValue[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                  12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};
constexpr u32 LETTER_WEIGHT = 23;
constexpr u32 CATEGORY_ID_BASE = 0x30000000;

// Without a category file every category is made with these limits.
constexpr i32 UNFILED_MIN_SOUNDS = 4, UNFILED_LIMIT = 8, UNFILED_MAX_SOUNDS = 12;

struct KeyCategoryId {
    using Key = u32;
    static u32 Hash(u32 key) { return HashU32(key); }
    static bool Equal(const CSndCategory *node, u32 key) { return node->m_id == key; }
};

i32 HashLinkOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return (i32)offsetof(CSndCategory, m_hashLink);
#pragma GCC diagnostic pop
}

struct CategoryState {
    CategoryState() { categories.SetLinkOffset(HashLinkOffset()); }
    THash<CSndCategory, KeyCategoryId> categories;
    bool noCategoryFile = true;
    bool anySolo = false;
};

CategoryState &State() {
    static CategoryState s_state;
    return s_state;
}

// A byte that is no lower-case letter adds 0 with weight 1 and so passes the accumulated value on
// unchanged: the names ab and a1b share an id.
void ValueAndWeight(u8 byte, u32 *value, u32 *weight) {
    if (byte >= 'a' && byte <= 'z') {
        *value = s_letterValue[byte - 'a'];
        *weight = LETTER_WEIGHT;
    } else {
        *value = 0;
        *weight = 1;
    }
}

} // namespace

// Builds a base-23 number from up to seven characters, the first being the lowest digit: digit
// values 3 and 5 give 3 + 23 * 5 = 118 above the base. The largest result, the base plus 23^7 - 1,
// is 4210131814 and still fits in a u32.
u32 SndMakeCategoryId(const char *name) {
    u8 bytes[8] = {};
    for (u32 i = 0; i < SND_CATEGORY_NAME_CHARS && name[i]; ++i) bytes[i] = (u8)name[i];
    u32 value, weight;
    ValueAndWeight(bytes[6], &value, &weight);
    u32 acc = value;
    for (u32 i = 5; i >= 1; --i) {
        ValueAndWeight(bytes[i], &value, &weight);
        acc = value + weight * acc;
    }
    ValueAndWeight(bytes[0], &value, &weight);
    return CATEGORY_ID_BASE + value + weight * acc;
}

CSndCategory::CSndCategory(u32 id) : m_id(id) {
    memset(m_name, 0, sizeof(m_name));
}

// Unlinking here is what lets the loop in SndDeleteCategories end.
CSndCategory::~CSndCategory() {
    State().categories.Unlink(this);
}

i32 CSndCategory::GetVolume() const {
    return m_volume;
}

i32 CSndCategory::GetEffects() const {
    return m_effects;
}

i32 CSndCategory::GetLimit() const {
    return m_limit;
}

i32 CSndCategory::GetNumPlaying() const {
    return m_playing;
}

void CSndCategory::AddPlaying() {
    ++m_playing;
}

void CSndCategory::RemovePlaying() {
    --m_playing;
}

u32 CSndCategory::GetSoundType() const {
    return m_soundType;
}

u32 CSndCategory::Get3dMode() const {
    return m_3dMode;
}

u32 CSndCategory::GetSolo() const {
    return m_solo;
}

u32 CSndCategory::GetMute() const {
    return m_mute;
}

const char *CSndCategory::GetName() const {
    return m_name;
}

CSndCategory *SndGetCategory(u32 id) {
    CategoryState &state = State();
    if (CSndCategory *found = state.categories.Find(id)) return found;
    CSndCategory *category = NEW(CSndCategory)(id);
    if (state.noCategoryFile) {
        category->m_minSounds = UNFILED_MIN_SOUNDS;
        category->m_limit = UNFILED_LIMIT;
        category->m_maxSounds = UNFILED_MAX_SOUNDS;
    }
    state.categories.Add(category, KeyCategoryId::Hash(id));
    return category;
}

// Unlike in SndGetCategory, an unknown id adds no entry of its own; the default category is made
// on first need.
CSndCategory *SndFindCategory(u32 id) {
    if (CSndCategory *found = State().categories.Find(id)) return found;
    return SndGetCategory(SND_CATEGORY_DEFAULT_ID);
}

u32 SndGetDefaultCategoryId() {
    return SND_CATEGORY_DEFAULT_ID;
}

u32 SndGetMusicCategoryId() {
    return SND_CATEGORY_MUSIC_ID;
}

void SndUpdateCategoryLimit(CSndCategory *category) {
    SndUpdateCategoryLimit(category, SndGetHeadroom());
}

void SndUpdateCategoryLimit(CSndCategory *category, float headroom) {
    // Once any category is soloed, those without solo get limit 0, and mute wins even over a
    // category's own solo.
    if ((State().anySolo && !category->m_solo) || category->m_mute) {
        category->m_limit = 0;
        return;
    }
    // The file's counts may be anything: the sum is taken wide.
    const double span = (double)category->m_maxSounds - (double)category->m_minSounds;
    const i64 limit = std::llround((double)category->m_minSounds + span * headroom);
    // Counts of 4 and 12 with headroom 0.5 give 8. From there headroom 0.6 gives 9, a change of
    // one that is ignored, while 0.75 gives 10 and is stored.
    const i64 change = limit - category->m_limit;
    if (change > 1 || change < -1) category->m_limit = (i32)limit;
}

void SndUpdateCategoryLimits() {
    const auto &categories = State().categories;
    for (CSndCategory *category = categories.Head(); category; category = categories.Next(category))
        SndUpdateCategoryLimit(category);
}

void SndDeleteCategories() {
    CategoryState &state = State();
    while (CSndCategory *category = state.categories.Head()) delete category;
    // A stopped sound system starts afresh: the file and solo states go with the categories.
    state.noCategoryFile = true;
    state.anySolo = false;
}

// Affects only categories made afterwards, as SndGetCategory reads the flag at creation.
void SndSetNoCategoryFile(bool none) {
    State().noCategoryFile = none;
}

bool SndGetNoCategoryFile() {
    return State().noCategoryFile;
}

// There is no call to clear solo alone; the flag falls back to false in SndDeleteCategories.
void SndSetAnySolo() {
    State().anySolo = true;
}

bool SndGetAnySolo() {
    return State().anySolo;
}

CSndCategory *SndFirstCategory() {
    return State().categories.Head();
}

CSndCategory *SndNextCategory(const CSndCategory *category) {
    return State().categories.Next(category);
}
