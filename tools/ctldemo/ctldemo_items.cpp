// ctldemo items: item images of synthetic items (stack counts, hotkeys, rarity tints, a dimmed one), a
// colour picker of ten dye colours, a mission icon and a guild tabard. The items are armour of cpsgen's
// sample composite content, written into the demo's archive beside the interface's sample art (as in the
// skins mode): a stand-in item client answers their data and the composite models give their icons from
// the armour's own models. A stand-in paints the tabard as four coloured quadrants. Headless the scripted
// user clicks the fourth swatch; the scene prints its item images (with each icon's colour) and the
// picker's notification.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctldef.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "engine/model/mdltex.h"
#include "game/composite/cpsapi.h"
#include "game/composite/data/cpsdata.h"
#include "game/item/cli/itcliapi.h"
#include "game/pref/prapi.h"
#include "game/seam/cpsseam.h"
#include "game/ui/controls/uictlmissionicon.h"
#include "game/ui/game/controls/gmctlcolorpick.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/uiicon.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitabard.h"
#include "tools/cpsgen/cpsgen.h"
#include "tools/ctldemo/ctldemo.h"

#include <cstdio>
#include <map>
#include <vector>

namespace {

enum : u32 { CODE_SCENE = 0x5200, CODE_PICKER = 1, CODE_MISSION = 2, CODE_TABARD = 3, CODE_ITEM0 = 10 };

struct DemoItem {
    u32 itemId;
    UiItemData data;
    u32 quantity, flags, hotkey;
};
// Armour of the sample composite content (profession 1, item types 14 to 18): their icons are the items'
// models' own images.
constexpr u32 COMPOSITE = ITEM_FLAG_COMPOSITE;
#define ARMOUR(type) CpsGenSampleItem(1, type)
const DemoItem s_items[] = {
    {101, {ARMOUR(14), 3, 0x10 | COMPOSITE, 0}, 250, 0x20, 49},      // green rarity, a full stack, key 1
    {102, {ARMOUR(15), 3, 0x10000010 | COMPOSITE, 0}, 1, 0x20, 55},  // red rarity, single, key 7
    {103, {ARMOUR(16), 3, 0x400000 | COMPOSITE, 0}, 42, 0x20, 0},    // purple rarity
    {104, {ARMOUR(17), 3, 0x20000 | COMPOSITE, 0}, 12345, 0x20, 32}, // gold rarity, a server count
    {105, {ARMOUR(18), 3, COMPOSITE, 0}, 7, 0x20 | 0x4 | 0x8, 0},    // dimmed
};
#undef ARMOUR
// The centre texel of each item's icon as the composite models gave it.
std::map<u32, u32> s_iconColours;
const u32 s_dyes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const u8 s_tabard[GUILD_TABARD_BYTES] = {3, 1, 4, 1, 5, 9, 2, 6};

u32 s_scene;
bool s_walkOver;
UiItemCliProcs s_itemProcs;
GameCompositeProcs s_compositeProcs;
GmCtlColorPickCreate s_picker;
u32 s_map;
UiCtlTabardData s_tabardData;
GmCtlItemImageCreate s_create[sizeof(s_items) / sizeof(s_items[0])];

const DemoItem *Find(u32 itemId) {
    for (const DemoItem &item : s_items)
        if (item.itemId == itemId) return &item;
    return nullptr;
}

HGrTexture Solid(u32 argb, u32 w, u32 h) {
    std::vector<u32> pixels(w * h, argb);
    const void *bits[1] = {pixels.data()};
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{w, h}, 1, GR_TEXTURE_NO_MIP_LEVELS);
}

