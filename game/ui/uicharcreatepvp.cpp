// The character type page before character creation: a carousel of two cards (a roleplaying and a
// player-versus-player character), Back and Next, and a notice that fades in while the focused card's
// kind is not available on the account.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uigame.h"
#include "game/ui/uiseam.h"

namespace {

// These codes come back as childCode in OnNotify. Codes 1 to 4 exist once OnCreate has run; 5 and
// 6, the notices, are created the first time OnFocus needs them, so looking them up before that
// finds no frame.
enum : u32 { CHILD_TITLE = 1, CHILD_CARDS = 2, CHILD_BACK = 3, CHILD_NEXT = 4, CHILD_PVM_RESTRICT = 5, CHILD_PVP_RESTRICT = 6 };
constexpr u32 CARDS = 2;
// A card's number is at once its row in s_cards, its index in the carousel and the value handed to
// the parent with ANSWER_NEXT, so the order cannot change in one place alone.
constexpr u32 CARD_ROLEPLAY = 0, CARD_PVP = 1;
constexpr u32 TEXT_TITLE = 379, TEXT_BACK = 27, TEXT_NEXT = 28;
constexpr u32 STYLES_BACK = 0x22000, STYLES_NEXT = 0x24000, STYLES_RESTRICT = 0x24000, STYLES_CARDS = 128;
constexpr i32 TEXT_STYLE_CARDS = 9;
constexpr u32 TEXTURE_FLAGS = 64;
constexpr u32 MATERIAL_OP = 3, MATERIAL_TEX_FLAGS = 0x12, MATERIAL_FLAGS = 768; // as the carousel's own 3-D materials
constexpr u32 SOUND_CLICK = 175328;
constexpr float FADE_SECONDS = 0.5f;
constexpr u32 FADE_JUST_CREATED = 4;
// Answers to the parent.
constexpr u32 ANSWER_BACK = 6, ANSWER_NEXT = 7;
// Notifications of the carousel and the buttons.
constexpr u32 NOTIFY_CLICKED = 6;

struct Card {
    u32 fileId;
    u32 caption;
    u32 restrictChild;
    u32 restrictText;
    const wchar *restrictName;
};
constexpr Card s_cards[CARDS] = {
    {164471, 380, CHILD_PVM_RESTRICT, 384, u"TxtPvmRestrict"},
    {164473, 382, CHILD_PVP_RESTRICT, 85988, u"TxtPvpRestrict"},
};

// Reads the access mask through the seam at each call and keeps no copy, so a card's state can
// differ between OnCreate and a later click or highlight. A zero mask means not available.
bool CardAvailable(u32 card) {
    return card == CARD_ROLEPLAY ? g_missionCliSeam.Get()->missionCliGetChapterAccessMask() != 0
                                 : g_missionCliSeam.Get()->missionCliGetChapterAccessMaskPvp() != 0;
}

// Loads the card's picture and wraps it in a one-texture material that the caller must close. A
// texture that fails to load gives null, which OnCreate passes on as it is.
HGrMaterial CardMaterial(u32 card, bool available) {
    wchar path[3];
    MakeArchiveFilePath(s_cards[card].fileId, path);
    HGrTexture texture = GrTextureLoad(path, TEXTURE_FLAGS);
    if (!texture) return nullptr;
    // The recolouring is done on the texture itself before the material is made from it, so an
    // unavailable card already differs in the material handed to the carousel.
    if (!available) GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
    const u32 op = MATERIAL_OP, texFlags = MATERIAL_TEX_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

class CharTypePage : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        const u32 self = m_frameId;
        FrameCreate(self, STYLES_BACK, CHILD_BACK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_BACK), u"Back");
        FrameCreate(self, STYLES_NEXT, CHILD_NEXT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_NEXT), u"Next");
        const u32 title = FrameCreate(self, 0, CHILD_TITLE, UiCtlTitleProc, (void *)TextEncodeId(TEXT_TITLE), u"Title");
        FrameSetLayer(title, 1);
        UiCardSelectParams params = {0.6f, 0.6f, -0.2f, 0, 1.0f, 4};
        const u32 cards = FrameCreate(self, STYLES_CARDS, CHILD_CARDS, UiCardSelectProc, &params, u"Cards");
        FrameSetLayer(cards, -1);
        FrameSetTextStyle(cards, TEXT_STYLE_CARDS);
        // SET_TEXT addresses a card by index, so this relies on the cards being added to an empty
        // carousel in number order: the first ADD becomes 0, the second 1.
        for (u32 card = 0; card < CARDS; ++card) {
            const bool available = CardAvailable(card);
            HGrMaterial material = CardMaterial(card, available);
            UiCardSelectAdd add = {available ? 1u : 0u, material, 0, 0, 1, 1};
            FrameSendMessage(cards, UI_CARD_MSG_ADD, &add, nullptr);
            if (material) HandleClose(material);
            UiCardSelectText text = {card, 0, 0, TextEncodeId(s_cards[card].caption)};
            FrameSendMessage(cards, UI_CARD_MSG_SET_TEXT, &text, nullptr);
        }
        // Preselects the first available card. With just the second one open, card 0 is skipped
        // and 1 is selected; with neither, no SELECT is sent and Next has nothing to hand on.
        for (u32 card = 0; card < CARDS; ++card) {
            if (!CardAvailable(card)) continue;
            FrameSendMessage(cards, UI_CARD_MSG_SELECT, (void *)(unsigned_ptr)card, nullptr);
            break;
        }
        FrameApplyForm(self, u"CharCreate-PvpPvm");
    }
    void OnPaint(void *data) override {
        const FramePaintData &paint = *(const FramePaintData *)data;
        UiLogoDraw(m_frameId, paint.width, 0);
    }
    void OnShow(void *data) override {
        if (data) FrameSendMessage(FrameGetChild(m_frameId, CHILD_CARDS), UI_CARD_MSG_RESTART_FADE, nullptr, nullptr);
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        switch (n.childCode) {
        case CHILD_CARDS:
            if (n.notifyId == UI_CARD_NOTIFY_HIGHLIGHT) {
                OnFocus(n.value1 != 0, (u32)n.value2);
            } else if (n.notifyId == UI_CARD_NOTIFY_CHOSEN && n.value2) {
                // For a chosen card value2 carries a pointer, not an index as it does for a
                // highlight, hence the null test before it is dereferenced.
                const UiCardSelectChosen &chosen = *(const UiCardSelectChosen *)n.value2;
                // Next asks the carousel for its selection again, so chosen.index serves here just
                // to refuse a card that is out of range or unavailable.
                if (chosen.index < CARDS && CardAvailable(chosen.index)) Next();
            }
            break;
        case CHILD_BACK:
            if (n.notifyId == NOTIFY_CLICKED) Back();
            break;
        case CHILD_NEXT:
            if (n.notifyId == NOTIFY_CLICKED) Next();
            break;
        default: break;
        }
    }

