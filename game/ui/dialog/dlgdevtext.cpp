/*
 * Builds a scrolling reference list of the interface's text styles and colour classes. Each style
 * contributes a sample line drawn in that style, followed by a description composed from its style
 * record; each colour class contributes its own name, coloured by markup. The list is the page of
 * the view that is the dialog's child 0, and measuring the dialog measures that list. The
 * description builder is also callable from outside and needs no dialog.
 */
#include "base/rtl/array.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "game/const/constmissioncli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/dialog/dlgdevsound.h"
#include "game/ui/uiseam.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// More styles are listed than STYLE_NAMES has entries: 12 to 14 are shown with the name "?" and
// their number.
constexpr u32 TEXT_STYLES = 15;
constexpr u32 VIEW_STYLES = 0x20380;
constexpr u32 DLG_FLAGS = 89;
constexpr u32 TEXT_SAMPLE = 41;
constexpr u32 TEXT_LITERAL = 8; // "%str1%"
constexpr u32 DESCRIPTION_COLOR = 0xFFC7F0FE;
constexpr i32 COLOR_CLASS_TEXT_STYLE = 9;

const char *const STYLE_NAMES[] = {"BODY",      "BODY_EMPHASIS", "BODY_DEEMPHASIS", "CONTROL",
                                   "CONTROL_DISABLED", "CONTROL_HIGHLIGHT", "TITLEBAR", "HEADER_1",
                                   "HEADER_2",  "BANNER_SUB",    "BANNER",          "CINECAPTION"};
const char *const FONT_NAMES[] = {"BODY",        "BODY_EMPHASIS", "TITLEBAR", "HEADER_1",
                                  "HEADER_2",    "CINECAPTION",   "BANNER_SUB", "BANNER"};
// The position is the bit number in a style's flags: entry 0 names bit 0, entry 4 (Shadow) names
// 0x10.
const char *const EFFECT_NAMES[] = {"Bold",   "Hotkey",         "Inverse",     "Outline",   "Shadow",
                                    "Shadow Inverse", "Shadow Soft", "Strikeout", "Underline"};
const wchar *const COLOR_CLASSES[] = {u"@CinName",    u"@ItemCommon", u"@ItemEnhance", u"@ItemUncommon",
                                      u"@ItemRare",   u"@ItemUnique", u"@ItemDull",    u"@ItemBasic",
                                      u"@ItemBonus",  u"@ItemAssign", u"@ItemCustom",  u"@ItemRestrict",
                                      u"@Label",      u"@Quest",      u"@Warning"};

// Turns an index past the end of a table into "?" so that a style or font without a name can still
// be listed.
const char *NameOf(const char *const *names, u32 count, u32 index) {
    return index < count ? names[index] : "?";
}

void Append(std::string *text, const char *format, ...) {
    // One call adds at most 255 characters and cuts the rest, so long text has to be split over
    // several calls.
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    *text += buffer;
}

std::u16string Wide(const std::string &text) {
    // Widens each byte to one UTF-16 unit without decoding. That is right for the ASCII text the
    // description consists of, but not for multi-byte UTF-8.
    return std::u16string(text.begin(), text.end());
}

} // namespace

// The description of one text style, as the dialog shows it.
std::string DlgDevTextDescribeStyle(u32 style) {
    const FrameTextStyle &record = FrameTextStyleGet(style);
    std::string text;
    Append(&text, "    * Style: %s (%d)\n    * Font: %s (%d)\n", NameOf(STYLE_NAMES, 12, style), (int)style,
           NameOf(FONT_NAMES, 8, record.fontSlot), (int)record.fontSlot);
    Append(&text, "    * Effects: %#x", record.flags);
    // The bracketed list appears only when some flag is set. Flags 0x11 give "0x11 (Bold,
    // Shadow)".
    if (record.flags) {
        text += " (";
        std::string names;
        u32 known = 0;
        for (u32 bit = 0; bit < 9; ++bit) {
            if (!(record.flags & 1u << bit)) continue;
            known |= 1u << bit;
            if (!names.empty()) names += ", ";
            names += EFFECT_NAMES[bit];
        }
        // Set bits beyond the nine named ones are reported by a single "?", however many there
        // are: 0x601 gives "(Bold, ?)".
        if (record.flags & ~known) {
            if (!names.empty()) names += ", ";
            names += "?";
        }
        text += names + ")";
    }
    text += "\n";
    // Only the low 24 bits are shown. A colour of 0xFFC7F0FE gives 199, 240 and 254, and its top
    // byte is left out.
    const u32 r = record.color >> 16 & 0xFF, g = record.color >> 8 & 0xFF, b = record.color & 0xFF;
    Append(&text, "    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", r, g, b, r, g, b);
    // The second line break leaves an empty line between this description and the next sample.
    Append(&text, "    * Height: %.1f\n\n", FrameTextStyleGetHeight((i32)style));
    return text;
}

