// The location tags on the frame system: the tag (an icon over the location's point with the name above)
// and the icon, a stack of pictures chosen by the tag's image rules. Only the tokens that change touch their
// pictures; pictures of locations that still offer a completion pulse.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/arc/filedefs.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/constguild.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "game/ui/game/map/gmmaptag.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"
#include "base/rtl/str.h"
#include <cmath>

#include <algorithm>

namespace {

constexpr u32 TAG_ICON = 0, TAG_NAME = 1;
// Picture i of an icon is the child with code CHILD_IMAGE_FIRST + i, so the range also limits how
// many pictures an icon can hold.
constexpr u32 CHILD_IMAGE_FIRST = 0x1000000, CHILD_IMAGE_TERM = 0x1FFFFFF;
constexpr u32 LIST_FACTION_FILL = 14;
constexpr u32 TRAVEL_CURSOR_ART = 36880;
constexpr u32 MATERIAL_FLAGS = 992;
constexpr u32 TIMER_RISE = 0, TIMER_FALL = 1;
constexpr float PULSE_LOW = 0.2f, PULSE_HIGH = 0.5f;

// One loaded image list with its layout and its image count, the count being the bound Resolve
// checks a token's image index against.
struct ImageList {
    HFrameImageList list;
    GmMapLocationImageLayout layout;
    u32 images;
};
// Shared by every icon. Filled when the icon's frame class is registered and emptied when it is
// unregistered, so no icon may exist outside that span.
TArray<ImageList> s_lists;

void *Value(u32 value) {
    return (void *)(unsigned_ptr)value;
}
// The create data points to a slot that holds the map id as a pointer-sized value. Without data
// the result is MISSIONS, one past the valid ids, which the asserts of both procs reject.
u32 CreateParam(void *data) {
    return data ? (u32)(unsigned_ptr) * (void **)data : MISSIONS;
}

// Loads the lists in index order, because a token's imageListIndex is used directly as the
// position in s_lists.
void BuildLists() {
    ASSERTMSG(!s_lists.Count(), "!sm_locationImageLists.Count()");
    for (u32 i = 0; i < LOCATION_IMAGE_LISTS; ++i) {
        const GmMapLocationImageList &row = GmMapLocationImageListGet(i);
        const GmMapLocationImageLayout &layout = GmMapLocationImageLayoutGet(row.layout);
        const u32 images = GmMapLocationImageCount(i);
        const FrameImageDims imageDims{layout.imageCX, layout.imageCY};
        // A single row has art of exactly one image's size; otherwise the layout gives the art's
        // own dimensions.
        const FrameImageDims artDims = row.single ? imageDims : FrameImageDims{layout.artCX, layout.artCY};
        HFrameImageList list = FrameImageListCreateFromArt(row.create0, row.create1, 0x12, imageDims, artDims,
                                                           UiArtFile(row.artFile), images);
        s_lists.Add({list, layout, images});
    }
    ASSERTMSG(LOCATION_IMAGE_LISTS == s_lists.Count(), "LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()");
}

// Closes each list handle before dropping the entries. The array has to end up empty, or the next
// BuildLists would hit its assert.
void ReleaseLists() {
    for (u32 i = 0; i < s_lists.Count(); ++i) {
        const ImageList &l = s_lists[i];
        ASSERTMSG(l.list, "m_imageList");
        HandleClose(l.list);
    }
    s_lists.Clear();
}

// What a token resolves to. The material (shown only) is a new handle the caller closes.
struct Properties {
    HGrMaterial material = nullptr;
    FrameVec2 regionSize{0, 0}, regionPos{0, 0};
    float anchorX = 0, anchorY = 0, sizeX = 0, sizeY = 0;
    float insetLeft = 0, insetBottom = 0, insetRight = 0, insetTop = 0;
};

void FromLayout(Properties *p, const GmMapLocationImageLayout &l) {
    p->anchorX = (float)l.anchorX, p->anchorY = (float)l.anchorY;
    p->sizeX = (float)l.imageCX, p->sizeY = (float)l.imageCY;
    p->insetLeft = (float)l.insetLeft, p->insetBottom = (float)l.insetBottom;
    p->insetRight = (float)l.insetRight, p->insetTop = (float)l.insetTop;
}

// Passes a missing texture on as a missing material. The texture still belongs to the caller, who
// closes it afterwards.
HGrMaterial OneLayer(HGrTexture texture, u32 op, u32 argument) {
    if (!texture) return nullptr;
    const i32 transform = -1;
    return GrMaterialCreate(1, &texture, &op, &argument, nullptr, &transform, MATERIAL_FLAGS, 0);
}

// Turns a token into geometry and, with display set, a material. Measured and PlaceImages pass
// false, so they get sizes and anchors without creating anything to close. A picture that can't be
// loaded keeps its geometry and just has a null material.
Properties Resolve(u32 mapId, const GmMapImageToken &token, bool display) {
    Properties p;
    switch (token.imageTokenType) {
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND: {
        const ImageList &l = s_lists[LIST_FACTION_FILL];
        FromLayout(&p, l.layout);
        if (!display) break;
        FrameVec2 size{}, pos{};
        HGrTexture texture = FrameImageListRenderImage(l.list, token.imageIndex, &size, &pos);
        if (!texture) break;
        // Tints the rendered fill with the colour of the faction holding the location. If that
        // team colour has no shift, the texture is used as rendered.
        if (const ConstColorShift *shift =
                ConstColorGetTeamShift(GmMapFactionTeamColor(GmMapGetLocationFaction(mapId))))
            GrTextureAdjustColor(texture, shift->v[0], shift->v[1], shift->v[2], shift->v[3], shift->v[4]);
        p.material = OneLayer(texture, 7, 18);
        HandleClose(texture);
        p.regionSize = {1, 1};
        break;
    }
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM: {
        p.anchorX = p.anchorY = 12;
        p.sizeX = p.sizeY = 24;
        if (!display) break;
        // Key 0 means the row has no holder, and the lookup may also find none. Either way the
        // emblem keeps its 24 x 24 box but has no material.
        const u32 key = GmMapRowHolderKey(GmMapGetRow(mapId));
        const UiGuildTerritory *holder = key ? g_uiGuildCliSeam.Get()->guildCliTerritoryFind(key) : nullptr;
        if (!holder) break;
        // The image index is the hover state here: the emblem brightens from 0.7 to 0.9 under the
        // mouse.
        float brightness = 0;
        switch (token.imageIndex) {
        case 0: brightness = 0.7f; break;
        case 1: brightness = 0.9f; break;
        default: ASSERTMSG(false, "No valid case for switch variable '\"\"'"); break;
        }
        const u32 emblemIndex = holder->holderTabard[5];
        // The emblem number comes from the guild's data, so it is checked against the table's size
        // before the lookup.
        if (emblemIndex >= ConstGuildGetEmblemCount()) break;
        HGrTexture texture = GrTextureLoad(UiArtFile(ConstGuildGetEmblem(emblemIndex)), 80);
        if (!texture) break;
        GrTextureRemoveLevel(texture, 1);
        GrTextureUnpack(texture, 1);
        GrTextureAdjustColor(texture, brightness, 1, 0, 0, 1);
        p.material = OneLayer(texture, 7, 2066);
        HandleClose(texture);
        p.regionSize = {1, 1};
        break;
    }
    case IMAGE_TOKEN_TYPE_DEFAULT: {
        p.anchorX = p.anchorY = 32;
        p.sizeX = p.sizeY = 64;
        p.regionSize = {1, 1};
        if (!display) break;
        // Hover picks the brighter of two opaque magentas. The texture can be null, which OneLayer
        // accepts and which is why the close below is the safe variant.
        HGrTexture texture = GrTextureCreateSolidColor(token.imageIndex == 1 ? 0xFFFF00FF : 0xFFB000B0);
        p.material = OneLayer(texture, GR_TEXOP_BLEND_ALPHA, 410);
        HandleCloseSafe(texture);
        break;
    }
    case IMAGE_TOKEN_TYPE_LIST: {
        ASSERTMSG(token.imageListIndex < LOCATION_IMAGE_LISTS, "imageToken.imageListIndex < LOCATION_IMAGE_LISTS");
        const ImageList &l = s_lists[token.imageListIndex];
        ASSERTMSG(token.imageIndex < l.images, "imageToken.imageIndex < imageList.GetImageCount()");
        FromLayout(&p, l.layout);
        if (!display) break;
        p.material = FrameImageListGetImage(l.list, token.imageIndex, &p.regionSize, &p.regionPos);
        break;
    }
    default: ASSERTMSG(false, "No valid case for switch variable '\"\"'"); break;
    }
    return p;
}

// State of one icon frame, owned by the frame from create to destroy. Entry i of m_currentImages
// describes child picture i; whoever changes one has to change the other, as ApplyImages finds
// children by that index.
struct Icon {
    u32 frameId;
    u32 m_mission = MISSIONS;
    TArray<GmMapImageToken> m_currentImages;
    u32 zoomedOut = 0;
};

Icon *IconOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param && *hdr.param, "this");
    return (Icon *)*hdr.param;
}

