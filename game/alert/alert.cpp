/*
 * Puts up an alert window with a message, a web link and either one OK button or Yes and No.
 * IAlertCreate lays out the controls; AlertRun and AlertAsk call the hook if one is set, run
 * AlertPump until the window closes, then delete it. A pressed button reaches AlertBox::Activate,
 * which stores the answer and sets m_closed, and that ends the pump.
 */
#include "game/alert/alert.h"

#include "base/core/heap.h"
#include "base/services/url.h"
#include "engine/gr/grdev.h"
#include "game/alert/alertctl.h"
#include "game/const/consttext.h"

namespace {

constexpr u32 WIDTH = 600, HEIGHT = 200;
// Fallback texts of the alert.
constexpr u32 TEXT_TITLE = 52, TEXT_YES = 53, TEXT_NO = 54, TEXT_OK = 55;
// Ids start at 1 because HandleInput activates no control whose id is 0, as fills and texts have.
constexpr u32 ID_LINK = 1, ID_OK_YES = 2, ID_NO = 3;
constexpr u32 FACE = 0xFFECE9D8, BLACK = 0xFF000000, LINK = 0xFF003399, LINK_HOVER = 0xFFFF3300;
constexpr u32 URL_CHARS = 260;

void (*s_shownProc)(AlertWindow *window, void *param);
void *s_shownParam;

class AlertBox : public AlertWindow {
public:
    AlertBox(u32 urlId, bool question)
        : AlertWindow(ConstTextEmbGet(TEXT_TITLE), WIDTH, HEIGHT, false), m_question(question) {
        m_urlId = urlId;
    }
    void Activate(u32 id) override {
        // Following the link leaves the alert up, so the user can still answer it.
        if (id == ID_LINK) {
            // A full-screen game would hide the browser.
            if (GrDeviceExists()) {
                if (PwWindow game = (PwWindow)GrDeviceGetWindow(nullptr)) OsWindowMinimize(game);
            }
            UrlOpen(m_urlId);
        } else if (id == ID_OK_YES || (m_question && id == ID_NO)) {
            m_answer = id == ID_OK_YES ? 1 : 0;
            m_closed = true;
            OsWindowClose(m_window);
        }
    }
    bool m_question;
};

} // namespace

void AlertTestSetShownProc(void (*proc)(AlertWindow *window, void *param), void *param) {
    s_shownProc = proc;
    s_shownParam = param;
}

AlertWindow *IAlertCreate(const char *message, const char *question, u32 urlId) {
    AlertBox *box = NEW(AlertBox)(urlId, question != nullptr);
    char url[URL_CHARS];
    UrlFormat(urlId, URL_CHARS, url);
    const PwRect all{0, 0, (i32)WIDTH, (i32)HEIGHT};
    if (!question) {
        // The order matters: the fill is drawn first, under the rest, and the button precedes the
        // link so that it gets the first focus. The button spans 262 to 338, centred on 300 in a
        // width of 600.
        AlertControl *controls[] = {
            AlertNewFill(all, FACE),
            AlertNewText({16, 16, 584, 128}, BLACK, OS_TEXT_WRAP, message),
            AlertNewButton(ID_OK_YES, {262, 167, 338, 190}, FACE, BLACK, ALERT_CTL_DEFAULT,
                           ConstTextEmbGet(TEXT_OK)),
            AlertNewLink(ID_LINK, {16, 128, 584, 144}, LINK, LINK_HOVER, 0, url),
            nullptr,
        };
        AlertAddControls(box, controls);
    } else {
        // Yes and No are each 76 wide with a gap of 8 between them, from 296 to 304, again centred
        // on 300.
        AlertControl *controls[] = {
            AlertNewFill(all, FACE),
            AlertNewText({16, 16, 584, 96}, BLACK, OS_TEXT_WRAP, message),
            AlertNewText({16, 128, 584, 144}, BLACK, OS_TEXT_WRAP, question),
            AlertNewButton(ID_OK_YES, {220, 167, 296, 190}, FACE, BLACK, ALERT_CTL_DEFAULT,
                           ConstTextEmbGet(TEXT_YES)),
            AlertNewButton(ID_NO, {304, 167, 380, 190}, FACE, BLACK, ALERT_CTL_CANCEL,
                           ConstTextEmbGet(TEXT_NO)),
            AlertNewLink(ID_LINK, {16, 96, 584, 128}, LINK, LINK_HOVER, 0, url),
            nullptr,
        };
        AlertAddControls(box, controls);
    }
    return box;
}

void AlertRun(const char *message, u32 urlId) {
    AlertWindow *box = IAlertCreate(message, nullptr, urlId);
    if (s_shownProc) s_shownProc(box, s_shownParam);
    AlertPump(box, nullptr);
    delete box;
}

u32 AlertAsk(const char *message, const char *question, u32 urlId) {
    AlertWindow *box = IAlertCreate(message, question, urlId);
    if (s_shownProc) s_shownProc(box, s_shownParam);
    AlertPump(box, nullptr);
    // Read before the delete, as the answer lives in the window.
    u32 answer = box->m_answer;
    delete box;
    return answer;
}
