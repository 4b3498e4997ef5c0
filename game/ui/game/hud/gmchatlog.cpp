// The chat log panel, its page and its line items.
#include "game/ui/game/hud/gmchatlog.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/osutil.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/programmer/consttime.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uimsg.h"

#include <climits>
#include <cmath>

namespace {

constexpr u32 VIEW_STYLES = 0x92080;
constexpr u32 LINE_TEXT_STYLES = 0x8200;
constexpr u32 CHILD_VIEW = 0;
constexpr u32 CHILD_LINE_TEXT = 0;
// Notifications of the marked-up text: an anchor was clicked, the decoded text may be rewritten.
constexpr u32 TEXT_NOTIFY_ANCHOR = 7, TEXT_NOTIFY_DECODED = 8;

constexpr u32 TEMPLATE_TYPES = 2; // skills, equipment
constexpr u32 TEXT_DISCLAIMER[TEMPLATE_TYPES] = {75648, 75647};

// Line texts.
constexpr u32 TEXT_EMPTY = 1;
constexpr u32 TEXT_LITERAL = 8;
constexpr u32 TEXT_SENDER_LINE = 1643;
constexpr u32 TEXT_OBSERVER_LINE = 1644;
constexpr u32 TEXT_NAME_TAG = 2067;
constexpr u32 TEXT_TEAM_LINE = 36304;
constexpr u32 TEXT_TIME_STAMP = 100270;
constexpr u32 TEXT_ALERT_PREFIX = 57736;
// Messages on this channel are dropped in GmChatLogProc before any text is built or any item is
// touched.
constexpr u32 CHANNEL_NOT_LOGGED = 7;
constexpr u32 CHANNEL_ALERT = 13;

// Preferences: the channels' hide flags and the time stamps.
constexpr u32 PREF_FLAG_HIDE_FIRST = 4, PREF_FLAG_HIDE_LAST = 10;
constexpr u32 PREF_FLAG_TIME_STAMPS = 86;

constexpr u32 NAME_CHARS = 20;
constexpr u32 ANCHOR_CHARS = 256;

// Text flags and the hover colour of the line texts.
constexpr u32 LINE_TEXT_FLAGS = 24;
constexpr u32 LINE_ANCHOR_HOVER = 0xFFFF0000;

// ---- The log's record.

struct ChatLog {
    u32 frameId;
    // Grows to 512 and never shrinks. Until then it is also the code of the next item, so the
    // codes run from 0 to 511 without gaps; after that the existing items are reused.
    u32 itemCount = 0;
    u32 expanded = 0;
    TArray<wchar> disclaimers[TEMPLATE_TYPES]; // decoded, with the terminator; empty while not decoded
};

// The record exists from FRAME_MSG_CREATE to FRAME_MSG_DESTROY; a message handled through this
// outside that span trips the assert.
ChatLog *Log(const FrameMsgHdr &hdr) {
    ChatLog *log = (ChatLog *)*hdr.param;
    ASSERTMSG(log, "ptr");
    return log;
}

u32 View(const ChatLog *log) {
    return FrameGetChild(log->frameId, CHILD_VIEW);
}

u32 Page(const ChatLog *log) {
    const u32 view = View(log);
    return view ? CtlViewGetPage(view) : 0;
}

// A channel number at or above COMM_TYPES has no hide flag to ask for, so its lines always count
// as visible.
bool Hidden(u32 channel) {
    return channel < COMM_TYPES && g_uiChatSeam.Get()->chatChannelIsHidden(channel);
}

// AddLine stores the channel as the item's user data, so visibility can be decided here without a
// message to the line. The line keeps its own copy for colours and for rewriting.
u32 ItemChannel(u32 item) {
    return FrameGetUserData(item);
}

// The answer reflects the last decoding. A line whose text has not been decoded yet still counts
// as having text, because its empty flag starts at 0.
u32 ItemHasText(u32 item) {
    u32 has = 0;
    FrameSendMessage(item, GM_CHAT_LINE_MSG_HAS_TEXT, nullptr, &has);
    return has;
}

u32 ItemExpired(u32 item) {
    u32 expired = 0;
    FrameSendMessage(item, GM_CHAT_LINE_MSG_IS_EXPIRED, nullptr, &expired);
    return expired;
}

void SetOpacityNow(u32 item, float opacity) {
    FrameFadeOpacity(item, opacity, opacity, 0, 4);
}

// The ids are collected before the first call of f, so f may show, hide or change items without
// disturbing the walk through the list.
template <typename F> void EachItem(const ChatLog *log, F f) {
    TArray<u32> items;
    GmChatLogGetItems(log->frameId, &items);
    for (u32 i = 0; i < items.Count(); ++i) f(items[i]);
}

void Relayout(const ChatLog *log);

// The list addresses its items by child code, not by frame id, hence the conversion. Calling this
// for each of 512 items is cheap in layout terms, as Relayout only sets the one timer again.
void ShowItem(const ChatLog *log, u32 item, bool show) {
    CtlFrameListShowItem(Page(log), FrameGetChildCode(item), show ? 1 : 0);
    Relayout(log);
}

// Whether the view's vertical position is at the end of its range (an empty or missing range counts).
bool AtEnd(const CtlViewScrollData &vert) {
    if (!vert.pageSize && !vert.rangeMax && !vert.rangeMin) return true;
    // The range includes both ends. With rangeMin 0, rangeMax 999 and pageSize 200 the last
    // position is 999 - 200 + 1 = 800, so 800 is at the end and 799 is not. A page of 1000 or more
    // covers the whole range and always counts. The 64-bit sums keep extreme limits from
    // overflowing.
    const i64 high = (i64)vert.rangeMax - vert.pageSize + 1;
    return (u64)vert.pageSize >= (u64)((i64)vert.rangeMax - vert.rangeMin + 1) || vert.pos >= high;
}

void ScrollToEnd(const ChatLog *log) {
    // The largest position stands for the end, so the current range need not be known here; it may
    // still change with the layout that is pending.
    CtlViewSetVScrollPos(View(log), INT_MAX);
}

// The view lays its page out again only when asked: lines coming and going ask for it once a frame (a timer
// of no time), since a layout measures every line.
constexpr u32 TIMER_RELAYOUT = CHAT_LOG_SIZE;
void Relayout(const ChatLog *log) {
    // The timer code is 512, one past the last item code, because codes 0 to 511 are the expiry
    // timers of the lines themselves.
    FrameTimerSet(log->frameId, TIMER_RELAYOUT, 0);
}

// Puts one line at the end of the list. The first 512 calls create items; later ones take the
// oldest item, move it to the end and overwrite its line, so after the item with code 0 has moved,
// code 1 is the oldest. A history line differs only in starting expired and transparent.
void AddLine(ChatLog *log, u32 channel, const wchar *text, u64 time, u32 fromHistory) {
    const u32 page = Page(log);
    u32 item = 0, code = 0;
    if (log->itemCount < CHAT_LOG_SIZE) {
        code = log->itemCount;
        item = CtlFrameListAddItem(page, 0, code, GmChatLineProc, nullptr);
        ++log->itemCount;
        ASSERTMSG(log->itemCount <= CHAT_LOG_SIZE, "m_itemCount <= CHAT_LOG_SIZE");
    } else {
        CtlFrameListGetItem(page, CTL_FRAMELIST_FIRST, 0, &item, &code);
        ASSERTMSG(item, "itemFrameId");
        // Keep the visible lines still while the user reads up the expanded log.
        const u32 view = View(log);
        CtlViewScrollData vert{};
        CtlViewGetVScrollData(view, &vert);
        if (log->expanded && FrameIsShown(item) && !AtEnd(vert)) {
            const FrameRect rect = FrameGetFrameRect(item);
            CtlViewSetVScrollPos(view, vert.pos - (i32)std::lround(rect.y1 - rect.y0));
        }
        // Only the order changes. The item keeps its frame and code, so the codes in list order
        // stay a rotated run of 0 to 511, which RebuildTexts depends on.
        CtlFrameListMoveItem(page, code, CTL_FRAMELIST_LAST, 0);
    }
    // A reused item may have been hidden for its former line, so visibility is set anew. This
    // comes before the text is sent, so that a line found empty on decoding can still be hidden by
    // its GM_CHAT_LINE_NOTIFY_EMPTY.
    CtlFrameListShowItem(page, code, Hidden(channel) ? 0 : 1);
    const GmChatLine line{text, channel, time};
    FrameSendMessage(item, GM_CHAT_LINE_MSG_SET_LINE, (void *)&line, nullptr);
    // This also clears the flag a reused item carries over from its former line; without it,
    // closing the log would hide the new line at once.
    FrameSendMessage(item, GM_CHAT_LINE_MSG_SET_EXPIRED, (void *)(unsigned_ptr)fromHistory, nullptr);
    SetOpacityNow(item, fromHistory ? 0.0f : 1.0f);
    Relayout(log);
    // The small log always follows the newest line. The expanded one is left where the reader put
    // it, and OnPageSize keeps it at the end if it was there.
    if (!log->expanded) ScrollToEnd(log);
    FrameSetUserData(item, channel);
    // The timer carries the item's code, which is how FRAME_MSG_TIMER finds the line that has run
    // out.
    FrameTimerSet(log->frameId, code, GM_CHAT_LINE_SECONDS);
}

// The enumeration advances index by itself and ends with null. Its order becomes the order of the
// items, and RebuildTexts later matches the two by that order.
void FillFromHistory(ChatLog *log) {
    u32 index = 0, channel = 0;
    u64 time = 0;
    while (const TextCoded *text = g_uiChatSeam.Get()->chatLogEnumLines(&index, &channel, &time))
        AddLine(log, channel, text, time, 1);
}

// Each result arrives as FRAME_MSG_STRING with the template type as its param. Until then the
// lines get an empty disclaimer, and they are decoded again once it is there.
void DecodeDisclaimers(const ChatLog *log) {
    for (u32 type = 0; type < TEMPLATE_TYPES; ++type)
        FrameDecodeString(log->frameId, TextEncodeId(TEXT_DISCLAIMER[type]), type);
}

// Switches between the small fading log and the full one. Needs the view and page to exist, but
// works with no items, as on creation. The flag is stored first because the timer and AddLine
// choose their behaviour by it.
void SetExpanded(ChatLog *log, u32 expanded) {
    log->expanded = expanded;
    const u32 view = View(log), page = Page(log);
    if (expanded) {
        FrameSetMouseFlags(view, 17, 40);
        FrameSetMouseFlags(page, 17, 40);
    } else {
        FrameSetMouseFlags(page, 0, (u32)-1);
        FrameSetMouseFlags(view, 0, 255);
    }
    FrameSendMessage(view, CTL_VIEW_MSG_SHOW_BARS, (void *)(unsigned_ptr)expanded, nullptr);
    EachItem(log, [&](u32 item) {
        bool candidate = true;
        if (expanded)
            SetOpacityNow(item, 1);
        else
            candidate = !ItemExpired(item);
        ShowItem(log, item, candidate && ItemHasText(item) && !Hidden(ItemChannel(item)));
    });
}

// The items do not keep their coded text, so a changed time stamp setting needs the lines from the
// history again. Only SET_LINE is sent: expiry, opacity, timers and scroll position stay as they
// are.
void RebuildTexts(ChatLog *log) {
    u32 first = 0, firstCode = 0;
    CtlFrameListGetItem(Page(log), CTL_FRAMELIST_FIRST, 0, &first, &firstCode);
    if (!first) return;
    u32 index = 0, channel = 0, n = 0;
    u64 time = 0;
    while (const TextCoded *text = g_uiChatSeam.Get()->chatLogEnumLines(&index, &channel, &time)) {
        // History and items are paired by position alone, the n-th history line with the n-th code
        // after the oldest item's. If the oldest has code 510, the codes visited are 510, 511, 0,
        // 1 and so on. A code with no item yet is passed over.
        const u32 item = CtlFrameListGetItemFrameId(Page(log), (firstCode + n++) % CHAT_LOG_SIZE);
        if (!item) continue;
        const GmChatLine line{text, channel, time};
        FrameSendMessage(item, GM_CHAT_LINE_MSG_SET_LINE, (void *)&line, nullptr);
    }
}

// Answers what a line item asks of the log. The items are children of the list, not of the log, so
// their notifications come wrapped in a CtlFrameListItemNote by way of the view.
void OnItemNote(ChatLog *log, const CtlFrameListItemNote &note) {
    switch (note.code) {
    case GM_CHAT_LINE_NOTIFY_DISCLAIMER: {
        TArray<wchar> *text = (TArray<wchar> *)note.value2;
        ASSERTMSG(text, "decodedDisclaimerText");
        ASSERTMSG(note.value1 < TEMPLATE_TYPES, "templateType < arrsize(m_decodedTemplateDisclaimers)");
        const TArray<wchar> &disclaimer = log->disclaimers[note.value1];
        // A decoded disclaimer has at least its terminator, so a count of 0 means it has not been
        // decoded. The line then gets a lone terminator, which is still a valid string.
        if (disclaimer.Count())
            text->Copy(disclaimer.Ptr(), disclaimer.Count());
        else
            text->Copy(u"", 1);
        return;
    }
    case GM_CHAT_LINE_NOTIFY_NAME:
        // The name lies in a buffer on the stack of OnAnchor, so whoever receives it must copy it
        // before returning if it is to be kept.
        FrameNotifyParent(log->frameId, GM_CHAT_LOG_NOTIFY_NAME, 0, note.value2);
        return;
    case GM_CHAT_LINE_NOTIFY_EMPTY:
        // value1 is the item's child code. Nothing here shows an item again: that is decided in
        // AddLine, in SetExpanded and on a change of the channel flags.
        CtlFrameListShowItem(Page(log), note.value1, 0);
        Relayout(log);
        return;
    }
}

void OnPageSize(ChatLog *log, const CtlViewLayoutChange &change) {
    // The test uses the state before the change, since the new size may already have moved the
    // end. A reader further up keeps the position.
    if (AtEnd(change.before.vert)) ScrollToEnd(log);
}

// The text of a chat UI message.
const TextCoded *LineText(u32 msgId, const UiMsgChatMessage &msg) {
    // Parameters 10 and 11 take coded strings and 7 and 8 plain ones, so each case has to pass a
    // name under the number that fits its form.
    switch (msgId) {
    case UI_MSG_CHAT_MESSAGE: return msg.text;
    case UI_MSG_CHAT_MESSAGE_NAMED:
        return TextEncode(TEXT_SENDER_LINE, {TextParamCoded(10, msg.name), TextParamCoded(11, msg.text)});
    case UI_MSG_CHAT_MESSAGE_TAGGED: {
        const wchar *name = msg.name ? msg.name : u"";
        // Name and tag are first joined into one coded string, which then serves as the sender.
        // Without a tag the plain name goes straight into the sender line under parameter 7.
        if (msg.tag && *msg.tag) {
            const TextCoded *sender =
                TextEncode(TEXT_NAME_TAG, {TextParamText(7, name), TextParamText(8, msg.tag)});
            return TextEncode(TEXT_SENDER_LINE, {TextParamCoded(10, sender), TextParamCoded(11, msg.text)});
        }
        return TextEncode(TEXT_SENDER_LINE, {TextParamText(7, name), TextParamCoded(11, msg.text)});
    }
    case UI_MSG_CHAT_MESSAGE_PLAYER: {
        u32 id = TEXT_SENDER_LINE;
        if (msg.channel == 1)
            id = TEXT_TEAM_LINE;
        else if (msg.channel == 11 && g_missionCliSeam.Get()->missionCliIsObserver())
            id = TEXT_OBSERVER_LINE;
        const TextCoded *name = g_gameCharCliSeam.Get()->charCliPlayerGetName(msg.playerId);
        // A player whose name is unknown still gets a line, with the empty text in place of the
        // name.
        if (!name || !*name) name = TextEncodeId(TEXT_EMPTY);
        return TextEncode(id, {TextParamCoded(10, name), TextParamCoded(11, msg.text)});
    }
    }
    // Null tells the caller to add no line.
    return nullptr;
}

// ---- Line items.

struct ChatLineItem {
    u32 frameId;
    u32 channel = 3;
    u32 expired = 0;
    // Set by OnDecoded. It starts at 0, so a line counts as having text until decoding shows
    // otherwise.
    u32 empty = 0;
    // Refilled by GmChatLineRewrite at each decoding; OnAnchor looks up a clicked link here by its
    // number.
    TArray<GmChatLink> links;
};

ChatLineItem *Line(const FrameMsgHdr &hdr) {
    ChatLineItem *line = (ChatLineItem *)*hdr.param;
    ASSERTMSG(line, "ptr");
    return line;
}

u32 TextChild(const ChatLineItem *line) {
    return FrameGetChild(line->frameId, CHILD_LINE_TEXT);
}

// Builds the coded string from optional time stamp, alert prefix and message, in that order, and
// hands it to the text child. The readable text comes back later through TEXT_NOTIFY_DECODED to
// OnDecoded.
void SetLine(ChatLineItem *line, const GmChatLine &data) {
    const TextCoded *prefix;
    if (PrefGetFlag(PREF_FLAG_TIME_STAMPS)) {
        const TextCoded *clock = ConstTimeFormatClock(data.time, OsTimeGetClockFormat());
        prefix = TextEncode(TEXT_TIME_STAMP, {TextParamText(7, u"3372220415"), TextParamCoded(10, clock)});
        prefix = TextConcatEncode(prefix, TEXT_LITERAL, {TextParamText(7, u" ")});
    } else {
        prefix = TextEncodeId(TEXT_EMPTY);
    }
    if (data.channel == CHANNEL_ALERT) prefix = TextConcatId(prefix, TEXT_ALERT_PREFIX);
    const TextCoded *text = TextConcat(prefix, data.text ? data.text : TextEncodeId(TEXT_EMPTY));
    // Has to be stored before the text is set, because OnDecoded rewrites the decoded text by this
    // channel.
    line->channel = data.channel;
    const u32 child = TextChild(line);
    const u32 textColor = GmChatLineColor(data.channel), linkColor = GmChatLinkColor(data.channel);
    FrameSendMessage(child, CTLTEXTML_MSG_SET_COLOR, (void *)&textColor, nullptr);
    FrameSendMessage(child, CTLTEXTML_MSG_SET_ANCHOR_COLOR, (void *)&linkColor, nullptr);
    CtlTextMlSetCodedText(child, text);
}

// Callback for GmChatLineRewrite. The disclaimers are held once in the log, so the line asks for
// them by notification; OnItemNote fills text before the call returns.
void GetDisclaimerOfLog(u32 templateType, TArray<wchar> *text, void *context) {
    const ChatLineItem *line = (const ChatLineItem *)context;
    FrameNotifyParent(line->frameId, GM_CHAT_LINE_NOTIFY_DISCLAIMER, templateType, (unsigned_ptr)text);
}

// The text belongs to the text child and is rewritten in place, before it is displayed. A lone
// terminator counts as empty just like an array of no characters.
void OnDecoded(ChatLineItem *line, TArray<wchar> *text) {
    GmChatLineRewrite(line->channel, text, &line->links, GetDisclaimerOfLog, line);
    line->empty = !text->Count() || !(*text)[0];
    // The panel's text as the player reads it, so that a run's log shows what the chat said.
    if (!line->empty) LogPrintf(1, u"Chat panel: %s", text->Ptr());
    if (line->empty)
        FrameNotifyParent(line->frameId, GM_CHAT_LINE_NOTIFY_EMPTY, FrameGetChildCode(line->frameId), 0);
}

// Anchor 1 is the sender's name, and numbers from 2 up are template links. For the name, a zero
// second passes it on to the chat window and any other value selects the sender's agent.
void OnAnchor(ChatLineItem *line, u32 anchor, unsigned_ptr second) {
    if (anchor == 1) {
        wchar name[ANCHOR_CHARS];
        name[0] = 0;
        CtlTextMlGetAnchorText(TextChild(line), 1, name, ANCHOR_CHARS);
        if (!second) {
            FrameNotifyParent(line->frameId, GM_CHAT_LINE_NOTIFY_NAME, 0, (unsigned_ptr)name);
            return;
        }
        wchar plain[NAME_CHARS];
        // The anchor shows the name as displayed; the player lookup needs the plain character
        // name. Each following step can give 0, for instance when no such player is known, and the
        // click then does nothing.
        g_uiChatSeam.Get()->chatCopyCharacterName(plain, name, NAME_CHARS);
        const u32 player = g_gameCharCliSeam.Get()->charCliPlayerFindByName(plain);
        const u32 agent = player ? g_gameCharCliSeam.Get()->charCliPlayerGetAgent(player) : 0;
        if (agent && g_uiAvSeam.Get()->avValidate(agent)) {
            FrameSetKeyFocus(0);
            g_uiAvSeam.Get()->avSelectAgent(agent);
        }
        return;
    }
    for (u32 i = 0; i < line->links.Count(); ++i) {
        const GmChatLink &link = line->links[i];
        if (link.number != anchor) continue;
        ASSERTMSG(link.templateType < TEMPLATE_TYPES, "ptr->templateType < ACCOUNT_TEMPLATE_TYPES");
        // The message points into the link's own arrays, which the next decoding of this line
        // replaces, so a receiver has to copy what it wants to keep.
        UiMsgOpenTemplatesCode open{0, link.templateType, link.code.Ptr(), link.name.Ptr()};
        FrameBroadcastMessage(UI_MSG_OPEN_TEMPLATES_CODE, &open, nullptr);
    }
}

} // namespace

