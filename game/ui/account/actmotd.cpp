// The message-of-the-day panel: announcements from file 10 filtered by territory and language, the seasonal
// ones between their dates and the two weekly ones, each a header that expands to its body.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/programmer/constchar.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"

namespace {

constexpr u32 MOTD_FILE_ID = 10;
constexpr u32 FRAME_ART = 192406;
constexpr u32 TOGGLE_SOUND = 175330;
constexpr u32 TEXT_ANNOUNCE = 33250;
constexpr u32 TEXT_LITERAL = 8; // "%str1%"
constexpr float FADE_SECONDS = 0.25f;
constexpr float NONCLIENT_INSET = 16;
constexpr float ITEM_WIDTH = 310;
constexpr u32 LANGUAGE_CHT = 6;
// Counts the terminator, so an address holds at most 255 characters.
constexpr u32 URL_CHARS = 256;

enum : u32 { CHILD_ANNOUNCE = 0, CHILD_LIST = 1 };
enum : u32 { ITEM_BUTTON = 0, ITEM_HEADER = 1, ITEM_BODY = 2 };

// The terminator is stored and counted as well: "..." gives 4 elements and an empty text gives 1.
// Readers can therefore use the array's pointer as a terminated string.
void SetText(TArray<wchar> *dest, const wchar *text) {
    const u32 chars = StrLen(text);
    dest->SetCount(chars + 1);
    for (u32 i = 0; i <= chars; ++i) (*dest)[i] = text[i];
}

// ---- The panel.
struct Motd {
    u32 frameId;
};

// The running code is both the item's child code and the test for the first entry: the entry with
// code 0 starts open and the rest start closed. Callers free the entry right after this returns,
// so the item has to take what it needs while it is being created.
void AddEntry(u32 list, u32 *code, ActMotdEntry *entry) {
    entry->expanded = *code == 0;
    CtlFrameListAddItem(list, 0, (*code)++, ActMotdItemProc, entry);
}

// For announcements whose texts come from the text table. The dots are placeholders that
// CreateItemText ignores as long as the id is not ACT_MOTD_NO_TEXT.
void AddIdEntry(u32 list, u32 *code, u32 headerId, u32 bodyId) {
    ActMotdEntry entry;
    SetText(&entry.header, u"...");
    SetText(&entry.body, u"...");
    entry.headerId = headerId;
    entry.bodyId = bodyId;
    AddEntry(list, code, &entry);
}

i32 PanelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Motd *motd = NEW(Motd);
        motd->frameId = hdr.frameId;
        *hdr.param = motd;
        const u32 announce = FrameCreate(hdr.frameId, 0, CHILD_ANNOUNCE, CtlTextProc,
                                         (void *)TextEncodeId(TEXT_ANNOUNCE), u"Announce");
        FrameSetTextStyle(announce, 8);
        const u32 view = FrameCreate(hdr.frameId, 0x20000, CHILD_LIST, UiCtlViewProc, nullptr, u"List");
        // A text page fills the view at first. ActMotdBuild puts the list in its place once the
        // server's greeting is known.
        CtlViewCreatePage(view, 0, CtlTextMlProc, nullptr);
        // The panel starts invisible and is faded in by ActMotdBuild when there is something to
        // show, so an empty frame does not appear while the greeting is pending.
        FrameSetOpacity(hdr.frameId, 0);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_LANGUAGE);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_APP_EVENT);
        ActMotdBuild(hdr.frameId);
        FrameApplyForm(hdr.frameId, u"Motd");
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (Motd *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1)
            FrameAddArtGrid(hdr.frameId, paint.frame, UiArtFile(FRAME_ART), {128, 128}, 0, 0, 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        FrameInsets *insets = (FrameInsets *)out;
        *insets = {NONCLIENT_INSET, NONCLIENT_INSET, NONCLIENT_INSET, NONCLIENT_INSET};
        return 0;
    }
    case FRAME_MSG_LANGUAGE: ActMotdBuild(hdr.frameId); break;
    case FRAME_MSG_APP_EVENT: {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        // Both events can change what the list should hold, so the whole list is built again, as
        // it is after a language change.
        if (event.code == GC_EVENT_HELLO || event.code == GC_EVENT_FILTER_FILE) ActMotdBuild(hdr.frameId);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- One announcement.
struct MotdItem {
    u32 frameId;
    u32 expanded;
};

// Creates a header or a body. A table id takes precedence over the string, which is used when the
// id is ACT_MOTD_NO_TEXT. Style and colour depend on the current language and are fixed here, so a
// language change needs new items.
u32 CreateItemText(u32 parent, u32 styles, u32 code, u32 textId, const TArray<wchar> &text) {
    const u32 id = FrameCreate(parent, styles, code, CtlTextMlProc, nullptr, nullptr);
    if (textId != ACT_MOTD_NO_TEXT) {
        FrameSendMessage(id, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)TextEncodeId(textId), nullptr);
    } else {
        // The file's strings are shown literally.
        const TextCoded *coded = TextEncode(TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, text.Ptr())});
        FrameSendMessage(id, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)coded, nullptr);
    }
    const bool cht = TextGetLanguage() == LANGUAGE_CHT;
    FrameSetTextStyle(id, cht ? 1 : 7);
    const u32 color = cht ? 0xFFFFFFFF : 0xFFF0F0F0;
    // The colour is passed as the address of a local variable, so the control has to take the
    // value during the call.
    FrameSendMessage(id, CTLTEXTML_MSG_SET_COLOR, (void *)&color, nullptr);
    FrameSendMessage(id, CTLTEXTML_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)272, nullptr);
    return id;
}

