// The small services of the interface core that the screens share.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frame.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/sound/sndmain.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "net/gamelib/gmterritory.h"

#include <cmath>
#include <cstring>

namespace {

// UiGetPreferredDistrictRegion asserts that it is never asked about this id.
constexpr u32 MAP_NONE = 877;
constexpr i32 TERRITORY_LAST = 6;
// Together with TERRITORY_LAST this bounds the saved territory: -2 to 6 passes the range test,
// both ends included.
constexpr i32 TERRITORY_INTERNATIONAL = -2;
constexpr u32 LANGUAGE_LAST = 10;
constexpr u32 URL_CHARS = 256;
// Maps of this client-data kind gather their players in the international districts.
constexpr u32 MAP_KIND_INTERNATIONAL = 19;
// UI sounds: flags of a sound the caller keeps, else of one that plays and goes.
constexpr u32 SOUND_FLAGS_KEPT = 0x2062, SOUND_FLAGS_ONCE = 0x2042;

// Anchor bits.
constexpr u32 ANCHOR_LEFT = 2, ANCHOR_TOP = 4, ANCHOR_RIGHT = 8, ANCHOR_BOTTOM = 16;

constexpr u32 FILE_ID_LOGO = 164426;
// The bar art of the login and character screens, stretched across their width.
constexpr u32 FILE_ID_BAR = 301210;
constexpr FrameImageDims BAR_ART = {256, 64};
constexpr FrameImageDims LOGO_ART = {256, 64};
constexpr float LOGO_HEIGHT = 64;
constexpr u32 LOGO_MATERIAL_FLAGS = 18;

constexpr u32 FILE_ID_MARKER = 192402;
constexpr FrameImageDims MARKER_ART = {16, 16};
constexpr u32 MARKER_LAYER = 4;

constexpr u32 FILE_ID_ICON_BUTTON = 151338;
constexpr FrameImageDims ICON_BUTTON_IMAGE = {32, 16};
constexpr FrameImageDims ICON_BUTTON_ART = {64, 32};
constexpr u32 ICON_BUTTON_IMAGES = 3;
// One list serves all icon buttons; it exists from the class's register message to its unregister
// message.
HFrameImageList s_iconButtonImages;

// The text belongs to the caller and may be a local buffer, as in UiLaunchUrl and UiLaunchUrlWide,
// so a receiver that needs it after the broadcast has to keep its own copy.
void BroadcastUrlOpen(const char *url) {
    UiMsgUrl msg{url};
    FrameBroadcastMessage(UI_MSG_URL_OPEN, &msg, nullptr);
}

// A language is accepted when validating it for the territory gives the same number back. The
// range test comes first, so the validator sees only 0 to 10 here.
bool LanguageAccepted(i32 territory, u32 language) {
    return language <= LANGUAGE_LAST && GmTerritoryValidateLanguage(territory, (i32)language) == (i32)language;
}

} // namespace

void UiLaunchUrl(u32 urlId) {
    ASSERTMSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERTMSG(urlId < URL_IDS, "urlId < URL_IDS");
    char url[URL_CHARS];
    UrlFormat(urlId, URL_CHARS, url);
    ASSERTMSG(url[0], "url[0]");
    BroadcastUrlOpen(url);
}

void UiLaunchUrlText(const char *url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    BroadcastUrlOpen(url);
}

void UiLaunchUrlWide(const wchar *url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    // The array gets one element more than the converted length, leaving room for a terminator,
    // and that same count limits the conversion.
    const u32 bytes = StrUtf8Bytes(url);
    TArray<char> narrow;
    narrow.SetCount(bytes + 1);
    StrToUtf8(narrow.Ptr(), url, narrow.Count());
    BroadcastUrlOpen(narrow.Ptr());
}

// Finds the text at any position and is case-sensitive: "Wiki." gives 0.
u32 UiIsWikiUrl(const char *url) {
    ASSERTMSG(url, "url");
    return strstr(url, "wiki.") ? 1 : 0;
}

