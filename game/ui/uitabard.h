// A guild's tabard (a 28-byte cape design of the guild client) as a picture of the interface. The
// composite service renders the picture's texture; since one tabard shows in many places at once, the
// rendered tabards are shared through a reference-counted cache keyed by everything that decides their
// look.
#pragma once

#include "base/core/types.h"
#include "base/rtl/hash.h"
#include "base/rtl/idmgr.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiseam.h"

// Key flags.
constexpr u32 UI_TABARD_KEY_NONE = 0x1;    // no description: its bytes are zero
constexpr u32 UI_TABARD_KEY_FULL = 0x2;    // full-resolution texture
constexpr u32 UI_TABARD_KEY_OVERLAY = 0x4; // with the overlay texture

// Control styles.
constexpr u32 UI_TABARD_STYLE_OWN_GUILD = 0x1000;
constexpr u32 UI_TABARD_STYLE_FULL = 0x2000;
constexpr u32 UI_TABARD_STYLE_OVERLAY = 0x4000;

// Compared and hashed whole.
struct UiTabardKey {
    u32 teamColorId; // 0: the tabard's own colours
    u32 flags;
    u8 tabard[GUILD_TABARD_BYTES];
};
static_assert(sizeof(UiTabardKey) == 36);

struct UiTabardEntry {
    UiTabardKey key;
    THashLink link;
    u32 refCount;
    HGrMaterial material; // or none until first drawn
    u32 tabardId;
};

u32 UiTabardKeyHash(const UiTabardKey &key);

class UiTabardCache {
public:
    UiTabardCache();
    UiTabardCache(const UiTabardCache &) = delete;
    UiTabardCache &operator=(const UiTabardCache &) = delete;
    ~UiTabardCache();

    // The id of the key's entry (made when absent), with one more reference.
    u32 Acquire(const UiTabardKey &key);
    UiTabardEntry *Get(u32 tabardId);
    // Drops a reference; the last one frees the id and destroys the entry.
    void Release(u32 tabardId);
    u32 EntryCount() const;

private:
    THash<UiTabardEntry> m_hash;
    TIdMgr<UiTabardEntry> m_idMgr; // entry 0 reserved: ids start at 1
};

// The one cache, built with the icon caches (UiIconStartup).
void UiTabardCacheStartup();
void UiTabardCacheStop();
UiTabardCache *UiTabardGetCache();

// Class message: data const UiCtlTabardData *, the tabard shown.
constexpr u32 UI_TABARD_MSG_SET = 70;
// Data of UI_TABARD_MSG_SET and create parameter.
struct UiCtlTabardData {
    u32 teamColorId;
    const u8 *tabard; // 28 bytes, or null
};

class UiCtlTabard final : public UiCtlInstance {
public:
    void OnPaint(void *data) override;
    void OnCreate(void *data) override;
    void OnMeasure(void *data) override;
    void OnDestroy() override;

    void SetTabard(const UiCtlTabardData &data);
    // A new material handle showing the tabard.
    HGrMaterial GetMaterial();

    u32 m_tabardId = 0;
};

i32 UiCtlTabardProc(const FrameMsgHdr &hdr, void *data, void *out);
// The panel template's procedure behind it (the instance's lifetime and its operations).
i32 UiCtlTabardInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);
