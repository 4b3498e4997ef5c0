// Character creation's choice pages: the chapter, profession and sex carousels, the advertisement of a
// chapter the account lacks, and the name entry. The carousels write the choice into the creation context;
// confirming a card also moves the creation on. The sex page renders a live preview of each sex into a
// texture of its card where the device can render to textures, and shows a picture card where it cannot.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/const/constchapter.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/char/chint.h"
#include "game/ui/char/chmodel.h"
#include "game/ui/char/crint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlurl.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uicharmodel.h"
#include "game/ui/uinamecreator.h"

#include <cmath>

namespace {

constexpr u32 STYLES_CARDS = 0x80;
constexpr i32 TEXT_STYLE_CARDS = 9;
constexpr u32 CARD_TEXT_VERTICAL = 1;

// The create data is the address of a slot holding the create parameter, so one dereference yields
// the context pointer. The pages only borrow the context: they keep the pointer and do not free
// it.
CharCreateContext *ContextOf(void *createData) {
    CharCreateContext *context = *(CharCreateContext **)createData;
    ASSERTMSG(context, "m_context");
    return context;
}

// A one-layer material on an archive texture; null when the texture does not load.
HGrMaterial TextureMaterial(u32 fileId, u32 loadFlags, u32 op, u32 flags, u32 sortOrder = 0,
                            bool dim = false) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureLoad(path, loadFlags);
    if (!texture) return nullptr;
    if (dim) GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
    const u32 texFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, flags, sortOrder);
    // The material has been built from the texture, so the local handle is given up here. The
    // caller owns the returned material and has to close it.
    HandleClose(texture);
    return material;
}

// Building again replaces child 0 with an empty carousel under a new frame id. Callers therefore
// add, caption and select the cards afresh, and message handlers look child 0 up each time instead
// of storing its id.
u32 CreateCarousel(u32 page, const UiCardSelectParams &params) {
    if (const u32 old = FrameGetChild(page, 0)) FrameDestroy(old);
    const u32 cards = FrameCreate(page, STYLES_CARDS, 0, UiCardSelectProc, (void *)&params, u"Cards");
    FrameSetTextStyle(cards, TEXT_STYLE_CARDS);
    return cards;
}

// The caller keeps its own handle on the material: the chapter and profession pages close theirs
// right after this call, while the sex page holds its materials for its whole life.
void AddCard(u32 cards, u32 enabled, HGrMaterial material, f32 u1, f32 v1) {
    UiCardSelectAdd add = {enabled, material, 0, 0, u1, v1};
    FrameSendMessage(cards, UI_CARD_MSG_ADD, &add, nullptr);
}

// The index refers to a card already in the carousel, so this follows the AddCard call that made
// it.
void CaptionCard(u32 cards, u32 index, u32 flags, u32 textId) {
    UiCardSelectText text = {index, flags, 0, TextEncodeId(textId)};
    FrameSendMessage(cards, UI_CARD_MSG_SET_TEXT, &text, nullptr);
}

// The index travels in the message pointer itself, not behind an address.
void SelectCard(u32 cards, u32 index) {
    FrameSendMessage(cards, UI_CARD_MSG_SELECT, (void *)(unsigned_ptr)index, nullptr);
}

// A chosen card: its index, and whether the click confirms it.
bool Chosen(const FrameNotifyData &n, u32 *index, bool *confirm) {
    // On false both outputs stay unwritten, so callers have to test the result before they read
    // the index or the confirm flag.
    if (n.childCode != 0 || n.notifyId != UI_CARD_NOTIFY_CHOSEN || !n.value2) return false;
    const UiCardSelectChosen &chosen = *(const UiCardSelectChosen *)n.value2;
    *index = chosen.index;
    *confirm = chosen.flag != 0;
    return true;
}

