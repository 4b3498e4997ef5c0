// Fakes of the item and guild clients, the composite service and the model system for the icon, item
// image, tabard and character-preview tests: items by id with their data and quantities, icons painted in
// one colour per item, a tabard texture painted as a pattern of four quadrants, and models that answer a
// set of sequence ids. The fixture starts the icon caches and registers the fakes.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "game/ui/uiicon.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <map>
#include <string>
#include <vector>

namespace uiitemfake {

struct Item {
    UiItemData data;
    u32 quantity;
    u32 iconColor; // ARGB of its composite icon
};
inline std::map<u32, Item> g_items;
inline std::vector<std::string> g_calls;
inline const u8 *g_ownTabard;
inline std::map<u32, u32> g_sequences; // sequence id → first index (count 1)
inline u32 g_materialMode;
struct SlotShown {
    u32 slot, itemId, dye;
};
inline std::vector<SlotShown> g_slots;
struct Played {
    u32 index, flags;
};
inline std::vector<Played> g_played;
inline u32 g_iconLoads;
inline u32 g_tabardRenders;

// A 64 x 64 ARGB texture of one colour.
inline HGrTexture SolidTexture(u32 argb, u32 size = 64) {
    std::vector<u32> pixels(size * size, argb);
    const void *bits[1] = {pixels.data()};
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{size, size}, 1, GR_TEXTURE_NO_MIP_LEVELS);
}

// Tabard pattern: red across the top half's left, green top right, blue bottom left, white bottom right
// (rows counted from the top of the texture).
inline u32 TabardQuadrant(u32 x, u32 yFromTop, u32 w, u32 h) {
    const bool right = x >= w / 2, bottom = yFromTop >= h / 2;
    return bottom ? (right ? 0xFFFFFFFF : 0xFF0000FF) : (right ? 0xFF00FF00 : 0xFFFF0000);
}

inline const UiItemData *GetData(u32 itemId) {
    auto it = g_items.find(itemId);
    return it == g_items.end() ? nullptr : &it->second.data;
}
inline u32 Validate(u32 itemId) {
    return g_items.count(itemId) ? 1 : 0;
}
inline u32 Quantity(u32 itemId) {
    auto it = g_items.find(itemId);
    return it == g_items.end() ? 0 : it->second.quantity;
}
inline const u8 *Tabard(u32 guild) {
    return guild ? nullptr : g_ownTabard;
}
inline HGrTexture ItemIcon(u32 itemId) {
    ++g_iconLoads;
    g_calls.push_back("icon " + std::to_string(itemId));
    auto it = g_items.find(itemId);
    return SolidTexture(it == g_items.end() ? 0xFF808080 : it->second.iconColor);
}
inline HGrTexture Icon(u32 fileId, u32 flags) {
    g_calls.push_back("unlock " + std::to_string(fileId) + " " + std::to_string(flags));
    return SolidTexture(0xFF2040C0);
}
inline HGrTexture IconDyed(u32 fileId, u32 flags, u32 dye0, u32 dye1) {
    g_calls.push_back("pvp " + std::to_string(fileId) + " " + std::to_string(flags) + " " +
                      std::to_string(dye0) + " " + std::to_string(dye1));
    return SolidTexture(0xFFC04020);
}
inline u32 Geometry(u32 fileId) {
    return fileId + 1;
}
inline void SetSlotItem(HComposite, u32 slot, u32 itemId, u32 dye) {
    g_slots.push_back({slot, itemId, dye});
}
inline HGrTexture TabardCreate(u32 resolution) {
    const u32 w = resolution ? 32 : 64, h = resolution ? 64 : 128;
    std::vector<u32> pixels(w * h, 0);
    const void *bits[1] = {pixels.data()};
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{w, h}, 1,
                           GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION);
}
inline void TabardRender(HGrTexture texture, u32 resolution, u32, const u8 *) {
    ++g_tabardRenders;
    const u32 w = resolution ? 32 : 64, h = resolution ? 64 : 128;
    std::vector<u32> pixels(w * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) pixels[y * w + x] = TabardQuadrant(x, y, w, h);
    const void *bits[1] = {pixels.data()};
    HGrTexture pattern =
        GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{w, h}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    GrTextureBlt(texture, {0, 0}, pattern, 0);
    HandleClose(pattern);
}
inline u32 MaterialMode() {
    return g_materialMode;
}
inline void SequenceRange(HModel, u32 sequenceId, u32 *count, u32 *first) {
    auto it = g_sequences.find(sequenceId);
    *count = it == g_sequences.end() ? 0 : 1;
    *first = it == g_sequences.end() ? 0 : it->second;
}
inline void PlayIndex(HModel, u32 index, u32 flags) {
    g_played.push_back({index, flags});
}
inline i32 TipProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameDefProc(hdr, data, out);
}
inline i32 TipRecordProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameDefProc(hdr, data, out);
}
inline i32 TipMode1Proc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameDefProc(hdr, data, out);
}
inline i32 TipMode2Proc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameDefProc(hdr, data, out);
}

inline UiSeamFakes Procs() {
    UiSeamFakes p;
    p.item.itemCliGetData = GetData;
    p.item.itemCliValidate = Validate;
    p.item.itemCliGetQuantity = Quantity;
    p.guild.guildCliGetTabard = Tabard;
    p.composite.compositeGetItemIcon = ItemIcon;
    p.composite.compositeGetIcon = Icon;
    p.composite.compositeGetIconDyed = IconDyed;
    p.composite.compositeGetGeometry = Geometry;
    p.composite.compositeSetSlotItem = SetSlotItem;
    p.composite.compositeTabardTextureCreate = TabardCreate;
    p.composite.compositeTabardTextureRender = TabardRender;
    p.model.modelGetMaterialMode = MaterialMode;
    p.model.modelGetSequenceRange = SequenceRange;
    p.model.modelPlaySequenceIndex = PlayIndex;
    p.gameView.gmTipItemProc = TipProc;
    p.gameView.gmTipItemRecordProc = TipRecordProc;
    p.gameView.gmTipItemProcMode1 = TipMode1Proc;
    p.gameView.gmTipItemProcMode2 = TipMode2Proc;
    return p;
}

inline void Reset() {
    g_items.clear();
    g_calls.clear();
    g_ownTabard = nullptr;
    g_sequences.clear();
    g_materialMode = 0;
    g_slots.clear();
    g_played.clear();
    g_iconLoads = 0;
    g_tabardRenders = 0;
}

} // namespace uiitemfake

class UiItemTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        // Texture changes apply at once, as the image-list tests have them.
        GrTextureSetThrottle(0);
        uiitemfake::Reset();
        m_procs = uiitemfake::Procs();
        m_procs.Register();
        UiIconStartup();
    }
    void TearDown() override {
        UiIconStop();
        UiSeamFakes::Reset();
        uiitemfake::Reset();
        GrTextureSetThrottle(1);
        UiTest::TearDown();
    }
    UiSeamFakes m_procs{};
};
