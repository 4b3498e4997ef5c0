// The purchase offer of the select screen: an advertisement for a store product, picked from the offer flags
// the server sends or, when they name nothing, from the first offer row that fits what the account owns. A
// click opens the store's web page (the select screen does that on the panel's notification 6).
#include "game/ui/char/chapi.h"
#include "game/ui/char/chint.h"

#include "base/core/assert.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/conststore.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cstring>

namespace {

// Chooses one store product for the account, shows its picture, two lines of text and a button,
// and reports a click to the parent as notification 6. The product is chosen from the access masks
// and account features when the panel is created, but nothing is painted, measured or placed until
// the offer flags message arrives. Those flags can then replace the picture, texts and layout
// through a second table. The tables are searched from the top and the first fitting row wins, so
// their order matters.
constexpr u32 TEXT_SIZE_VALUE = 8;

// Returned when no offer row fits. It has a row of its own at the end of s_products, so this case
// has a picture and a title too.
constexpr u32 PRODUCT_NONE = 100;
constexpr u32 FEATURE_IDS = 134; // feature limits count only for ids 1..134

// A cap on an account feature: {91, 2} drops the offer once feature 91 stands at 2 or more. A
// feature of 0 marks an unused entry.
struct Limit {
    u32 feature, minimum;
};
// The conditions of a row must hold together, and 0 switches a mask or the feature test off. A
// held mask is met by any one of its bits, while a missing mask fails only when the account has
// all of its bits: 0x3f80 still passes with six of its seven bits present.
struct OfferRow {
    u32 product;
    u64 mask1Held, mask2Held, mask1Missing, mask2Missing;
    u32 feature;
    Limit limits[4];
};
// The second and third rows have a single condition each, so the rows after them are reached only
// with both 0x4 and 0x2 in mask 1. Rows that repeat a product are alternatives: product 50 can
// come up through bit 0x1 of mask 1 or through feature 27.
constexpr OfferRow s_offers[] = {
    {31, 0, 0, 0x1, 0x3f80, 0, {}},
    {14, 0, 0, 0x4, 0, 0, {}},
    {7, 0, 0, 0x2, 0, 0, {}},
    {17, 0x1, 0, 0, 0x20000, 0, {}},
    {17, 0x2, 0, 0, 0x20000, 0, {}},
    {17, 0x4, 0, 0, 0x20000, 0, {}},
    {87, 0x1, 0, 0, 0, 0, {{91, 2}}},
    {87, 0x2, 0, 0, 0, 0, {{91, 2}}},
    {87, 0x4, 0, 0, 0, 0, {{91, 2}}},
    {61, 0x1, 0, 0, 0, 0, {{90, 2}}},
    {61, 0x2, 0, 0, 0, 0, {{90, 2}}},
    {61, 0x4, 0, 0, 0, 0, {{90, 2}}},
    {58, 0x1, 0, 0, 0, 0, {{91, 2}}},
    {58, 0x2, 0, 0, 0, 0, {{91, 2}}},
    {58, 0x4, 0, 0, 0, 0, {{91, 2}}},
    {62, 0x1, 0, 0, 0, 0, {{93, 1}}},
    {62, 0x2, 0, 0, 0, 0, {{93, 1}}},
    {62, 0x4, 0, 0, 0, 0, {{93, 1}}},
    {19, 0x1, 0, 0, 0, 0, {{1, 5}}},
    {19, 0x2, 0, 0, 0, 0, {{1, 5}}},
    {19, 0x4, 0, 0, 0, 0, {{1, 5}}},
    {56, 0x1, 0, 0, 0x200000000ull, 0, {}},
    {56, 0x2, 0, 0, 0x200000000ull, 0, {}},
    {56, 0x4, 0, 0, 0x200000000ull, 0, {}},
    {49, 0x1, 0, 0, 0, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}},
    {49, 0x2, 0, 0, 0, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}},
    {49, 0x4, 0, 0, 0, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}},
    {50, 0x1, 0, 0, 0, 0, {{29, 1}, {15, 1}}},
    {50, 0, 0, 0, 0, 27, {{29, 1}, {15, 1}}},
    {51, 0x2, 0, 0, 0, 0, {{30, 1}, {17, 1}}},
    {51, 0, 0, 0, 0, 27, {{30, 1}, {17, 1}}},
    {52, 0x4, 0, 0, 0, 0, {{31, 1}, {18, 1}}},
    {52, 0, 0, 0, 0, 27, {{31, 1}, {18, 1}}},
    {53, 0, 0x20000, 0, 0, 0, {{32, 1}}},
    {53, 0, 0, 0, 0, 27, {{32, 1}}},
};
static_assert(sizeof(s_offers) / sizeof(s_offers[0]) == 35);