// Keeps the flag, the body's visibility and the button's check mark in step. The position is
// invalidated because the item's measured height depends on the flag. Change the state through
// this function, not by writing the field.
void ItemSetExpanded(MotdItem *item, u32 expanded) {
    item->expanded = expanded;
    FrameShow(FrameGetChild(item->frameId, ITEM_BODY), expanded);
    FrameInvalidatePosition(item->frameId);
    FrameSendMessage(FrameGetChild(item->frameId, ITEM_BUTTON), CTL_BTN_MSG_SET_CHECKED,
                     (void *)(unsigned_ptr)expanded, nullptr);
}

// The sound belongs to the user's action; creation calls ItemSetExpanded directly and stays
// silent.
void ItemToggle(MotdItem *item) {
    UiSoundCreate(TOGGLE_SOUND, nullptr);
    ItemSetExpanded(item, !item->expanded);
}

// Prefers the address in the anchor's parameter and falls back to the anchor's own text when the
// parameter is missing or empty.
void ItemOpenLink(u32 body, const FrameNotifyData &note) {
    wchar url[URL_CHARS] = {};
    if (!CtlTextMlGetAnchorParamText(body, note.value1, url, URL_CHARS) || !url[0])
        CtlTextMlGetAnchorText(body, note.value1, url, URL_CHARS);
    url[URL_CHARS - 1] = 0;
    // Only absolute web addresses leave the program: the file comes from the server.
    if (StrCmpI(url, u"http://", 7) && StrCmpI(url, u"https://", 8)) {
        char narrow[URL_CHARS];
        StrToUtf8(narrow, url, sizeof(narrow));
        LogPrintfA(2, "MotD link '%s' refused: not an http or https address", narrow);
        return;
    }
    UiLaunchUrlWide(url);
}