namespace {

void Create(u32 dialog) {
    FrameSetTitle(dialog, TextEncode(TEXT_LITERAL, {TextParamText(7, u"DlgDevText")}));
    const u32 view = FrameCreate(dialog, VIEW_STYLES, 0, UiCtlViewProc, nullptr, nullptr);
    CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
    const u32 list = CtlViewGetPage(view);
    // One running code serves the whole list so that items never share one. Style s gets 2s for
    // its sample and 2s + 1 for its description, and the 15 colour classes follow from 30 to 44.
    u32 code = 0;
    for (u32 style = 0; style < TEXT_STYLES; ++style) {
        const u32 sample = CtlFrameListAddItem(list, 0, code++, CtlTextProc, (void *)TextEncodeId(TEXT_SAMPLE));
        FrameSetTextStyle(sample, (i32)style);
        const std::u16string description = Wide(DlgDevTextDescribeStyle(style));
        const u32 label = CtlFrameListAddItem(list, 0, code++, CtlTextProc, nullptr);
        CtlTextSetText(label, description.c_str());
        u32 color = DESCRIPTION_COLOR;
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }
    for (const wchar *colorClass : COLOR_CLASSES) {
        // Builds, for example, "<c=@Quest>@Quest</c>", so the class name is shown in its own
        // colour. The markup is passed as the parameter of a literal text, and the item is a
        // markup control because a plain label is used only for unmarked text here.
        std::u16string markup = u"<c=";
        markup += colorClass;
        markup += u">";
        markup += colorClass;
        markup += u"</c>";
        const u32 text = CtlFrameListAddItem(list, 0, code++, CtlTextMlProc, nullptr);
        FrameSetTextStyle(text, COLOR_CLASS_TEXT_STYLE);
        CtlTextMlSetCodedText(text, TextEncode(TEXT_LITERAL, {TextParamText(7, markup.c_str())}));
    }
}

u32 List(u32 dialog) {
    // Walks from the dialog to its view and on to the view's page, relying on Create() having
    // given the view child code 0.
    return CtlViewGetPage(FrameGetChild(dialog, 0));
}

} // namespace

i32 DlgDevTextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(frameId);
        FrameSubclass(frameId, UiCtlDlgProc, DLG_FLAGS);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The dialog asks for as much room as its list needs within what is available. Without a
        // list the size is left untouched, though the message still counts as handled.
        if (const u32 list = List(frameId)) *measure.size = FrameMeasure(list, {measure.availWidth, measure.availHeight});
        return 1;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

u32 DlgDevTextOpen(u32 gameViewId) {
    // An open dialog is returned as it is, so a repeated call neither creates a second one nor
    // applies the form again.
    if (const u32 open = FrameGetChild(gameViewId, GM_VIEW_CHILD_DEV_TEXT)) return open;
    if (!g_missionCliSeam.Get()->missionCliIsGameMaster()) return 0;
    const u32 dialog = FrameCreate(gameViewId, 0, GM_VIEW_CHILD_DEV_TEXT, DlgDevTextProc, nullptr, u"DevText");
    // The form is applied to the game view, the dialog's parent, and only after the dialog exists
    // as its child, so that it can be placed.
    FrameApplyForm(gameViewId, u"GmView-Dialog");
    return dialog;
}