// The pages with a carousel restart its fade-in each time they are shown.
class CarouselPage : public UiCtlInstance {
public:
    void OnShow(void *data) override {
        // The data pointer serves as the shown flag: null means the page is being hidden, and the
        // fade is left alone.
        if (data)
            if (const u32 cards = FrameGetChild(m_frameId, 0))
                FrameSendMessage(cards, UI_CARD_MSG_RESTART_FADE, nullptr, nullptr);
    }

protected:
    // Set by each derived page's OnCreate, before anything there reads it.
    CharCreateContext *m_context = nullptr;
};

// ---- The chapter page

constexpr u32 CHAPTERS = 3;
constexpr u32 s_chapterTexture[CHAPTERS] = {164429, 164431, 205456};

// Card n stands for chapter n + 1. Unavailable chapters keep their card, disabled, so this mapping
// holds whatever the account owns; clicking such a card opens the advertisement instead of
// choosing.
class ChapterPage : public CarouselPage {
public:
    void OnCreate(void *data) override {
        m_context = ContextOf(data);
        BuildCards();
        // Chapter access can change after the page is built; ChapterProc answers this message by
        // building the cards again with the new mask.
        FrameRegisterMessage(m_frameId, UI_MSG_MISSION_ACCOUNT_DATA);
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        u32 index;
        bool confirm;
        if (Chosen(n, &index, &confirm)) {
            ASSERTMSG(index < CHAPTERS, "chapter");
            // Keeps a bad index out of the context if execution continues past the assert.
            if (index >= CHAPTERS) return;
            // Cards count from 0 and chapters from 1, so card 2 sets chapter 3. The context is
            // written before the parent hears of a confirmation, so the parent finds the new
            // choice in place.
            m_context->SetChapter(index + 1);
            if (confirm) FrameNotifyParent(m_frameId, 6, 0, 0);
        } else if (n.childCode == 0 && n.notifyId == UI_CARD_NOTIFY_DISABLED_CLICK) {
            // Child 1 is the advertisement. An open one is destroyed first, so a second click on a
            // disabled card replaces it and does not stack another. The notification's value2 is
            // handed on as the card index that picks the picture.
            if (const u32 old = FrameGetChild(m_frameId, 1)) FrameDestroy(old);
            FrameCreate(m_frameId, 0, 1, CharCreateAdProc, (void *)n.value2, u"Advertisement");
            FrameApplyForm(m_frameId, u"CharCreate-Chapter");
        }
    }
    // Makes one card per chapter from the access mask and selects the last available one,
    // overwriting the chapter held in the context. With mask 0b1010 chapters 1 and 3 are
    // available, selected ends at 2 and the context gets chapter 3. With no chapter bit set,
    // selected stays 0 and the context gets chapter 1.
    void BuildCards() {
        const UiCardSelectParams params = {0.5f, 0.5f, 0, 0, 1.0f, 5};
        const u32 cards = CreateCarousel(m_frameId, params);
        const MissionCliProcs &mission = *g_missionCliSeam.Get();
        const u32 mask = m_context->IsPvp() ? mission.missionCliGetChapterAccessMaskPvp()
                                            : mission.missionCliGetChapterAccessMask();
        u32 selected = 0;
        for (u32 chapter = 1; chapter <= CHAPTERS; ++chapter) {
            // Bit n of the mask belongs to chapter n; bit 0 is not looked at.
            const bool available = (mask >> chapter) & 1;
            HGrMaterial material =
                TextureMaterial(s_chapterTexture[chapter - 1], 0x40, 0, 0x100, 0, !available);
            AddCard(cards, available ? 1 : 0, material, 1, 1);
            CharCreateRelease(material);
            CaptionCard(cards, chapter - 1, 0, ConstChapterGetTitleText(chapter));
            if (available) selected = chapter - 1;
        }
        SelectCard(cards, selected);
        // Written directly, so the context agrees with the selected card without depending on a
        // notification from the carousel.
        m_context->SetChapter(selected + 1);
    }
};

i32 ChapterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The frame's parameter slot holds the page instance. The message is taken here only once that
    // instance exists; otherwise it goes the ordinary way.
    if (hdr.msgId == UI_MSG_MISSION_ACCOUNT_DATA && hdr.param && *hdr.param) {
        UiCtlInstanceFromMsg<ChapterPage>(hdr)->BuildCards();
        return 0;
    }
    return UiCtlInstanceFrameProc<ChapterPage>(hdr, data, out);
}

