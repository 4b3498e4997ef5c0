// Account creation: a two-step screen (a start panel, then the e-mail panel) that sends the account-creation
// request and reports to its parent when it is done; the table-driven child update it shares with account
// editing; the bottom bar and the background art of the account panels.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actapi.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlwizard.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uierror.h"
#include "game/ui/uiinterfacestate.h"

#include <cstring>

// ---- The table-driven update.

void ActCreateUpdate(u32 frameId, const UiInterfaceState &state, const ActChildRow *rows, u32 count, u32 titleCode,
                    u32 titleText, const wchar *form) {
    // The row index is the child code, and bit n of stateMask makes the row visible in state n. A
    // child is created the first time a state needs it and only hidden later, so text typed in a
    // panel survives going back and forth. In state 1 the tested bit is 2: a row masked MASK_EMAIL
    // (2) is shown, one masked MASK_START (1) is hidden. The state must stay below 32 for the
    // shift.
    const i32 current = state.GetState();
    ASSERTMSG(current >= 0 && state.ValidateState((u32)current), "m_state.ValidateState(m_state.GetState())");
    for (u32 code = 0; code < count; ++code) {
        const ActChildRow &row = rows[code];
        if (!row.proc) continue;
        u32 child = FrameGetChild(frameId, code);
        if (row.stateMask & (1u << current)) {
            if (child) {
                FrameShow(child, 1);
            } else {
                child = FrameCreate(frameId, 0, code, row.proc, nullptr, row.name);
                if (row.art) FrameSubclass(child, UiArtFrameProc, 0);
                FrameSetLayer(child, row.layer);
            }
            // Updates also run while the user types, because the e-mail panel reports each change.
            // Focus already inside the child is left alone; setting it again would pull it out of
            // the edit in use.
            if ((row.flags & ACT_ROW_FOCUS) && !FrameIsAncestor(child, FrameGetKeyFocus()))
                FrameSetKeyFocus(child);
            if (row.flags & ACT_ROW_NEXT_ENABLED) FrameEnable(child, state.GetNextState() >= 0 ? 1 : 0);
        } else if (child) {
            FrameShow(child, 0);
        }
    }
    // Looked up after the loop, because on the first pass the title is itself one of the children
    // the loop creates.
    if (const u32 title = FrameGetChild(frameId, titleCode)) CtlTextSetCodedText(title, TextEncodeId(titleText));
    FrameApplyForm(frameId, form);
}

// Covers codes 0 to count - 1 and passes over codes that have no child yet, so dialogs placed at
// count or above keep their state. Enabling ignores ACT_ROW_NEXT_ENABLED until the next
// ActCreateUpdate applies it again.
void ActCreateEnableAll(u32 frameId, u32 count, bool enable) {
    for (u32 code = 0; code < count; ++code)
        if (const u32 child = FrameGetChild(frameId, code)) FrameEnable(child, enable ? 1 : 0);
}

// ---- The bottom bar and the panels' background art.

i32 ActBottomBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & (1u << 1)) UiPaintBarBackground(hdr.frameId, paint, 1);
    }
    return FrameCallBaseProc(hdr, data, out);
}

namespace {

constexpr u32 MATERIAL_SHADER_SET = 0x3E0;
constexpr u32 ART_PANEL = 191398, ART_PANEL_ALT = 191400;
constexpr u32 ART_ROWS = 6;
struct ArtTint {
    float hue, saturation;
};
// Indexed by ArtRow: rows 0 to 2 tint ART_PANEL and rows 3 to 5 tint ART_PANEL_ALT.
constexpr ArtTint s_artTints[ART_ROWS] = {{0, 1}, {-3, 1}, {-1.6f, 0.46f}, {0, 1}, {-3, 1}, {-2.5f, 1}};
// One material per row, made at its first paint from a private copy of the art (the name cache's texture
// stays as it is), released when the class goes.
HGrMaterial s_artMaterials[ART_ROWS];

// Bit 4 picks column 1, bit 8 column 2 and neither column 0, with 4 winning over 8; bit 1 adds 3.
// Flags 4 give row 1, flags 9 (8 + 1) give 3 + 2 = 5. The result is within 0 to 5 for any flags,
// so it can index the tables unchecked.
u32 ArtRow(u32 classFlags) {
    const u32 column = (classFlags & 4) ? 1 : (classFlags & 8) ? 2 : 0;
    return ((classFlags & 1) ? 3 : 0) + column;
}

HGrMaterial ArtMaterial(u32 row) {
    if (s_artMaterials[row]) return s_artMaterials[row];
    HGrTexture texture = GrTextureLoad(UiArtFile(row >= 3 ? ART_PANEL_ALT : ART_PANEL), GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureAdjustColor(texture, 0, 1, s_artTints[row].hue, s_artTints[row].saturation, 1);
    const u32 op = 7, layerFlags = 0x112;
    s_artMaterials[row] = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, MATERIAL_SHADER_SET, 0);
    // The cache holds only the material; this call's own texture handle would leak if it stayed
    // open.
    HandleClose(texture);
    return s_artMaterials[row];
}

} // namespace