// Settles the territory first, because a language can only be judged against a territory, then the
// language, and lastly applies the international override for certain maps. Both outputs are
// written once, at the end.
void UiGetPreferredDistrictRegion(u32 mapId, i32 *preferredTerritory, u32 *preferredLanguage) {
    ASSERTMSG(MAP_NONE != mapId, "MISSIONS != mission");
    ASSERTMSG(preferredTerritory, "preferredTerritory");
    ASSERTMSG(preferredLanguage, "preferredLanguage");
    // The signed cast matters: a stored 0xFFFFFFFE reads as -2, the international territory.
    i32 territory = (i32)PrefGetValue(PrefValue::DistrictLastVisitedTerritory);
    u32 language = PrefGetValue(PrefValue::DistrictLastVisitedLanguage);
    // An out-of-range saved territory, such as 7, gives way to the current one, and if that is out
    // of range too, to the home territory, which is taken without a range test.
    if (territory > TERRITORY_LAST || territory < TERRITORY_INTERNATIONAL) {
        territory = GcGetTerritory();
        if (territory > TERRITORY_LAST || territory < TERRITORY_INTERNATIONAL) territory = (i32)GcGetHomeTerritory();
    }
    // The saved language may not suit the territory just chosen. The mission client's language is
    // tried next, and if that also fails, whatever the validator returns for it is used.
    if (!LanguageAccepted(territory, language)) {
        language = g_missionCliSeam.Get()->missionCliGetDistrictLanguage();
        if (!LanguageAccepted(territory, language))
            language = (u32)GmTerritoryValidateLanguage(territory, (i32)language);
    }
    const ConstMissionClientData *data = ConstMissionGetClientData(mapId);
    // This overrides even a valid saved territory, but only for players whose home matches the
    // international one. A map without client data skips it.
    if (data && data->kind == MAP_KIND_INTERNATIONAL &&
        GmTerritoriesMatch((i32)GcGetHomeTerritory(), TERRITORY_INTERNATIONAL)) {
        territory = TERRITORY_INTERNATIONAL;
        // The language was accepted for another territory, so it has to be validated again for
        // this one.
        language = (u32)GmTerritoryValidateLanguage(TERRITORY_INTERNATIONAL, (i32)language);
    }
    *preferredTerritory = territory;
    *preferredLanguage = language;
}

u32 UiSkillGetIconFileId(u32 skillId) {
    return ConstSkillGetIconFile(skillId);
}

// The flag pointer is only compared with null, never read through; it picks between two flag words
// that differ in bit 0x20. The sound's handle is returned as an integer.
unsigned_ptr UiSoundCreate(u32 soundFileId, const void *flag) {
    wchar path[3];
    MakeArchiveFilePath(soundFileId, path);
    return (unsigned_ptr)SndPlay(path, flag ? SOUND_FLAGS_KEPT : SOUND_FLAGS_ONCE);
}

// Picks the nearer edge on each axis and joins the two bits. With keep zero, an axis whose centre
// lies nearer the parent's centre than either edge does to its own gets no bit; a nonzero keep
// forces one on both axes. Ties go to left and top. For x 10, width 100, parent 400, the distances
// are 10 left, 290 right and 140 centre, giving left.
u32 UiGetNearestAnchor(FrameVec2 position, FrameVec2 size, FrameVec2 parentSize, u32 keep) {
    u32 anchor = 0;
    const float dl = std::fabs(position.x), dr = std::fabs(position.x + size.x - parentSize.x);
    u32 horizontal = dl > dr ? ANCHOR_RIGHT : ANCHOR_LEFT;
    // The comparison is strict, so a frame filling its parent, with all three distances 0, still
    // anchors left.
    if (!keep && std::fabs(position.x + size.x / 2 - parentSize.x / 2) < std::fmin(dl, dr)) horizontal = 0;
    anchor |= horizontal;
    const float dt = std::fabs(position.y), db = std::fabs(position.y + size.y - parentSize.y);
    // The same centre test as above, inverted: y 300, height 100, parent 400 gives 300, 0 and 150,
    // hence bottom.
    if (keep || !(std::fabs(position.y + size.y / 2 - parentSize.y / 2) < std::fmin(dt, db)))
        anchor |= dt > db ? ANCHOR_BOTTOM : ANCHOR_TOP;
    return anchor;
}

