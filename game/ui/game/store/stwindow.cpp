// The store window: the full-screen store the Game frame opens as its child. It owns the shop cart, runs
// the wizard of eleven states over its 21 pages, talks to the account server through the store requests
// and chooses its background theme by the item or page on show.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"
#include "game/lang/langapi.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/game/store/stapi.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uierror.h"
#include "game/ui/uiinterfacestate.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <cmath>
#include <cstring>

namespace {

// The fade flags go only to FrameFadeOpacity: FADE_SHOW_NEW when StoreApplyState has just created
// a child, FADE_HIDE when StoreClose fades the whole window. Every other fade passes 0.
constexpr float FADE_SECONDS = 0.25f;
constexpr u32 FADE_HIDE = 1, FADE_SHOW_NEW = 4;
constexpr u32 STYLE_STORE_FRAME = 0x80;
constexpr u32 MODELS = 5;
// Equal to the music value of the last row of s_groups, so closing the store asks for the same
// music state as that theme group.
constexpr u32 MUSIC_STORE_CLOSED = 0xf1145736;
constexpr u32 TEXT_WAIT = 41250, TEXT_LEAVE = 38537, TEXT_TIMEOUT = 41252, TEXT_LANGUAGE = 40930;
constexpr u32 TEXT_YES = 25, TEXT_NO = 26, TEXT_OK = 23;

// The window's child table: name, proc, state mask, layer, focus, needs a next link, panel background.
struct ChildRow {
    const char16_t *name;
    FrameProc proc;
    u32 states;
    i32 layer;
    bool focus;
    bool needsNext;
    bool background;
};
// Turns a list of states into the bit set that StoreApplyState tests: Mask({4, 5}) is 1 << 4 | 1
// << 5 = 0x30. Every state must be below 32.
constexpr u32 Mask(std::initializer_list<u32> states) {
    u32 mask = 0;
    for (u32 s : states) mask |= 1u << s;
    return mask;
}
constexpr u32 ALL_BUT_START = ((1u << STORE_STATES) - 1) & ~(1u << STORE_STATE_START_PAGE);

// The row index is the child code. StoreApplyState creates and finds children by it and OnNotify
// switches on it, so the row order must match the STORE_CHILD_ codes. Two rows may share a proc,
// as BtnPrev and BtnShopPrev do, and still be handled apart because their codes differ.
const ChildRow s_children[STORE_CHILD_TABLE_ROWS] = {
    {u"BtnCancel", StoreBtnCancelProc, Mask({4, 5}), 1, false, false, false},
    {u"BtnNext", StoreBtnNextProc, Mask({3, 4}), 1, false, true, false},
    {u"BtnPrev", StoreBtnPrevProc, Mask({0, 2, 3, 6}), 1, false, false, false},
    {u"BtnShopPrev", StoreBtnPrevProc, Mask({9, 10}), 1, false, false, false},
    {u"Categories", StoreCategoryTabsProc, Mask({7, 9, 10}), 2, false, false, false},
    {u"Checkout", StoreCheckoutProc, Mask({0}), 0, true, false, true},
    {u"CheckoutNext", StoreBtnCheckoutNextProc, Mask({0}), 0, false, true, false},
    {u"Confirm", StoreConfirmProc, Mask({1}), 0, true, false, true},
    {u"CreateLogin", StoreCreateLoginProc, Mask({2}), 0, true, false, true},
    {u"CreateNew", StoreCreateNewProc, Mask({3}), 0, true, false, true},
    {u"NewNext", StoreBtnNextProc, Mask({2}), 0, false, true, false},
    {u"LinkExisting", StoreLinkProc, Mask({4, 5}), -1, true, false, true},
    {u"LoginNext", StoreBtnNextProc, Mask({5}), 1, false, true, false},
    {u"Logo", StoreLogoProc, ALL_BUT_START, 5, false, false, false},
    {u"PhonePayment", StorePhoneProc, Mask({6}), 1, true, false, false},
    {u"Promo", StorePromoProc, Mask({7}), 2, true, false, false},
    {u"NavBar", StoreNavBarProc, Mask({7, 8, 9, 10}), 4, false, false, false},
    {u"StartPage", StoreStartPageProc, Mask({8}), 1, true, false, false},
    {u"Store", StoreCatalogProc, Mask({9, 10}), 0, false, false, false},
    {u"TopBar", StoreTopBarProc, Mask({7, 8, 9, 10}), -1, false, false, false},
    {u"Warning", StoreWarningProc, Mask({0, 6, 9, 10}), 0, false, false, false},
};

// Indexed by state. A null entry means the state uses only the "Store-Base" form, which
// StoreApplyState applies first in any case.
const wchar *const s_forms[STORE_STATES] = {
    u"Store-Checkout", nullptr, u"Store-CreateNew", u"Store-CreateNew", u"Store-Link", u"Store-Link",
    u"Store-PhonePay", nullptr, nullptr, nullptr, nullptr,
};

// Theme by state when no item decides: the background model; the colour is black.
constexpr u32 s_stateModel[STORE_STATES] = {0, 4, 0, 0, 0, 0, 0, 2, 0, 1, 4};

// The channels run from 0 to 255, not 0 to 1, because ClearColour rounds them straight to bytes.
// The model is an index into s_backgroundFiles.
struct ThemeGroup {
    u32 model;
    float rgb[3];
    u32 music;
};
// Indexed by the result of ItemGroup, which is not the model index: group 2 shows model 3 and
// group 3 shows model 2.
constexpr ThemeGroup s_groups[] = {
    {0, {4, 16, 97}, 0xa916deda},
    {1, {95, 66, 22}, 0x41bdbc26},
    {3, {113, 63, 106}, 0x6838b489},
    {2, {60, 25, 39}, 0xf1145736},
};
// The theme group of an item, -1 for none.
i32 ItemGroup(u32 item) {
    // The ranges are closed at both ends and have gaps: item 17 gives group 3, while item 18
    // matches nothing and gives -1, which leaves the theme to the state.
    if (item <= 6 || item == 27 || (item >= 31 && item <= 36) || (item >= 43 && item <= 48)) return 0;
    if ((item >= 7 && item <= 13) || item == 28) return 1;
    if (item == 14 || item == 15 || item == 29) return 2;
    if (item == 16 || item == 17) return 3;
    return -1;
}

// The position here is the model index used by s_stateModel, ThemeGroup::model, m_weights and
// m_models, so a new or moved entry must be followed in all of them.
constexpr u32 s_backgroundFiles[MODELS] = {193159, 193156, 296983, 272066, 200569};
constexpr u32 MODEL_CREATE_FLAGS = 0x82, MODEL_RENDER_FLAGS = 0x40;
// The background: the camera looks along +x at the models round the origin; the quad's texture, and how far
// below the window's top the quad starts while a catalogue shows.
constexpr float FIELD_OF_VIEW = 75.0f * 3.14159265358979f / 180.0f, FAR_PLANE = 1000.0f;
// Scales every model's weight, so even the chosen model is translucent over the clear colour: at
// weight 1 its alpha is 0.4 * 255 = 102.
constexpr float MODEL_OPACITY = 0.4f;
constexpr u32 QUAD_FILE = 200556, QUAD_CATALOG_INSET = 105;
constexpr u32 CLEAR_COLOUR_AND_DEPTH = 3;

// Rounds to the nearest integer and then clamps, so a value slightly outside the range cannot
// spill into a neighbouring channel when ClearColour packs the bytes: 255.6 rounds to 256 and
// gives 255, and -0.6 rounds to -1 and gives 0.
u32 ByteOf(float channel) {
    const long rounded = std::lround(channel);
    return rounded < 0 ? 0 : rounded > 255 ? 255 : (u32)rounded;
}

// A quad over a window of w x h centred on the origin, its top edge inset pixels below the window's top.
// The texture keeps the scale it has over the whole window: v runs from 0 at the top edge to
// 1 - inset / h at the bottom.
HGrModel BackgroundQuad(float w, float h, float inset) {
    // With an inset of zero or more this also guarantees h > 0, so the division by h below is
    // defined. The caller must accept a null result, which means no quad.
    if (w <= 0 || h <= inset) return nullptr;
    HGrMaterial material = StoreMaterialFromFile(UiArtFile(QUAD_FILE), false);
    if (!material) return nullptr;
    struct Vertex {
        f32 x, y, z, u, v;
    };
    // For a window of 800 x 600 and an inset of 105, x runs from -400 to 400, y from -300 to 195,
    // and vBottom is 1 - 105 / 600 = 0.825.
    const float x0 = -w / 2, x1 = w / 2, y0 = -h / 2, y1 = h / 2 - inset, vBottom = 1 - inset / h;
    // The order is bottom left, top left, bottom right, top right, with y upward. The two index
    // triples share the diagonal from 1 to 2 and have the same winding, so a changed vertex order
    // needs changed indices.
    const Vertex vertices[4] = {
        {x0, y0, 0.5f, 0, vBottom}, {x0, y1, 0.5f, 0, 0}, {x1, y0, 0.5f, 1, vBottom}, {x1, y1, 0.5f, 1, 0}};
    static const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, indices, 0);
    HGrModel quad = nullptr;
    if (geoset) {
        const void *geometry[1] = {geoset};
        quad = GrModelCreate(1, geometry, &material, nullptr, nullptr);
        // The geoset and the material are closed whether or not the model was created. Only the
        // quad leaves the function, and the caller has to close it.
        HandleClose(geoset);
    }
    HandleClose(material);
    if (quad) {
        // The quad's transform is set under an identity world matrix, so its vertices stay in
        // window units whatever world matrix the caller has set. The pop puts the caller's matrix
        // back.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(quad, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    return quad;
}

// One instance lives per store frame. OnCreate sends the open request, OnReply55 answers it by
// asking for prices, and OnReply56 shows the first page. From then on page notifications and store
// messages change m_state, and StoreApplyState brings the children, theme and forms into line with
// it. Changing m_state alone shows nothing, so each path that does so must end in StoreApplyState.
class StoreWindow : public UiCtlInstance {
public:
    void OnCreate(void *data) override;
    void OnDestroy() override;
    void OnTick(void *data) override;
    void OnLanguage(void *data) override;
    void OnAppEvent(void *data) override;
    void OnNotify(void *data) override;
    void OnRender(void *data) override;
    void OnPaint(void *data) override;
    void OnDraw(void *data) override;