u32 ImageChild(const Icon *icon, u32 index) {
    return FrameGetChild(icon->frameId, CHILD_IMAGE_FIRST + index);
}

// Puts a token's picture into an existing child. Resolve hands over the material handle, so it is
// closed here once the message has been sent; it may be null.
void SetImage(const Icon *icon, u32 index, const GmMapImageToken &token) {
    const u32 child = ImageChild(icon, index);
    Properties p = Resolve(icon->m_mission, token, true);
    CtlImgSetImageData image{p.material, p.regionSize, p.regionPos, {p.sizeX, p.sizeY}};
    FrameSendMessage(child, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    HandleCloseSafe(p.material);
    CtlImgTransformsData transforms{0, nullptr};
    FrameSendMessage(child, CTL_IMG_MSG_SET_TRANSFORMS, &transforms, nullptr);
    // A pulsing picture starts at the low opacity, where the next rise begins. Any other fades
    // from its present opacity to 1, because the child may have been left half transparent by a
    // pulsing token it showed before.
    if (token.pulse)
        FrameSetOpacity(child, PULSE_LOW);
    else
        FrameFadeOpacity(child, FrameGetOpacity(child), 1, 0, 4);
}

// The icon is as large as its largest picture in each direction, after taking off the insets. An
// empty set measures 0 x 0.
FrameVec2 Measured(const Icon *icon) {
    FrameVec2 size{0, 0};
    for (u32 i = icon->m_currentImages.Count(); i-- > 0;) {
        const Properties p = Resolve(icon->m_mission, icon->m_currentImages[i], false);
        size.x = std::max(size.x, p.sizeX - p.insetLeft - p.insetRight);
        size.y = std::max(size.y, p.sizeY - p.insetTop - p.insetBottom);
    }
    return size;
}

bool AnyPulse(const TArray<GmMapImageToken> &set) {
    for (u32 i = 0; i < set.Count(); ++i)
        if (set[i].pulse) return true;
    return false;
}

// Brings the child pictures in line with a new set by comparing position by position. Going from 2
// tokens to 3 compares the first two and creates the third; going from 3 to 1 compares the first
// and destroys the other two.
void ApplyImages(Icon *icon, const TArray<GmMapImageToken> &imageSet) {
    ASSERTMSG(imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST),
              "imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)");
    // The pulse state and the size have to be read before the loops overwrite m_currentImages,
    // since both are compared with the new ones at the end.
    const bool pulsedBefore = AnyPulse(icon->m_currentImages);
    const FrameVec2 before = Measured(icon);
    const u32 common = std::min(imageSet.Count(), icon->m_currentImages.Count());
    for (u32 i = 0; i < common; ++i) {
        // An equal token leaves its child alone, so a fade in progress runs on undisturbed.
        if (imageSet[i] == icon->m_currentImages[i]) continue;
        icon->m_currentImages[i] = imageSet[i];
        SetImage(icon, i, imageSet[i]);
    }
    for (u32 i = common; i < imageSet.Count(); ++i) {
        ASSERTMSG(!ImageChild(icon, i), "!FrameGetChild(m_frameId, imageChildCode)");
        const u32 child = FrameCreate(icon->frameId, 768, CHILD_IMAGE_FIRST + i, CtlImgProc, nullptr, nullptr);
        FrameSetLayer(child, (i32)i);
        icon->m_currentImages.Add(imageSet[i]);
        SetImage(icon, i, imageSet[i]);
    }
    ASSERTMSG(icon->m_currentImages.Count() >= imageSet.Count(), "m_currentImages.Count() >= imageSet.Count()");
    // The children go before the array is cut, because the loop needs the old count to find them.
    for (u32 i = imageSet.Count(); i < icon->m_currentImages.Count(); ++i) FrameDestroy(ImageChild(icon, i));
    icon->m_currentImages.Truncate(imageSet.Count());
    const bool pulsesNow = AnyPulse(icon->m_currentImages);
    // Timers change only when pulsing starts or stops. If the old and the new set both pulse, the
    // running cycle carries on without a jump.
    if (pulsedBefore && !pulsesNow) {
        FrameTimerKill(icon->frameId, TIMER_RISE);
        FrameTimerKill(icon->frameId, TIMER_FALL);
    } else if (!pulsedBefore && pulsesNow) {
        // The random first delay spreads the icons over the pulse cycle of 0.2 + 1.1 = 1.3, so
        // that they don't all pulse in step.
        FrameTimerSet(icon->frameId, TIMER_RISE, RandFloat() * 1.3f);
    }
    const FrameVec2 after = Measured(icon);
    // A new position is requested only when the size really changed; the tolerance absorbs
    // rounding.
    if (std::fabs(after.x - before.x) > 0.01f || std::fabs(after.y - before.y) > 0.01f)
        FrameInvalidatePosition(icon->frameId);
}