void UiPrefMappingTable(u32 pref, const PrefMapping **table, u32 *count) {
    *table = nullptr;
    *count = 0;
    // The outputs were cleared beforehand, so they read as an empty table if this call leaves them
    // untouched.
    GmApiGetPrefMapTable(pref, table, count);
}

void UiPaintBarBackground(u32 frameId, const FramePaintData &paint, u32 contentLayer) {
    wchar path[3];
    MakeArchiveFilePath(FILE_ID_BAR, path);
    const FrameRect &c = paint.client;
    // Only the width is scaled: a client 1024 wide stretches the art four times, while its height
    // stays 64.
    FrameAddArt(frameId, {c.x0, c.y0, c.x1, c.y0 + BAR_ART.y}, path, BAR_ART, {0, 0}, BAR_ART, 0, 0, contentLayer,
                nullptr);
}

void UiLogoDraw(u32 frameId, float width, u32 contentLayer) {
    wchar path[3];
    MakeArchiveFilePath(FILE_ID_LOGO, path);
    (void)contentLayer; // the logo always sits on its own layer
    FrameAddArt(frameId, {0, 0, width, LOGO_HEIGHT}, path, LOGO_ART, {0, 0}, LOGO_ART, 0, LOGO_MATERIAL_FLAGS, 7,
                nullptr);
}

i32 UiMarkerArtProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1) {
            wchar path[3];
            MakeArchiveFilePath(FILE_ID_MARKER, path);
            const FrameRect &f = paint.frame;
            // The 16 x 16 art ends at the frame's x1 and straddles its y0 edge, 12 units beyond
            // and 4 within: x1 200 and y0 50 give {184, 38, 200, 54}.
            FrameAddArt(hdr.frameId, {f.x1 - 16, f.y0 - 12, f.x1, f.y0 + 4}, path, MARKER_ART, {0, 0}, MARKER_ART, 0,
                        0, MARKER_LAYER, nullptr);
        }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiIconButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar path[3];
        MakeArchiveFilePath(FILE_ID_ICON_BUTTON, path);
        // The 64 x 32 art has room for two images across and two down, of which three are used.
        s_iconButtonImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, ICON_BUTTON_IMAGE, ICON_BUTTON_ART, path,
                                                         ICON_BUTTON_IMAGES);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_iconButtonImages) HandleClose(s_iconButtonImages);
        // Clearing the handle keeps a closed list from being drawn or closed again.
        s_iconButtonImages = nullptr;
        break;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &content = *(const FrameAddContentData *)data;
        if (content.kind != 0) break;
        // Image 0 is the normal look, 1 hovered, checked or pushed, 2 disabled. Disabled is tested
        // first, so a checked but disabled button shows 2.
        u32 image = 0;
        if (!FrameIsEnabled(hdr.frameId))
            image = 2;
        else if (FrameIsMouseOver(hdr.frameId) || CtlBtnIsChecked(hdr.frameId) || CtlBtnIsPushed(hdr.frameId))
            image = 1;
        FrameAddImage(hdr.frameId, content.rect, s_iconButtonImages, image, content.layer, nullptr);
        return 1;
    }
    // The size is always that of one image, and the base procedure is not asked.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {(float)ICON_BUTTON_IMAGE.x, (float)ICON_BUTTON_IMAGE.y};
        return 1;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