    // Packs the damped colour, not its target, as opaque ARGB, so the clear colour glides between
    // themes. The channels 4, 16, 97 give 0xFF041061.
    u32 ClearColour() const {
        return 0xFF000000u | ByteOf(m_colour.value.x) << 16 | ByteOf(m_colour.value.y) << 8 |
               ByteOf(m_colour.value.z);
    }
    // Converts the damped weight, so models cross-fade while a theme changes: weight 0.5 gives 0.5
    // * 0.4 * 255 = 51.
    u32 ModelAlpha(u32 k) const { return ByteOf(m_weights[k].value * MODEL_OPACITY * 255.0f); }
    // Clearing the handle matters as much as closing it: OnDraw takes a null m_quad to mean that
    // there is nothing to draw.
    void CloseQuad() {
        HandleCloseSafe(m_quad);
        m_quad = nullptr;
    }

    void StoreMessage(u32 msgId, void *data, void *out);

    void StoreApplyState();
    void StoreApplyTheme();
    void StoreUpdateCheckout();
    void StoreClose();
    void StoreGoBack();
    void StoreGoHome();
    void StoreGoToState(u32 state);
    void StoreSetNextState(i32 state);
    void StoreClearNextState() { StoreSetNextState(UI_INTERFACE_STATE_NONE); }
    void StoreRetryOpen();
    void StorePlaceOrder();
    void StoreCreateAccount();
    void StoreLinkAccount();

    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // Does nothing when the page has not been created yet, and then out keeps what the caller put
    // there, so callers zero their records first. A page that was shown once still gets messages
    // while hidden, because StoreApplyState never destroys it.
    void SendToPage(u32 code, u32 msg, void *data = nullptr, void *out = nullptr) {
        if (const u32 page = Child(code)) FrameSendMessage(page, msg, data, out);
    }
    void DestroyChild(u32 code) {
        if (const u32 child = Child(code)) FrameDestroy(child);
    }
    // Removes an earlier box with the same code first, so a repeated failure replaces its error
    // box instead of stacking a second one.
    void ShowError(u32 code, u32 eventCode, const void *payload) {
        DestroyChild(code);
        UiErrorShowFromEvent(m_frameId, code, eventCode, payload);
    }
    void ShowRefusedReply(u32 code, u32 eventCode);
    void OpenWaitBox(u32 code, u32 styles);
    void OpenMessageBox(u32 code, u32 styles, u32 text, std::initializer_list<std::pair<u32, u32>> buttons);
    // Forgets the last report from the link page. The login step then has no next state until that
    // page reports a valid login again.
    void ClearLoginValidity() { m_loginValid = 0; }
    // Skips StoreApplyState when the next state is already right. StoreSetNextState applies the
    // state in any case, which would start the fades of the visible children again.
    void SetNextWhenDiffers(i32 state) {
        if (m_state.GetNextState() != state) StoreSetNextState(state);
    }
    void OnReply55(const u8 *payload, u32 bytes);
    void OnReply56(const u8 *payload, u32 bytes);
    void OnReply59(u32 code, const u8 *payload, u32 bytes);

