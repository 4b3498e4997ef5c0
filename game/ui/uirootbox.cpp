// The root's questions: the web-address box (child 8) and the promotion box (child 9).
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiroot.h"
#include "game/ui/uiboxes.h"

#include <cstring>

namespace {

constexpr u32 CHILD_URL_BOX = 8, CHILD_PROMOTION_BOX = 9;
constexpr u32 URL_BOX_STYLES = 0x2B000, PROMOTION_BOX_STYLES = 0x89000;
constexpr u32 TEXT_URL_QUESTION = 68604, TEXT_SEPARATOR = 7, TEXT_WIKI_NOTE = 69099, TEXT_DONT_ASK = 68605;
constexpr u32 TEXT_OK = 23, TEXT_CANCEL = 24, TEXT_PROMOTION = 87737;

// The address waiting for the answer of the box, and the warning flag that asked.
char *s_url;
// Set together with s_url. It keeps its last value after FreeUrl and has meaning only while s_url
// is not null.
u32 s_urlFlag;

// Leaves null behind, so it can be called again or with nothing stored: deleting null does
// nothing.
void FreeUrl() {
    delete[] s_url;
    s_url = nullptr;
}

} // namespace

void UiRootOnUrlOpen(u32 rootId, const char *url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    const bool wiki = UiIsWikiUrl(url) != 0;
    const u32 flag = wiki ? PrefFlag::WarnOnUrlLaunchWiki : PrefFlag::WarnOnUrlLaunchGeneric;
    if (!PrefGetFlag(flag)) {
        UiOpenUrlNow(url);
        return;
    }
    // The old box goes before the new address is stored. If its end is notified during the destroy
    // call, UI_BOX_NOTIFY_GONE frees the old address; in the other order it would free the new
    // one.
    if (u32 old = FrameGetChild(rootId, CHILD_URL_BOX)) FrameDestroy(old);
    FreeUrl();
    const size_t bytes = strlen(url) + 1;
    s_url = new char[bytes];
    memcpy(s_url, url, bytes);
    s_urlFlag = flag;
    const TextCoded *body = TextEncodeId(TEXT_URL_QUESTION);
    if (wiki) body = TextConcatId(TextConcatId(body, TEXT_SEPARATOR), TEXT_WIKI_NOTE);
    const u32 box = UiBoxCreate(rootId, CHILD_URL_BOX, URL_BOX_STYLES, body);
    UiBoxSetCheck(box, 0);
    UiBoxSetText(box, UI_BOX_CHECK, TextEncodeId(TEXT_DONT_ASK));
    UiBoxSetText(box, UI_BOX_BUTTON_5, TextEncodeId(TEXT_OK));
    UiBoxSetText(box, UI_BOX_BUTTON_2, TextEncodeId(TEXT_CANCEL));
}

void UiRootOnUrlBoxNotify(u32 rootId, u32 notifyId) {
    switch (notifyId) {
    case UI_BOX_NOTIFY_GONE:
        FreeUrl();
        break;
    case UI_BOX_NOTIFY_BUTTON_2:
        // The listeners get s_url itself, not a copy, so it must outlast the broadcast. A button
        // answer does not free it; that is left to UI_BOX_NOTIFY_GONE.
        if (s_url) {
            UiMsgUrl msg{s_url};
            FrameBroadcastMessage(UI_MSG_URL_DECLINED, &msg, nullptr);
        }
        break;
    case UI_BOX_NOTIFY_BUTTON_5:
        if (!s_url) break;
        // The tick is read before the address opens, while the box is still child 8. It clears
        // just the flag that asked: a wiki address leaves the generic warning on. Ticking and then
        // declining changes no flag.
        if (UiBoxGetCheck(FrameGetChild(rootId, CHILD_URL_BOX))) PrefSetFlag(s_urlFlag, 0);
        UiOpenUrlNow(s_url);
        break;
    default:
        break;
    }
}

void UiRootShowPromotionBox(u32 rootId) {
    if (u32 old = FrameGetChild(rootId, CHILD_PROMOTION_BOX)) FrameDestroy(old);
    const u32 box = UiBoxCreate(rootId, CHILD_PROMOTION_BOX, PROMOTION_BOX_STYLES, TextEncodeId(TEXT_PROMOTION));
    UiBoxSetText(box, UI_BOX_BUTTON_5, TextEncodeId(TEXT_OK));
    UiBoxSetText(box, UI_BOX_BUTTON_2, TextEncodeId(TEXT_CANCEL));
}

void UiRootUrlBoxReset() {
    FreeUrl();
}