// The common path for changes of mode, zoom, hover and progress. The hover state is asked from the
// frame at each call and not stored in the icon.
void BuildImages(Icon *icon) {
    TArray<GmMapImageToken> set;
    GmMapLocationTagBuildImages(icon->m_mission, icon->zoomedOut, FrameIsMouseOver(icon->frameId) ? 1 : 0, &set);
    ApplyImages(icon, set);
}

// One half of the pulse: a quick rise from 0.2 to 0.5 opacity in 0.2, or a slow fall back in 1.1.
// The timer for the other half is set to the same length as the fade, so the two timers keep
// starting each other until ApplyImages kills them.
void Pulse(Icon *icon, u32 timer) {
    const bool rise = timer == TIMER_RISE;
    for (u32 i = 0; i < icon->m_currentImages.Count(); ++i)
        if (icon->m_currentImages[i].pulse)
            FrameFadeOpacity(ImageChild(icon, i), rise ? PULSE_LOW : PULSE_HIGH, rise ? PULSE_HIGH : PULSE_LOW,
                             rise ? 0.2f : 1.1f, 0);
    FrameTimerSet(icon->frameId, rise ? TIMER_FALL : TIMER_RISE, rise ? 0.2f : 1.1f);
}

// Puts each picture's anchor on the centre of the icon. Y grows upwards and anchorY counts from
// the picture's top edge, hence the + anchorY - sizeY. The plain marker, 64 x 64 with anchor 32,
// 32, lands at 0, 0 in a 64 x 64 icon. The full size is used, so insets may reach beyond the
// measured area.
void PlaceImages(const Icon *icon, float width, float height) {
    const float cx = width / 2, cy = height / 2;
    for (u32 i = icon->m_currentImages.Count(); i-- > 0;) {
        const Properties p = Resolve(icon->m_mission, icon->m_currentImages[i], false);
        FrameSetPosition(ImageChild(icon, i), {cx - p.anchorX, cy + p.anchorY - p.sizeY}, {p.sizeX, p.sizeY});
    }
}