    SmoothDamp3 m_colour{};
    StoreShopCart m_cart;
    // Kept after OnCreate because StoreRetryOpen sends it again when the user retries a failed
    // open.
    u32 m_openValue = 0;
    SmoothDamp m_weights[MODELS] = {};
    // The item that last asked for a theme through STORE_MSG_SHOW_ITEM. It outlives page changes
    // and is ignored only while the start page is shown or when it belongs to no group.
    u32 m_themeItem = STORE_NO_ITEM;
    u32 m_model = 0;
    // 0 means no linked account. 1 means an account was submitted and its price list has not been
    // applied yet. 2 means linked. OnReply56 relies on 1 to tell a login made on the way to paying
    // from a plain opening of the store.
    u32 m_linkStatus = 0;
    // The link page's latest verdict on the typed login, kept so that choosing the login option
    // again can restore the state of the LoginNext button.
    u32 m_loginValid = 0;
    // Remembers across the account pages which purchase the user was making: OnReply56 goes to the
    // phone page when it is set and to the checkout page otherwise.
    u32 m_phoneWanted = 0;
    // Works once: OnReply56 clears it before it opens the promo page.
    u32 m_showPromo = 0;
    // Set only if this window started the alternate text, so that OnDestroy does not end one that
    // it did not start.
    bool m_languageSwitched = false;
    UiInterfaceState m_state;
    HModel m_models[MODELS] = {};
    HGrModel m_quad = nullptr;
    // Rebuilt on each OnDraw from what ModelRender appends. It is a scratch list, not a second
    // owner of the background models.
    TArray<HGrModel> m_drawList;
};

StoreWindow *WindowOf(u32 frameId);

void StoreWindow::OnCreate(void *data) {
    // The data points to a pointer to the parameters, hence the double dereference. Either level
    // may be null, and the member defaults then stand.
    const auto *params = data ? *(const StoreOpenParams *const *)data : nullptr;
    StoreShopCartInit(&m_cart);
    if (params) {
        m_openValue = params->openValue;
        m_cart.promoFlags = params->promoFlags;
        m_showPromo = params->showPromo;
    }
    m_colour.smoothTime = 1.0f;
    // The value and target are equal, so the colour does not move until StoreApplyTheme sets a
    // real target.
    m_colour.value = {1, 0, 0};
    m_colour.target = {1, 0, 0};
    for (SmoothDamp &weight : m_weights) weight = {0.25f, 0, 0, 0};
    for (u32 k = 0; k < MODELS; ++k)
        m_models[k] = ModelCreate(UiArtFile(s_backgroundFiles[k]), {0, 0, 0}, MODEL_CREATE_FLAGS, nullptr);
    // No page is shown for this state yet, because StoreApplyState is not called here. It does
    // decide what the account error box does if the opening fails: retry calls StoreRetryOpen and
    // dismissing the box closes the store.
    m_state.Init(STORE_STATES, STORE_STATE_LINK_CHOICE);
    for (u32 msg : {(u32)FRAME_MSG_TICK, (u32)FRAME_MSG_LANGUAGE, (u32)FRAME_MSG_APP_EVENT, (u32)FRAME_MSG_RENDER,
                    UI_MSG_GAME_SESSION_RESET})
        FrameRegisterMessage(m_frameId, msg);
    // Lists the store messages this window acts on. STORE_MSG_GET_WINDOW is absent because
    // WindowOf sends it straight to the frame, and the messages this window broadcasts for its
    // pages, such as STORE_MSG_CATEGORY_CHANGED, are absent too.
    for (u32 msg : {STORE_MSG_CART_ITEM_ADDED, STORE_MSG_GET_SHOP_CART, STORE_MSG_GET_CATEGORY, STORE_MSG_SHOW_ITEM,
                    STORE_MSG_PHONE_ITEM_SELECTED, STORE_MSG_PURCHASE_STARTED, STORE_MSG_CART_ITEM_REMOVED,
                    STORE_MSG_CART_QUANTITY_CHANGED, STORE_MSG_SELECT_CATEGORY, STORE_MSG_SHOW_PROMO})
        FrameRegisterMessage(m_frameId, msg);
    StoreRetryOpen();
    // The store shows only the text languages it has: another selected language gives way to one it has.
    const i32 language = UiLanguageGet(0);
    u32 reason = 0;
    // A negative language is left alone. A language that is not allowed always switches to the
    // alternate text, but the user is told only for reason 3.
    if (language >= 0 && !UiLanguageIsAllowed((u32)language, 0, &reason)) {
        UiLanguageSetAlternateText();
        m_languageSwitched = true;
        if (reason == 3)
            UiErrorShowText(0, 0,
                            TextEncode(TEXT_LANGUAGE,
                                       {TextParamCoded(TEXT_PARAM_CODED1, TextEncodeId(LangGetNameTextId((u32)language)))}),
                            0, 0);
    }
    // No page exists until the first price list arrives.
}

void StoreWindow::OnDestroy() {
    if (m_languageSwitched) UiLanguageAltEnd();
    StoreFileCacheClear();
    StoreGetRequests().close();
    SndSetMusicState(4, (i32)MUSIC_STORE_CLOSED);
    StoreShopCartInit(&m_cart);
    CloseQuad();
    for (HModel &model : m_models) {
        HandleCloseSafe(model);
        model = nullptr;
    }
}

// Moves the colour and the weights towards the targets that StoreApplyTheme sets. Null data counts
// as zero elapsed time.
void StoreWindow::OnTick(void *data) {
    const float seconds = data ? ((const FrameTickData *)data)->elapsed : 0.0f;
    MathSmoothDampVec3(&m_colour, seconds);
    for (SmoothDamp &weight : m_weights) SmoothDampUpdate(&weight, seconds);
}

void StoreWindow::OnLanguage(void *) {
    StoreShopCartApplyLocale(&m_cart);
}

// Draws nothing; it prefetches files for what may be shown next. On the start page either category
// can be opened, so both are fetched, bounded by the number there are. A catalogue state fetches
// its own category: state 10 minus 9 is category 1.
void StoreWindow::OnRender(void *) {
    const i32 state = m_state.GetState();
    if (state == STORE_STATE_START_PAGE) {
        for (u32 category = 0; category < 2 && category < ConstStoreGetCategoryCount(); ++category)
            StoreFilePrefetchCategory(ConstStoreGetCategory(category));
    } else if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST) {
        StoreFilePrefetchCategory(ConstStoreGetCategory((u32)state - STORE_STATE_STORE_START));
    }
}

// Rebuilds the quad because its vertices depend on the window's size and on the state.
// StoreApplyState invalidates the frame at its end, which is how a page change gets a new quad.
void StoreWindow::OnPaint(void *data) {
    const FramePaintData &paint = *(const FramePaintData *)data;
    if (!(paint.layers & 1)) return;
    // Closed before the early return below, so the promo and start pages do not keep the quad of
    // the page before them.
    CloseQuad();
    const i32 state = m_state.GetState();
    if (state == STORE_STATE_PROMO || state == STORE_STATE_START_PAGE) return;
    const bool catalog = state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST;
    m_quad = BackgroundQuad(paint.width, paint.height, catalog ? (float)QUAD_CATALOG_INSET : 0.0f);
}