u32 ActPanelArtRow(u32 classFlags) {
    return ArtRow(classFlags);
}

i32 ActPanelArtProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_UNREGISTER:
        // Entries are cleared as well as closed, because ArtMaterial hands out any non-null entry
        // as ready to use.
        for (HGrMaterial &material : s_artMaterials) {
            if (material) HandleClose(material);
            material = nullptr;
        }
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) break;
        const FrameRect &f = paint.frame;
        // The art hangs from the y1 edge at a fixed height of 380 and stops 8 short of the right
        // edge. With y1 = 600 and x1 = 500 it covers y 220 to 600 and ends at x = 492.
        FrameAddTexture(hdr.frameId, {f.x0, f.y1 - 380, f.x1 - 8, f.y1}, ArtMaterial(ArtRow(hdr.classFlags)),
                        {1, 1}, {0, 0}, 1, nullptr);
        break;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The start panel.

namespace {

enum : u32 { START_HEADER = 0, START_BANNER = 1, START_BORDER = 2, START_BTN_CREATE = 3 };
constexpr u32 TEXT_START_HEADER = 160, TEXT_START_CREATE = 162;
constexpr u32 ART_BANNER = 192400;
// ActCreate::OnNotify tests for this as a literal 8 with value1 = 1, so both places have to change
// together.
constexpr u32 NOTIFY_CREATE_CHOSEN = 8;

} // namespace

i32 ActCreateStartProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 header =
            FrameCreate(frameId, 0, START_HEADER, CtlTextProc, (void *)TextEncodeId(TEXT_START_HEADER), u"Header");
        FrameSetTextStyle(header, 8);
        const u32 banner = FrameCreate(frameId, 0, START_BANNER, CtlImgProc, nullptr, u"Banner");
        HGrTexture texture = GrTextureLoad(UiArtFile(ART_BANNER), 0);
        const u32 op = 7, layerFlags = 0x112;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, MATERIAL_SHADER_SET, 0);
        HandleClose(texture);
        CtlImgSetImage(banner, material, {512, 64}, {1, 1}, {0, 0});
        HandleClose(material);
        FrameSetLayer(banner, 1);
        const u32 border = FrameCreate(frameId, 0, START_BORDER, UiCtlHighlightProc, nullptr, u"BorderCreate");
        FrameSetMouseFlags(border, 0, ~0u);
        FrameSetLayer(border, -1);
        FrameCreate(frameId, 0x40000, START_BTN_CREATE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_START_CREATE),
                    u"BtnCreate");
        FrameApplyForm(frameId, u"ActCreate-CreateLogin");
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == START_BTN_CREATE && n.notifyId == 6) FrameNotifyParent(frameId, NOTIFY_CREATE_CHOSEN, 1, 0);
        return 0;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The screen.

namespace {

// A step is also a bit position in the masks below. STEP_REQUEST serves as the next state that
// enables Create; pressing Create calls Send instead of moving there, so it has no mask or title
// of its own.
enum : u32 { STEP_START = 0, STEP_EMAIL = 1, STEP_REQUEST = 2, STEPS = 3 };
// Codes below CHILD_ROWS are indices into s_createRows. The wait, error and confirmation dialogs
// lie above it, out of reach of the table update and of ActCreateEnableAll.
enum : u32 {
    CHILD_BOTTOM_BAR = 0,
    CHILD_EMAIL = 4,
    CHILD_BTN_CANCEL = 6,
    CHILD_BTN_CREATE = 7,
    CHILD_START = 8,
    CHILD_BTN_NEXT = 10,
    CHILD_BTN_PREV = 12,
    CHILD_TITLE = 13,
    CHILD_ROWS = 14,
    CHILD_WAIT = 15,
    CHILD_ERROR = 17,
    CHILD_CREATED = 18,
};
constexpr u32 MASK_ALL = 0xFFFFFFFF, MASK_START = 1u << STEP_START, MASK_EMAIL = 1u << STEP_EMAIL;
constexpr u32 TEXT_CREATED = 298;

constexpr FrameProc ActBtnCreateProc = ActBasedProc<UiCtlBtnProc, 0x24000, 447>;

// An entry's position must equal its CHILD_ code, hence the empty entries. The start step shows
// Cancel, Login and Next; the e-mail step replaces them with Email, Create and Previous.
const ActChildRow s_createRows[CHILD_ROWS] = {
    {u"BottomBar", ActBottomBarProc, MASK_ALL, -1, 0, false},
    {},
    {},
    {},
    {u"Email", ActCrEmailProc, MASK_EMAIL, 0, ACT_ROW_FOCUS, true},
    {},
    {u"BtnCancel", UiBtnCancelProc, MASK_START, 1, 0, false},
    {u"BtnCreate", ActBtnCreateProc, MASK_EMAIL, 1, ACT_ROW_NEXT_ENABLED, false},
    {u"Login", ActCreateStartProc, MASK_START, 0, 0, true},
    {},
    {u"BtnNext", UiBtnNextProc, MASK_START, 1, ACT_ROW_NEXT_ENABLED, false},
    {},
    {u"BtnPrev", UiBtnPrevProc, MASK_EMAIL, 1, 0, false},
    {u"TopBarText", CharCreateTitleProc, MASK_ALL, 1, 0, false},
};
const u32 s_stepTitles[2] = {78, 76};

// Child notifications change m_state, and Update brings the children in line with it. After Send
// the outcome arrives later, in OnAppEvent, which leads to Finish on success and otherwise gives
// the rows back for another try.
class ActCreate : public UiCtlInstance {
public:
    UiInterfaceState m_state{STEPS};