// These are the events that can change the pictures from outside; GmMapLocationTagProc has a case
// for each of them.
void RegisterIcon(u32 frame) {
    for (u32 msg : {UI_MSG_GUILD_TERRITORIES_READY, UI_MSG_PARTY_HARD_MODE_CHANGED, UI_MSG_QUEST_REMOVED,
                    UI_MSG_QUEST_COMPLETE_MISSION_MEDAL, UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL})
        FrameRegisterMessage(frame, msg);
}

// A missing bit set, or a quest past its end, counts as not set.
bool QuestBit(u32 quest) {
    const u32 *words = nullptr;
    u32 count = 0;
    g_gameCharCliSeam.Get()->charCliGetQuestBitSet(&words, &count);
    return words && quest / 32 < count && (words[quest / 32] >> (quest % 32) & 1);
}

// ---- The tag.

struct Tag {
    u32 frameId;
    u32 m_mission = MISSIONS;
};

Tag *TagOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param && *hdr.param, "this");
    return (Tag *)*hdr.param;
}

// Makes the icon child exist exactly when it is wanted. It can be called repeatedly, as nothing
// happens when the state already fits.
void UpdateIcon(const Tag *tag) {
    const u32 icon = FrameGetChild(tag->frameId, TAG_ICON);
    const bool wanted = GmMapLocationTagWantsIcon(tag->m_mission);
    if (wanted && !icon) {
        const u32 id = FrameCreate(tag->frameId, 768, TAG_ICON, GmMapLocationTagProc, Value(tag->m_mission), nullptr);
        FrameSetLayer(id, 0);
        // Of the two travel flags in the mask only the icon's is set, so the tag has no visible
        // name and the icon carries it as a tip instead.
        if ((GmMapGetTravelFlags(tag->m_mission) & 6) == GM_MAP_TRAVEL_TAG) {
            const TextCoded *name = TextEncodeId(GmMapGetRow(tag->m_mission)->nameText);
            // The size passed is in bytes and includes the terminator.
            FrameSetTip(id, 0, UiTipTextProc, name, (StrLen(name) + 1) * (u32)sizeof(TextCoded));
        }
    } else if (!wanted && icon) {
        FrameDestroy(icon);
    }
}