enum Layout : u32 { LAYOUT_PRODUCT, LAYOUT_TALL, LAYOUT_PICTURE_LEFT, LAYOUT_PICTURE_TOP };

struct ProductRow {
    u32 first, last; // products first..last
    u32 title, body; // 0: none
    // When set, the store entry's name is put into the title text as parameter 10.
    bool titleStoreName;
    // The inset is taken off both sides of a 256-wide picture: 48 leaves 160, 6 leaves 244.
    u32 picture, inset;
};
constexpr ProductRow s_products[] = {
    {7, 7, 81805, 0, true, 344374, 48},        {14, 14, 81805, 0, true, 344376, 48},
    {17, 17, 82399, 0, false, 344378, 48},     {19, 19, 82394, 82397, false, 344382, 48},
    {31, 31, 82398, 0, false, 344372, 48},     {49, 53, 82393, 82396, false, 344380, 48},
    {56, 56, 82392, 82395, false, 344370, 48}, {58, 58, 87710, 82396, false, 350614, 48},
    {61, 61, 87712, 82396, false, 350610, 48}, {62, 62, 87711, 82396, false, 350612, 48},
    {68, 68, 89043, 0, false, 354845, 6},      {87, 87, 82397, 94065, false, 369091, 6},
    {100, 100, 33141, 0, false, 344384, 20},
};

struct FlagRow {
    u32 flag;
    bool needsMask2Without; // applies only while access mask 2 lacks bit 0x20000
    u32 picture;            // 0: the product's picture
    u32 product;            // non-zero: the product the flag stands for
    u32 title, body;
    Layout layout;
};
constexpr u32 TEXT_ONE = 1;
// 0x100 is listed twice to give it two priorities. With flags 0x180 it wins while mask 2 lacks
// 0x20000; once that bit is there, its first row is passed over and 0x80 wins.
constexpr FlagRow s_flags[] = {
    {0x4, false, 347724, 0, 78771, 78769, LAYOUT_TALL},
    {0x20, false, 357496, 0, 90032, TEXT_ONE, LAYOUT_PICTURE_LEFT},
    {0x8, false, 350610, 0, 88095, TEXT_ONE, LAYOUT_PICTURE_LEFT},
    {0x40, false, 361131, 0, 92292, TEXT_ONE, LAYOUT_PICTURE_LEFT},
    {0x40000, false, 373559, 0, 97696, TEXT_ONE, LAYOUT_PICTURE_LEFT},
    {0x100, true, 353692, 0, 92305, TEXT_ONE, LAYOUT_PICTURE_TOP},
    {0x80, false, 368342, 0, 92301, TEXT_ONE, LAYOUT_PICTURE_LEFT},
    {0x80000, false, 375814, 0, 97847, TEXT_ONE, LAYOUT_PICTURE_LEFT},
    {0x100, false, 353692, 0, 92305, TEXT_ONE, LAYOUT_PICTURE_TOP},
    {0x200, false, 365006, 0, 93070, TEXT_ONE, LAYOUT_PICTURE_LEFT},
    {0x800, false, 0, 87, 94065, 88094, LAYOUT_PRODUCT},
    {0x1000, false, 0, 68, TEXT_ONE, 88094, LAYOUT_PRODUCT},
    {0x2000, false, 0, 61, 88093, 88094, LAYOUT_PRODUCT},
    {0x4000, false, 369579, 0, 94707, 94706, LAYOUT_PRODUCT},
    {0x8000, false, 369577, 0, 94707, 94706, LAYOUT_PRODUCT},
    {0x10000, false, 369573, 0, 94707, 94706, LAYOUT_PRODUCT},
    {0x20000, false, 371690, 0, 96311, TEXT_ONE, LAYOUT_PICTURE_LEFT},
};
// 249 + 263 = 512, so this part of the picture ends at the right edge of its 512-wide art.
constexpr u32 TALL_PICTURE_X0 = 249, TALL_PICTURE_W = 263, TALL_PICTURE_H = 392;
constexpr u32 FLAG_PICTURE_X0 = 6, FLAG_PICTURE_W = 244;