// The background under every page: the clear colour, the five models each as opaque as its weight, then the
// quad in a projection of its own.
void StoreWindow::OnDraw(void *data) {
    const FrameMsgDraw &draw = *(const FrameMsgDraw *)data;
    // Both matrices are saved because the models and the quad each need their own. The pops at the
    // end run in reverse order and must stay reachable, so an early return in between would leave
    // the stacks unbalanced.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    FrameSetPerspective(m_frameId, FIELD_OF_VIEW, FAR_PLANE, 0);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {-60, 0, 0}, {0, 0, 0}, {0, 0, -1});
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetViewport(nullptr, {draw.x0, draw.y0, draw.x1, draw.y1});
    GrDeviceClear(nullptr, CLEAR_COLOUR_AND_DEPTH, ClearColour());
    m_drawList.Truncate(0);
    for (u32 k = 0; k < MODELS; ++k) {
        if (!m_models[k]) continue;
        // ModelRender appends its parts to the shared list, so this marks where the current
        // model's parts start. If model 0 added three, model 1 starts at 3 and its alpha does not
        // touch the first three.
        const u32 first = m_drawList.Count();
        ModelRender(m_models[k], draw.elapsed, &m_drawList, MODEL_RENDER_FLAGS);
        const u32 alpha = ModelAlpha(k);
        for (u32 i = first; i < m_drawList.Count(); ++i) GrModelSetAlpha(m_drawList[i], alpha);
    }
    if (m_drawList.Count()) {
        // Has to run while the perspective matrices are still set, since the quad's block below
        // replaces them.
        GrModelCaptureViewArray(m_drawList.Count(), m_drawList.Ptr());
        GrDeviceRenderModels(nullptr, m_drawList.Count(), m_drawList.Ptr(), 0);
    }
    if (m_quad) {
        // The projection spans -w/2 to w/2 and -h/2 to h/2, the same centred units in which
        // BackgroundQuad builds its vertices, so one unit of the quad is one unit of the window.
        const FrameRect c = FrameGetClientRect(m_frameId);
        const float w = c.x1 - c.x0, h = c.y1 - c.y0;
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-w / 2, -h / 2, w / 2, h / 2}, 1);
        GrModelCaptureViewArray(1, &m_quad);
        GrDeviceRenderModels(nullptr, 1, &m_quad, 0);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Makes the children match the current state: missing ones are created, wanted ones fade in, the
// others fade out and are disabled. It can run repeatedly in one state, and StoreSetNextState uses
// that to refresh the enabled flags.
void StoreWindow::StoreApplyState() {
    const i32 state = m_state.GetState();
    // The state indexes s_forms and s_stateModel and is a shift count below, so it must lie within
    // the state range.
    ASSERTMSG(m_state.ValidateState((u32)state), "m_state.ValidateState(state)");
    StoreApplyTheme();
    const bool hasNext = m_state.GetNextState() != UI_INTERFACE_STATE_NONE;
    for (u32 code = 0; code < STORE_CHILD_TABLE_ROWS; ++code) {
        const ChildRow &row = s_children[code];
        u32 child = Child(code);
        // The shift binds tighter than the &. BtnPrev has the mask 0x4D for states 0, 2, 3 and 6:
        // shifted by 6 it gives 1 and is shown, shifted by 4 it gives 4, whose lowest bit is 0,
        // and is hidden.
        if (row.states >> state & 1) {
            if (!child) {
                child = FrameCreate(m_frameId, 0, code, row.proc, nullptr, row.name);
                FrameSetLayer(child, row.layer);
                FrameFadeOpacity(child, 0, 1, FADE_SECONDS, FADE_SHOW_NEW);
                if (row.background) FrameSubclass(child, StorePanelBackgroundProc, 0);
            } else {
                FrameFadeOpacity(child, 0, 1, FADE_SECONDS, 0);
            }
            // Skipped when the page already has the focus, so applying the same state again does
            // not activate it a second time.
            if (row.focus && !FrameHasKeyFocus(child)) FrameActivate(child);
            FrameEnable(child, row.needsNext ? hasNext : 1);
        } else if (child) {
            // Hidden children are kept, not destroyed, so their records can still be collected:
            // StoreCreateAccount reads the CreateNew page while CreateLogin is on show. Disabling
            // keeps a faded page from taking input.
            FrameFadeOpacity(child, 1, 0, FADE_SECONDS, 0);
            FrameEnable(child, 0);
        }
    }
    // Both link states show the same LinkExisting child, so moving between them creates no page.
    // The broadcast tells it that it is on show.
    if (state == STORE_STATE_LINK_CHOICE || state == STORE_STATE_LINK_LOGIN)
        FrameBroadcastMessage(STORE_MSG_LINK_PAGE_SHOWN, nullptr, nullptr);
    // The base form goes first, so that the state's own form is applied on top of it.
    FrameApplyForm(m_frameId, u"Store-Base");
    if (s_forms[state]) FrameApplyForm(m_frameId, s_forms[state]);
    FrameInvalidate(m_frameId);
}

// Sets targets only; OnTick carries the colour and weights there. Item 8 is in group 1, so it
// gives model 1 and the colour 95, 66, 22. With no group the state decides: state 10 gives model 4
// on black. The music changes only when a group decides, so otherwise the current music state
// stays.
void StoreWindow::StoreApplyTheme() {
    const i32 state = m_state.GetState();
    const i32 group = ItemGroup(m_themeItem);
    float rgb[3] = {0, 0, 0};
    if (state == STORE_STATE_START_PAGE || group < 0) {
        m_model = s_stateModel[state];
    } else {
        const ThemeGroup &theme = s_groups[group];
        m_model = theme.model;
        memcpy(rgb, theme.rgb, sizeof(rgb));
        SndSetMusicState(4, (i32)theme.music);
    }
    m_colour.target = {rgb[0], rgb[1], rgb[2]};
    // Exactly one weight gets the target 1, so the old model fades out while the new one fades in.
    for (u32 k = 0; k < MODELS; ++k) m_weights[k].target = k == m_model ? 1.0f : 0.0f;
}

// Brings the checkout button and the next state into line with the cart. A cart that can check out
// leads to checkout when an account is linked and to the link pages when not. An empty or refused
// cart clears the next state, which disables the children that need one. Outside checkout, the
// start page and the catalogue it changes nothing.
void StoreWindow::StoreUpdateCheckout() {
    const i32 state = m_state.GetState();
    const bool empty = m_cart.lines.Count() == 0;
    const bool blocked = !empty && !StoreShopCartCanCheckOut(&m_cart);
    const bool shopping = state >= STORE_STATE_START_PAGE && state <= STORE_STATE_STORE_LAST;
    if (!empty && !blocked) {
        if (state == STORE_STATE_CHECKOUT) {
            SendToPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_71);
            return;
        }
        if (!shopping) return;
        u32 on = 1;
        SendToPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_CHECKOUT_ENABLE, &on);
        if (m_linkStatus == 2) {
            SetNextWhenDiffers(STORE_STATE_CHECKOUT);
        } else {
            ClearLoginValidity();
            SendToPage(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_70);
            SetNextWhenDiffers(STORE_STATE_LINK_CHOICE);
        }
        return;
    }
    if (state == STORE_STATE_CHECKOUT) {
        // Only an empty cart leaves the checkout page. One that has lines but cannot check out
        // stays there, so that the user can correct it.
        if (empty) {
            StoreGoBack();
            const i32 now = m_state.GetState();
            // The nested call runs with a catalogue state, so it cannot enter this branch again
            // and the recursion ends after one level.
            if (now == STORE_STATE_STORE_START || now == STORE_STATE_STORE_LAST) StoreUpdateCheckout();
        }
        SendToPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_71);
    } else if (!shopping) {
        return;
    }
    // The test avoids a needless StoreApplyState, which StoreClearNextState would run even with
    // nothing to clear.
    if (m_state.GetNextState() != UI_INTERFACE_STATE_NONE) StoreClearNextState();
    u32 off = 0;
    SendToPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_CHECKOUT_ENABLE, &off);
}