// Sends the colour even when it is 0, because that is what takes the quest colour off a name when
// the quest moves on. A tag without a name has nothing to colour.
void ColorName(const Tag *tag) {
    if (const u32 name = FrameGetChild(tag->frameId, TAG_NAME)) {
        const u32 color = GmMapLocationTagNameColor(tag->m_mission);
        FrameSendMessage(name, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
    }
}

} // namespace

// A case that returns ends the message here; one that breaks, such as a passed hit test or a
// hover, goes on to the default handling as well.
i32 GmMapLocationTagProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: BuildLists(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: ReleaseLists(); return 0;
    case FRAME_MSG_CREATE: {
        // Building the pictures indexes s_lists, so the class must have been registered before the
        // first icon is created.
        ASSERTMSG(s_lists.Count() == LOCATION_IMAGE_LISTS, "sm_locationImageLists.Count()");
        Icon *icon = NEW(Icon);
        *hdr.param = icon;
        icon->frameId = frame;
        icon->m_mission = CreateParam(data);
        ASSERTMSG(icon->m_mission < MISSIONS, "m_mission < MISSIONS");
        // The travel cursor appears only over locations the travel flags allow.
        if (GmMapGetTravelFlags(icon->m_mission) & GM_MAP_TRAVEL_ALLOWED)
            FrameSetCursorArt(frame, UiArtFile(TRAVEL_CURSOR_ART), {0, 0});
        BuildImages(icon);
        RegisterIcon(frame);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        Icon *icon = IconOf(hdr);
        delete icon;
        *hdr.param = nullptr;
        return 0;
    }
    case FRAME_MSG_HIT_TEST: {
        const Icon *icon = IconOf(hdr);
        // Returning 0 refuses the mouse; otherwise the default handling decides.
        if (!GmMapLocationTagHitTest(icon->m_mission, icon->zoomedOut)) return 0;
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // The icon only reports the click. The tag above forwards the notification to its own
        // parent, with the same id.
        if (mouse.button == 0) FrameNotifyParent(frame, (mouse.doubleClick & 1) ? 7 : 6, 0, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER: BuildImages(IconOf(hdr)); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        PlaceImages(IconOf(hdr), size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = Measured(IconOf(hdr));
        return 1;
    }
    case FRAME_MSG_TIMER: Pulse(IconOf(hdr), ((const FrameMsgTimer *)data)->code); return 0;
    case GM_MAP_TAG_MSG_GET_MAP:
        ASSERTMSG(out, "mission");
        *(u32 *)out = IconOf(hdr)->m_mission;
        return 0;
    case GM_MAP_TAG_MSG_ZOOMED_OUT: {
        Icon *icon = IconOf(hdr);
        const u32 value = (u32)(unsigned_ptr)data;
        // Repeating the current state costs nothing. On a real change a new position is requested
        // in any case, even if ApplyImages found the measured size unchanged.
        if (value != icon->zoomedOut) {
            icon->zoomedOut = value;
            BuildImages(icon);
            FrameInvalidatePosition(frame);
        }
        return 0;
    }
    case UI_MSG_GUILD_TERRITORIES_READY: {
        Icon *icon = IconOf(hdr);
        // Only locations with a holder key depend on the guild data.
        if (!GmMapRowHolderKey(GmMapGetRow(icon->m_mission))) return 0;
        // The tokens hold no guild data, so they may compare equal although emblem and colour are
        // now different, and ApplyImages would skip them. Dropping all children and entries first
        // forces each picture to be resolved again.
        for (u32 i = 0; i < icon->m_currentImages.Count(); ++i) {
            const u32 child = ImageChild(icon, i);
            ASSERTMSG(child, "imageFrameId");
            FrameDestroy(child);
        }
        icon->m_currentImages.Clear();
        BuildImages(icon);
        return 0;
    }
    case UI_MSG_QUEST_REMOVED: {
        Icon *icon = IconOf(hdr);
        const u32 quest = data ? *(const u32 *)data : 0;
        const u32 rowQuest = GmMapGetRow(icon->m_mission)->value1440;
        // Rebuilds only for the quest tied to this location's row, and only if its bit is set in
        // the character's quest bits. A message without data counts as quest 0.
        if (quest == rowQuest && QuestBit(rowQuest)) BuildImages(icon);
        return 0;
    }
    case UI_MSG_QUEST_COMPLETE_MISSION_MEDAL:
    case UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL: {
        Icon *icon = IconOf(hdr);
        // The medal can only concern the map being played, so the icons of other locations stay as
        // they are.
        if (g_missionCliSeam.Get()->missionCliGetMapId() == icon->m_mission) BuildImages(icon);
        return 0;
    }
    case UI_MSG_PARTY_HARD_MODE_CHANGED: BuildImages(IconOf(hdr)); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The tag's own proc. It owns a Tag from create to destroy, lays out name and icon, and passes
// clicks up and the zoom state down.
i32 GmMapLocationTagLabelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Tag *tag = NEW(Tag);
        *hdr.param = tag;
        tag->frameId = frame;
        tag->m_mission = CreateParam(data);
        ASSERTMSG(tag->m_mission < MISSIONS, "m_mission < MISSIONS");
        FrameSetMouseFlags(frame, 0, ~0u);
        // The name is decided once, at creation, while the icon is checked again when the party's
        // mode changes.
        if (GmMapLocationTagHasName(tag->m_mission)) {
            const u32 name = FrameCreate(frame, 768, TAG_NAME, CtlTextProc, nullptr, nullptr);
            CtlTextSetCodedText(name, TextEncodeId(GmMapGetRow(tag->m_mission)->nameText));
            FrameSetLayer(name, 1);
            FrameSetTextStyle(name, (i32)GmMapLocationTagNameStyle(tag->m_mission));
        }
        UpdateIcon(tag);
        ColorName(tag);
        for (u32 msg : {UI_MSG_PARTY_HARD_MODE_CHANGED, UI_MSG_QUEST_CHANGED, UI_MSG_QUEST_MARKER_CHANGED})
            FrameRegisterMessage(frame, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        delete TagOf(hdr);
        *hdr.param = nullptr;
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Only the icon's click and double click go up, with their ids unchanged.
        if (n.childCode == TAG_ICON && (n.notifyId == 6 || n.notifyId == 7)) FrameNotifyParent(frame, n.notifyId, 0, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, h = size.clientHeight;
        // Without an area there is nothing to divide between the children.
        if (w == 0 || h == 0) return 0;
        float top = h;
        // Top, centred: the name first, the icon under it.
        for (u32 code : {TAG_NAME, TAG_ICON}) {
            const u32 child = FrameGetChild(frame, code);
            if (!child || !FrameIsShown(child)) continue;
            // Each child is measured within the height still left, then clamped to it. In a tag
            // 104 high, a name of 20 sits at y 84 and leaves 84; an icon of 64 then sits at y 20.
            // A hidden child is skipped and takes no space.
            FrameVec2 m = FrameMeasure(child, {w, top});
            m.x = std::min(m.x, w);
            m.y = std::min(m.y, top);
            FrameSetPosition(child, {(w - m.x) / 2, top - m.y}, m);
            top -= m.y;
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const u32 icon = FrameGetChild(frame, TAG_ICON), name = FrameGetChild(frame, TAG_NAME);
        const FrameVec2 n = name ? FrameMeasureUnbounded(name) : FrameVec2{0, 0};
        if (icon) {
            // The name's height counts twice, leaving a blank strip under the icon to balance the
            // name above it. With a name of 20 and an icon of 64 the height is 104 and the icon
            // spans 20 to 84, so its centre is the tag's centre at 52.
            const FrameVec2 i = FrameMeasureUnbounded(icon);
            *measure.size = {std::max(i.x, n.x), 2 * n.y + i.y};
        } else {
            *measure.size = n;
        }
        return 1;
    }
    case GM_MAP_TAG_MSG_GET_MAP:
        ASSERTMSG(out, "mission");
        *(u32 *)out = TagOf(hdr)->m_mission;
        return 0;
    case GM_MAP_TAG_MSG_ZOOMED_OUT: {
        const u32 value = (u32)(unsigned_ptr)data;
        ASSERTMSG(value < 2, "No valid case for switch variable 'msg'");
        // Zoomed out, the name is hidden but not destroyed, so zooming in again only has to show
        // it. The icon, if there is one, gets the same value and picks its own pictures.
        if (const u32 name = FrameGetChild(frame, TAG_NAME)) FrameShow(name, value ? 0 : 1);
        if (const u32 icon = FrameGetChild(frame, TAG_ICON)) FrameSendMessage(icon, GM_MAP_TAG_MSG_ZOOMED_OUT, data, nullptr);
        return 0;
    }
    // The mode can decide whether there is an icon at all. An existing icon is registered for the
    // same message and updates its pictures by itself.
    case UI_MSG_PARTY_HARD_MODE_CHANGED: UpdateIcon(TagOf(hdr)); return 0;
    case UI_MSG_QUEST_CHANGED:
    case UI_MSG_QUEST_MARKER_CHANGED: ColorName(TagOf(hdr)); return 0;
    }
    return FrameDefProc(hdr, data, out);
}
