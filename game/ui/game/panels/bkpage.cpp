// The pieces of the book views' pages: text and scroll skins, the paper, the page holder, the picture, the
// small icon button, the left and right page halves and the table of contents with its entries. Each reads
// the book context and reports the user's requests to its parent.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "game/composite/cpsapi.h"
#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/panels/bk.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cmath>

namespace {

// Passed both to the image lists of the scroll bar and icon button and to the texture op of the
// picture's material, so a change here alters how three kinds of art are drawn.
constexpr u32 ART_MODE = 7;
constexpr u32 TEXT_PAGE_NUMBER = 4, TEXT_DOT_LEADER = 8, TEXT_TAKE_OUT = 69950, TEXT_BOOK_ACTION = 31437;
constexpr u32 TEXT_MISSING = 69949, TEXT_BIND = 69948;
// These are slot numbers for the BkArt calls, not ids for UiArtFile like the six-digit art
// constants further down. Slot 0 is a real entry, so zero cannot stand for no art.
constexpr u32 ART_MISSING = 5, ART_TOME_PAPER = 0, ART_PAPER_LEFT = 3, ART_PAPER_RIGHT = 4,
              ART_PAPER_STYLED = 6;

// Answers FRAME_MSG_GET_BASE_CLASS. The proc written here is the one that FrameCallBaseProc is
// meant to reach, so a skin handles a few messages and leaves the rest to its base.
void SetBase(void *data, FrameProc base) {
    *((FrameBaseClassData *)data)->baseProc = base;
}

u32 Child(u32 frame, u32 code) {
    return FrameGetChild(frame, code);
}

// The plain and the multi-line text class take different messages for the same job, so the label's
// class decides which one is sent. A zero label is ignored, which lets callers pass the result of
// a child lookup unchecked. Null text is swapped for a literal, so the label gets a non-null
// pointer.
void SetCoded(u32 label, const wchar *coded) {
    if (!label) return;
    if (FrameHasClass(label, CtlTextMlProc))
        FrameSendMessage(label, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)(coded ? coded : u""), nullptr);
    else
        FrameSendMessage(label, CTLTEXT_MSG_SET_CODED_TEXT, (void *)(coded ? coded : u""), nullptr);
}

// Null and a string that starts with its terminator both count as no text. The fill functions hide
// title and body on this test.
bool HasText(const wchar *coded) {
    return coded && *coded;
}

const wchar *PageNumber(u32 page) {
    const TextParam params[] = {TextParamNumber(1, page), TextParamEnd()};
    return TextEncode(TEXT_PAGE_NUMBER, params);
}

// Dereferences the book context without a test. Code that can run before a context exists, such as
// the paper's art choice and insets, must ask BkContextExists first.
u32 BookType() {
    return BkContextGet()->bookDef.bookType;
}

// A multi-line text in a scrolling book view (child code of the view), the text its page.
u32 MakeTextView(u32 parent, u32 code) {
    // The view gets the class of its page through this descriptor. The text therefore belongs to
    // the view's page, and callers must go through ViewPage to set it.
    CtlViewFrameDesc page{0, BkTextMlProc, nullptr};
    const u32 view = FrameCreate(parent, 0x20100, code, BkViewProc, &page, nullptr);
    FrameSetMouseFlags(view, 0, 0xFFFFFFFF);
    return view;
}
// A zero view gives zero, which SetCoded then ignores.
u32 ViewPage(u32 view) {
    return view ? CtlViewGetPage(view) : 0;
}

float HalfLine(u32 frame) {
    return FrameGetTextHeight(frame) / 2;
}

// Places a child by its measured size; y is the lower edge.
FrameVec2 Measure(u32 frame, float width) {
    // A missing frame measures 0 by 0, so layout code can subtract the result without a test and
    // the child takes no room.
    return frame ? FrameMeasure(frame, {width, 0}) : FrameVec2{0, 0};
}
// A size wider than the given width would make x negative and push the child out on both sides.
// LayoutHeader clamps the width before it calls here.
void PlaceCentered(u32 frame, float width, float y, FrameVec2 size) {
    FrameSetPosition(frame, {(width - size.x) / 2, y}, size);
}

// Name and rule across the top of a page; answers the y of the rule's lower edge.
float LayoutHeader(u32 name, u32 rule, const FrameMsgSize &size) {
    // The y axis runs upward, so the layout starts at the client height and subtracts. With height
    // 450, a name 20 high and a rule that measures 0, the name sits at 430, the rule at 428, and
    // 428 is returned. A hidden name or rule takes no room.
    const float w = size.clientWidth;
    float top = size.clientHeight;
    if (name && FrameIsShown(name)) {
        const FrameVec2 m = Measure(name, w);
        top -= m.y;
        PlaceCentered(name, w, top, {std::min(m.x, w), m.y});
    }
    if (rule && FrameIsShown(rule)) {
        // The rule gets at least two units, so a border that measures zero still has a visible
        // height.
        const float h = std::max(Measure(rule, w).y, 2.0f);
        top -= h;
        FrameSetPosition(rule, {0, top}, {w, h});
    }
    return top;
}

} // namespace

// ---- Text and scroll skins.
i32 BkTextTitleProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The three plain text skins differ just in the text style they set at creation: 13 here, 14
    // for numbers and 12 for small text. Other messages go to CtlTextProc.
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlTextProc); return 0;
    case FRAME_MSG_CREATE: FrameSetTextStyle(hdr.frameId, 13); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
i32 BkTextNumberProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlTextProc); return 0;
    case FRAME_MSG_CREATE: FrameSetTextStyle(hdr.frameId, 14); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
i32 BkTextSmallProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlTextProc); return 0;
    case FRAME_MSG_CREATE: FrameSetTextStyle(hdr.frameId, 12); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
// Multi-line counterpart of the small text skin, with the same style 12. Its base is
// CtlTextMlProc, and that class is what SetCoded tests for when it picks the message.
i32 BkTextMlProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlTextMlProc); return 0;
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(hdr.frameId, 12);
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 BkViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlViewProc); return 0;
    // The view asks which class its scroll bar should have. Answering here gives the book views
    // BkScrollProc in place of the default bar.
    case CTL_VIEW_MSG_BAR_PROC: *(FrameProc *)out = BkScrollProc; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