// The window does not destroy itself: it is disabled, fades out and notifies its parent. Disabling
// it first keeps the user from acting on a store that is closing.
void StoreWindow::StoreClose() {
    FrameEnable(m_frameId, 0);
    FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, FADE_HIDE);
    FrameNotifyParent(m_frameId, STORE_NOTIFY_CLICK, 0, 0);
}

// A catalogue page reached by going back needs its next state worked out again, since the cart may
// have changed on the page just left.
void StoreWindow::StoreGoBack() {
    m_state.GoBack();
    StoreApplyState();
    const i32 state = m_state.GetState();
    if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST) StoreUpdateCheckout();
}

// From the promo page going back is enough, because STORE_MSG_SHOW_PROMO sets the start page as
// its previous state. In the start page, checkout and account states it does nothing.
void StoreWindow::StoreGoHome() {
    const i32 state = m_state.GetState();
    if (state == STORE_STATE_PROMO)
        StoreGoBack();
    else if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST)
        StoreGoToState(STORE_STATE_START_PAGE);
}

void StoreWindow::StoreGoToState(u32 state) {
    // When the state machine refuses the change, the children are left as they are.
    if (m_state.GoToState(state)) StoreApplyState();
}

// Applies the state even if the next state is unchanged. The Confirm case in OnNotify depends on
// this to show the start page after SetState.
void StoreWindow::StoreSetNextState(i32 state) {
    if (m_state.GetNextState() != state) m_state.SetNextState(state);
    StoreApplyState();
}