// ---- The advertisement of an unavailable chapter

constexpr u32 s_adTexture[CHAPTERS] = {205458, 164433, 205460};
constexpr u32 TEXT_OK = 23, TEXT_COMING_SOON = 181, URL_AD = 11;

// A child laid over the chapter page: a picture chosen by card index, a caption, a link and a
// button that closes it.
class AdPage : public UiCtlInstance {
public:
    void OnCreate(void *data) override {
        // Here the create parameter is the card index itself, stored as a pointer-sized number,
        // not the address of one.
        const u32 card = (u32) * (unsigned_ptr *)data;
        const u32 self = m_frameId;
        const u32 picture = FrameCreate(self, 0x80, 1, CtlImgProc, nullptr, nullptr);
        FrameCreate(self, 0x26000, 2, UiCtlBtnProc, (void *)TextEncodeId(TEXT_OK), u"Ok");
        const u32 soon =
            FrameCreate(self, 0x4000, 0, CtlTextProc, (void *)TextEncodeId(TEXT_COMING_SOON), u"ComingSoon");
        u32 white = 0xffffffff;
        FrameSendMessage(soon, CTLTEXT_MSG_SET_COLOR, &white, nullptr);
        FrameSetTextStyle(soon, 8);
        FrameSetLayer(soon, 1);
        const u32 url = FrameCreate(self, 0, 3, UiCtlUrlProc, (void *)(unsigned_ptr)URL_AD, u"Url");
        FrameSetTextStyle(url, 8);
        FrameSetLayer(url, 1);
        // An index beyond the table, or a texture that does not load, leaves the picture empty;
        // the texts and the closing button are there all the same.
        if (card < CHAPTERS) {
            if (HGrMaterial material = TextureMaterial(s_adTexture[card], 0x30, 7, 0x3e0)) {
                CtlImgSetImageData set = {material, {0.7802734f, 1.0f}, {0, 0}, {1024, 512}};
                FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, &set, nullptr);
                HandleClose(material);
            }
        }
        FrameApplyForm(self, u"CharCreate-AdVeshara");
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The page destroys its own frame here, so nothing may use its members after this call.
        if (n.childCode == 2 && n.notifyId == 6) FrameDestroy(m_frameId);
    }
};

// ---- The profession page

constexpr u32 PROFESSIONS = 10;
// Indexed by profession number, 1 to 10; entry 0 is a filler so that no subtraction is needed. The
// text table below is laid out the same way.
constexpr u32 s_professionIcon[PROFESSIONS + 1] = {0,      164455, 164451, 164447, 164449, 164445,
                                                   164443, 164441, 164453, 205464, 205462};
constexpr u32 s_professionText[PROFESSIONS + 1] = {0, 425, 428, 429, 430, 431, 432, 426, 427, 31546, 31547};