namespace {
// One list shared by the scroll bars of this class. It lives from class registration to
// unregistration, not with a single frame.
HFrameImageList s_btnImage;
constexpr u32 ART_SCROLL_ARROWS = 329770, ART_SCROLL_THUMB = 329771, ART_SCROLL_TRACK = 329772;
} // namespace

i32 BkScrollProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlScrollProc); return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // Registering twice without an unregister between would overwrite the handle and leak the
        // first list.
        ASSERTMSG(!s_btnImage, "!s_btnImage");
        s_btnImage = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {16, 16}, {64, 16},
                                                 UiArtFile(ART_SCROLL_ARROWS), 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_btnImage);
        s_btnImage = nullptr;
        return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        switch (add.kind) {
        case 1:
        case 2: {
            // Kinds 1 and 2 are the two arrows, and the bar's current element uses the same
            // numbers, so equality means this arrow is the active one.
            const bool active = CtlScrollGetElement(hdr.frameId) == add.kind;
            // The list alternates between the arrows: even images belong to kind 2 and odd ones to
            // kind 1, and the active look is two further on. Kind 1 while active gives 3, kind 2
            // while idle gives 0.
            const u32 index = add.kind == 1 ? (active ? 3 : 1) : (active ? 2 : 0);
            FrameAddImage(hdr.frameId, add.rect, s_btnImage, index, add.layer, (HGrModel *)add.model);
            return 1;
        }
        case 3:
            // The thumb is a single 16 x 16 piece of art, while the track below is laid out as a
            // grid of the same cell size. Returning 1 marks the content as handled; kinds not
            // listed go to the base class.
            FrameAddArt(hdr.frameId, add.rect, UiArtFile(ART_SCROLL_THUMB), {16, 16}, {0, 0}, {16, 16}, 0, 0,
                        add.layer, (HGrModel *)add.model);
            return 1;
        case 4:
            FrameAddArtGrid(hdr.frameId, add.rect, UiArtFile(ART_SCROLL_TRACK), {16, 16}, 0, 0, add.layer,
                            (HGrModel *)add.model);
            return 1;
        }
        break;
    }
    // Sixteen matches the arrow cells, the thumb and the track art. Changing one without the
    // others would distort the bar.
    case CTL_SCROLL_MSG_METRICS: *(CtlScrollMetrics *)data = {16, 16}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Paper.
namespace {
// Side chooses between the left and right art, but just while style is 0. Any other style
// overrides it, and PAPER_STYLE_NONE stops painting altogether.
struct Paper {
    u32 side, style;
};
constexpr u32 PAPER_STYLE_NONE = 2;

// The tests run in order of precedence: book type 1 beats style, and style beats side. For another
// book type, style 0 with side 1 gives the right paper, while style 1 gives the styled paper
// whatever the side. The context is tested first because BookType dereferences it.
u32 PaperArt(const Paper &p) {
    if (BkContextExists() && BookType() == 1) return ART_TOME_PAPER;
    if (p.style != 0) return ART_PAPER_STYLED;
    return p.side ? ART_PAPER_RIGHT : ART_PAPER_LEFT;
}
} // namespace