// ---- The stand-in item client and composite renderer.
const UiItemData *ItemData(u32 itemId) {
    const DemoItem *item = Find(itemId);
    return item ? &item->data : nullptr;
}
u32 ItemValid(u32 itemId) {
    return Find(itemId) ? 1 : 0;
}
u32 ItemQuantity(u32 itemId) {
    const DemoItem *item = Find(itemId);
    return item ? item->quantity : 0;
}
// The ARGB colour of the texture's centre texel (level 0).
u32 CentreColour(HGrTexture texture) {
    CIGrTexture *t = IGrTextureFromHandle(texture);
    t->m_data->ApplyPending();
    CIGrTexture2dData *data = (CIGrTexture2dData *)t->m_data;
    if (!data->m_bits) return 0;
    const ImgDims dims = data->m_dims;
    std::vector<u32> texels((size_t)dims.cx * dims.cy);
    void *dest[1] = {texels.data()};
    GrImageBlt(dest, nullptr, GR_FORMAT_ARGB8888, (const void *const *)data->m_bits, nullptr, data->m_format,
               dims, 1, 0);
    return texels[(size_t)dims.cy / 2 * dims.cx + dims.cx / 2];
}
HGrTexture ItemIcon(u32 itemId) {
    const DemoItem *item = Find(itemId);
    if (!item) return Solid(0xFF808080, 64, 64);
    HGrTexture icon = CompositeLoadUiTextureForFlags(item->data.fileId, item->data.flags);
    if (icon) s_iconColours[itemId] = CentreColour(icon);
    return icon;
}
HGrTexture TabardTexture(u32 resolution) {
    const u32 w = resolution ? 32 : 64;
    std::vector<u32> pixels(w * 2 * w, 0);
    const void *bits[1] = {pixels.data()};
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{w, 2 * w}, 1,
                           GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION);
}
void TabardRender(HGrTexture texture, u32 resolution, u32, const u8 *) {
    const u32 w = resolution ? 32 : 64, h = 2 * w;
    std::vector<u32> pixels(w * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            pixels[y * w + x] =
                y < h / 2 ? (x < w / 2 ? 0xFFC02020 : 0xFF20C020) : (x < w / 2 ? 0xFF2040C0 : 0xFFE0E0E0);
    const void *bits[1] = {pixels.data()};
    HGrTexture pattern =
        GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{w, h}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    GrTextureBlt(texture, {0, 0}, pattern, 0);
    HandleClose(pattern);
}

i32 NotesProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY && !s_walkOver) {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == CODE_PICKER && note.notifyId == FRAME_NOTIFY_EX)
            printf("picker: notifies 6 with %u\n", note.value1);
    }
    return FrameCallBaseProc(hdr, data, out);
}

u32 Place(u32 id, float x, float y, float w, float h) {
    FrameSetPosition(id, {x, y}, {w, h});
    return id;
}