enum : u32 { CHILD_BUTTON = 0, CHILD_TITLE = 1, CHILD_BODY = 2 };
constexpr u32 TEXT_BUTTON = 60;
constexpr u32 EDGE_TOP = 1, EDGE_LEFT = 4, EDGE_RIGHT = 8, EDGE_BOTTOM = 16;

// An unlisted product falls back to the last row, which is why the row of product 100 has to stay
// at the end.
const ProductRow &ProductOf(u32 product) {
    for (const ProductRow &row : s_products)
        if (product >= row.first && product <= row.last) return row;
    return s_products[sizeof(s_products) / sizeof(s_products[0]) - 1];
}

// An id out of range counts as not reached, so a limit on it would not block an offer.
bool Holds(u32 feature, u32 minimum) {
    return feature >= 1 && feature <= FEATURE_IDS && GcGetAccountFeature(feature) >= minimum;
}

} // namespace

// With both masks 0 the first row fits and gives product 31. Mask 1 of 0x7 with mask 2 of 0 skips
// the first three rows and gives 17, provided 0x20000 is still missing from mask 2.
u32 UiCharPurchaseChooseProduct(u64 mask1, u64 mask2) {
    for (const OfferRow &row : s_offers) {
        if (row.mask1Held && !(mask1 & row.mask1Held)) continue;
        if (row.mask2Held && !(mask2 & row.mask2Held)) continue;
        if (row.mask1Missing && (mask1 & row.mask1Missing) == row.mask1Missing) continue;
        if (row.mask2Missing && (mask2 & row.mask2Missing) == row.mask2Missing) continue;
        if (row.feature && !GcGetAccountFeature(row.feature)) continue;
        bool limited = false;
        // One reached limit is enough to reject the row: product 49 lists four features and is
        // dropped as soon as one of them is at 1.
        for (const Limit &limit : row.limits)
            if (limit.feature && Holds(limit.feature, limit.minimum)) limited = true;
        if (!limited) return row.product;
    }
    return PRODUCT_NONE;
}

namespace {

// Zero and negative values match no row, so the panel's starting value of -1 leads to the plain
// product look.
const FlagRow *FlagOf(i32 flags, u64 mask2) {
    if (flags <= 0) return nullptr;
    for (const FlagRow &row : s_flags) {
        if (!((u32)flags & row.flag)) continue;
        if (row.needsMask2Without && (mask2 & 0x20000)) continue;
        return &row;
    }
    return nullptr;
}

class UiCharPurchase final : public UiCtlInstance {
public:
    u32 m_product = PRODUCT_NONE;
    // -1 means that no flags have arrived yet; OnPaint, OnSize and OnMeasure return early on a
    // negative value.
    i32 m_offerFlags = -1;

    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    const FlagRow *Flag() const { return FlagOf(m_offerFlags, GcGetAccessMask2(0)); }