// Unavailable professions get no card, so a card's index is not its profession number;
// m_professions translates. Choosing a card only asks the context for the profession, and the
// texts change when the context's message comes back through OnChange.
class ProfessionPage : public CarouselPage {
public:
    void OnCreate(void *data) override {
        m_context = ContextOf(data);
        // Child 1 is the description and child 2 the profession's name. Both have to exist before
        // UpdateTexts and Language run below, since those look them up by code.
        for (u32 code : {1u, 2u}) {
            const u32 text = FrameCreate(m_frameId, code == 1 ? 0x24100 : 0x24000, code, CtlTextProc, nullptr,
                                         code == 1 ? nullptr : u"Name");
            if (code == 2) FrameSetTextStyle(text, 8);
            FrameSubclass(text, UiCtlTipProc, 0);
        }
        BuildCards();
        UpdateTexts();
        FrameApplyForm(m_frameId, u"CharCreate-Profession");
        Language(TextGetLanguage());
        for (u32 msg : {CHAR_CREATE_MSG_CHAPTER, CHAR_CREATE_MSG_PROFESSION, CHAR_CREATE_MSG_SEX})
            FrameRegisterMessage(m_frameId, msg);
        FrameRegisterMessage(m_frameId, FRAME_MSG_LANGUAGE);
    }
    void OnLanguage(void *data) override {
        if (data) Language(((const FrameLanguageMsgData *)data)->language);
    }
    // The description may take at most half the client width and is then centred. With a width of
    // 800 and a measured width of 300 it starts at (800 - 300) / 2 = 250.
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 text = FrameGetChild(m_frameId, 1);
        if (!text) return;
        const FrameVec2 measured = FrameMeasure(text, {size.clientWidth / 2, size.clientHeight});
        FrameSetPosition(text, {(size.clientWidth - measured.x) / 2, 68}, measured);
    }
    void OnNotify(void *data) override {
        u32 index;
        bool confirm;
        // The index is checked against the list built along with the cards, which may be shorter
        // than PROFESSIONS.
        if (!Chosen(*(const FrameNotifyData *)data, &index, &confirm) || index >= m_professions.Count())
            return;
        m_context->RequestProfession(m_professions[index]);
        if (confirm) FrameNotifyParent(m_frameId, 6, 0, 0);
    }
    // A chapter change rebuilds only the cards, a profession change refreshes only the texts, and
    // a sex change does both.
    void OnChange(u32 msgId) {
        if (msgId != CHAR_CREATE_MSG_PROFESSION) BuildCards();
        if (msgId != CHAR_CREATE_MSG_CHAPTER) UpdateTexts();
    }
    u32 VisibleCards() const { return m_context->GetChapter() == 1 ? 8 : 10; }

private:
    void BuildCards() {
        const UiCardSelectParams params = {0.33296215f, 1.3f, 0, 0.988989f, 1.0f, VisibleCards()};
        const u32 cards = CreateCarousel(m_frameId, params);
        // Emptied together with the old carousel, because list positions and card indices have to
        // match.
        m_professions.SetCount(0);
        for (u32 profession = 1; profession <= PROFESSIONS; ++profession) {
            if (!m_context->IsProfessionAvailable(profession)) continue;
            // The count before the addition is the new card's index. If professions 1 and 3 were
            // the first two available, they would get cards 0 and 1, and m_professions[1] would be
            // 3.
            const u32 index = m_professions.Count();
            m_professions.Add(profession);
            HGrMaterial material = TextureMaterial(s_professionIcon[profession], 0x20, 0, 0x180);
            AddCard(cards, 1, material, 0.8984375f, 0.8769531f);
            CharCreateRelease(material);
            CaptionCard(cards, index, CARD_TEXT_VERTICAL, ConstCharGetProfessionInfoText(profession));
            if (profession == 1) SelectCard(cards, index);
        }
    }
    void UpdateTexts() {
        const u32 profession = m_context->GetProfession();
        // Outside 1 to 10 the texts keep their last content; the check also guards the read of
        // s_professionText.
        if (profession < 1 || profession > PROFESSIONS) return;
        const TextCoded *name = TextEncodeId(ConstCharGetProfessionName(profession));
        CtlTextSetCodedText(FrameGetChild(m_frameId, 2), name);
        // The coded name is passed as parameter 10, so the description text can insert the
        // profession's name.
        CtlTextSetCodedText(FrameGetChild(m_frameId, 1),
                            TextEncode(s_professionText[profession], {TextParamCoded(10, name)}));
    }
    // Decides whether the separate name text is visible. OnCreate calls it for the current
    // language, OnLanguage for later switches.
    void Language(u32 language) {
        const bool shown = language == 1 || language == 6 || language == 7 || language == 8;
        FrameShow(FrameGetChild(m_frameId, 2), shown ? 1 : 0);
    }

    // Profession number of each card, in card order.
    TArray<u32> m_professions;
};