// Also serves the first open, from OnCreate. The old wait dialog is removed first so that one at
// most is open, and OnReply55 removes it when the answer comes.
void StoreWindow::StoreRetryOpen() {
    DestroyChild(STORE_CHILD_NET_WAIT);
    FrameCreate(m_frameId, 0, STORE_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    StoreGetRequests().open(m_openValue);
}

// The callers pair each code with the reply that closes it: STORE_CHILD_ACCOUNT_WAIT goes in
// OnReply55 and STORE_CHILD_PURCHASE_WAIT in OnReply59. A new code needs a handler that destroys
// it.
void StoreWindow::OpenWaitBox(u32 code, u32 styles) {
    DestroyChild(code);
    const u32 box = FrameCreate(m_frameId, styles, code, CtlTextProc, (void *)TextEncodeId(TEXT_WAIT), nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
}

void StoreWindow::OpenMessageBox(u32 code, u32 styles, u32 text,
                                 std::initializer_list<std::pair<u32, u32>> buttons) {
    DestroyChild(code);
    const u32 box = UiBoxCreate(m_frameId, code, styles, TextEncodeId(text));
    for (const auto &[button, caption] : buttons) UiBoxSetText(box, button, TextEncodeId(caption));
}

// The order is filled in two steps, first from the cart and then by the checkout page, so the page
// must still exist. The window stays disabled until OnReply59 succeeds or the user answers the
// purchase error box, which prevents a second order meanwhile.
void StoreWindow::StorePlaceOrder() {
    FrameEnable(m_frameId, 0);
    StoreOrderRecord order{};
    StoreOrderFromCart(&m_cart, &order);
    SendToPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_70, nullptr, &order);
    OpenWaitBox(STORE_CHILD_PURCHASE_WAIT, 0x30);
    StoreQueueOrder(&order);
}

void StoreWindow::StoreCreateAccount() {
    FrameEnable(m_frameId, 0);
    StoreNewAccountRecord account{};
    // Both pages write into the same record, each adding its part to the zeroed fields. A retry
    // from the error box collects them again, so corrected input is used.
    SendToPage(STORE_CHILD_CREATE_NEW, STORE_PAGE_MSG_70, nullptr, &account);
    SendToPage(STORE_CHILD_CREATE_LOGIN, STORE_PAGE_MSG_70, nullptr, &account);
    OpenWaitBox(STORE_CHILD_ACCOUNT_WAIT, 0x8030);
    StoreQueueNewAccount(&account);
    // Makes OnReply56 continue to checkout or phone payment instead of the start page once the new
    // price list arrives.
    m_linkStatus = 1;
}

void StoreWindow::StoreLinkAccount() {
    FrameEnable(m_frameId, 0);
    StoreLoginRecord login{};
    SendToPage(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_71, nullptr, &login);
    OpenWaitBox(STORE_CHILD_ACCOUNT_WAIT, 0x30);
    StoreQueueLogin(&login);
    m_linkStatus = 1;
}

void StoreWindow::ShowRefusedReply(u32 code, u32 eventCode) {
    // A reply that breaks its own layout or limits fails as a whole; nothing of it is applied.
    u32 record[2] = {STORE_ERROR_BAD_REPLY, 0};
    ShowError(code, eventCode, record);
}

// Answers the open request as well as account creation and login, which is why it removes both
// wait boxes. A reply shorter than four bytes keeps the preset error and is shown as a bad reply.
void StoreWindow::OnReply55(const u8 *payload, u32 bytes) {
    DestroyChild(STORE_CHILD_NET_WAIT);
    DestroyChild(STORE_CHILD_ACCOUNT_WAIT);
    // The error and, where the reply has one, the word after it (the error texts read both).
    u32 record[2] = {STORE_ERROR_BAD_REPLY, 0};
    if (bytes >= 4) record[0] = ReadError(payload);
    if (bytes >= 8) record[1] = ReadError(payload + 4);
    const u32 error = record[0];
    if (error == 0) {
        // A status of 1 is left for OnReply56, which needs it to choose the page and then sets 2
        // itself.
        if (m_linkStatus != 1) m_linkStatus = 2;
        StoreGetRequests().priceList();
    } else if (error == STORE_ERROR_NO_ACCOUNT) {
        m_linkStatus = 0;
        StoreGetRequests().priceListUnlinked();
    } else {
        ShowError(error == STORE_ERROR_OPEN_11 ? STORE_CHILD_ERROR_OPEN_11 : STORE_CHILD_ERROR_ACCOUNT,
                  GC_EVENT_STORE_RESULT, record);
    }
}

void StoreWindow::OnReply56(const u8 *payload, u32 bytes) {
    // An error reply can be too short to pass as a price list, so the error word is read before
    // the layout is checked. Otherwise the server's error would be reported as a bad reply.
    if (bytes >= 4 && ReadError(payload) != 0) {
        u32 record[2] = {ReadError(payload), 0};
        ShowError(STORE_CHILD_ERROR_PRICE_LIST, GC_EVENT_STORE_CATALOG, record);
        return;
    }
    if (!StorePriceListIsSound(payload, bytes)) {
        ShowRefusedReply(STORE_CHILD_ERROR_PRICE_LIST, GC_EVENT_STORE_CATALOG);
        return;
    }
    StorePriceListReply reply;
    // Copied only after the check has accepted the reply, and by memcpy because a byte buffer need
    // not be aligned for the struct.
    memcpy(&reply, payload, sizeof(reply));
    StoreShopCartApplyPriceList(&m_cart, &reply);
    if (m_linkStatus == 1) {
        const u32 target = m_phoneWanted ? STORE_STATE_PHONE_PAYMENT : STORE_STATE_CHECKOUT;
        StoreGoToState(target);
        // Going back from the payment page then leads to the start page instead of the login pages
        // just completed. It comes after StoreGoToState so that it has the last word on the
        // previous state.
        m_state.SetPrevStateOf((i32)target, STORE_STATE_START_PAGE);
        m_linkStatus = 2;
    } else {
        StoreGoToState(STORE_STATE_START_PAGE);
    }
    if (m_showPromo) {
        m_showPromo = 0;
        FrameBroadcastMessage(STORE_MSG_SHOW_PROMO, nullptr, nullptr);
    }
    FrameEnable(m_frameId, 1);
    // Comes last because it depends on the page, the link status and the prices set above.
    StoreUpdateCheckout();
}

// Every path ends by broadcasting STORE_MSG_PURCHASE_RESULT, 1 for success and 0 for failure, so a
// page waiting for the outcome hears it either way. After a failure the window stays disabled
// until the error box is answered.
void StoreWindow::OnReply59(u32 code, const u8 *payload, u32 bytes) {
    DestroyChild(STORE_CHILD_PURCHASE_WAIT);
    u32 zero = 0, one = 1;
    if (!StorePurchaseReplyIsSound(payload, bytes)) {
        // A reply that is not a full purchase record may still be a short error reply. A non-zero
        // first word is shown as that error, with the second word if there are eight bytes; a zero
        // one counts as a bad reply.
        if (bytes >= 4 && ReadError(payload) != 0) {
            u32 record[2] = {ReadError(payload), bytes >= 8 ? ReadError(payload + 4) : 0};
            ShowError(STORE_CHILD_ERROR_PURCHASE, GC_EVENT_STORE_PURCHASE, record);
        } else {
            ShowRefusedReply(STORE_CHILD_ERROR_PURCHASE, GC_EVENT_STORE_PURCHASE);
        }
        FrameBroadcastMessage(STORE_MSG_PURCHASE_RESULT, &zero, nullptr);
        return;
    }
    StorePurchaseReply reply;
    memcpy(&reply, payload, sizeof(reply));
    (void)code;
    if (reply.result != 0) {
        ShowError(STORE_CHILD_ERROR_PURCHASE, GC_EVENT_STORE_PURCHASE, &reply);
        FrameBroadcastMessage(STORE_MSG_PURCHASE_RESULT, &zero, nullptr);
        return;
    }
    // Must precede the message to the Confirm page: the page is created by this state change, and
    // SendToPage would drop the reply without it.
    StoreGoToState(STORE_STATE_CONFIRM);
    SetNextWhenDiffers(STORE_NEXT_READY);
    SendToPage(STORE_CHILD_CONFIRM, STORE_PAGE_MSG_70, &reply);
    StoreShopCartSetKeepMode(&m_cart, &reply);
    FrameEnable(m_frameId, 1);
    FrameBroadcastMessage(STORE_MSG_PURCHASE_RESULT, &one, nullptr);
}

void StoreWindow::OnAppEvent(void *data) {
    const FrameAppEventData &event = *(const FrameAppEventData *)data;
    const u8 *payload = (const u8 *)event.data;
    // A missing payload counts as zero bytes, so the length tests in the handlers also keep them
    // from reading through a null pointer.
    const u32 bytes = payload ? event.bytes : 0;
    switch (event.code) {
    case GC_EVENT_STORE_RESULT: OnReply55(payload, bytes); break;
    case GC_EVENT_STORE_CATALOG: OnReply56(payload, bytes); break;
    case GC_EVENT_STORE_PURCHASE:
    case GC_EVENT_STORE_PHONE_PURCHASE: OnReply59(event.code, payload, bytes); break;
    default: break;
    }
}

// Routes a child's notification by its code and then by what it reports. Pages report whether
// their input is complete, which sets or clears the next state, and the buttons then act on it.
void StoreWindow::OnNotify(void *data) {
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    const i32 state = m_state.GetState();
    const u32 code = n.notifyId;
    switch (n.childCode) {
    case STORE_CHILD_BTN_CANCEL:
    case STORE_CHILD_BTN_PREV:
        if (code == STORE_NOTIFY_CLICK) {
            StorePlayClickSound();
            StoreGoBack();
        }
        break;
    case STORE_CHILD_BTN_NEXT:
        if (code == STORE_NOTIFY_CLICK) {
            StorePlayClickSound();
            m_state.GoNext();
            StoreApplyState();
        }
        break;
    // Goes straight to the start page instead of one step back, so moving between the two
    // categories does not lengthen the way out.
    case STORE_CHILD_BTN_SHOP_PREV:
        if (code == STORE_NOTIFY_CLICK) {
            StorePlayClickSound();
            StoreGoToState(STORE_STATE_START_PAGE);
        }
        break;
    case STORE_CHILD_CHECKOUT:
        // A page that is fading out can still notify. Without this test its report would change
        // the next state of the page that replaced it.
        if (state != STORE_STATE_CHECKOUT) break;
        if (code == STORE_NOTIFY_CLICK) {
            // STORE_NEXT_READY only has to count as a next state so that CheckoutNext is enabled.
            // Its click runs StorePlaceOrder and never GoNext.
            if (n.value1)
                StoreSetNextState(STORE_NEXT_READY);
            else
                StoreClearNextState();
        } else if (code == STORE_NOTIFY_MORE) {
            if (const u32 page = Child(STORE_CHILD_CHECKOUT)) FrameFadeOpacity(page, 1, 0, FADE_SECONDS, 0);
            OpenMessageBox(STORE_CHILD_TIMEOUT_NOTICE, 0x88030, TEXT_TIMEOUT, {{5, TEXT_OK}});
        }
        break;
    case STORE_CHILD_CHECKOUT_NEXT:
        if (code == STORE_NOTIFY_CLICK) {
            StorePlayClickSound();
            StorePlaceOrder();
        }
        break;
    case STORE_CHILD_CONFIRM:
        if (code == STORE_NOTIFY_CLICK) {
            StoreClose();
        } else if (code == STORE_NOTIFY_MORE) {
            StoreShopCartClear(&m_cart);
            // SetState shows nothing by itself. The StoreClearNextState after it ends in
            // StoreApplyState and so brings up the start page.
            m_state.SetState(STORE_STATE_START_PAGE);
            StoreClearNextState();
            SendToPage(STORE_CHILD_STORE, STORE_PAGE_MSG_70);
        }
        break;
    case STORE_CHILD_CREATE_LOGIN:
        if (code == STORE_NOTIFY_CLICK && state == STORE_STATE_CREATE_LOGIN) {
            if (n.value1)
                StoreSetNextState(STORE_NEXT_READY);
            else
                StoreClearNextState();
        }
        break;
    case STORE_CHILD_CREATE_NEW:
        if (code == STORE_NOTIFY_CLICK && state == STORE_STATE_CREATE_NEW) {
            // Here the next state is a real page, because BtnNext moves on with GoNext.
            // CreateLogin reports STORE_NEXT_READY instead, as its button sends the account.
            if (n.value1)
                StoreSetNextState(STORE_STATE_CREATE_LOGIN);
            else
                StoreClearNextState();
        }
        break;
    case STORE_CHILD_NEW_NEXT:
        if (code == STORE_NOTIFY_CLICK) {
            StorePlayClickSound();
            StoreCreateAccount();
        }
        break;
    case STORE_CHILD_LINK_EXISTING:
        if (code == STORE_NOTIFY_MORE) {
            // A value1 of 0 picks a new account and anything else an existing login. The next
            // state is set after the move so that it belongs to the state just entered, and the
            // remembered m_loginValid decides whether LoginNext is enabled at once.
            if (n.value1 == 0) {
                StoreGoToState(STORE_STATE_LINK_CHOICE);
                StoreSetNextState(STORE_STATE_CREATE_NEW);
            } else {
                StoreGoToState(STORE_STATE_LINK_LOGIN);
                if (m_loginValid)
                    StoreSetNextState(STORE_NEXT_READY);
                else
                    StoreClearNextState();
            }
        } else if (code == STORE_NOTIFY_CLICK) {
            m_loginValid = n.value1;
            StoreGoToState(STORE_STATE_LINK_LOGIN);
            if (m_loginValid)
                StoreSetNextState(STORE_NEXT_READY);
            else
                StoreClearNextState();
        }
        break;
    case STORE_CHILD_LOGIN_NEXT:
        if (code == STORE_NOTIFY_CLICK) {
            StorePlayClickSound();
            StoreLinkAccount();
        }
        break;
    case STORE_CHILD_LOGO:
    case STORE_CHILD_PROMO:
        if (code == STORE_NOTIFY_CLICK) StoreGoHome();
        break;
    case STORE_CHILD_PHONE_PAYMENT:
        // A refused terms reply steps back from the phone page; one that comes late, after the user left
        // the page, changes nothing.
        if (code == STORE_NOTIFY_CLICK && state == STORE_STATE_PHONE_PAYMENT) {
            StoreGoBack();
            DestroyChild(STORE_CHILD_ERROR_PHONE);
            if (n.value2) UiErrorShowFromEvent(m_frameId, STORE_CHILD_ERROR_PHONE, GC_EVENT_STORE_QUOTE, (const void *)n.value2);
        }
        break;
    case STORE_CHILD_NAV_BAR:
        if (code == STORE_NAVBAR_NOTIFY_CHECKOUT) {
            // Drops an earlier phone choice, so that linking an account from here leads to
            // checkout.
            m_phoneWanted = 0;
            if (m_linkStatus != 2) {
                ClearLoginValidity();
                SetNextWhenDiffers(STORE_STATE_LINK_CHOICE);
                m_state.GoNext();
                StoreApplyState();
            } else {
                SetNextWhenDiffers(STORE_STATE_CHECKOUT);
                m_state.GoNext();
                StoreApplyState();
                // Sent after StoreApplyState, which creates the checkout page on the first visit.
                SendToPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_71);
            }
        } else if (code == STORE_NAVBAR_NOTIFY_LEAVE) {
            if (m_cart.lines.Count())
                OpenMessageBox(STORE_CHILD_LEAVE_QUESTION, 0x254030, TEXT_LEAVE, {{6, TEXT_YES}, {4, TEXT_NO}});
            else
                StoreClose();
        }
        break;
    case STORE_CHILD_STORE:
        if (code == STORE_NOTIFY_CLICK && n.value2) {
            // The catalogue page asks where the cart button is, in its own coordinates.
            FrameRect bar{};
            SendToPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_CART_RECT, nullptr, &bar);
            const u32 navBar = Child(STORE_CHILD_NAV_BAR), page = Child(STORE_CHILD_STORE);
            FrameRect &rect = *(FrameRect *)n.value2;
            // y grows upward: the top-left corner is (x0, y1).
            const FrameVec2 corner = navBar && page ? FrameMapPoint(navBar, {bar.x0, bar.y1}, page)
                                                    : FrameVec2{bar.x0, bar.y1};
            // Only the corner is mapped; the size is carried over. A bar of (10, 20, 90, 50) whose
            // top-left corner maps to (300, 400) gives (300, 370, 380, 400).
            rect = {corner.x, corner.y - (bar.y1 - bar.y0), corner.x + (bar.x1 - bar.x0), corner.y};
        }
        break;
    case STORE_CHILD_LEAVE_QUESTION:
        // Only empties the cart and tells the navigation bar. With no lines left, the next leave
        // notification from the bar closes the store without asking.
        if (code == 11) {
            StoreShopCartClear(&m_cart);
            SendToPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_CART_EMPTIED);
        }
        break;
    case STORE_CHILD_NET_WAIT:
        if (code == STORE_NOTIFY_MORE) StoreClose();
        break;
    case STORE_CHILD_TIMEOUT_NOTICE:
        if (code == 10) StoreClose();
        break;
    case STORE_CHILD_ERROR_ACCOUNT:
        if (code == STORE_NOTIFY_CLICK) {
            if (state == STORE_STATE_LINK_CHOICE || state == STORE_STATE_LINK_LOGIN)
                StoreClose();
            else
                FrameEnable(m_frameId, 1);
        } else if (code == STORE_NOTIFY_MORE) {
            // The request to repeat is chosen by the state, since all three share this error box:
            // creation, opening or login.
            if (state == STORE_STATE_CREATE_LOGIN) StoreCreateAccount();
            else if (state == STORE_STATE_LINK_CHOICE) StoreRetryOpen();
            else if (state == STORE_STATE_LINK_LOGIN) StoreLinkAccount();
        }
        break;
    case STORE_CHILD_ERROR_PRICE_LIST:
        if (code == STORE_NOTIFY_CLICK) {
            StoreClose();
        } else if (code == STORE_NOTIFY_MORE) {
            if (m_linkStatus == 2)
                StoreGetRequests().priceList();
            else
                StoreGetRequests().priceListUnlinked();
        }
        break;
    case STORE_CHILD_ERROR_PURCHASE:
        if (code == STORE_NOTIFY_CLICK)
            FrameEnable(m_frameId, 1);
        else if (code == STORE_NOTIFY_MORE)
            StorePlaceOrder();
        break;
    case STORE_CHILD_ERROR_OPEN_11:
        if (code == STORE_NOTIFY_CLICK) FrameEnable(m_frameId, 1);
        break;
    default: break;
    }
}