void GmChatLogGetItems(u32 logFrameId, TArray<u32> *items) {
    // Cleared first, so a log without view or page yields an empty list and not the caller's old
    // contents.
    items->SetCount(0);
    const u32 view = FrameGetChild(logFrameId, CHILD_VIEW);
    const u32 page = view ? CtlViewGetPage(view) : 0;
    if (!page) return;
    u32 item = 0, code = 0;
    CtlFrameListGetItem(page, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        items->Add(item);
        u32 next = 0, nextCode = 0;
        // The walk asks for the item after a code instead of counting codes up, because once items
        // are reused the oldest one no longer has code 0.
        CtlFrameListGetItem(page, CTL_FRAMELIST_AFTER, code, &next, &nextCode);
        item = next;
        code = nextCode;
    }
}

i32 GmChatLogProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only its lines draw, over the scene.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        ChatLog *log = NEW(ChatLog);
        *hdr.param = log;
        log->frameId = hdr.frameId;
        CtlViewFrameDesc page{0, CtlFrameListProc, nullptr};
        const u32 view = FrameCreate(hdr.frameId, VIEW_STYLES, CHILD_VIEW, UiCtlViewProc, &page, nullptr);
        // Puts GmChatLogPageProc in front of the frame list's own procedure, so that the page can
        // have its own insets.
        FrameSubclass(CtlViewGetPage(view), GmChatLogPageProc, 0);
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        // View and page must exist by now. The messages are registered last, so a new chat line
        // cannot reach a log that is only half filled.
        SetExpanded(log, 0);
        FillFromHistory(log);
        DecodeDisclaimers(log);
        for (u32 msg : {UI_MSG_CHAT_MESSAGE, UI_MSG_CHAT_MESSAGE_NAMED, UI_MSG_CHAT_MESSAGE_TAGGED,
                        UI_MSG_CHAT_MESSAGE_PLAYER, UI_MSG_CUSTOMIZE_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (*hdr.param) {
            delete (ChatLog *)*hdr.param;
            *hdr.param = nullptr;
        }
        return 0;
    case GM_CHAT_LOG_MSG_EXPAND: SetExpanded(Log(hdr), (u32)(unsigned_ptr)data ? 1 : 0); return 0;
    case UI_MSG_CHAT_MESSAGE:
    case UI_MSG_CHAT_MESSAGE_NAMED:
    case UI_MSG_CHAT_MESSAGE_TAGGED:
    case UI_MSG_CHAT_MESSAGE_PLAYER: {
        const UiMsgChatMessage &msg = *(const UiMsgChatMessage *)data;
        if (msg.channel == CHANNEL_NOT_LOGGED) return 0;
        const TextCoded *text = LineText(hdr.msgId, msg);
        if (text) AddLine(Log(hdr), msg.channel, text, TimeGetFileTime(), 0);
        return 0;
    }
    case UI_MSG_CUSTOMIZE_CHANGED:
        // Decoding again runs GmChatLineRewrite anew, so lines already in the log follow the
        // changed settings too.
        EachItem(Log(hdr),
                 [](u32 item) { FrameSendMessage(item, GM_CHAT_LINE_MSG_DECODE, nullptr, nullptr); });
        return 0;
    case UI_MSG_PREF_FLAG_CHANGED: {
        ChatLog *log = Log(hdr);
        const u32 pref = ((const PrefFlagChanged *)data)->pref;
        if (pref >= PREF_FLAG_HIDE_FIRST && pref <= PREF_FLAG_HIDE_LAST) {
            // Expiry plays no part here, unlike in SetExpanded: lines that had faded also return
            // to full opacity if they have text and their channel is visible.
            EachItem(log, [&](u32 item) {
                SetOpacityNow(item, 1);
                ShowItem(log, item, ItemHasText(item) && !Hidden(ItemChannel(item)));
            });
        } else if (pref == PREF_FLAG_TIME_STAMPS) {
            RebuildTexts(log);
        }
        return 0;
    }
    case FRAME_MSG_LANGUAGE: DecodeDisclaimers(Log(hdr)); break;
    case FRAME_MSG_STRING: {
        ChatLog *log = Log(hdr);
        const FrameStringMsgData &string = *(const FrameStringMsgData *)data;
        ASSERTMSG(string.param < TEMPLATE_TYPES, "templateType < arrsize(m_decodedTemplateDisclaimers)");
        // The terminator is copied too, so "abc" stores 4 characters and even an empty text leaves
        // a count of 1, which marks it as decoded. The lines are then decoded again to pick it up.
        log->disclaimers[string.param].Copy(string.text, StrLen(string.text) + 1);
        EachItem(log, [](u32 item) { FrameSendMessage(item, GM_CHAT_LINE_MSG_DECODE, nullptr, nullptr); });
        return 0;
    }
    case FRAME_MSG_TIMER: {
        ChatLog *log = Log(hdr);
        const FrameMsgTimer &timer = *(const FrameMsgTimer *)data;
        if (timer.code == TIMER_RELAYOUT) {
            FrameInvalidatePosition(View(log));
            return 0;
        }
        const u32 item = CtlFrameListGetItemFrameId(Page(log), timer.code);
        if (!item) return 0;
        // The flag is set even while the log is expanded, where the line stays visible;
        // SetExpanded reads it on closing to know which lines to hide.
        FrameSendMessage(item, GM_CHAT_LINE_MSG_SET_EXPIRED, (void *)(unsigned_ptr)1, nullptr);
        if (!log->expanded) FrameFadeOpacity(item, 1, 0, GM_CHAT_LINE_FADE_SECONDS, 0);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        ChatLog *log = Log(hdr);
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != CHILD_VIEW) break;
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2)
            OnItemNote(log, *(const CtlFrameListItemNote *)n.value2);
        else if (n.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE && n.value2)
            OnPageSize(log, *(const CtlViewLayoutChange *)n.value2);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// Only the insets differ from a plain frame list; everything else goes on to the procedure this
// one was put in front of.
i32 GmChatLogPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_INSETS) {
        *(FrameInsets *)out = {12, 0, 0, 0};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmChatLineProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        ChatLineItem *line = NEW(ChatLineItem);
        *hdr.param = line;
        line->frameId = hdr.frameId;
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        const u32 text =
            FrameCreate(hdr.frameId, LINE_TEXT_STYLES, CHILD_LINE_TEXT, CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(text, 0, (u32)-1);
        const u32 hover = LINE_ANCHOR_HOVER;
        FrameSendMessage(text, CTLTEXTML_MSG_SET_FILTER, (void *)(unsigned_ptr)1, nullptr);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)LINE_TEXT_FLAGS, nullptr);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_ANCHOR_TEXT_FLAGS, (void *)(unsigned_ptr)LINE_TEXT_FLAGS,
                         nullptr);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR, (void *)&hover, nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (*hdr.param) {
            delete (ChatLineItem *)*hdr.param;
            *hdr.param = nullptr;
        }
        return 0;
    case FRAME_MSG_GET_INSETS: {
        const u32 language = TextGetLanguage();
        // These languages get 6 units of inset instead of 2, which spaces their lines further
        // apart.
        const bool tall = language == 1 || language == 6 || language == 7 || language == 8;
        *(FrameInsets *)out = {0, tall ? 6.0f : 2.0f, 0, 0};
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = FrameMeasure(TextChild(Line(hdr)), {measure.availWidth, measure.availHeight});
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(TextChild(Line(hdr)), {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    case GM_CHAT_LINE_MSG_DECODE:
        // Makes the text child send TEXT_NOTIFY_DECODED again, which leads back to OnDecoded with
        // the current disclaimers and settings.
        FrameSendMessage(TextChild(Line(hdr)), CTLTEXTML_MSG_REFILTER, nullptr, nullptr);
        return 0;
    case GM_CHAT_LINE_MSG_IS_EXPIRED: *(u32 *)out = Line(hdr)->expired; return 0;
    case GM_CHAT_LINE_MSG_SET_EXPIRED: Line(hdr)->expired = (u32)(unsigned_ptr)data ? 1 : 0; return 0;
    case GM_CHAT_LINE_MSG_SET_LINE: SetLine(Line(hdr), *(const GmChatLine *)data); return 0;
    case GM_CHAT_LINE_MSG_HAS_TEXT: *(u32 *)out = Line(hdr)->empty ? 0 : 1; return 0;
    case FRAME_MSG_NOTIFY: {
        ChatLineItem *line = Line(hdr);
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != CHILD_LINE_TEXT) break;
        if (n.notifyId == TEXT_NOTIFY_DECODED && n.value2)
            OnDecoded(line, (TArray<wchar> *)n.value2);
        else if (n.notifyId == TEXT_NOTIFY_ANCHOR)
            OnAnchor(line, n.value1, n.value2);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