i32 ProfessionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if ((hdr.msgId == CHAR_CREATE_MSG_CHAPTER || hdr.msgId == CHAR_CREATE_MSG_PROFESSION ||
         hdr.msgId == CHAR_CREATE_MSG_SEX) &&
        hdr.param && *hdr.param) {
        UiCtlInstanceFromMsg<ProfessionPage>(hdr)->OnChange(hdr.msgId);
        return 0;
    }
    return UiCtlInstanceFrameProc<ProfessionPage>(hdr, data, out);
}

// ---- The sex page

constexpr u32 SEXES = 2;
constexpr u32 s_sexPicture[SEXES] = {164467, 164465};
constexpr u32 s_sexCaption[SEXES] = {421, 420};
constexpr u32 CAPS_RENDER_TARGET = 0x80000;
constexpr u32 TARGET_WIDTH = 256, TARGET_HEIGHT = 512;
constexpr u32 ACTION_POINT_HEAD = 36543;
constexpr u32 CLEAR_DEPTH = 2;

// The render targets all sex pages share, and the device reset count they were made under.
struct SexTargets {
    HGrTexture texture[SEXES] = {};
    HGrMaterial material[SEXES] = {};
    u32 resetCount = 0;
    // Number of live sex pages; the last one destroyed releases the targets.
    u32 users = 0;
} s_targets;

void ReleaseTargets() {
    // Empty handles are skipped, so this also clears a half-made set and may be called repeatedly.
    for (u32 i = 0; i < SEXES; ++i) {
        CharCreateRelease(s_targets.material[i]);
        CharCreateRelease(s_targets.texture[i]);
    }
}

// Makes both targets; a device that cannot select or draw one of them leaves none (the cards then keep
// their pictures).
void CreateTargets() {
    GrDeviceFlush(nullptr);
    for (u32 i = 0; i < SEXES; ++i) {
        // Handles that already exist are kept, so a second page calling this shares the first
        // page's targets.
        if (!s_targets.texture[i])
            s_targets.texture[i] = GrTextureCreateRenderTarget({TARGET_WIDTH, TARGET_HEIGHT}, 1);
        // The result of the flush tells whether the device is still usable; each stage goes on
        // only if the one before it succeeded.
        bool ok = s_targets.texture[i] && GrDeviceFlush(nullptr);
        if (ok) {
            GrDeviceSetRenderTarget(nullptr, s_targets.texture[i], false);
            ok = GrDeviceFlush(nullptr);
        }
        if (ok && !s_targets.material[i]) {
            const u32 op = 0, texFlags = 0x180;
            s_targets.material[i] =
                GrMaterialCreate(1, &s_targets.texture[i], &op, &texFlags, nullptr, nullptr, 0x180, 0);
            ok = s_targets.material[i] && GrDeviceValidateMaterial(nullptr, s_targets.material[i]) != 0;
        }
        // One failure drops both targets, even if the first was complete. OnRender relies on this
        // when it tests only texture[0].
        if (!ok) {
            ReleaseTargets();
            break;
        }
    }
    // Reached after success and failure alike, so drawing does not stay directed at a preview
    // texture.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceFlush(nullptr);
    if (!GrDeviceValidate(nullptr)) ReleaseTargets();
    // Recorded even when creation failed, so OnRender does not try again every frame but waits for
    // the next device reset.
    s_targets.resetCount = GrDeviceGetResetCount(nullptr);
}