    void OnCreate(void *) override {
        m_state.Init(STEPS, STEP_START);
        FrameRegisterMessage(m_frameId, FRAME_MSG_APP_EVENT);
        FrameRegisterMessage(m_frameId, FRAME_MSG_LANGUAGE);
        Update();
    }
    void OnLanguage(void *) override { Update(); }

    void Update() {
        ActCreateUpdate(m_frameId, m_state, s_createRows, CHILD_ROWS, CHILD_TITLE,
                       s_stepTitles[m_state.GetState() == (i32)STEP_EMAIL ? 1 : 0], u"ActCreate-Base");
    }

    // Shared by Cancel and by the confirmation of a created account. The parent gets the same
    // notification 6 with zero values either way, and the session is logged out in both cases.
    void Finish() {
        FrameFadeOpacity(m_frameId, 1, 0, 0.25f, 1);
        FrameNotifyParent(m_frameId, 6, 0, 0);
        GcLogout();
    }

    // The rows are disabled first so that a second press cannot send the request again. The
    // credentials are fetched from the e-mail panel only now and live no longer than this call.
    void Send() {
        ActCreateEnableAll(m_frameId, CHILD_ROWS, false);
        FrameCreate(m_frameId, 0, CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
        ActCrEmailCredentials credentials{};
        FrameSendMessage(FrameGetChild(m_frameId, CHILD_EMAIL), ACT_CR_EMAIL_MSG_GET_CREDENTIALS, &credentials,
                         nullptr);
        GcRequestCreateAccount(credentials.email, credentials.password);
        // Erased straight after the request, which must therefore have finished with both buffers
        // when it returns.
        ActWipe(&credentials, sizeof(credentials));
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        switch (n.childCode) {
        case CHILD_START:
            if (n.notifyId == 8 && n.value1 == 1) {
                // The step does not change yet: with the next state at 1, Update enables the Next
                // button, and pressing that makes the move.
                m_state.SetNextState(STEP_EMAIL);
                Update();
            }
            break;
        case CHILD_BTN_NEXT:
            if (n.notifyId == 6 && m_state.GetNextState() >= 0) {
                m_state.GoNext();
                Update();
            }
            break;
        case CHILD_BTN_PREV:
            if (n.notifyId == 6) {
                m_state.GoBack();
                Update();
            }
            break;
        case CHILD_EMAIL:
            // 6 means that all the rules pass, 7 that at least one fails. Update then enables or
            // disables Create to match.
            if (n.notifyId == 6) m_state.SetNextState(STEP_REQUEST);
            else if (n.notifyId == 7) m_state.SetNextState(UI_INTERFACE_STATE_NONE);
            else break;
            Update();
            break;
        case CHILD_BTN_CREATE:
            if (n.notifyId == 6) Send();
            break;
        case CHILD_BTN_CANCEL:
        case CHILD_CREATED:
            if (n.notifyId == 6) Finish();
            break;
        case CHILD_ERROR:
            if (n.notifyId == 6) ActCreateEnableAll(m_frameId, CHILD_ROWS, true);
            break;
        case CHILD_WAIT:
            // This only asks for the cancellation. The wait dialog stays until OnAppEvent receives
            // the request's result and destroys it.
            if (n.notifyId == 7) GcCancel(GC_KIND_CREATE_ACCOUNT);
            break;
        default: break;
        }
    }

    void OnAppEvent(void *data) override {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        if (event.code != GC_EVENT_CREATE_ACCOUNT) return;
        GcCreateAccountResult result{};
        // Copying the smaller size keeps a longer event from overrunning result, and a shorter one
        // leaves the remaining fields at zero.
        memcpy(&result, event.data, event.bytes < sizeof(result) ? event.bytes : sizeof(result));
        ActDestroyChild(m_frameId, CHILD_WAIT);
        // On success the rows stay disabled, since answering the confirmation ends the screen. A
        // cancellation enables them at once without a message; another error does so when its
        // dialog reports 6.
        if (result.error == 0)
            UiErrorShowText(m_frameId, CHILD_CREATED, TextEncodeId(TEXT_CREATED), 0, 0);
        else if (result.error == GC_ERROR_CANCELLED)
            ActCreateEnableAll(m_frameId, CHILD_ROWS, true);
        else
            UiErrorShowFromEvent(m_frameId, CHILD_ERROR, GC_EVENT_CREATE_ACCOUNT, &result);
    }
};

} // namespace

i32 ActCreateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->styles |= 0x80;
        return 0;
    }
    return UiCtlInstanceFrameProc<ActCreate>(hdr, data, out);
}