void StoreWindow::StoreMessage(u32 msgId, void *data, void *out) {
    const u32 value = data ? *(const u32 *)data : 0;
    switch (msgId) {
    case STORE_MSG_CART_ITEM_ADDED:
    case STORE_MSG_CART_ITEM_REMOVED:
    case STORE_MSG_CART_QUANTITY_CHANGED: StoreUpdateCheckout(); break;
    case STORE_MSG_GET_SHOP_CART:
        // Hands out the window's own cart, not a copy. Pages change it in place and must not use
        // it after the window is gone.
        if (out) *(StoreShopCart **)out = &m_cart;
        break;
    case STORE_MSG_GET_CATEGORY: {
        const i32 state = m_state.GetState();
        // Only the two catalogue states stand for a category, so pages may ask for it only while
        // one of them is current.
        ASSERTMSG(state >= STORE_STATE_STORE_START, "currentState >= STORE_STATE_STORE_START");
        ASSERTMSG(state <= STORE_STATE_STORE_LAST, "currentState <= STORE_STATE_STORE_LAST");
        if (out) *(u32 *)out = (u32)state - STORE_STATE_STORE_START;
        break;
    }
    case STORE_MSG_SHOW_ITEM:
        m_themeItem = value;
        StoreApplyTheme();
        break;
    case STORE_MSG_PHONE_ITEM_SELECTED:
        m_phoneWanted = 1;
        if (m_linkStatus == 2) {
            SetNextWhenDiffers(STORE_STATE_PHONE_PAYMENT);
        } else {
            ClearLoginValidity();
            SendToPage(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_70);
            SetNextWhenDiffers(STORE_STATE_LINK_CHOICE);
        }
        m_state.GoNext();
        StoreApplyState();
        break;
    case STORE_MSG_PURCHASE_STARTED:
        // The page has sent this purchase itself, so the window only blocks input and shows the
        // same wait box that OnReply59 closes.
        FrameEnable(m_frameId, 0);
        OpenWaitBox(STORE_CHILD_PURCHASE_WAIT, 0x30);
        break;
    case STORE_MSG_SELECT_CATEGORY: {
        // There are two catalogue states, so only categories 0 and 1 exist; a larger value would
        // run past the last state.
        if (value > 1) break;
        // Leaves the promo page by its own back step first, so the move to the category starts
        // from the page before it.
        if (m_state.GetState() == STORE_STATE_PROMO) m_state.GoBack();
        StoreGoToState(STORE_STATE_STORE_START + value);
        StoreUpdateCheckout();
        u32 category = value;
        // Sent after the state change, so that a page asking for the category in response gets the
        // new one.
        FrameBroadcastMessage(STORE_MSG_CATEGORY_CHANGED, &category, nullptr);
        break;
    }
    case STORE_MSG_SHOW_PROMO:
        // Set directly and given the start page as its previous state, so leaving the promo page
        // leads there from wherever it was opened.
        m_state.SetState(STORE_STATE_PROMO);
        m_state.SetPrevStateOf(STORE_STATE_PROMO, STORE_STATE_START_PAGE);
        StoreApplyState();
        break;
    default: break;
    }
}