// The sample art, then the composite content in the same archive: models shipped and bloated, the data
// file and textures as they are.
void Start() {
    g_ctlDemoGameSkins.start();
    for (const auto &[id, bytes] : CpsGenSampleFiles()) {
        HFile file = FileOpenInArchive(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
        if (!file) continue;
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
        if (id >= CPSGEN_FIRST_FILE && id < CPSGEN_FILE_SKIN &&
            !MdlBloatFile(id, (u32)bytes.size(), bytes.data(), nullptr))
            fprintf(stderr, "ctldemo: the composite model %u does not bloat\n", id);
    }
    CompositeInitialize();
}

void Stop() {
    UiIconStop();
    g_uiItemCliSeam.Register(nullptr);
    g_gameCompositeSeam.Register(nullptr);
    CompositeShutdown();
    CompositeDataClear();
    // The model system lets go of its files before the archive closes.
    ModelPreloadShutdown();
    MdlFlushUnusedFiles();
    ModelMtlsFlushIdle();
    if (ModelTexIsInitialized()) ModelTexShutdown();
    g_ctlDemoGameSkins.stop();
}

void Build() {
    PrefInit();
    PrefSetFlag(GM_ITEM_IMAGE_RARITY_PREF, 1);
    s_itemProcs = g_uiItemCliSeam.Defaults();
    s_itemProcs.itemCliGetData = ItemData;
    s_itemProcs.itemCliValidate = ItemValid;
    s_itemProcs.itemCliGetQuantity = ItemQuantity;
    g_uiItemCliSeam.Register(&s_itemProcs);
    s_compositeProcs = g_gameCompositeSeam.Defaults();
    s_compositeProcs.compositeGetItemIcon = ItemIcon;
    s_compositeProcs.compositeTabardTextureCreate = TabardTexture;
    s_compositeProcs.compositeTabardTextureRender = TabardRender;
    g_gameCompositeSeam.Register(&s_compositeProcs);
    UiIconStartup();

    s_scene = CtlDemoScene(CODE_SCENE, NotesProc);
    for (u32 i = 0; i < sizeof(s_items) / sizeof(s_items[0]); ++i) {
        const DemoItem &item = s_items[i];
        s_create[i] = {item.flags, 0, item.itemId, 0};
        const u32 id =
            Place(FrameCreate(s_scene, 0, CODE_ITEM0 + i, GmCtlItemImageProc, &s_create[i], nullptr),
                  20 + 80.0f * (float)i, 480, 64, 64);
        if (item.hotkey)
            FrameSendMessage(id, GM_CTL_ITEM_IMAGE_MSG_SET_HOTKEY, (void *)(unsigned_ptr)item.hotkey,
                             nullptr);
    }
    s_picker = {s_dyes, 0, 0, 10, 2, 0};
    Place(FrameCreate(s_scene, 0, CODE_PICKER, GmCtlColorPickProc, &s_picker, nullptr), 20, 300, 200, 80);
    s_map = 0;
    Place(FrameCreate(s_scene, 0, CODE_MISSION, UiCtlMissionIconProc, &s_map, nullptr), 260, 300, 96, 96);
    s_tabardData = {0, s_tabard};
    Place(FrameCreate(s_scene, 0, CODE_TABARD, UiCtlTabardProc, &s_tabardData, nullptr), 400, 260, 64, 128);
}

bool Step(u32 drawn) {
    switch (drawn) {
    case 3:
        for (u32 i = 0; i < sizeof(s_items) / sizeof(s_items[0]); ++i) {
            const u32 id = FrameGetChild(s_scene, CODE_ITEM0 + i);
            GmCtlItemImageState s{};
            GmCtlItemImageGetState(id, &s);
            printf("item %u at %s: background cell %u colour %08X, count digits", s.itemId,
                   CtlDemoRect(id).c_str(), s.backgroundCell, s.backgroundColor);
            for (u32 d = 0; d < s.digitCount; ++d) printf(" %u", s.digits[d]);
            printf(", hotkey image %d, icon alpha %u, icon colour %08X\n", s.hotkeyImage, s.iconAlpha,
                   s_iconColours.count(s.itemId) ? s_iconColours[s.itemId] : 0);
        }
        printf("picker %s\n", CtlDemoRect(FrameGetChild(s_scene, CODE_PICKER)).c_str());
        printf("mission icon %s\n", CtlDemoRect(FrameGetChild(s_scene, CODE_MISSION)).c_str());
        printf("tabard %s\n", CtlDemoRect(FrameGetChild(s_scene, CODE_TABARD)).c_str());
        break;
    case 5: CtlDemoMouseMove(CtlDemoCentre(FrameGetChild(FrameGetChild(s_scene, CODE_PICKER), 3))); break;
    case 6:
        CtlDemoMouseButton(CtlDemoCentre(FrameGetChild(FrameGetChild(s_scene, CODE_PICKER), 3)), true);
        break;
    case 7:
        CtlDemoMouseButton(CtlDemoCentre(FrameGetChild(FrameGetChild(s_scene, CODE_PICKER), 3)), false);
        break;
    case 9: {
        u32 selection = 0;
        FrameSendMessage(FrameGetChild(s_scene, CODE_PICKER), GM_CTL_COLOR_PICK_MSG_GET_SELECTION, nullptr,
                         &selection);
        printf("picker selection: %u\n", selection);
        s_walkOver = true;
        return false;
    }
    default: break;
    }
    return true;
}

} // namespace

const CtlDemoMode g_ctlDemoItems = {
    "items", "item images, a colour picker, a mission icon and a tabard; headless: the items and a click",
    Build,   Step,
    nullptr, Start,
    Stop,
};