// Card index and sex value are the same number. Each frame OnRender draws both previews into the
// shared targets, whose materials the cards show; without targets the cards show m_picture.
class SexPage : public CarouselPage {
public:
    void OnCreate(void *data) override {
        m_context = ContextOf(data);
        UiCharLightAcquire();
        // Counted whether or not this page can use targets, to match the unconditional decrement
        // in OnDestroy.
        ++s_targets.users;
        // The device's existence is tested first, so its capabilities are not asked for when there
        // is none.
        m_renderTargets =
            GrDeviceExists() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGET);
        if (m_renderTargets) CreateTargets();
        for (u32 i = 0; i < SEXES; ++i) {
            m_picture[i] = TextureMaterial(s_sexPicture[i], 0, 0, 0x1c0, 1);
            if (m_picture[i]) m_quad[i] = GrModelCreateQuad({-1, -1, 1, 1}, 0, 1, m_picture[i]);
            if (m_quad[i]) {
                // The picture fills the target: identity world and view, an orthographic (-1, -1)-(1, 1).
                PushTransforms();
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                GrTransformIdentity(GR_TRANSFORM_VIEW);
                GrTransformIdentity(GR_TRANSFORM_PROJECTION);
                GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1}, 1);
                GrModelSetTransform(m_quad[i], 0);
                // The quad's view is captured once here. RenderPreview can therefore add it under
                // a perspective projection without capturing it again.
                GrModelCaptureViewArray(1, &m_quad[i]);
                PopTransforms();
            }
            m_preview[i] = NEW(UiCharModel)();
            // The page holds one reference to each preview, which OnDestroy gives back with
            // Release instead of deleting the object.
            m_preview[i]->AddRef();
        }
        const UiCardSelectParams params = {0.4f, 0.8f, -0.2f, 0, 1.0f, 4};
        const u32 cards = CreateCarousel(m_frameId, params);
        for (u32 i = 0; i < SEXES; ++i) {
            AddCard(cards, 1, CardMaterial(i), 1, 1);
            CaptionCard(cards, i, 0, s_sexCaption[i]);
        }
        SelectCard(cards, m_context->GetSex());
        // Comes after the carousel is built, because it also sends messages to the cards.
        UpdatePreviews();
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
        FrameRegisterMessage(m_frameId, CHAR_CREATE_MSG_PROFESSION);
    }
    void OnDestroy() override {
        for (u32 i = 0; i < SEXES; ++i) {
            CharCreateRelease(m_quad[i]);
            CharCreateRelease(m_picture[i]);
            if (m_preview[i]) m_preview[i]->Release();
            m_preview[i] = nullptr;
        }
        if (--s_targets.users == 0) ReleaseTargets();
        UiCharLightRelease();
    }
    void OnNotify(void *data) override {
        u32 index;
        bool confirm;
        if (!Chosen(*(const FrameNotifyData *)data, &index, &confirm) || index >= SEXES) return;
        m_context->SetSex(index);
        if (confirm) FrameNotifyParent(m_frameId, 6, 0, 0);
    }
    void OnRender(void *data) override {
        if (!m_renderTargets || !FrameIsVisible(m_frameId)) return;
        const f32 elapsed = data ? *(const f32 *)data : 0;
        // A changed reset count means the targets belong to an earlier device state. They are made
        // anew and each card gets the new material, or its picture again if creation failed.
        if (GrDeviceGetResetCount(nullptr) != s_targets.resetCount) {
            ReleaseTargets();
            CreateTargets();
            for (u32 i = 0; i < SEXES; ++i) {
                UiCardSelectMaterial set = {i, CardMaterial(i)};
                FrameSendMessage(FrameGetChild(m_frameId, 0), UI_CARD_MSG_SET_MATERIAL, &set, nullptr);
            }
        }
        if (!s_targets.texture[0]) return;
        for (u32 i = 0; i < SEXES; ++i) RenderPreview(i, elapsed);
    }
    // Dresses both previews in starter gear. In PvP the chapter comes from the race, so race 2
    // gives chapter 3; otherwise it is the chosen chapter, with 0 taken as 1.
    void UpdatePreviews() {
        const u32 chapter = m_context->IsPvp() ? m_context->GetRace() + 1
                                               : (m_context->GetChapter() ? m_context->GetChapter() : 1);
        for (u32 i = 0; i < SEXES; ++i) {
            // Each preview uses the appearance for its own sex, so both cards are right whichever
            // sex is chosen.
            m_preview[i]->SetAppearance(m_context->GetAppearanceForSex(i));
            m_preview[i]->DressStarter(chapter, m_context->GetSlotColor(0));
            FrameSendMessage(FrameGetChild(m_frameId, 0), UI_CARD_MSG_ENABLE, (void *)(unsigned_ptr)i,
                             nullptr);
        }
    }

