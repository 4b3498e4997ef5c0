// The merchant window: a page control with one page per service record, the table of the kinds' pages and
// tab captions, the refusal texts, and the outcome every transaction page shares.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uierror.h"

#include <iterator>

namespace {

// Stands in the reserved row and is also what VnServiceCaption gives for a kind past the table, so
// a caller gets a text id for either.
constexpr u32 TEXT_NONE = 100298;
constexpr u32 PAGE_CONTROL_STYLE = 0x2280;
constexpr u32 CTL_PAGE = 0;

struct ServicePage {
    FrameProc proc;
    u32 caption;
};
// The service kind is the index, so the rows must stay in the order of the kinds' values. The
// reserved row keeps the ones after it at their own index: without it, kind 8 would open the page
// of kind 9.
const ServicePage s_servicePages[CHAR_TRANSACTIONS] = {
    {VnAcctNameSetPageProc, 58765},
    {VnBuyPageProc, 964},
    {VnCollectPageProc, 968},
    {VnCraftPageProc, 972},
    {VnCustomizePageProc, 977},
    {VnGuildAddServicePageProc, 980},
    {VnGuildAdjustFactionPageProc, 1008},
    {nullptr, TEXT_NONE}, // reserved: no page
    {VnGuildRegisterPageProc, 1023},
    {VnGuildTabardPageProc, 1036},
    {VnLearnSkillPageProc, 1038},
    {VnSellPageProc, 1045},
    {VnTradeBuyPageProc, 1049},
    {VnTradeSellPageProc, 1056},
    {VnUnlockHeroPageProc, 36206},
    {VnUnlockItemPageProc, 1071},
    {VnUnlockSkillPageProc, 1077},
};

// pageCount is also the code of the next page. Pages get the codes 0 to pageCount - 1 without
// gaps, and OnNotify relies on that to reach them all.
struct Window {
    u32 pageCount = 0;
};

void AddService(u32 frame, Window *window, const VnTabDesc *desc) {
    ASSERTMSG(desc, "tabDesc");
    const FrameProc proc = VnServicePageProc(desc->service);
    if (!proc) {
        // Kind 7 has no page; kinds past the table are the server's mistake.
        LogPrintfA(2, "Merchant window: no page for service %u", desc->service);
        return;
    }
    // The faction page knows factions 0 and 1 only; another word from the server opens no tab.
    if (desc->service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION && desc->words[0] > 1) {
        LogPrintfA(2, "Merchant window: no faction %u", (u32)desc->words[0]);
        return;
    }
    // The two returns above come before this point, so a refused service uses up no page code.
    CtlPageItem item{};
    item.text = TextEncodeId(VnServiceCaption(desc->service));
    item.styles = 0;
    item.code = (i32)window->pageCount;
    item.proc = proc;
    // The page's create handler takes this pointer back through VnCreateParam and reads the
    // service and its words from it.
    item.param = (void *)desc;
    u32 page = 0;
    FrameSendMessage(FrameGetChild(frame, CTL_PAGE), CTL_PAGE_MSG_ADD_PAGE, &item, &page);
    ++window->pageCount;
    // The window takes its size from the page control, so a new page can change the layout.
    FrameInvalidatePosition(frame);
}

void OnNotify(u32 frame, Window *window, const FrameNotifyData &n) {
    if (n.childCode != CTL_PAGE) return; // the dialog's own parts
    if (n.notifyId == CTL_PAGE_NOTIFY_SELECT) {
        const u32 control = FrameGetChild(frame, CTL_PAGE);
        // The switch is told to all the pages, not just to the one now in front, and the message
        // carries no data.
        for (u32 code = 0; code < window->pageCount; ++code) {
            u32 page = 0;
            FrameSendMessage(control, CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)code, &page);
            if (page) FrameSendMessage(page, VnPageSwitched, nullptr, nullptr);
        }
    } else if (n.notifyId == CTL_PAGE_NOTIFY_FORWARD) {
        // A page's parent is the page control, so its close request arrives here wrapped in a
        // forward note. This is how the Exit button of a page closes the whole window.
        const CtlPageForward *forward = (const CtlPageForward *)n.value2;
        if (forward && forward->notifyCode == VN_PAGE_NOTIFY_CLOSE) FrameDestroy(frame);
    }
}

} // namespace