// The entries are positional and must follow the member order of StoreRequests.
const StoreRequests s_accountClient = {GcRequestStoreSelect,   GcRequestStoreCatalog,      GcRequestStoreCatalogAlt,
                                       GcRequestStoreBilling,  GcRequestStoreLink,         GcRequestStorePurchase,
                                       GcRequestStoreBalance,  GcRequestStoreSubtotal,     GcRequestStoreQuote,
                                       GcRequestStorePhonePurchase};
const StoreRequests *s_requests = &s_accountClient;

StoreWindow *WindowOf(u32 frameId) {
    // The class is checked first because another kind of frame could give the same message number
    // a different meaning. A frame without an instance leaves found null.
    if (!frameId || !FrameHasClass(frameId, StoreProc)) return nullptr;
    StoreWindow *found = nullptr;
    FrameSendMessage(frameId, STORE_MSG_GET_WINDOW, nullptr, &found);
    return found;
}

} // namespace

i32 StoreProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *((FrameBaseClassData *)data)->styles |= STYLE_STORE_FRAME;
        return 0;
    case UI_MSG_GAME_SESSION_RESET:
        // The instance pointer may still be empty when a message arrives, so each direct use of
        // the instance here tests it first.
        if (hdr.param && *hdr.param) UiCtlInstanceFromMsg<StoreWindow>(hdr)->StoreClose();
        return 0;
    case STORE_MSG_GET_WINDOW:
        if (hdr.param && *hdr.param && out) *(StoreWindow **)out = UiCtlInstanceFromMsg<StoreWindow>(hdr);
        return 0;
    default: break;
    }
    // Depends on the store messages having consecutive values between these two. A message
    // numbered outside the range goes to the base handler and never reaches StoreMessage.
    if (hdr.msgId >= STORE_MSG_CART_ITEM_ADDED && hdr.msgId <= STORE_MSG_LINK_PAGE_SHOWN) {
        if (hdr.param && *hdr.param) UiCtlInstanceFromMsg<StoreWindow>(hdr)->StoreMessage(hdr.msgId, data, out);
        return 0;
    }
    return UiCtlInstanceFrameProc<StoreWindow>(hdr, data, out);
}

const StoreRequests &StoreGetRequests() {
    return *s_requests;
}

// Keeps the pointer and does not copy the table, so the table must outlive its use. Null restores
// the account client, so StoreGetRequests always has a table to return.
void StoreSetRequests(const StoreRequests *requests) {
    s_requests = requests ? requests : &s_accountClient;
}

// Returns false and leaves the view untouched if the frame is not a store window. The colour is
// the target while clearColour and modelAlpha are the damped values of the moment, so they differ
// during a fade. The cart pointer refers into the window and is valid only while it lives.
bool StoreWindowGetView(u32 frameId, StoreWindowView *view) {
    const StoreWindow *window = WindowOf(frameId);
    if (!window) return false;
    view->state = window->m_state.GetState();
    view->next = window->m_state.GetNextState();
    view->prev = window->m_state.GetPrevState();
    view->linkStatus = window->m_linkStatus;
    view->themeItem = window->m_themeItem;
    view->model = window->m_model;
    view->colour[0] = window->m_colour.target.x;
    view->colour[1] = window->m_colour.target.y;
    view->colour[2] = window->m_colour.target.z;
    view->cart = &window->m_cart;
    view->clearColour = window->ClearColour();
    view->modelsLoaded = 0;
    for (u32 k = 0; k < MODELS; ++k) {
        view->modelAlpha[k] = window->ModelAlpha(k);
        // One bit per model: if only models 0 and 2 are loaded, the result is 5.
        if (window->m_models[k]) view->modelsLoaded |= 1u << k;
    }
    view->hasQuad = window->m_quad != nullptr;
    return true;
}

void StoreRegister() {
    g_uiStoreSeam.Register(NEW(UiStoreProcs){StoreProc});
}