private:
    // Prefers the live target and falls back to the picture; the result is null if neither exists.
    HGrMaterial CardMaterial(u32 i) const {
        return s_targets.material[i] ? s_targets.material[i] : m_picture[i];
    }
    // Aims a camera at the character's head, collects its models, adds the backdrop quad and draws
    // everything into the card's texture, then restores the transforms and the normal render
    // target.
    void RenderPreview(u32 i, f32 elapsed) {
        TArray<GrVec3> points, directions;
        m_preview[i]->GetActionPoint(ACTION_POINT_HEAD, &points, &directions);
        const GrVec3 point = points.Count() ? points[0] : GrVec3{0, 0, 0};
        // A missing point and one at the origin both count as not found; only the backdrop is then
        // drawn.
        const bool found = point.x != 0 || point.y != 0 || point.z != 0;
        // The eye sits about 67 units from the head along y. Up is -z, so the added z values put
        // the eye about 1.4 and the aim about 0.7 units below the head point.
        const GrVec3 eye = {point.x, point.y + 67.06707f, point.z + 1.401402f};
        const GrVec3 target = {point.x, point.y, point.z + 0.700701f};
        PushTransforms();
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
        // The near rectangle is twice as high as wide, as the target is.
        const f32 h = 1000.0f * std::tan(0.1563034951686859f);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-h, -2 * h, h, 2 * h}, 1000.0f);
        // The central view ray is computed while this preview's view and projection are current,
        // and passed to the model code before Update runs.
        const GrVec3 centre = GrTransformScreenToWorld(0, 0, false);
        const GrVec3 direction = GrTransformScreenToWorldDir(0, 0);
        ModelSetView(centre.x, centre.y, centre.z, direction.x, direction.y, direction.z);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        m_models.SetCount(0);
        m_preview[i]->Update(elapsed, &m_models);
        if (found && m_models.Count()) {
            GrModelCaptureViewArray(m_models.Count(), m_models.Ptr());
            UiCharLightApply(m_models.Count(), m_models.Ptr());
        } else {
            m_models.SetCount(0);
        }
        // Added after the capture and lighting calls, so the backdrop keeps its orthographic view
        // and takes no character light.
        if (m_quad[i]) m_models.Add(m_quad[i]);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, s_targets.texture[i], true);
        const u32 depth = 0;
        // Depth left from the last frame would hide parts of the new one. Colour needs no clearing
        // where the quad is drawn, since it fills the target.
        GrDeviceClear(nullptr, CLEAR_DEPTH, depth);
        GrDeviceRenderModels(nullptr, m_models.Count(), m_models.Ptr(), 0);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrDeviceFlush(nullptr);
        PopTransforms();
    }
    static void PushTransforms() {
        for (u32 t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION}) GrTransformPush(t);
    }
    // Pops in the reverse order of PushTransforms; each push needs exactly one matching pop.
    static void PopTransforms() {
        for (u32 t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) GrTransformPop(t, 1);
    }

    bool m_renderTargets = false;
    // Serves both as the backdrop's material and as the card's face when there is no target.
    HGrMaterial m_picture[SEXES] = {};
    HGrModel m_quad[SEXES] = {};
    UiCharModel *m_preview[SEXES] = {};
    // Working list refilled for each preview; a member so that its storage can be reused. Handles
    // are not closed through it.
    TArray<HGrModel> m_models;
};

i32 SexProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The starter outfit depends on the profession, so a change dresses both previews again.
    if (hdr.msgId == CHAR_CREATE_MSG_PROFESSION && hdr.param && *hdr.param) {
        UiCtlInstanceFromMsg<SexPage>(hdr)->UpdatePreviews();
        return 0;
    }
    return UiCtlInstanceFrameProc<SexPage>(hdr, data, out);
}

// ---- The name page

constexpr u32 TEXT_NAME_LABEL = 359, SOUND_NAME = 175334;