    // With storeName set the title is built from m_product, so the product must be chosen before
    // this is called.
    void SetTexts(u32 title, u32 body, bool storeName) {
        const TextCoded *t = nullptr;
        if (storeName) {
            const TextParam params[] = {TextParamCoded(10, TextEncodeId(ConstStoreGet(m_product)->nameText)),
                                        TextParamEnd()};
            t = TextEncode(title, params);
        } else if (title) {
            t = TextEncodeId(title);
        }
        // A missing text is an empty plain text: an empty coded string is not one the text engine decodes.
        if (t)
            CtlTextSetCodedText(Child(CHILD_TITLE), t);
        else
            CtlTextSetText(Child(CHILD_TITLE), u"");
        if (body)
            CtlTextSetCodedText(Child(CHILD_BODY), TextEncodeId(body));
        else
            CtlTextSetText(Child(CHILD_BODY), u"");
    }
    void OnCreate(void *) override {
        // The choice is made once, from the masks as they stand at creation. A flag row that names
        // a product replaces it later.
        m_product = UiCharPurchaseChooseProduct(GcGetAccessMask(0), GcGetAccessMask2(0));
        const u32 title = FrameCreate(m_frameId, 0x4300, CHILD_TITLE, CtlTextProc, nullptr, nullptr);
        const u32 body = FrameCreate(m_frameId, 0x4300, CHILD_BODY, CtlTextProc, nullptr, nullptr);
        // The emphasised line of product 87 is its body.
        FrameSetTextStyle(title, m_product == 87 ? 7 : 9);
        FrameSetTextStyle(body, m_product == 87 ? 9 : 7);
        // Both lines in white at size value 8.
        const u32 white = 0xFFFFFFFF;
        for (u32 label : {title, body}) {
            FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)TEXT_SIZE_VALUE,
                             nullptr);
            CtlTextSetColor(label, &white);
        }
        const u32 button = FrameCreate(m_frameId, 0x220100, CHILD_BUTTON, UiCtlBtnProc,
                                       (void *)TextEncodeId(TEXT_BUTTON), nullptr);
        FrameSubclass(button, UiCtlBtnProc, 2);
        const ProductRow &row = ProductOf(m_product);
        SetTexts(row.title, row.body, row.titleStoreName);
    }
    // If no row matches, the product texts set by OnCreate stay. Both invalidations are needed
    // because the flags affect the picture as well as the size and the placing of the children.
    void SetOfferFlags(i32 flags) {
        m_offerFlags = flags;
        if (const FlagRow *f = Flag()) SetTexts(f->title, f->body, false);
        FrameInvalidate(m_frameId);
        FrameInvalidatePosition(m_frameId);
    }
    void OnPaint(void *data) override {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1) || m_offerFlags < 0) return;
        const FlagRow *f = Flag();
        // The flag's product replaces the chosen one from here on, and ProductOf below then finds
        // its picture: flag 0x800 has none of its own and draws that of product 87. LayoutOf and
        // OnMeasure read the row themselves, so they do not depend on an earlier paint.
        if (f && f->product) m_product = f->product;
        FrameImageDims art{256, 256}, pos, size;
        u32 file;
        if (f && f->flag == 0x4) {
            file = f->picture;
            art = {512, 512};
            pos = {TALL_PICTURE_X0, 0};
            size = {TALL_PICTURE_W, TALL_PICTURE_H};
        } else if (f && f->picture) {
            file = f->picture;
            pos = {FLAG_PICTURE_X0, 0};
            size = {FLAG_PICTURE_W, 256};
        } else {
            const ProductRow &row = ProductOf(m_product);
            file = row.picture;
            pos = {row.inset, 0};
            size = {256 - 2 * row.inset, 256};
        }
        FrameAddArt(m_frameId, paint.client, UiArtFile(file), art, pos, size, 7, 18, 1, nullptr);
    }
    void OnMouseDown(void *data) override {
        if (((const FrameMouseMsg *)data)->button == 0) FrameNotifyParent(m_frameId, 6, 0, 0);
    }
    // The button's click is passed on as the panel's own notification, so the parent gets the same
    // signal for the button and for the panel around it.
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == CHILD_BUTTON && n.notifyId == 6) FrameNotifyParent(m_frameId, 6, 0, 0);
    }
    // Applies the layout's insets to margins the caller has already begun, and tells which text is
    // placed first. Products 49 to 53 put the title first; products such as 58 or 87 keep the
    // default flags and get a left inset.
    Layout LayoutOf(u32 *textFlags, bool *titleFirst, FrameRect *margins) const {
        const FlagRow *f = Flag();
        const Layout layout = f ? f->layout : LAYOUT_PRODUCT;
        *titleFirst = false;
        *textFlags = 259;
        switch (layout) {
        case LAYOUT_TALL:
            FrameMarginsInset(20, EDGE_LEFT, margins);
            FrameMarginsInset(15, EDGE_RIGHT, margins);
            FrameMarginsInset(110, EDGE_TOP, margins);
            *textFlags = 274;
            *titleFirst = true;
            break;
        case LAYOUT_PICTURE_LEFT: FrameMarginsInset(15, EDGE_LEFT, margins); break;
        case LAYOUT_PICTURE_TOP:
            FrameMarginsInset(15, EDGE_LEFT, margins);
            FrameMarginsInset(15, EDGE_TOP, margins);
            break;
        case LAYOUT_PRODUCT: {
            const u32 p = f && f->product ? f->product : m_product;
            if (p == 7 || p == 14 || p == 17 || p == 19 || p == 31 || p == 56) {
                *textFlags = 274;
            } else if (p >= 49 && p <= 53) {
                *textFlags = 274;
                *titleFirst = true;
            } else {
                FrameMarginsInset(15, EDGE_LEFT, margins);
            }
            break;
        }
        }
        return layout;
    }
    void OnSize(void *data) override {
        if (m_offerFlags < 0) return;
        FrameRect margins = ((const FrameMsgSize *)data)->frame;
        FrameMarginsInset(15, EDGE_TOP, &margins);
        FrameMarginsInset(15, EDGE_BOTTOM, &margins);
        u32 textFlags;
        bool titleFirst;
        LayoutOf(&textFlags, &titleFirst, &margins);
        // The button and both texts are placed with one shared margins rectangle, so the order of
        // these calls is part of the layout. Half a text height is inset between the button and
        // the first text.
        FrameMarginsPlace(Child(CHILD_BUTTON), 259, &margins, nullptr);
        FrameMarginsInset(FrameGetTextHeight(m_frameId) / 2, EDGE_TOP, &margins);
        FrameMarginsPlace(Child(titleFirst ? CHILD_TITLE : CHILD_BODY), textFlags, &margins, nullptr);
        FrameMarginsPlace(Child(titleFirst ? CHILD_BODY : CHILD_TITLE), textFlags, &margins, nullptr);
    }
    void OnMeasure(void *data) override {
        if (m_offerFlags < 0) return;
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const FlagRow *f = Flag();
        if (f && f->flag == 0x4) {
            *m.size = {(float)TALL_PICTURE_W, (float)TALL_PICTURE_H};
            return;
        }
        const bool picture = f && (f->layout == LAYOUT_PICTURE_LEFT || f->layout == LAYOUT_PICTURE_TOP);
        const u32 product = f && f->product ? f->product : m_product;
        // Product 17 gives 256 - 96 = 160 and product 100 gives 216, while a picture at the left
        // or top gives 244.
        m.size->x = picture ? (float)FLAG_PICTURE_W : (float)(256 - 2 * ProductOf(product).inset);
        m.size->y = 256;
    }
};

} // namespace

FrameProc UiCharPurchasePanel() {
    return UiCharPurchaseProc;
}

i32 UiCharPurchaseProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_CHAR_PURCHASE_MSG_OFFER_FLAGS) {
        UiCtlInstanceFromMsg<UiCharPurchase>(hdr)->SetOfferFlags((i32)(unsigned_ptr)data);
        return 1;
    }
    // The base handler runs first so that the panel can overwrite its size. There may be no
    // instance behind hdr.param, and before the flags arrive OnMeasure leaves the base result as
    // it is.
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        FrameCallBaseProc(hdr, data, out);
        if (hdr.param && *hdr.param) static_cast<UiCtlInstance *>(*hdr.param)->OnMeasure(data);
        return 1;
    }
    return UiCtlInstanceFrameProc<UiCharPurchase>(hdr, data, out);
}