private:
    void OnFocus(bool focused, u32 card) {
        // An available card has no notice, so both gaining and losing the highlight end here.
        if (card >= CARDS || CardAvailable(card)) return;
        const Card &c = s_cards[card];
        u32 text = FrameGetChild(m_frameId, c.restrictChild);
        if (focused) {
            u32 flags = 0;
            if (!text) {
                // Created on first use and then kept: losing the highlight fades the notice to 0
                // but leaves the child, and the next highlight finds it and fades it in again.
                text = FrameCreate(m_frameId, STYLES_RESTRICT, c.restrictChild, CtlTextProc,
                                   (void *)TextEncodeId(c.restrictText), c.restrictName);
                FrameSubclass(text, UiCtlTipProc, 0);
                // OnCreate applied the form before this child existed, so it is applied again to
                // reach the new notice.
                FrameApplyForm(m_frameId, u"CharCreate-PvpPvm");
                flags = FADE_JUST_CREATED;
            }
            FrameFadeOpacity(text, 0, 1, FADE_SECONDS, flags);
        } else if (text) {
            FrameFadeOpacity(text, 1, 0, FADE_SECONDS, 0);
        }
    }
    void Back() {
        const u32 self = m_frameId;
        FrameEnable(self, 0);
        FrameNotifyParent(self, ANSWER_BACK, 0, 0);
        UiSoundCreate(SOUND_CLICK, nullptr);
    }
    // With no card selected (an account with neither kind) there is no choice to hand on.
    void Next() {
        // Preset to -1 so that a message left unanswered counts as no selection.
        i32 selected = -1;
        FrameSendMessage(FrameGetChild(m_frameId, CHILD_CARDS), UI_CARD_MSG_GET_SELECTED, nullptr, &selected);
        if (selected < 0) return;
        FrameNotifyParent(m_frameId, ANSWER_NEXT, (u32)selected, 0);
        UiSoundCreate(SOUND_CLICK, nullptr);
    }
};

} // namespace

i32 UiCharCreatePvpPvmProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<CharTypePage>(hdr, data, out);
}
