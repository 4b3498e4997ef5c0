// The card selector of the select screen: one card per slot in the pregame's card carousel, each character
// card holding its record and a reference on the character's preview; the carousel's choices become
// selections of the screen.
#include "game/ui/char/chapi.h"
#include "game/ui/char/chint.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiart.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uiseam.h"

#include <cstring>

namespace {

constexpr u32 CHILD_CAROUSEL = 0;
constexpr u32 FILE_EMPTY_CARD = 164398;
constexpr u32 EMPTY_TEXTURE_FLAGS = 0x20;

struct UiCharCard {
    GcCharacterInfo record;
    UiCharModel *preview;
};

HGrMaterial CardMaterial(u32 fileId, u32 textureFlags, u32 materialFlags) {
    HGrTexture texture = GrTextureLoad(UiArtFile(fileId), textureFlags);
    const u32 op = 0, layerValue = 0x180;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerValue, nullptr, nullptr, materialFlags, 0);
    HandleClose(texture);
    return material;
}

class UiCharSelector final : public UiCtlInstance {
public:
    TArray<UiCharCard *> m_cards{64};
    HGrMaterial m_emptyMaterial = nullptr;

    ~UiCharSelector() override {
        DestroyCards();
        if (m_emptyMaterial) HandleClose(m_emptyMaterial);
    }
    u32 Carousel() const { return FrameGetChild(m_frameId, CHILD_CAROUSEL); }
    void OnCreate(void *) override {
        m_emptyMaterial = CardMaterial(FILE_EMPTY_CARD, EMPTY_TEXTURE_FLAGS, 0x180);
        UiCardSelectParams params = {0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8};
        FrameCreate(m_frameId, 128, CHILD_CAROUSEL, UiCardSelectProc, &params, nullptr);
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    }
    void OnShow(void *data) override {
        if (data) FrameSendMessage(Carousel(), UI_CARD_MSG_RESTART_FADE, nullptr, nullptr);
    }
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != CHILD_CAROUSEL || n.notifyId != UI_CARD_NOTIFY_CHOSEN) return;
        const UiCardSelectChosen &chosen = *(const UiCardSelectChosen *)n.value2;
        ASSERTMSG(chosen.index < m_cards.Count(), "index < m_cards.Count()");
        const UiCharCard *card = m_cards[chosen.index];
        UiCharSelectorChoice choice = {card ? card->record.name : nullptr, chosen.flag, (i32)chosen.index};
        FrameNotifyParent(m_frameId, 7, 0, (unsigned_ptr)&choice);
    }
    void DestroyCard(UiCharCard *card) {
        if (!card) return;
        if (card->preview) g_uiCharSeam.Get()->uiCharModelRelease(card->preview);
        delete card;
    }
    void DestroyCards() {
        for (u32 i = 0; i < m_cards.Count(); ++i) DestroyCard(m_cards[i]);
        m_cards.SetCount(0);
    }
    i32 Find(const wchar *name) const {
        for (u32 i = 0; i < m_cards.Count(); ++i)
            if (m_cards[i] && !StrCmp(m_cards[i]->record.name, name, GC_NAME_CHARS)) return (i32)i;
        return -1;
    }
    void Add(const UiCharSlotNote *note) {
        UiCharCard *card = nullptr;
        if (note && note->record) {
            card = NEW(UiCharCard);
            card->record = *note->record;
            card->preview = note->model;
            if (card->preview) g_uiCharSeam.Get()->uiCharModelAddRef(card->preview);
        }
        m_cards.Add(card);
        UiCardSelectAdd add = {1, m_emptyMaterial, 0, 0, 1, 1};
        FrameSendMessage(Carousel(), UI_CARD_MSG_ADD, &add, nullptr);
    }
    void Remove(const wchar *name) {
        const i32 index = Find(name);
        if (index < 0) return;
        DestroyCard(m_cards[(u32)index]);
        m_cards[(u32)index] = nullptr;
    }
    void Rename(const CharRenameRecord &rename) {
        const i32 index = Find(rename.oldName);
        if (index >= 0) StrCopy(m_cards[(u32)index]->record.name, rename.newName, GC_NAME_CHARS);
    }
};

} // namespace

i32 UiCharSelectorProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId >= UI_CHAR_SELECTOR_MSG_ADD && hdr.msgId <= UI_CHAR_SELECTOR_MSG_RENAME) {
        UiCharSelector *s = UiCtlInstanceFromMsg<UiCharSelector>(hdr);
        switch (hdr.msgId) {
        case UI_CHAR_SELECTOR_MSG_ADD: s->Add((const UiCharSlotNote *)data); break;
        case UI_CHAR_SELECTOR_MSG_CLEAR:
            FrameSendMessage(s->Carousel(), UI_CARD_MSG_CLEAR, nullptr, nullptr);
            s->DestroyCards();
            break;
        case UI_CHAR_SELECTOR_MSG_SELECT: {
            const i32 index = data ? s->Find((const wchar *)data) : -1;
            if (data && index < 0) break;
            FrameSendMessage(s->Carousel(), UI_CARD_MSG_SELECT, (void *)(unsigned_ptr)(u32)index, nullptr);
            break;
        }
        case UI_CHAR_SELECTOR_MSG_GET: {
            i32 selected = -1;
            FrameSendMessage(s->Carousel(), UI_CARD_MSG_GET_SELECTED, nullptr, &selected);
            if (out) *(i32 *)out = selected;
            break;
        }
        case UI_CHAR_SELECTOR_MSG_REMOVE: s->Remove((const wchar *)data); break;
        case UI_CHAR_SELECTOR_MSG_RENAME: s->Rename(*(const CharRenameRecord *)data); break;
        }
        return 1;
    }
    return UiCtlInstanceFrameProc<UiCharSelector>(hdr, data, out);
}

FrameProc UiCharPurchasePanel() {
    return nullptr;
}