FrameProc VnServicePageProc(u32 service) {
    return service < CHAR_TRANSACTIONS ? s_servicePages[service].proc : nullptr;
}

u32 VnServiceCaption(u32 service) {
    return service < CHAR_TRANSACTIONS ? s_servicePages[service].caption : TEXT_NONE;
}

// Result 2 is worded by kind; the others are looked up by number. Result 3 gives 1083 for any
// kind, while 20, the first past the table, gives the general text 1084.
u32 VnTransactionErrorTextId(u32 service, u32 resultCode) {
    constexpr u32 texts[] = {1084, 58771, 1084, 1083, 1084, 1085, 1086, 1088, 1089, 1087,
                             1055, 1064,  1035, 1084, 1034, 1091, 1084, 1090, 1092, 1093};
    if (resultCode == 2) {
        if (service == CHAR_TRANSACTION_ACCT_NAME_SET) return 58770;
        if (service == CHAR_TRANSACTION_GUILD_REGISTER) return 1033;
        return 1084;
    }
    return resultCode < std::size(texts) ? texts[resultCode] : 1084;
}

// Bags 0 to 3 have the flags 61 to 64 and bag 4 has 79; any higher number gets 94.
u32 VnBagGetPrefFlag(u32 bag) {
    constexpr u32 flags[] = {61, 62, 63, 64, 79};
    return bag < std::size(flags) ? flags[bag] : 94;
}

i32 VnFrameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // This is read before the create message has made the window's record, so the cases that use
    // it test it first.
    Window *window = VnInstance<Window>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        VnInstanceMake<Window>(hdr);
        FrameCreate(hdr.frameId, PAGE_CONTROL_STYLE, CTL_PAGE, UiCtlPageProc, nullptr, nullptr);
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<Window>(hdr); break;
    case VnFrameAddService:
        if (window) AddService(hdr.frameId, window, (const VnTabDesc *)data);
        return 0;
    case FRAME_MSG_NOTIFY:
        if (window) OnNotify(hdr.frameId, window, *(const FrameNotifyData *)data);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // Without a page control the size is left as the caller set it.
        if (const u32 control = FrameGetChild(hdr.frameId, CTL_PAGE))
            *m.size = FrameMeasure(control, {m.availWidth, m.availHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The outcome

void VnOutcomeSubscribe(u32 page) {
    // A page calls this once at creation, then passes its messages to VnOutcomeHandle.
    FrameRegisterMessage(page, UI_MSG_TRANSACTION_STARTED);
    FrameRegisterMessage(page, UI_MSG_TRANSACTION_DONE);
}

void VnShowRefusal(u32 page, u32 childCode, u32 service, u32 resultCode) {
    // The new text takes the same child code, so an earlier refusal has to go first.
    if (const u32 old = FrameGetChild(page, childCode)) FrameDestroy(old);
    UiErrorShowText(page, childCode, TextEncodeId(VnTransactionErrorTextId(service, resultCode)), 0, 0);
}

// Returns true for both outcome messages, even when they are not for this page, and false for any
// other message, which the caller must then handle itself.
bool VnOutcomeHandle(u32 page, const VnOutcome &outcome, u32 *flags, u32 msgId, const void *data) {
    if (msgId == UI_MSG_TRANSACTION_STARTED) {
        // The refusal: {kind, result code}.
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        // The message names a kind but no page, so the flag decides whether this page is waiting
        // for an answer. It is cleared before the text is shown, and the page can issue again.
        if (refusal.a != outcome.service || !(*flags & FLAG_TRANSACTION_ISSUED)) return true;
        *flags &= ~FLAG_TRANSACTION_ISSUED;
        VnShowRefusal(page, outcome.errorCode, refusal.a, refusal.b);
        return true;
    }
    if (msgId == UI_MSG_TRANSACTION_DONE) {
        const UiMsgValue &done = *(const UiMsgValue *)data;
        if (done.value != outcome.service || !(*flags & FLAG_TRANSACTION_ISSUED)) return true;
        *flags &= ~FLAG_TRANSACTION_ISSUED;
        UiSoundCreate(outcome.soundFile, nullptr);
        return true;
    }
    return false;
}