// The name page's state, allocated on create and kept in the frame's parameter slot until destroy.
struct NamePage {
    CharCreateContext *context;
};

} // namespace

i32 CharCreateChapterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return ChapterProc(hdr, data, out);
}

i32 CharCreateAdProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((const FrameBaseClassData *)data)->styles |= 0x30;
        return 0;
    }
    return UiCtlInstanceFrameProc<AdPage>(hdr, data, out);
}

i32 CharCreateProfessionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return ProfessionProc(hdr, data, out);
}

i32 CharCreateSexProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return SexProc(hdr, data, out);
}

i32 CharCreateNameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameBaseClassData &query = *(const FrameBaseClassData *)data;
        *query.baseProc = UiArtFrameProc;
        *query.styles = 0;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        NamePage *page = NEW(NamePage){ContextOf(data)};
        *hdr.param = page;
        FrameSubclass(hdr.frameId, CtlDefProc, 0);
        const u32 label =
            FrameCreate(hdr.frameId, 0x300, 0, CtlTextProc, (void *)TextEncodeId(TEXT_NAME_LABEL), nullptr);
        FrameSetTextStyle(label, 7);
        u32 color = 0xffffeab8;
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        const u32 entry = FrameCreate(hdr.frameId, 0x300, 1, UiNameCreatorProc, nullptr, nullptr);
        // Lets the player type a name at once, without clicking the entry first.
        FrameSetKeyFocus(entry);
        return FrameCallBaseProc(hdr, data, out);
    }
    case FRAME_MSG_DESTROY:
        // The slot is emptied after the delete, and the notify case tests it, so a notification
        // arriving during the base's teardown does not reach freed memory.
        delete (NamePage *)*hdr.param;
        *hdr.param = nullptr;
        return FrameCallBaseProc(hdr, data, out);
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == 1 && n.notifyId == 6 && *hdr.param) {
            UiSoundCreate(SOUND_NAME, nullptr);
            u32 valid = 0;
            // Validity is asked of the entry itself, and the answer is stored in the context,
            // where the other creation frames can read it.
            FrameSendMessage(n.childId, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
            ((NamePage *)*hdr.param)->context->SetNameValid(valid != 0);
        }
        return FrameCallBaseProc(hdr, data, out);
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameRect margins = {0, 0, size.clientWidth, size.clientHeight};
        FrameMarginsPlace(FrameGetChild(hdr.frameId, 0), 0x114, &margins, nullptr);
        // This gap of 4 between label and entry is also counted in the measure case; change both
        // together.
        margins.y1 -= 4;
        FrameMarginsPlace(FrameGetChild(hdr.frameId, 1), 0x130, &margins, nullptr);
        return FrameCallBaseProc(hdr, data, out);
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 available = {measure.availWidth, measure.availHeight};
        const FrameVec2 label = FrameMeasure(FrameGetChild(hdr.frameId, 0), available);
        const FrameVec2 entry = FrameMeasure(FrameGetChild(hdr.frameId, 1), available);
        measure.size->x = label.x > entry.x ? label.x : entry.x;
        // The two are stacked: a label 20 high and an entry 30 high need 20 + 4 + 30 = 54, while
        // the width is that of the wider one.
        measure.size->y = label.y + 4 + entry.y;
        return 0;
    }
    case CHAR_CREATE_MSG_GET_NAME: {
        const CharCreateNameRequest *request = (const CharCreateNameRequest *)data;
        // Without a request, a buffer or any room the answer is 0 and nothing is written.
        if (!request || !request->buffer || !request->maxUnits) return 0;
        // The entry writes into the caller's buffer directly; the capacity travels in the message
        // pointer as a number, and the entry's result is returned unchanged.
        return FrameSendMessage(FrameGetChild(hdr.frameId, 1), UI_NAME_CREATOR_MSG_GET_TEXT,
                                (void *)(unsigned_ptr)request->maxUnits, request->buffer);
    }
    default: return FrameCallBaseProc(hdr, data, out);
    }
}