i32 BkPaperProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Paper *p = CtlInstance<Paper>::Create(hdr);
        // No paper is painted until a fill sends a style. The left page sends 0, the right page 1,
        // and the contents page sends its side number.
        p->style = PAPER_STYLE_NONE;
        FrameSetSize(hdr.frameId, {256, BK_BOOK_HEIGHT});
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Paper>::Destroy(hdr); return 0;
    case BK_PAPER_MSG_SIDE:
    case BK_PAPER_MSG_STYLE: {
        Paper *p = CtlInstance<Paper>::Ptr(hdr);
        // Both messages share one path, and the id selects the field to write. Null data counts as
        // 0, and an unchanged value causes no repaint, so a page that needs one for other reasons
        // must invalidate itself.
        u32 &field = hdr.msgId == BK_PAPER_MSG_SIDE ? p->side : p->style;
        const u32 value = data ? *(const u32 *)data : 0;
        if (field != value) {
            field = value;
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const Paper *p = CtlInstance<Paper>::Ptr(hdr);
        // Paper belongs to layer bit 1. The page classes built on this one draw their corners
        // under bit 2, so the two are kept in separate passes.
        if (!(paint.layers & 1) || p->style == PAPER_STYLE_NONE) break;
        const u32 art = PaperArt(*p);
        // Art that is not loaded leaves the page without paper, and the rest of the frame still
        // works.
        if (!BkArtIsLoaded(art)) break;
        // The material handle obtained here is closed at the end of this case, after the texture
        // has been added. An early exit placed between the two would leak it.
        HGrMaterial material = BkArtGetMaterial(art);
        // The art size turns the page size into a fraction of the texture. With 512 x 512 art and
        // a height of 450, the scale is 0.5 by about 0.879.
        const FrameVec2 artSize = BkArtGetSize(art);
        // 256 x 450 units of the art cover the page.
        FrameAddTexture(hdr.frameId, paint.client, material, {256 / artSize.x, BK_BOOK_HEIGHT / artSize.y},
                        {0, 0}, 0, nullptr);
        HandleClose(material);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        const Paper *p = CtlInstance<Paper>::Ptr(hdr);
        // The order of tests mirrors PaperArt, so the margins follow the paper that is drawn. A
        // new paper kind has to be added in both places. Before the first fill the style is 2,
        // which takes the styled margins.
        if (BkContextExists() && BookType() == 1)
            *(FrameInsets *)out = {8, 24, 16, 12};
        else if (p->style != 0)
            *(FrameInsets *)out = {8, 24, 20, 20};
        else
            *(FrameInsets *)out = {20, 24, 8, 12};
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {256, BK_BOOK_HEIGHT}; return 1;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The holder.
i32 BkPageHolderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
        FrameSetSize(frame, {256, BK_BOOK_HEIGHT});
        // At creation the data points to the create parameter, which is itself a pointer to the
        // content record, hence two levels. BK_HOLDER_MSG_REPLACE passes the record directly.
        const BkHolderReplace *content = data ? *(const BkHolderReplace *const *)data : nullptr;
        // The content is created with child code 0, the code by which the later cases find it. A
        // null record or null proc makes an empty holder.
        if (content && content->proc)
            FrameCreate(frame, content->style, 0, content->proc, content->createParam, nullptr);
        return 0;
    }
    case BK_HOLDER_MSG_REPLACE: {
        // The old content goes first because the new one takes the same child code 0. With both
        // alive, a lookup by code could not tell them apart. Replacing with null just empties the
        // holder.
        if (const u32 old = Child(frame, 0)) FrameDestroy(old);
        const BkHolderReplace *content = (const BkHolderReplace *)data;
        if (content && content->proc)
            FrameCreate(frame, content->style, 0, content->proc, content->createParam, nullptr);
        FrameInvalidatePosition(frame);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Ids up to 5 stop here. The pages' own requests are 6, 7 and 8, and they pass on with
        // both values unchanged.
        if (n.notifyId > 5) FrameNotifyParent(frame, n.notifyId, n.value1, n.value2);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The content keeps the fixed page width of 256 whatever the holder's width, and takes
        // just the height from the layout.
        if (const u32 child = Child(frame, 0)) FrameSetPosition(child, {0, 0}, {256, size.clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {256, BK_BOOK_HEIGHT}; return 1;
    }
    // Class messages that the switch did not take go to the content, and its answer is returned.
    // The owner can thus send a fill to the holder without knowing which page is inside. An empty
    // holder answers 0 and leaves the output untouched.
    if (hdr.msgId >= FRAME_MSG_EX) {
        if (const u32 child = Child(frame, 0)) return FrameSendMessage(child, hdr.msgId, data, out);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The picture.
namespace {
constexpr u32 PICTURE_FLAGS = 48, PICTURE_FLAGS_DIM = 112;
} // namespace

// Wraps one image control, child 0. The size mode of the last set message is kept as the frame's
// user data: 0 is a 64 x 64 icon, 1 a 240 x 330 plate, and any other value an empty picture of no
// size.
i32 BkPagePictureProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameCreate(frame, 0x380, 0, CtlImgProc, nullptr, nullptr);
        FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
        return 0;
    case BK_PICTURE_MSG_SET: {
        const BkPictureSet &set = *(const BkPictureSet *)data;
        const u32 image = Child(frame, 0);
        HGrTexture texture = nullptr;
        // Kind 0 loads the file id through the composite system; any other kind treats it as UI
        // art. PictureOf derives the kind from the page's flags.
        if (set.kind == 0) {
            texture = CompositeLoadUiTextureById(set.fileId);
        } else {
            texture = GrTextureLoad(UiArtFile(set.fileId), set.dim ? PICTURE_FLAGS_DIM : PICTURE_FLAGS);
        }
        // The colour change is made on the texture before the material is built on it, and it is
        // skipped when loading failed.
        if (texture && set.dim) GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
        HGrMaterial material = nullptr;
        if (texture) {
            // The material has a single texture layer, so the op and flags arrays it expects are
            // the addresses of single values.
            const u32 op = ART_MODE, flags = 0x180;
            material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 992, 0);
            // The local texture handle is no longer needed once the material has been built. The
            // material handle is closed in the same way after the image control has received it.
            HandleClose(texture);
        }
        // A failed load leaves the material null, but the size is still set, so the layout does
        // not shift. The plate uses part of its texture: 240 / 256 is 0.9375 and 330 / 512 is
        // 0.64453125. The small icon uses the whole texture.
        if (set.sizeMode == 0)
            CtlImgSetImage(image, material, {64, 64}, {1, 1}, {0, 0});
        else if (set.sizeMode == 1)
            CtlImgSetImage(image, material, {240, 330}, {0.9375f, 0.64453125f}, {0, 0});
        else
            CtlImgSetImage(image, nullptr, {0, 0}, {1, 1}, {0, 0});
        if (material) HandleClose(material);
        // FRAME_MSG_MEASURE reads the mode from here, so it is stored before the position is
        // invalidated.
        FrameSetUserData(frame, set.sizeMode);
        FrameInvalidatePosition(frame);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const u32 mode = FrameGetUserData(frame);
        *((const FrameMsgMeasure *)data)->size = mode == 0   ? FrameVec2{64, 64}
                                                 : mode == 1 ? FrameVec2{240, 330}
                                                             : FrameVec2{0, 0};
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(Child(frame, 0), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The icon button.
namespace {
// Shared by the icon buttons of this class and tied to class registration, like the scroll bar's
// list. The 256 x 64 art has room for 16 cells of 32 x 32, of which 15 are used: five rows of
// three states.
HFrameImageList s_imgList;
constexpr u32 ART_ICONS = 329741;
// States 0 to 2 pin one picture of the row, while 3 makes the picture follow the button's live
// condition. Rows 0 to 4 have pictures, and row 5 stands for no icon.
struct Icon {
    u32 state, row;
};

// In state 3 a disabled or pushed button shows picture 2, a hovered one 1 and an idle one 0. Row 4
// under the mouse gives 4 * 3 + 1 = 13. Row 5 starts at 15, past the last image, and the paint
// code then draws nothing.
u32 IconImage(u32 frame, u32 state, u32 row) {
    u32 s = state;
    if (state == 3) s = !FrameIsEnabled(frame) || CtlBtnIsPushed(frame) ? 2 : FrameIsMouseOver(frame) ? 1 : 0;
    return row * 3 + s;
}
} // namespace

i32 BkIconButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, CtlBtnProc); return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_imgList, "!s_imgList");
        s_imgList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {32, 32}, {256, 64},
                                                UiArtFile(ART_ICONS), 15);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_imgList);
        s_imgList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        Icon *icon = CtlInstance<Icon>::Create(hdr);
        // A new button follows the mouse but has no picture. The owner must send BK_ICON_MSG_ROW
        // before anything appears.
        icon->state = 3;
        icon->row = 5;
        FrameSetSize(hdr.frameId, {22, 22});
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Icon>::Destroy(hdr); break;
    case BK_ICON_MSG_STATE:
    case BK_ICON_MSG_ROW: {
        // The message id selects the field that is written, and null data stores 0. Unlike the
        // paper, this repaints even when the value stays the same.
        Icon *icon = CtlInstance<Icon>::Ptr(hdr);
        (hdr.msgId == BK_ICON_MSG_STATE ? icon->state : icon->row) = data ? *(const u32 *)data : 0;
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {22, 22}; return 1;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const Icon *icon = CtlInstance<Icon>::Ptr(hdr);
        const u32 index = IconImage(hdr.frameId, icon->state, icon->row);
        // The upper bound is what makes row 5 blank. It also keeps the index inside the 15 images
        // of the list.
        if ((paint.layers & 1) && index <= 14 && s_imgList) {
            // The picture is larger than the button, so it is drawn past the client area. A 22
            // unit face grows by 5 on one side and 6 on the other, to 33. The clickable size stays
            // 22.
            const FrameRect r{paint.client.x0 - 5, paint.client.y0 - 5, paint.client.x1 + 6,
                              paint.client.y1 + 6};
            FrameAddImage(hdr.frameId, r, s_imgList, index, 0, nullptr);
        }
        break;
    }
    case FRAME_MSG_ADD_CONTENT: return 1; // the icon is the whole face
    case FRAME_MSG_MOUSE_HOVER:
    // In state 3 the picture depends on hover and enabled state, so a change of either needs a
    // repaint. The message still goes on to the base button.
    case FRAME_MSG_ENABLE: FrameInvalidate(hdr.frameId); break;
    // Without insets the client rectangle is the full 22 x 22 face, from which the paint code
    // measures its overhang.
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The left page.
namespace {
enum : u32 { LEFT_TAKE_OUT = 0, LEFT_ACTION = 1, LEFT_RULE = 2, LEFT_PICTURE = 3, LEFT_NAME = 4 };
// Per-frame record of the left page, the right page and the contents entry. The page is -1 until
// the first fill. On the two pages it exists beside the Paper record that the base class keeps for
// the same frame.
struct PageHalf {
    i32 page;
};

// The kind is computed as one minus the masked flag, so it relies on the composite flag being bit
// value 1: flag set gives 0 and the composite loader, flag clear gives 1 and UI art. Another flag
// value would break this arithmetic.
void PictureOf(u32 picture, const ConstItemPageDef &def, u32 sizeMode, u32 dim) {
    BkPictureSet set{1 - (def.flags & CONST_PAGE_FLAG_COMPOSITE), def.fileId, sizeMode, dim};
    FrameSendMessage(picture, BK_PICTURE_MSG_SET, &set, nullptr);
}

// The page sends this to its own frame. The page procs do not handle the message, so it falls
// through to BkPaperProc, which stores the style.
void SetPaperStyle(u32 frame, u32 style) {
    FrameSendMessage(frame, BK_PAPER_MSG_STYLE, &style, nullptr);
}

void FillLeft(u32 frame, PageHalf &half, i32 page) {
    half.page = page;
    // Style 0 makes the side choose the paper, which the picture test below decides.
    SetPaperStyle(frame, 0);
    BkPageInfo info;
    BkUtilGetPageInfo(page, &info);
    SetCoded(Child(frame, LEFT_NAME), BkUtilGetBookName());
    const u32 picture = Child(frame, LEFT_PICTURE);
    // A page without a picture takes side 1 and so the right-hand paper, and a page with one takes
    // side 0. Books of type 1 ignore this and keep their own paper.
    u32 side = 1;
    // The picture needs a present page, a definition and a nonzero file id. If any is lacking it
    // is hidden, and the old image stays loaded but unseen.
    if (info.present && info.pageDef && info.pageDef->fileId) {
        PictureOf(picture, *info.pageDef, (info.pageDef->flags & CONST_PAGE_FLAG_SMALL) ? 0 : 1, 0);
        FrameShow(picture, 1);
        side = 0;
    } else {
        FrameShow(picture, 0);
    }
    FrameSendMessage(frame, BK_PAPER_MSG_SIDE, &side, nullptr);
    // Taking out is offered when the page is present in the book and its definition marks it as
    // removable.
    FrameShow(Child(frame, LEFT_TAKE_OUT),
              info.present && info.pageDef && (info.pageDef->flags & CONST_PAGE_FLAG_REMOVABLE) ? 1 : 0);
    const u32 action = Child(frame, LEFT_ACTION);
    // Visibility and use are separate: the book's flag shows the action button, and the current
    // map enables it. Away from the outpost the button stays visible but disabled.
    FrameShow(action, (BkContextGet()->bookDef.flags & CONST_BOOK_FLAG_ACTION) ? 1 : 0);
    FrameEnable(action, g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST ? 1 : 0);
    FrameInvalidatePosition(frame);
}

// The buttons stack upward from the bottom edge, and the picture is centred in what remains under
// the header. With the header ending at 400, one button 30 high and a picture 330 high, the
// picture's lower edge is 30 + (370 - 330) / 2 = 50.
void LayoutLeft(u32 frame, const FrameMsgSize &size) {
    const float w = size.clientWidth;
    const float top = LayoutHeader(Child(frame, LEFT_NAME), Child(frame, LEFT_RULE), size);
    float bottom = 0;
    for (u32 code : {LEFT_ACTION, LEFT_TAKE_OUT}) {
        const u32 button = Child(frame, code);
        // A hidden button adds no height, so the take-out button drops to the bottom edge when the
        // action button is not shown.
        if (!FrameIsShown(button)) continue;
        const float h = Measure(button, 100).y;
        FrameSetPosition(button, {(w - 100) / 2, bottom}, {100, h});
        bottom += h;
    }
    const u32 picture = Child(frame, LEFT_PICTURE);
    const FrameVec2 m = Measure(picture, w);
    FrameSetPosition(picture, {(w - m.x) / 2, bottom + (top - bottom - m.y) / 2}, m);
}
} // namespace

i32 BkLeftPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, BkPaperProc); return 0;
    case FRAME_MSG_CREATE: {
        // The number -1 is no page index, so the page holds no valid page before its first fill.
        CtlInstance<PageHalf>::Create(hdr)->page = -1;
        FrameCreate(frame, 0x20100, LEFT_TAKE_OUT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_TAKE_OUT),
                    nullptr);
        FrameCreate(frame, 0x20100, LEFT_ACTION, UiCtlBtnProc, (void *)TextEncodeId(TEXT_BOOK_ACTION),
                    nullptr);
        FrameCreate(frame, 0x100, LEFT_PICTURE, BkPagePictureProc, nullptr, nullptr);
        FrameCreate(frame, 0x100, LEFT_NAME, BkTextTitleProc, nullptr, nullptr);
        FrameCreate(frame, 0x1100, LEFT_RULE, UiCtlBorderProc, nullptr, nullptr);
        return 0;
    }
    // The break matters: the message must still reach BkPaperProc, which frees its own record for
    // this frame.
    case FRAME_MSG_DESTROY: CtlInstance<PageHalf>::Destroy(hdr); break;
    case BK_PAGE_MSG_FILL:
        if (data) FillLeft(frame, *CtlInstance<PageHalf>::Ptr(hdr), *(const i32 *)data);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Notify 6 is the press of a button; other notifications end here. The buttons become
        // requests 8 and 7 without a page number, so the receiver has to know which page is open.
        if (n.notifyId != 6) return 0;
        if (n.childCode == LEFT_TAKE_OUT) FrameNotifyParent(frame, 8, 0, 0);
        if (n.childCode == LEFT_ACTION) FrameNotifyParent(frame, 7, 0, 0);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // The base paints first so that the paper exists before the corner is added. The case then
        // returns, because falling through would run the base paint a second time.
        FrameCallBaseProc(hdr, data, out);
        if (paint.layers & 2) BkArtAddCorner(frame, 0, paint.client);
        return 0;
    }
    case FRAME_MSG_SIZE: LayoutLeft(frame, *(const FrameMsgSize *)data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The right page.
namespace {
enum : u32 {
    RIGHT_BIND = 0,
    RIGHT_RULE = 1,
    RIGHT_MISSING_PICTURE = 2,
    RIGHT_BODY = 3,
    RIGHT_BIND_CAPTION = 4,
    RIGHT_TITLE = 5,
    RIGHT_MISSING_TEXT = 6,
    RIGHT_NUMBER = 7,
};

// The page shows one of two sets. A present page has the rule, plus title and body when they have
// text; a missing page has the picture and its caption. The page number belongs to neither set and
// is left alone.
void ShowBoundSet(u32 frame, u32 missing, const BkPageInfo &info) {
    const bool bound = !missing;
    FrameShow(Child(frame, RIGHT_BODY), bound && HasText(info.body));
    FrameShow(Child(frame, RIGHT_TITLE), bound && HasText(BkUtilGetPageTitle(info)));
    // LayoutRight reads the visibility of the rule to tell which of the two layouts applies, so
    // the rule must be shown for a present page even when it has no title.
    FrameShow(Child(frame, RIGHT_RULE), bound);
    FrameShow(Child(frame, RIGHT_MISSING_PICTURE), missing);
    FrameShow(Child(frame, RIGHT_MISSING_TEXT), missing);
    // Binding is offered when the page is missing and has an item that could fill it. The button
    // and its caption are shown and hidden together.
    const bool bind = missing && BkUtilGetPageItem(info.page) != 0;
    FrameShow(Child(frame, RIGHT_BIND), bind);
    FrameShow(Child(frame, RIGHT_BIND_CAPTION), bind);
    FrameInvalidatePosition(frame);
}

void FillRight(u32 frame, PageHalf &half, i32 page) {
    SetPaperStyle(frame, 1);
    // The comparison has to come before the new page is stored, or a page change would go
    // unnoticed.
    const bool changed = half.page != page;
    half.page = page;
    BkPageInfo info;
    BkUtilGetPageInfo(page, &info);
    const u32 view = Child(frame, RIGHT_BODY);
    SetCoded(ViewPage(view), info.body);
    // The text returns to its start on a page change. Refilling the same page keeps the reader's
    // scroll position. The first fill counts as a change, since the record starts at -1.
    if (changed) CtlViewSetVScrollPos(view, 0);
    SetCoded(Child(frame, RIGHT_NUMBER), PageNumber((u32)page));
    const wchar *title = BkUtilGetPageTitle(info);
    SetCoded(Child(frame, RIGHT_TITLE), title);
    u32 missing = info.present ? 0 : 1;
    FrameSendMessage(frame, BK_PAPER_MSG_SIDE, &missing, nullptr);
    ShowBoundSet(frame, missing, info);
    // The corner depends on the page number, which the paper messages know nothing about. They
    // repaint just when side or style changes, so turning from one present page to another needs
    // this call.
    FrameInvalidate(frame);
}

void LayoutRight(u32 frame, const FrameMsgSize &size) {
    const float w = size.clientWidth, h = size.clientHeight;
    const u32 number = Child(frame, RIGHT_NUMBER);
    const FrameVec2 n = Measure(number, w);
    // The number stands on the bottom edge in both layouts.
    PlaceCentered(number, w, 0, n);
    if (FrameIsShown(Child(frame, RIGHT_RULE))) {
        const float top =
            LayoutHeader(Child(frame, RIGHT_TITLE), Child(frame, RIGHT_RULE), size) - HalfLine(frame);
        // The text area starts 32 units above the number and ends half a line under the header.
        // With a number 14 high, the header at 400 and a half line of 7, it runs from 46 to 393.
        // On a very low page the height stops at zero instead of going negative.
        const float bottom = n.y + 32;
        FrameSetPosition(Child(frame, RIGHT_BODY), {0, bottom}, {w, std::max(0.0f, top - bottom)});
        return;
    }
    const u32 picture = Child(frame, RIGHT_MISSING_PICTURE);
    // The picture is 103 high and leaves 100 units free above it: with a client height of 400 its
    // lower edge is at 197. Text and bind row then follow downward with gaps of 20.
    float top = h - 100 - 103;
    PlaceCentered(picture, w, top, {101, 103});
    const u32 text = Child(frame, RIGHT_MISSING_TEXT);
    const FrameVec2 t = Measure(text, w);
    top -= 20 + t.y;
    PlaceCentered(text, w, top, t);
    const u32 bind = Child(frame, RIGHT_BIND), caption = Child(frame, RIGHT_BIND_CAPTION);
    const FrameVec2 b = {22, 22}, c = Measure(caption, w);
    // The icon, a gap of 10 and the caption are centred as one group, and each is centred
    // vertically in the taller one's height. With a width of 228 and a caption 100 wide the group
    // is 132, so the icon starts at 48 and the caption at 80.
    const float group = b.x + 10 + c.x, row = std::max(b.y, c.y);
    top -= 20 + row;
    FrameSetPosition(bind, {(w - group) / 2, top + (row - b.y) / 2}, b);
    FrameSetPosition(caption, {(w - group) / 2 + b.x + 10, top + (row - c.y) / 2}, c);
}
} // namespace

i32 BkRightPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, BkPaperProc); return 0;
    case FRAME_MSG_CREATE: {
        CtlInstance<PageHalf>::Create(hdr)->page = -1;
        MakeTextView(frame, RIGHT_BODY);
        FrameCreate(frame, 0, RIGHT_TITLE, BkTextTitleProc, nullptr, nullptr);
        FrameCreate(frame, 0x1100, RIGHT_RULE, UiCtlBorderProc, nullptr, nullptr);
        const u32 missing = FrameCreate(frame, 0, RIGHT_MISSING_PICTURE, CtlImgProc, nullptr, nullptr);
        if (BkArtIsLoaded(ART_MISSING)) {
            HGrMaterial material = BkArtGetMaterial(ART_MISSING);
            // The picture fills 101 x 103 units of a 128 x 128 texture, hence the two fractions.
            // LayoutRight repeats the size as a constant and must change along with it.
            CtlImgSetImage(missing, material, {101, 103}, {101.0f / 128, 103.0f / 128}, {0, 0});
            HandleClose(material);
        }
        FrameCreate(frame, 0, RIGHT_MISSING_TEXT, BkTextTitleProc, (void *)TextEncodeId(TEXT_MISSING),
                    nullptr);
        SetCoded(Child(frame, RIGHT_MISSING_TEXT), TextEncodeId(TEXT_MISSING));
        const u32 bind = FrameCreate(frame, 0, RIGHT_BIND, BkIconButtonProc, nullptr, nullptr);
        // Row 4 is the same icon that contents entries use for a loose page in books other than
        // type 1. The state stays at its initial 3, so the icon reacts to the mouse.
        u32 row = 4;
        FrameSendMessage(bind, BK_ICON_MSG_ROW, &row, nullptr);
        FrameCreate(frame, 0, RIGHT_BIND_CAPTION, BkTextTitleProc, nullptr, nullptr);
        SetCoded(Child(frame, RIGHT_BIND_CAPTION), TextEncodeId(TEXT_BIND));
        FrameCreate(frame, 0, RIGHT_NUMBER, BkTextNumberProc, nullptr, nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<PageHalf>::Destroy(hdr); break;
    case BK_PAGE_MSG_FILL:
        if (data) FillRight(frame, *CtlInstance<PageHalf>::Ptr(hdr), *(const i32 *)data);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The bind request carries the page of the last fill, since the receiver cannot learn it
        // from the button.
        if (n.childCode == RIGHT_BIND && n.notifyId == 6)
            FrameNotifyParent(frame, 6, (u32)CtlInstance<PageHalf>::Ptr(hdr)->page, 0);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        FrameCallBaseProc(hdr, data, out);
        const i32 page = CtlInstance<PageHalf>::Ptr(hdr)->page;
        // The corner invites turning on, so the last page has none. Pages count from 0: in a book
        // of ten, page 9 gives 10, which equals the page count. This reads the context without a
        // test, so one must exist while the page is painted.
        if ((paint.layers & 2) && (u32)(page + 1) != BkContextGet()->bookDef.pageCount)
            BkArtAddCorner(frame, 1, paint.client);
        return 0;
    }
    case FRAME_MSG_SIZE: LayoutRight(frame, *(const FrameMsgSize *)data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The table of contents.
namespace {
enum : u32 { TOC_RULE = 0, TOC_PICTURE = 1, TOC_LIST = 2, TOC_INTRO = 3, TOC_NAME = 4 };
// Empty records that the last range held no pages, and LayoutToc chooses its layout by it. Side
// doubles as the paper style and decides whether the corner is drawn.
struct Toc {
    u32 empty, side;
};

u32 TocList(u32 frame) {
    return ViewPage(Child(frame, TOC_LIST));
}

void FillToc(u32 frame, Toc &toc, const BkTocRange &range) {
    const BkBookDef &def = BkContextGet()->bookDef;
    // The end of the range is exclusive, so equal bounds mean no entries. Such a side can show the
    // cover and the introduction instead.
    toc.empty = range.first == range.end;
    toc.side = range.side;
    // The side number is used directly as paper style: 0 gives paper chosen by side, 1 the styled
    // paper, and 2 equals PAPER_STYLE_NONE and paints none.
    u32 style = range.side;
    FrameSendMessage(frame, BK_PAPER_MSG_STYLE, &style, nullptr);
    const u32 picture = Child(frame, TOC_PICTURE);
    if (toc.empty && def.coverFileId) {
        // The cover is ordinary UI art, so it takes kind 1 with size mode 1, the 240 x 330 plate.
        BkPictureSet set{1, def.coverFileId, 1, 0};
        FrameSendMessage(picture, BK_PICTURE_MSG_SET, &set, nullptr);
        FrameShow(picture, 1);
    } else {
        FrameShow(picture, 0);
    }
    const u32 list = TocList(frame);
    CtlSendMsg70(list);
    ASSERTMSG(range.first <= range.end, "tocDef.pageRange.min <= tocDef.pageRange.max");
    for (u32 p = range.first; p < range.end; ++p) {
        // The page index serves as the item code, so an entry already in the list is found and
        // refilled, and a new one is added just when the lookup fails. A range of 3 to 6 touches
        // pages 3, 4 and 5.
        u32 entry = CtlFrameListGetItemFrameId(list, p);
        if (!entry) entry = CtlFrameListAddItem(list, 0, p, BkTocEntryProc, nullptr);
        FrameSendMessage(entry, BK_ENTRY_MSG_FILL, &p, nullptr);
    }
    FrameShow(Child(frame, TOC_LIST), toc.empty ? 0 : 1);
    const u32 intro = Child(frame, TOC_INTRO);
    // The introduction needs both an empty side and a text id other than BK_NO_TEXT, because an id
    // of that value has nothing to encode.
    if (toc.empty && def.introTextId != BK_NO_TEXT) {
        SetCoded(intro, TextEncodeId(def.introTextId));
        FrameShow(intro, 1);
    } else {
        FrameShow(intro, 0);
    }
    SetCoded(Child(frame, TOC_NAME), BkUtilGetBookName());
    FrameInvalidatePosition(frame);
    // The corner follows the side, which can change without the paper asking for a repaint.
    FrameInvalidate(frame);
}

void LayoutToc(u32 frame, const Toc &toc, const FrameMsgSize &size) {
    const float w = size.clientWidth;
    float top = LayoutHeader(Child(frame, TOC_NAME), Child(frame, TOC_RULE), size) - HalfLine(frame);
    // A side with entries gives the list the space between 32 and half a line under the header;
    // with that upper bound at 400 the list is 368 high. An empty side stacks downward instead:
    // the cover, half a line of gap, then the introduction over the rest to the bottom edge.
    if (!toc.empty) {
        FrameSetPosition(Child(frame, TOC_LIST), {0, 32}, {w, std::max(0.0f, top - 32)});
        return;
    }
    const u32 picture = Child(frame, TOC_PICTURE);
    if (FrameIsShown(picture)) {
        const FrameVec2 m = Measure(picture, w);
        top -= m.y;
        PlaceCentered(picture, w, top, m);
        top -= HalfLine(frame);
    }
    FrameSetPosition(Child(frame, TOC_INTRO), {0, 0}, {w, std::max(0.0f, top)});
}
} // namespace

i32 BkTocProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, BkPaperProc); return 0;
    case FRAME_MSG_CREATE: {
        Toc *toc = CtlInstance<Toc>::Create(hdr);
        // Side 2 matches the paper's initial style, so an unfilled contents page shows neither
        // paper nor corner.
        toc->side = 2;
        FrameCreate(frame, 0x24000, TOC_INTRO, BkTextTitleProc, nullptr, nullptr);
        FrameCreate(frame, 0, TOC_PICTURE, BkPagePictureProc, nullptr, nullptr);
        FrameCreate(frame, 0, TOC_NAME, BkTextNumberProc, nullptr, nullptr);
        // Stands in until the first fill puts the book's name in the same label.
        SetCoded(Child(frame, TOC_NAME), TextEncodeId(BK_TOC_TITLE_TEXT));
        FrameCreate(frame, 0x1100, TOC_RULE, UiCtlBorderProc, nullptr, nullptr);
        // The list is the page of a scrolling view, so TocList has to go through the view to reach
        // it.
        CtlViewFrameDesc page{0, CtlFrameListProc, nullptr};
        const u32 view = FrameCreate(frame, 0x20100, TOC_LIST, BkViewProc, &page, nullptr);
        FrameSetMouseFlags(view, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(CtlViewGetPage(view), 0, 0xFFFFFFFF);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Toc>::Destroy(hdr); break;
    case BK_PAGE_MSG_FILL:
        if (data) FillToc(frame, *CtlInstance<Toc>::Ptr(hdr), *(const BkTocRange *)data);
        return 0;
    case FRAME_MSG_NOTIFY: {
        // Entries notify through the list and the view; their page is their item code.
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The second value carries a pointer to the item's note. It is tested together with the
        // ids, before anything is read through it.
        if (n.childCode != TOC_LIST || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.value2) return 0;
        const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
        // Code 6 comes from an entry's icon and 7 from its title, each with the page in the first
        // value. Both go up under the same number, so the receiver sees the contents page as the
        // sender.
        if (note.code == 6 || note.code == 7) FrameNotifyParent(frame, note.code, note.value1, 0);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        FrameCallBaseProc(hdr, data, out);
        if ((paint.layers & 2) && CtlInstance<Toc>::Ptr(hdr)->side == 1)
            BkArtAddCorner(frame, 1, paint.client);
        return 0;
    }
    case FRAME_MSG_SIZE: LayoutToc(frame, *CtlInstance<Toc>::Ptr(hdr), *(const FrameMsgSize *)data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- A contents entry.
namespace {
enum : u32 { ENTRY_ICON = 0, ENTRY_TITLE = 1, ENTRY_LEADER = 2, ENTRY_NUMBER = 3 };
constexpr u32 ENTRY_COLOR = 0xFF054B50, ENTRY_HOVER_COLOR = 0xFF09828B;

const wchar *DotLeader() {
    // Thirty-two pairs of space and dot fill places 0 to 63, and place 64 holds the terminator,
    // which is why the buffer has 65. The buffer is static and is refilled with the same
    // characters on each call.
    static wchar dots[65];
    for (u32 i = 0; i < 32; ++i) {
        dots[2 * i] = u' ';
        dots[2 * i + 1] = u'.';
    }
    dots[64] = 0;
    const TextParam params[] = {TextParamText(7, dots), TextParamEnd()};
    return TextEncode(TEXT_DOT_LEADER, params);
}

void FillEntry(u32 frame, PageHalf &entry, i32 page) {
    entry.page = page;
    BkPageInfo info;
    BkUtilGetPageInfo(page, &info);
    const u32 icon = Child(frame, ENTRY_ICON);
    // The defaults describe a page that is neither in the book nor at hand: row 5 has no picture
    // and the icon cannot be pressed.
    u32 row = 5, state = 0;
    bool usable = false;
    // A present page shows row 3 pinned to state 0, image 9. Pinning is needed because the icon is
    // disabled here, and state 3 would turn that into the third picture. A loose page uses state 3
    // so that its icon follows the mouse: row 4 hovered is image 13.
    if (info.present) {
        row = 3;
    } else if (info.looseItem) {
        row = BookType() == 1 ? 2 : 4;
        state = 3;
        usable = true;
    }
    FrameSendMessage(icon, BK_ICON_MSG_ROW, &row, nullptr);
    FrameSendMessage(icon, BK_ICON_MSG_STATE, &state, nullptr);
    FrameEnable(icon, usable ? 1 : 0);
    // Flags 17 go with the pressable icon, and the other call takes them away again. Entries are
    // refilled in place, so both directions have to be set each time.
    if (usable)
        FrameSetMouseFlags(icon, 17, 0);
    else
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
    // Books of type 1 list their entries without number and dots. Layout and measuring read the
    // number's visibility, so it has to be set before the position is invalidated.
    const bool numbered = BookType() != 1;
    FrameShow(Child(frame, ENTRY_NUMBER), numbered);
    FrameShow(Child(frame, ENTRY_LEADER), numbered);
    if (numbered) SetCoded(Child(frame, ENTRY_NUMBER), PageNumber((u32)page));
    const wchar *title = BkUtilGetPageTitle(info);
    const u32 titleButton = Child(frame, ENTRY_TITLE);
    FrameShow(titleButton, HasText(title));
    // The text button takes the address of the string pointer, unlike the labels, which get the
    // string itself.
    if (HasText(title)) FrameSendMessage(titleButton, CTL_TEXTBTN_MSG_SET_CODED_TEXT, &title, nullptr);
    FrameInvalidatePosition(frame);
}

void LayoutEntry(u32 frame, const FrameMsgSize &size) {
    const float w = size.clientWidth, h = size.clientHeight, line = FrameGetTextHeight(frame);
    const u32 icon = Child(frame, ENTRY_ICON), number = Child(frame, ENTRY_NUMBER);
    FrameSetPosition(icon, {0, (h - 22) / 2}, {22, 22});
    // The right edge of the space for title and dots. With width 228, a number 12 wide and a line
    // of 14, the number starts at 212 and this edge moves to 205, half a line before it. Without a
    // number the space reaches the full width.
    float right = w;
    if (FrameIsShown(number)) {
        const FrameVec2 n = Measure(number, w);
        right = w - (n.x + 4);
        FrameSetPosition(number, {right, 0}, {n.x + 4, n.y});
        right -= line / 2;
    }
    const float titleX = 22 + 2;
    const u32 title = Child(frame, ENTRY_TITLE);
    const FrameVec2 t = Measure(title, std::max(0.0f, right - titleX));
    // A title takes at most two lines. It is set against the top edge by placing its lower edge at
    // the height minus its own.
    const float titleH = std::min(t.y, 2 * line);
    FrameSetPosition(title, {titleX, h - titleH}, {std::min(t.x, std::max(0.0f, right - titleX)), titleH});
    const u32 leader = Child(frame, ENTRY_LEADER);
    const float freeX = titleX + t.x, free = right - freeX;
    // The dots fill the gap between title and number and need more than two line heights of it.
    // With a title 100 wide the gap runs from 124 to 205: 81 exceeds 28, so they are drawn.
    const bool leaderShown = FrameIsShown(number) && free > 2 * line;
    if (leader) {
        FrameSetPosition(leader, {freeX, 0}, {std::max(0.0f, free), line});
        // Just the drawing is switched here. Whether the leader is shown at all belongs to
        // FillEntry, and this width test must not overwrite that choice.
        FrameEnableDraw(leader, leaderShown);
    }
}
} // namespace

i32 BkTocEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CtlInstance<PageHalf>::Create(hdr)->page = -1;
        FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
        FrameCreate(frame, 0x20300, ENTRY_ICON, BkIconButtonProc, nullptr, nullptr);
        const u32 title = FrameCreate(frame, 0x300, ENTRY_TITLE, CtlTextBtnProc, nullptr, nullptr);
        u32 color = ENTRY_COLOR, hover = ENTRY_HOVER_COLOR;
        FrameSendMessage(title, CTL_TEXTBTN_MSG_SET_COLOR, &color, nullptr);
        FrameSendMessage(title, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &hover, nullptr);
        const u32 leader = FrameCreate(frame, 0x80000, ENTRY_LEADER, BkTextSmallProc, nullptr, nullptr);
        SetCoded(leader, DotLeader());
        FrameCreate(frame, 0x300, ENTRY_NUMBER, BkTextSmallProc, nullptr, nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<PageHalf>::Destroy(hdr); break;
    case BK_ENTRY_MSG_FILL:
        if (data) FillEntry(frame, *CtlInstance<PageHalf>::Ptr(hdr), *(const i32 *)data);
        return 0;
    // The two insets of 4 are the 8 units that FRAME_MSG_MEASURE adds to the height. They have to
    // change together.
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 4, 0, 4}; return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const i32 page = CtlInstance<PageHalf>::Ptr(hdr)->page;
        // Both children report with the same id 6, so the entry tells them apart by child code:
        // the icon stays 6, the title becomes 7. The page travels along because the list above
        // does not read the entry's record.
        if (n.childCode == ENTRY_ICON && n.notifyId == 6) FrameNotifyParent(frame, 6, (u32)page, 0);
        if (n.childCode == ENTRY_TITLE && n.notifyId == 6) FrameNotifyParent(frame, 7, (u32)page, 0);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const float line = FrameGetTextHeight(frame);
        const FrameVec2 n = FrameIsShown(Child(frame, ENTRY_NUMBER))
                                ? Measure(Child(frame, ENTRY_NUMBER), m.availWidth)
                                : FrameVec2{0, 0};
        // The 24 units are the icon's 22 plus the gap of 2 before the title, as in LayoutEntry.
        // The 4 is the extra room given to the number.
        const float titleW = std::max(0.0f, m.availWidth - 24 - n.x - 4);
        // The row is as high as the tallest of icon, number and title, with the title counted up
        // to two lines. At a line of 14, a title that wraps to 42 counts as 28, and with the
        // insets the entry is 36 high. A one-line entry is 22 + 8 = 30.
        const FrameVec2 t = Measure(Child(frame, ENTRY_TITLE), titleW);
        *m.size = {24 + t.x + n.x + 4, std::max({22.0f, std::min(t.y, 2 * line), n.y}) + 8};
        return 1;
    }
    case FRAME_MSG_SIZE: LayoutEntry(frame, *(const FrameMsgSize *)data); return 0;
    }
    return FrameDefProc(hdr, data, out);
}