i32 ItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    MotdItem *item = hdr.param ? (MotdItem *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The create data holds a pointer to the parameter, hence the double dereference. The
        // entry is valid during creation only.
        const ActMotdEntry &entry = **(const ActMotdEntry **)data;
        item = NEW(MotdItem);
        item->frameId = hdr.frameId;
        item->expanded = 0;
        *hdr.param = item;
        const u32 header = CreateItemText(hdr.frameId, 0x300, ITEM_HEADER, entry.headerId, entry.header);
        CreateItemText(hdr.frameId, 0x301, ITEM_BODY, entry.bodyId, entry.body);
        const u32 button =
            FrameCreate(hdr.frameId, CTL_BTN_STYLE_CHECK, ITEM_BUTTON, UiCtlBtnExpandProc, nullptr, nullptr);
        FrameSetCursor(header, 1);
        FrameSetCursor(button, 1);
        // Has to follow the creation of the body and the button, as it looks both up by child
        // code.
        ItemSetExpanded(item, entry.expanded);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete item;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // A click on the button or the header toggles the item, and so does header id 7, which in
        // the body opens a link instead.
        if ((note.childCode == ITEM_BUTTON && note.notifyId == 5) ||
            (note.childCode == ITEM_HEADER && (note.notifyId == 5 || note.notifyId == 7)))
            ItemToggle(item);
        else if (note.childCode == ITEM_BODY && note.notifyId == 7)
            ItemOpenLink(note.childId, note);
        return 0;
    }
    // Lays out the children for the height FRAME_MSG_MEASURE asks for. With a header 20 high and a
    // body 100 high the item is 150: the body gets y 40, the header y 10 and the button y 7.
    // Closed, the height is 40 and header and button get 10 and 7 again, so toggling does not
    // shift them within the item.
    case FRAME_MSG_SIZE: {
        const u32 header = FrameGetChild(hdr.frameId, ITEM_HEADER),
                  body = FrameGetChild(hdr.frameId, ITEM_BODY);
        const FrameVec2 h = FrameMeasure(header, {ITEM_WIDTH, 100000});
        const FrameVec2 b = FrameMeasure(body, {ITEM_WIDTH, 100000});
        const float height = ((const FrameMsgSize *)data)->clientHeight;
        // Positions from the top, turned into the frame's bottom-up coordinates.
        float headerTop = 10;
        if (item->expanded) {
            FrameSetPosition(body, {20, height - 10 - b.y}, {ITEM_WIDTH, b.y});
            headerTop = 20 + b.y;
        }
        FrameSetPosition(header, {20, height - headerTop - h.y}, {ITEM_WIDTH, h.y});
        const float buttonTop = headerTop + h.y - 13;
        FrameSetPosition(FrameGetChild(hdr.frameId, ITEM_BUTTON), {0, height - buttonTop - 16}, {16, 16});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameVec2 h = FrameMeasure(FrameGetChild(hdr.frameId, ITEM_HEADER), {ITEM_WIDTH, 100000});
        // 20 covers the margins around the header; an open body adds its own height and a gap of
        // 10. These figures must agree with the offsets used in FRAME_MSG_SIZE.
        FrameVec2 size{h.x, h.y + 20};
        if (item->expanded)
            size.y += FrameMeasure(FrameGetChild(hdr.frameId, ITEM_BODY), {ITEM_WIDTH, 100000}).y + 10;
        *((const FrameMsgMeasure *)data)->size = size;
        return 1;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

} // namespace

// Rebuilds the list from nothing: file entries first, then seasonal, then weekly ones. It fades
// out before anything else, so a return for lack of a greeting leaves the panel invisible until
// the hello event calls it again.
void ActMotdBuild(u32 frameId) {
    FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, 0);
    // The territory the server reported: none yet while the hello is pending.
    u32 territory = 0;
    if (GcGetHelloValue(&territory) != 0) return;
    // The value indexes territories further on, so anything out of range falls back to 0;
    // 0xFFFFFFFF, for instance, becomes -1 when signed and is replaced.
    const i32 t = (i32)territory < 0 || territory >= TERRITORIES ? 0 : (i32)territory;
    const u32 view = FrameGetChild(frameId, CHILD_LIST);
    CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
    const u32 list = CtlViewGetPage(view);
    u32 code = 0;
    const u32 mask = ActMotdClientMask(t, TextGetLanguage());
    // If the file cannot be opened, its entries are skipped and the seasonal and weekly ones still
    // appear.
    if (HFile file = FileOpenById(MOTD_FILE_ID, FILE_OPEN_READ, nullptr)) {
        u32 bytes = 0;
        const wchar *text = FileReadText(file, &bytes);
        TArray<ActMotdEntry *> entries{8};
        // The length is passed in characters, not bytes. The entries outlive the unlocking of the
        // text below, so they must hold copies and not point into it.
        ActMotdCollectFile(text, bytes / sizeof(wchar), mask, &entries);
        FileUnlockData(file, text);
        HandleClose(file);
        for (u32 i = 0; i < entries.Count(); ++i) {
            AddEntry(list, &code, entries[i]);
            delete entries[i];
        }
    }
    TArray<u32> seasonal{4};
    ActMotdCollectSeasonal(TimeGetSeconds(), &seasonal);
    for (u32 i = 0; i < seasonal.Count(); ++i) {
        u32 header, body;
        ActMotdSeasonalTexts(seasonal[i], &header, &body);
        AddIdEntry(list, &code, header, body);
    }
    u32 header, body;
    // Each weekly slot has its own rotation value and adds an entry only if ActMotdWeekly supplies
    // texts for it.
    if (ActMotdWeekly(0, ConstCharGetWeeklyRotationA(), &header, &body))
        AddIdEntry(list, &code, header, body);
    if (ActMotdWeekly(1, ConstCharGetWeeklyRotationB(), &header, &body))
        AddIdEntry(list, &code, header, body);
    // The code has counted every entry added; at 0 the panel stays faded out.
    if (code) FrameFadeOpacity(frameId, 0, 1, FADE_SECONDS, 0);
}

i32 ActMotdProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return PanelProc(hdr, data, out);
}

i32 ActMotdItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return ItemProc(hdr, data, out);
}
