// The dialogs that follow a login: the licence agreement, the matrix card with its shuffled keypad, the
// change of e-mail address, the e-mail validation error and the secondary authentication. Each reports to the
// login frame, which makes the server request or takes the next step.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/consteula.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actapi.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uierror.h"
#include "net/gamelib/gmname.h"

#include <cstring>
#include <tuple>

namespace {

constexpr u32 TEXT_CANCEL = 24, TEXT_OK = 31, TEXT_SUBMIT = 33, TEXT_LOGIN = 173, TEXT_PASSWORD = 172;
constexpr u32 EMAIL_CHARS = 64, PASSWORD_CHARS_MAX = 101;

u32 Text(u32 parent, u32 styles, u32 code, const TextCoded *text, const wchar *name) {
    return FrameCreate(parent, styles, code, CtlTextProc, (void *)text, name);
}
u32 Button(u32 parent, u32 styles, u32 code, u32 textId, const wchar *name) {
    return FrameCreate(parent, styles, code, UiCtlBtnProc, (void *)TextEncodeId(textId), name);
}
// maxChars leaves out the terminator, which the message's value includes: EMAIL_CHARS = 64 sends
// 65, the size of the buffers the text is later read into.
u32 Edit(u32 parent, u32 styles, u32 code, u32 maxChars, const wchar *name) {
    const u32 id = FrameCreate(parent, styles, code, UiCtlEditProc, nullptr, name);
    FrameSendMessage(id, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(unsigned_ptr)(maxChars + 1), nullptr);
    return id;
}
u32 MarkedText(u32 parent, u32 styles, u32 code, const TextCoded *text) {
    const u32 id = FrameCreate(parent, styles, code, CtlTextMlProc, nullptr, nullptr);
    FrameSendMessage(id, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)text, nullptr);
    return id;
}
// Children stacked from the top with a gap; widths of 0 take the whole client width.
void Stack(u32 frameId, const FrameMsgSize &size, std::initializer_list<std::pair<u32, float>> children) {
    // The y axis points up, so a child's position is the client height less what has been used and
    // less its own height. With a height of 200, a gap of 20 and a first child 30 high, that child
    // sits at y = 170 and the next starts 50 below the top. A code without a child takes no space
    // and no gap.
    const float gap = FrameGetTextHeight(frameId);
    float top = 0;
    for (auto [code, width] : children) {
        const u32 child = FrameGetChild(frameId, code);
        if (!child) continue;
        const float w = width > 0 ? width : size.clientWidth;
        const FrameVec2 m = FrameMeasure(child, {w, size.clientHeight});
        FrameSetPosition(child, {0, size.clientHeight - top - m.y}, {w, m.y});
        top += m.y + gap;
    }
}

// ---- The licence agreement.
constexpr u32 EULA_TITLE = 82, EULA_ACCEPT = 83, EULA_DECLINE = 84;
enum : u32 { EULA_TXT_TITLE = 0, EULA_TXT = 1, EULA_BTN_ACCEPT = 2, EULA_BTN_DECLINE = 3 };

// State of one licence frame, created and deleted with it through hdr.param. The file handle stays
// open from EulaLoad to EulaRelease although the text is copied into m_text. The version is what
// the parent is told on acceptance.
struct Eula {
    u32 frameId;
    HFile m_file;
    TArray<wchar> m_text{0};
    u32 m_territory;
    u32 version;
};

// One laid-out line of the licence text.
struct EulaLine {
    FrameTextLine m_lineData;
};

i32 EulaLineProc(const FrameMsgHdr &hdr, void *data, void *out) {
    EulaLine *line = hdr.param ? (EulaLine *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        line = NEW(EulaLine);
        // At creation, data points to the creation parameter, here a pointer to the line, hence
        // the two dereferences. The record is copied because the array it comes from ends with
        // EulaLayout.
        line->m_lineData = **(const FrameTextLine **)data;
        *hdr.param = line;
        break;
    case FRAME_MSG_DESTROY:
        delete line;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & (1u << 6))
            FrameAddText(hdr.frameId, line->m_lineData.text, line->m_lineData.drawn, paint.client,
                         FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFFFFF, nullptr, nullptr,
                         6);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {line->m_lineData.x1 - line->m_lineData.x0, line->m_lineData.y1 - line->m_lineData.y0 + 2};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Leaves both the file and the text empty, the state EulaLoad asserts on entry. It also copes with
// a file that never opened.
void EulaRelease(Eula *eula) {
    eula->m_text.Clear();
    if (eula->m_file) HandleClose(eula->m_file);
    eula->m_file = nullptr;
}

void EulaLoad(Eula *eula) {
    ASSERT(!eula->m_file && !eula->m_text.Count());
    const u32 fileId = ActDlgEulaFileId(eula->m_territory, TextGetLanguage());
    eula->m_file = FileOpenById(fileId, FILE_OPEN_READ, nullptr);
    if (!eula->m_file) {
        // Without a text to show, the licence cannot be accepted; Decline stays available.
        FrameEnable(FrameGetChild(eula->frameId, EULA_BTN_ACCEPT), 0);
        return;
    }
    u32 bytes = 0;
    const wchar *text = FileReadText(eula->m_file, &bytes);
    u32 chars = bytes / sizeof(wchar);
    const wchar *start = text;
    // A leading byte order mark is skipped through a second pointer, since FileUnlockData below
    // needs the one that FileReadText returned.
    if (chars && start[0] == 0xFEFF) ++start, --chars;
    eula->m_text.SetCount(chars + 1);
    // A zero inside the file becomes a space; otherwise the text would seem to end there. The one
    // terminator is the extra element allotted above.
    for (u32 i = 0; i < chars; ++i) eula->m_text[i] = start[i] ? start[i] : ' ';
    eula->m_text[chars] = 0;
    FileUnlockData(eula->m_file, text);
    eula->version = ConstEulaGet(eula->m_territory)->count;
    // A file with no characters is treated like one that did not open. Two bytes holding just the
    // byte order mark count as one character, then as none, and Accept is disabled.
    if (!chars) {
        eula->m_text.Clear();
        FrameEnable(FrameGetChild(eula->frameId, EULA_BTN_ACCEPT), 0);
    }
}

// Puts the title at the top, the buttons at the bottom and the scrolling view between them, then
// rebuilds the text lines for the new width. With a client height of 600 and a text height of 20,
// the title starts at y = 580 and the view runs from 40 to 572, which leaves 8 free on either side
// of it.
void EulaLayout(Eula *eula, const FrameMsgSize &size) {
    const u32 view = FrameGetChild(eula->frameId, EULA_TXT);
    const float height = FrameGetTextHeight(eula->frameId);
    const u32 buttonsHeight = 32;
    FrameSetPosition(FrameGetChild(eula->frameId, EULA_TXT_TITLE), {0, size.clientHeight - height},
                     {size.clientWidth, height});
    FrameSetPosition(view, {0, (float)buttonsHeight + 8},
                     {size.clientWidth, size.clientHeight - height - buttonsHeight - 16});
    FrameSetPosition(FrameGetChild(eula->frameId, EULA_BTN_DECLINE), {0, 0}, {120, 28});
    FrameSetPosition(FrameGetChild(eula->frameId, EULA_BTN_ACCEPT), {size.clientWidth - 120, 0}, {120, 28});
    // A count of 1 would be just the terminator, so below 2 there is nothing to lay out.
    if (eula->m_text.Count() < 2) return;
    const u32 list = CtlViewGetPage(view);
    // Line breaks depend on the width, so the old lines are dropped and all are measured again at
    // each size change.
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    TArray<FrameTextLine> lines{64};
    FrameTextParams params{FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &lines, nullptr};
    // The length leaves out the terminator. The height of 100000 stands for no practical limit, as
    // the view scrolls.
    FrameMeasureText(eula->frameId, eula->m_text.Ptr(), eula->m_text.Count() - 1,
                     {0, 0, size.clientWidth - 20, 100000}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    for (u32 i = 0; i < lines.Count(); ++i) {
        CtlFrameListAddItem(list, 0, i, EulaLineProc, (void *)&lines[i]);
    }
}

i32 EulaProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Eula *eula = hdr.param ? (Eula *)*hdr.param : nullptr;
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The territory travels as the value of the creation parameter itself, not as something it
        // points to.
        const u32 territory = (u32) * (unsigned_ptr *)data;
        ASSERT(territory < TERRITORIES);
        eula = NEW(Eula);
        eula->frameId = frameId;
        // Set by hand before EulaLoad, whose assertion reads m_file. The version starts at 0 and
        // stays so if no file can be opened.
        eula->m_file = nullptr;
        eula->m_territory = territory;
        eula->version = 0;
        *hdr.param = eula;
        const u32 title = Text(frameId, 0, EULA_TXT_TITLE, TextEncodeId(EULA_TITLE), u"TxtTitle");
        FrameSetTextStyle(title, 8);
        const u32 view = FrameCreate(frameId, 0x20000, EULA_TXT, UiCtlViewProc, nullptr, u"TxtEula");
        CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
        Button(frameId, 0x24000, EULA_BTN_ACCEPT, EULA_ACCEPT, u"BtnAccept");
        Button(frameId, 0x22000, EULA_BTN_DECLINE, EULA_DECLINE, u"BtnDecline");
        FrameApplyForm(frameId, u"ActDlgEula");
        FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
        // Comes after the buttons, because a failed load has to find Accept in order to disable
        // it.
        EulaLoad(eula);
        LogPrintfA(1, "Login: licence shown");
        break;
    }
    case FRAME_MSG_DESTROY:
        EulaRelease(eula);
        delete eula;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_SIZE: EulaLayout(eula, *(const FrameMsgSize *)data); return 0;
    case FRAME_MSG_LANGUAGE:
        // The old text must be released before the new one is loaded. The position is then
        // invalidated because the visible lines are built only in EulaLayout, not by the load.
        EulaRelease(eula);
        EulaLoad(eula);
        FrameInvalidatePosition(frameId);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.notifyId != FRAME_NOTIFY_EX) return 0;
        if (note.childCode != EULA_BTN_ACCEPT && note.childCode != EULA_BTN_DECLINE) return 0;
        // Both buttons are disabled before the parent is told, so a licence gets one answer.
        // Accepting sends 6 with the version of the text, declining sends 7.
        FrameEnable(FrameGetChild(frameId, EULA_BTN_ACCEPT), 0);
        FrameEnable(FrameGetChild(frameId, EULA_BTN_DECLINE), 0);
        if (note.childCode == EULA_BTN_ACCEPT)
            FrameNotifyParent(frameId, 6, eula->version, 0);
        else
            FrameNotifyParent(frameId, 7, 0, 0);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The matrix card.
constexpr u32 MATRIX_EXPLAIN = 58760, MATRIX_PROMPT = 58761, MATRIX_CLEAR = 61655, MATRIX_CELL_ART = 282827;
constexpr u32 MATRIX_ANSWER_CHARS = 32, MATRIX_KEYPAD_CHARS = 31, MATRIX_CELLS = 100;
constexpr u32 MATRIX_TINT_HEADER = 0x7F0000FF, MATRIX_TINT_CHALLENGE = 0x7F00FF00;
constexpr float MATRIX_GRID = 256, MATRIX_COLUMN = 120, KEY = 32;
enum : u32 {
    MATRIX_TXT = 0,
    MATRIX_BTN_CANCEL = 1,
    MATRIX_BTN_OK = 2,
    MATRIX_EDIT = 3,
    MATRIX_TXT_PROMPT = 4,
    MATRIX_GRID_FRAME = 5,
    MATRIX_KEYPAD = 6,
};
enum : u32 { CELL_PLAIN = 0, CELL_HEADER = 1, CELL_CHALLENGE = 2, TYPES = 3 };

i32 MatrixGridCellProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The type and label live in the user data: type in the low byte, the label character above.
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // User data 0x4101 splits into type 1, a header, and label 0x41, the letter A. A plain
        // cell holds 0 and so draws neither tint nor label.
        const u32 user = FrameGetUserData(hdr.frameId);
        const u32 type = user & 0xFF;
        const wchar label[2] = {(wchar)(user >> 8), 0};
        if (paint.layers & 1) {
            if (type != CELL_PLAIN) {
                const FrameColorRectData tint{
                    hdr.frameId,
                    paint.client,
                    type == CELL_HEADER ? MATRIX_TINT_HEADER : MATRIX_TINT_CHALLENGE,
                    0xFFFFFFFF,
                    0,
                    nullptr};
                FrameAddColorRect(tint);
            }
            FrameAddArtGrid(hdr.frameId, paint.client, UiArtFile(MATRIX_CELL_ART), {32, 32}, 0, 0, 1,
                            nullptr);
        }
        if ((paint.layers & (1u << 6)) && label[0])
            FrameAddText(hdr.frameId, label, 1, paint.client, FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER,
                         FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFFFFF, nullptr, nullptr, 6);
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The child code gives the place: the tens are the row, counted from the top, and the units the
// column. Code 23 goes to column 3 of row 2, with its bottom edge three cell heights below the
// top.
void GridLayout(const TArray<u32> &items, const FrameMsgSize &size) {
    const float w = size.clientWidth / MATRIX_COLUMN_COUNT, h = size.clientHeight / MATRIX_ROW_COUNT;
    for (u32 c = 0; c < items.Count(); ++c) {
        const u32 code = FrameGetChildCode(items[c]);
        FrameSetPosition(items[c], {(float)(code % 10) * w, size.clientHeight - (float)(code / 10 + 1) * h},
                         {w, h});
    }
}

i32 MatrixGridProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        // The base proc runs first, because the list has to exist before the layout handler is set
        // and the cells are added.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const u32 *challenge = *(const u32 **)data;
        FrameSendMessage(hdr.frameId, CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER, (void *)&GridLayout, nullptr);
        for (u32 c = 0; c < MATRIX_CELLS; ++c) {
            const u32 id = CtlFrameListAddItem(hdr.frameId, 0, c, MatrixGridCellProc, nullptr);
            u32 user = CELL_PLAIN;
            // Codes 10, 20 to 90 form the left column and get the digits 1 to 9; codes 1 to 9 form
            // the top row and get the letters A to I. The corner, code 0, stays plain.
            if (c >= 10 && c % 10 == 0)
                user = CELL_HEADER | ((u32)('0' + c / 10) << 8);
            else if (c >= 1 && c <= 9)
                user = CELL_HEADER | ((u32)('A' + c - 1) << 8);
            FrameSetUserData(id, user);
        }
        // Marks up to three challenged cells with their order, 1 to 3, replacing the plain data
        // set above. A null challenge leaves the grid unmarked. The check against 80 keeps the
        // computed cell within codes 11 to 99.
        for (u32 k = 0; k < 3 && challenge; ++k) {
            if (challenge[k] > 80) continue; // a cell the card does not have (the server's value)
            const u32 id = CtlFrameListGetItemFrameId(hdr.frameId, ActMatrixCardGridCell(challenge[k]));
            FrameSetUserData(id, CELL_CHALLENGE | ((u32)('1' + k) << 8));
        }
        return result;
    }
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = CtlFrameListProc;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// slots[s] is the digit whose button stands at place s of the keypad. It must stay a permutation
// of 0 to 9, or a digit would have no place.
struct Keypad {
    u32 slots[10];
};

// The child code of a digit button is the digit itself, and 10 is the clear button. Shuffling
// moves the buttons and leaves their codes alone, so the reported value stays right wherever a key
// stands.
i32 MatrixKeypadProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Keypad *pad = hdr.param ? (Keypad *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        pad = NEW(Keypad);
        for (u32 i = 0; i < 10; ++i) pad->slots[i] = i;
        *hdr.param = pad;
        for (u32 i = 0; i < 10; ++i) {
            const u32 id = FrameCreate(hdr.frameId, 0x20000, i, UiCtlBtnProc, nullptr, nullptr);
            const wchar digit[2] = {(wchar)('0' + i), 0};
            CtlBtnSetText(id, digit);
        }
        FrameCreate(hdr.frameId, 0x20000, 10, UiCtlBtnProc, (void *)TextEncodeId(MATRIX_CLEAR), nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete pad;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Shuffled at each size message, so the digits take their first random places with the
        // first layout and change places whenever the keypad is laid out again.
        ActMatrixCardShuffle(pad->slots);
        // d is the pitch from key to key: 32 for the key and half a text height for the gap. With
        // t = 16 it is 40, so the columns start at 0, 40 and 80. Nine digits fill three rows, the
        // tenth starts the fourth, and the clear button beside it spans the other two columns:
        // from 40, 72 wide, to 112.
        const float t = FrameGetTextHeight(hdr.frameId), d = t / 2 + 32;
        for (u32 s = 0; s < 10; ++s)
            FrameSetPosition(FrameGetChild(hdr.frameId, pad->slots[s]),
                             {d * (float)(s % 3), size.clientHeight - d * (float)(s / 3 + 1)}, {KEY, KEY});
        FrameSetPosition(FrameGetChild(hdr.frameId, 10), {d, size.clientHeight - 4 * d}, {32 + d, KEY});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // Three keys and two gaps across, four keys and three gaps down. With t = 16 that is 96 +
        // 16 = 112 by 128 + 24 = 152.
        const float t = FrameGetTextHeight(hdr.frameId);
        *m.size = {t + 96, 3 * t / 2 + 128};
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Tells the parent 6 with the digit, or 7 for the clear button.
        if (note.notifyId == FRAME_NOTIFY_EX)
            FrameNotifyParent(hdr.frameId, note.childCode < 10 ? 6 : 7, note.childCode, 0);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// One character is enough to enable OK; the length of the answer is not judged here. It has to run
// after each change to the edit, including those made by the code.
void MatrixRefreshOk(u32 frameId) {
    FrameEnable(FrameGetChild(frameId, MATRIX_BTN_OK),
                CtlEditGetTextLength(FrameGetChild(frameId, MATRIX_EDIT)) > 0);
}

void MatrixLayout(u32 frameId, const FrameMsgSize &size) {
    const float margin = FrameGetTextHeight(frameId) / 2;
    const float width = size.clientWidth - 2 * margin;
    const u32 text = FrameGetChild(frameId, MATRIX_TXT);
    const FrameVec2 t = FrameMeasure(text, {width, size.clientHeight});
    float top = margin;
    FrameSetPosition(text, {margin, size.clientHeight - top - t.y}, {width, t.y});
    top += t.y + margin;
    FrameSetPosition(FrameGetChild(frameId, MATRIX_GRID_FRAME),
                     {margin, size.clientHeight - top - MATRIX_GRID}, {MATRIX_GRID, MATRIX_GRID});
    // The right-hand column starts after the grid and its two margins. With a margin of 8 that is
    // 8 + 256 + 8 = 272; the column ends at 392, and a last margin gives the 400 that the measure
    // message reports.
    const float x = margin + MATRIX_GRID + margin;
    // The order of this list is the order on screen, from top to bottom.
    for (u32 code : {MATRIX_BTN_CANCEL, MATRIX_BTN_OK, MATRIX_KEYPAD, MATRIX_EDIT, MATRIX_TXT_PROMPT}) {
        const u32 child = FrameGetChild(frameId, code);
        const FrameVec2 m = FrameMeasure(child, {MATRIX_COLUMN, size.clientHeight});
        FrameSetPosition(child, {x, size.clientHeight - top - m.y}, {MATRIX_COLUMN, m.y});
        top += m.y + margin / 2;
    }
}

i32 MatrixProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // Hands the dialog's own creation parameter on to the grid, which reads the challenge
        // while it is being created and keeps no pointer to it.
        FrameCreate(frameId, 0, MATRIX_GRID_FRAME, MatrixGridProc, *(void **)data, nullptr);
        const u32 text = Text(frameId, 0, MATRIX_TXT, TextEncodeId(MATRIX_EXPLAIN), nullptr);
        FrameSetTextStyle(text, 7);
        FrameEnable(Button(frameId, 0x20100, MATRIX_BTN_OK, TEXT_OK, nullptr), 0);
        Button(frameId, 0x20100, MATRIX_BTN_CANCEL, TEXT_CANCEL, nullptr);
        Text(frameId, 0, MATRIX_TXT_PROMPT, TextEncodeId(MATRIX_PROMPT), nullptr);
        const u32 edit =
            Edit(frameId, CTL_EDIT_STYLE_PASSWORD | 0x100, MATRIX_EDIT, MATRIX_ANSWER_CHARS, nullptr);
        // The edit takes no typing, so the keypad handler below is what fills it.
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
        FrameCreate(frameId, 0, MATRIX_KEYPAD, MatrixKeypadProc, nullptr, nullptr);
        break;
    }
    case FRAME_MSG_SIZE: MatrixLayout(frameId, *(const FrameMsgSize *)data); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const float margin = FrameGetTextHeight(frameId) / 2;
        *m.size = {MATRIX_GRID + MATRIX_COLUMN + 3 * margin,
                   MATRIX_GRID + 6 * margin + 2 * FrameGetTextHeight(frameId)};
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        const u32 edit = FrameGetChild(frameId, MATRIX_EDIT);
        switch (note.childCode) {
        case MATRIX_KEYPAD: {
            wchar answer[MATRIX_ANSWER_CHARS + 1];
            CtlEditGetText(edit, arrsize(answer), answer);
            if (note.notifyId == 6) {
                const u32 chars = StrLen(answer);
                if (chars >= MATRIX_KEYPAD_CHARS) break;
                // value1 is the code of the pressed key and so the digit itself: 7 becomes the
                // character 7. It is written over the terminator, and a new terminator follows.
                answer[chars] = (wchar)('0' + note.value1);
                answer[chars + 1] = 0;
                CtlEditSetText(edit, answer);
            } else if (note.notifyId == 7) {
                CtlEditSetText(edit, u"");
            }
            ActWipe(answer, sizeof(answer));
            MatrixRefreshOk(frameId);
            break;
        }
        case MATRIX_EDIT:
            if (note.notifyId == CTL_EDIT_NOTIFY_CHANGE) MatrixRefreshOk(frameId);
            break;
        case MATRIX_BTN_OK:
            if (note.notifyId == FRAME_NOTIFY_EX) {
                wchar answer[MATRIX_ANSWER_CHARS + 1];
                CtlEditGetText(edit, arrsize(answer), answer);
                // The edit is emptied and OK disabled before the parent is told, so the same
                // answer is not sent twice and a new attempt starts from nothing.
                CtlEditSetText(edit, u"");
                MatrixRefreshOk(frameId);
                // The parent receives the address of a local buffer that is erased right after, so
                // it has to use or copy the answer during the notification. Here 7 carries the
                // answer and 6 means cancel, the reverse of the licence dialog, where 7 declines.
                FrameNotifyParent(frameId, 7, 0, (unsigned_ptr)answer);
                ActWipe(answer, sizeof(answer));
            }
            break;
        case MATRIX_BTN_CANCEL:
            if (note.notifyId == FRAME_NOTIFY_EX) FrameNotifyParent(frameId, 6, 0, 0);
            break;
        }
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Change of e-mail address.
constexpr u32 EMAIL_TITLE = 310, EMAIL_NEW = 312, EMAIL_CONFIRM = 313, EMAIL_BAD = 1276, EMAIL_SAME = 317,
              EMAIL_DIFFERENT = 316;
constexpr u32 COLOR_CAPTION = 0xFFFFEAB8;
enum : u32 {
    EMAIL_TXT_TITLE = 0,
    EMAIL_EDIT_1 = 1,
    EMAIL_EDIT_2 = 2,
    EMAIL_EDIT_PASS = 3,
    EMAIL_TXT_1 = 4,
    EMAIL_TXT_2 = 5,
    EMAIL_TXT_PASS = 6,
    EMAIL_BTN_SUBMIT = 7,
    EMAIL_BTN_CANCEL = 8,
    EMAIL_WAIT = 9,
    EMAIL_ERROR = 10,
};

// Submit needs some text in all three edits. Whether the addresses are valid and equal is judged
// only in EmailSubmit.
void EmailRefresh(u32 frameId) {
    bool all = true;
    for (u32 code : {EMAIL_EDIT_1, EMAIL_EDIT_2, EMAIL_EDIT_PASS})
        all = all && CtlEditGetTextLength(FrameGetChild(frameId, code)) > 0;
    FrameEnable(FrameGetChild(frameId, EMAIL_BTN_SUBMIT), all);
}

// Checks the entries locally, then sends the request. The order of the checks decides which
// message appears: an invalid address first, then one equal to the current address, then a
// confirmation that differs. It reads the edits afresh, so the error dialog's retry can call it
// again.
void EmailSubmit(u32 frameId) {
    wchar newEmail[EMAIL_CHARS + 1], confirm[EMAIL_CHARS + 1], checked[EMAIL_CHARS + 1],
        current[EMAIL_CHARS + 1];
    CtlEditGetText(FrameGetChild(frameId, EMAIL_EDIT_1), arrsize(newEmail), newEmail);
    CtlEditGetText(FrameGetChild(frameId, EMAIL_EDIT_2), arrsize(confirm), confirm);
    GcGetAccountEmail(current, EMAIL_CHARS);
    // Terminated by hand, so the comparison below ends even if the address fills all 64
    // characters.
    current[EMAIL_CHARS] = 0;
    const TextCoded *refusal = nullptr;
    if (GmEmailValidate(checked, newEmail, EMAIL_CHARS + 1, 0) != EMAIL_RESULT_OK)
        refusal = TextEncode(EMAIL_BAD, {TextParamText(TEXT_PARAM_STR1, checked)});
    else if (!StrCmp(newEmail, current))
        refusal = TextEncodeId(EMAIL_SAME);
    else if (StrCmp(newEmail, confirm))
        refusal = TextEncodeId(EMAIL_DIFFERENT);
    // A refusal returns before the password is read and before the frame is disabled.
    if (refusal) {
        UiErrorShowText(frameId, EMAIL_ERROR, refusal, 0, 0);
        return;
    }
    wchar password[PASSWORD_CHARS_MAX + 1];
    CtlEditGetText(FrameGetChild(frameId, EMAIL_EDIT_PASS), arrsize(password), password);
    // The form is locked and the wait dialog shown before the request goes out, and the event
    // message is registered first, so that the answer finds the frame listening. The app event
    // handler undoes all three.
    FrameEnable(frameId, 0);
    FrameCreate(frameId, 0, EMAIL_WAIT, DlgNetCancelProc, nullptr, nullptr);
    FrameRegisterMessage(frameId, FRAME_MSG_APP_EVENT);
    GcRequestChangeEmail(newEmail, password);
    ActWipe(password, sizeof(password));
}

i32 EmailProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        wchar email[EMAIL_CHARS + 1];
        GcGetAccountEmail(email, EMAIL_CHARS);
        // Same precaution as in EmailSubmit: the last element is set to zero before the address
        // goes into the title.
        email[EMAIL_CHARS] = 0;
        Text(frameId, 0x40000, EMAIL_TXT_TITLE,
             TextEncode(EMAIL_TITLE, {TextParamText(TEXT_PARAM_STR1, email)}), u"TxtTitle");
        const u32 color = COLOR_CAPTION;
        for (auto [code, text, name] : {std::tuple{EMAIL_TXT_1, EMAIL_NEW, u"TxtEmail1"},
                                        std::tuple{EMAIL_TXT_2, EMAIL_CONFIRM, u"TxtEmail2"},
                                        std::tuple{EMAIL_TXT_PASS, TEXT_PASSWORD, u"TxtPass"}}) {
            const u32 id = Text(frameId, 0, code, TextEncodeId(text), name);
            FrameSendMessage(id, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
        }
        Edit(frameId, 0, EMAIL_EDIT_1, EMAIL_CHARS, u"EditEmail1");
        Edit(frameId, 0, EMAIL_EDIT_2, EMAIL_CHARS, u"EditEmail2");
        Edit(frameId, CTL_EDIT_STYLE_PASSWORD, EMAIL_EDIT_PASS, PASSWORD_CHARS_MAX, u"EditPass");
        // Starts disabled, as the edits are empty; EmailRefresh enables it once they are filled.
        FrameEnable(Button(frameId, 0x224002, EMAIL_BTN_SUBMIT, TEXT_SUBMIT, u"BtnSubmit"), 0);
        Button(frameId, 0x222000, EMAIL_BTN_CANCEL, TEXT_CANCEL, u"BtnCancel");
        FrameApplyForm(frameId, u"ActCtlChangeEmail");
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        switch (note.childCode) {
        case EMAIL_EDIT_1:
        case EMAIL_EDIT_2:
        case EMAIL_EDIT_PASS:
            if (note.notifyId == CTL_EDIT_NOTIFY_CHANGE) EmailRefresh(frameId);
            break;
        case EMAIL_BTN_SUBMIT:
            if (note.notifyId == FRAME_NOTIFY_EX) EmailSubmit(frameId);
            break;
        case EMAIL_BTN_CANCEL:
            if (note.notifyId == FRAME_NOTIFY_EX) FrameNotifyParent(frameId, 7, 0, 0);
            break;
        case EMAIL_WAIT:
            if (note.notifyId == 7) {
                // The wait dialog is disabled so that cancel is asked for once. It is destroyed
                // when the result event arrives.
                FrameEnable(note.childId, 0);
                GcCancel(GC_KIND_CHANGE_EMAIL);
            }
            break;
        case EMAIL_ERROR:
            // 7 is a retry and 6 closes the message. On a retry the old dialog goes first, because
            // a new error would use the same child code. On closing, only the password is emptied;
            // the two addresses stay as typed.
            if (note.notifyId == 7) {
                ActDestroyChild(frameId, EMAIL_ERROR);
                EmailSubmit(frameId);
            } else if (note.notifyId == 6) {
                const u32 pass = FrameGetChild(frameId, EMAIL_EDIT_PASS);
                CtlEditSetText(pass, u"");
                ActDestroyChild(frameId, EMAIL_ERROR);
                FrameEnable(frameId, 1);
                FrameSetKeyFocus(pass);
            }
            break;
        }
        return 0;
    }
    case FRAME_MSG_APP_EVENT: {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        // The frame receives events for other requests too; those go on to the base proc.
        if (event.code != GC_EVENT_CHANGE_EMAIL) break;
        GcChangeEmailResult result{};
        memcpy(&result, event.data, event.bytes < sizeof(result) ? event.bytes : sizeof(result));
        ActDestroyChild(frameId, EMAIL_WAIT);
        // Pairs with the registration in EmailSubmit, so events are received only while a request
        // is under way.
        FrameUnregisterMessage(frameId, FRAME_MSG_APP_EVENT);
        // Success passes the address of a local result, which the parent has to read during the
        // notification. Error 1 just unlocks the form without a message; another error opens the
        // error dialog and leaves the form locked until that is answered.
        if (result.error == 0)
            FrameNotifyParent(frameId, 6, 0, (unsigned_ptr)&result);
        else if (result.error == 1)
            FrameEnable(frameId, 1);
        else
            UiErrorShowFromEvent(frameId, EMAIL_ERROR, GC_EVENT_CHANGE_EMAIL, &result);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The e-mail validation error.
constexpr u32 VALIDATION_TITLE = 334, VALIDATION_TEXT_FIRST = 335;
constexpr u32 COLOR_TEXT = 0xFFF0F0F0, COLOR_LINK = 0xFFFFEAB8, COLOR_LINK_HOVER = 0xFFFFF5DF;
enum : u32 {
    VAL_TITLE = 0,
    VAL_TEXT_CHANGE = 1,
    VAL_TEXT_RESEND = 2,
    VAL_TEXT_CONTINUE = 3,
    VAL_BTN_CANCEL = 4,
    VAL_ERROR = 5,
    VAL_WAIT = 6,
};

// Used by the resend link and by the error dialog's retry. Like EmailSubmit it locks the frame and
// registers for the event before it sends the request.
void ValidationResend(u32 frameId) {
    FrameEnable(frameId, 0);
    FrameCreate(frameId, 0, VAL_WAIT, DlgNetCancelProc, nullptr, nullptr);
    FrameRegisterMessage(frameId, FRAME_MSG_APP_EVENT);
    GcRequestResendValidation();
}

// Offers three links and a cancel button. Only the resend is handled here, with its own request,
// wait and error dialogs. The parent hears 6 for changing the address, 7 for cancel, 8 for
// continuing and 9 once the resend has succeeded.
i32 ValidationProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The creation parameter is a pointer to the login outcome, hence the double dereference.
        // The assertion limits the dialog to the two statuses it is meant for.
        const ActLoginDone &done = **(const ActLoginDone **)data;
        ASSERT(done.emailStatus == NET_MAIL_VALIDATION_REJECTED ||
               done.emailStatus == NET_MAIL_VALIDATION_RETURNED);
        const GcLoginResult &login = *(const GcLoginResult *)done.result;
        wchar email[EMAIL_CHARS + 1];
        StrCopy(email, login.email, EMAIL_CHARS + 1);
        Text(frameId, 0x20300, VAL_TITLE,
             TextEncode(VALIDATION_TITLE, {TextParamText(TEXT_PARAM_STR1, email)}), nullptr);
        const u32 text = COLOR_TEXT, link = COLOR_LINK, hover = COLOR_LINK_HOVER;
        for (u32 k = 0; k < 3; ++k) {
            const u32 id =
                MarkedText(frameId, 0x300, VAL_TEXT_CHANGE + k, TextEncodeId(VALIDATION_TEXT_FIRST + k));
            FrameSendMessage(id, CTLTEXTML_MSG_SET_COLOR, (void *)&text, nullptr);
            FrameSendMessage(id, CTLTEXTML_MSG_SET_ANCHOR_COLOR, (void *)&link, nullptr);
            FrameSendMessage(id, CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR, (void *)&hover, nullptr);
        }
        Button(frameId, 0x222300, VAL_BTN_CANCEL, TEXT_CANCEL, nullptr);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        switch (note.childCode) {
        case VAL_TEXT_CHANGE:
            // Its link clicked (the marked-up text's notification 7; its 6 says the link list is ready).
            if (note.notifyId == 7) FrameNotifyParent(frameId, 6, 0, 0);
            break;
        case VAL_TEXT_CONTINUE:
            if (note.notifyId == 7) FrameNotifyParent(frameId, 8, 0, 0);
            break;
        case VAL_BTN_CANCEL:
            if (note.notifyId == FRAME_NOTIFY_EX) FrameNotifyParent(frameId, 7, 0, 0);
            break;
        case VAL_TEXT_RESEND:
            if (note.notifyId == 7) ValidationResend(frameId);
            break;
        case VAL_ERROR:
            if (note.notifyId == 7) {
                // The old error dialog is removed before the retry, since a new failure would
                // create another under the same code.
                ActDestroyChild(frameId, VAL_ERROR);
                ValidationResend(frameId);
            } else if (note.notifyId == 6) {
                ActDestroyChild(frameId, VAL_ERROR);
                FrameEnable(frameId, 1);
            }
            break;
        case VAL_WAIT:
            if (note.notifyId == 7) {
                FrameEnable(note.childId, 0);
                GcCancel(GC_KIND_RESEND_VALIDATION);
            }
            break;
        }
        return 0;
    }
    case FRAME_MSG_APP_EVENT: {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        if (event.code != GC_EVENT_RESEND_VALIDATION) break;
        GcErrorResult result{};
        memcpy(&result, event.data, event.bytes < sizeof(result) ? event.bytes : sizeof(result));
        ActDestroyChild(frameId, VAL_WAIT);
        FrameUnregisterMessage(frameId, FRAME_MSG_APP_EVENT);
        // The same three outcomes as for the e-mail change: 0 reports to the parent, 1 silently
        // unlocks the frame, and another error is shown while the frame stays locked.
        if (result.error == 0)
            FrameNotifyParent(frameId, 9, 0, 0);
        else if (result.error == 1)
            FrameEnable(frameId, 1);
        else
            UiErrorShowFromEvent(frameId, VAL_ERROR, GC_EVENT_RESEND_VALIDATION, &result);
        break;
    }
    case FRAME_MSG_SIZE:
        Stack(frameId, *(const FrameMsgSize *)data,
              {{VAL_TITLE, 0},
               {VAL_TEXT_CHANGE, 0},
               {VAL_TEXT_RESEND, 0},
               {VAL_TEXT_CONTINUE, 0},
               {VAL_BTN_CANCEL, 120}});
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // Adds up the children as Stack will place them, each followed by a gap, and takes off the
        // last one: five children make four gaps. A child added to one list must be added to the
        // other.
        const float gap = FrameGetTextHeight(frameId);
        float height = 0;
        for (u32 code : {VAL_TITLE, VAL_TEXT_CHANGE, VAL_TEXT_RESEND, VAL_TEXT_CONTINUE, VAL_BTN_CANCEL})
            height += FrameMeasure(FrameGetChild(frameId, code), {m.availWidth, m.availHeight}).y + gap;
        *m.size = {m.availWidth, height - gap};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Secondary authentication.
constexpr u32 SECONDARY_TEXT_KIND4 = 99707, SECONDARY_TEXT = 88922, SECONDARY_LINK = 100278;
constexpr u32 SECONDARY_PROMPT = 100276, SECONDARY_REMEMBER = 100277, URL_SECONDARY = 10;
// The edit accepts at most 8 characters, so the larger read buffer holds any code whole, and the
// parsed value is at most 99999999, which fits in 32 bits.
constexpr u32 SECONDARY_CODE_CHARS = 8, SECONDARY_READ_CHARS = 16;
enum : u32 {
    SEC_TEXT = 0,
    SEC_LINK = 1,
    SEC_PROMPT = 2,
    SEC_EDIT = 3,
    SEC_CHECK = 4,
    SEC_BTN_SUBMIT = 5,
    SEC_BTN_CANCEL = 6,
};

// Asks for a numeric code and sends it with the remember choice. It does not judge the answer: the
// login event closes it whatever the result, through the same notification 6 that Cancel sends, so
// the parent has to learn the outcome from the login itself.
i32 SecondaryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 kind = (u32) * (unsigned_ptr *)data;
        MarkedText(frameId, 0, SEC_TEXT, TextEncodeId(kind == 4 ? SECONDARY_TEXT_KIND4 : SECONDARY_TEXT));
        char narrow[256];
        // The address is formatted as narrow text, while a text parameter takes wide characters,
        // so it is converted before it goes into the link text.
        UrlFormat(URL_SECONDARY, sizeof(narrow), narrow);
        wchar url[256];
        StrFromUtf8(url, narrow, arrsize(url));
        MarkedText(frameId, 0, SEC_LINK, TextEncode(SECONDARY_LINK, {TextParamText(TEXT_PARAM_STR1, url)}));
        Text(frameId, 0, SEC_PROMPT, TextEncodeId(SECONDARY_PROMPT), nullptr);
        Edit(frameId, CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_NO_WHITESPACE | 0x100, SEC_EDIT,
             SECONDARY_CODE_CHARS, nullptr);
        const u32 check = Button(frameId, CTL_BTN_STYLE_CHECK, SEC_CHECK, SECONDARY_REMEMBER, nullptr);
        // The remember box starts out checked, so the user has to clear it to opt out.
        FrameSendMessage(check, CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
        Button(frameId, 0x24100, SEC_BTN_SUBMIT, TEXT_LOGIN, nullptr);
        Button(frameId, 0x22100, SEC_BTN_CANCEL, TEXT_CANCEL, nullptr);
        FrameRegisterMessage(frameId, FRAME_MSG_APP_EVENT);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == SEC_LINK && note.notifyId == 7) {
            UiLaunchUrl(URL_SECONDARY);
        } else if (note.childCode == SEC_BTN_SUBMIT && note.notifyId == FRAME_NOTIFY_EX) {
            // Disabled at once so that the code is sent a single time. Nothing here enables it
            // again, because the login event ends the dialog.
            FrameEnable(note.childId, 0);
            wchar code[SECONDARY_READ_CHARS + 1];
            CtlEditGetText(FrameGetChild(frameId, SEC_EDIT), arrsize(code), code);
            u32 value = 0;
            // Reads decimal digits up to the first other character: 305 is built as 3, 30, 305.
            // Leading zeros have no effect, so 0042 is sent as 42, and an empty edit gives 0.
            for (const wchar *p = code; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (u32)(*p - '0');
            u32 remember = 0;
            FrameSendMessage(FrameGetChild(frameId, SEC_CHECK), CTL_BTN_MSG_IS_CHECKED, nullptr, &remember);
            GcLoginSecondaryAuth(value, remember);
            ActWipe(code, sizeof(code));
        } else if (note.childCode == SEC_BTN_CANCEL && note.notifyId == FRAME_NOTIFY_EX) {
            FrameEnable(note.childId, 0);
            FrameNotifyParent(frameId, 6, 0, 0);
        }
        return 0;
    }
    case FRAME_MSG_APP_EVENT:
        // The event's contents are not examined here; its arrival alone is reported.
        if (((const FrameAppEventData *)data)->code == GC_EVENT_LOGIN) FrameNotifyParent(frameId, 6, 0, 0);
        break;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {400, 200}; return 0;
    case FRAME_MSG_SIZE:
        Stack(frameId, *(const FrameMsgSize *)data,
              {{SEC_TEXT, 0},
               {SEC_LINK, 0},
               {SEC_PROMPT, 0},
               {SEC_EDIT, 100},
               {SEC_CHECK, 0},
               {SEC_BTN_SUBMIT, 100},
               {SEC_BTN_CANCEL, 100}});
        return 0;
    case FRAME_MSG_POST_CREATE: {
        // Centres the dialog at the size its measure message reports, so the two have to match. On
        // a 1024 by 768 screen it lands at 312, 284.
        const FrameVec2 screen = FrameGetScreenSize();
        FrameSetPosition(frameId, {(screen.x - 400) / 2, (screen.y - 200) / 2}, {400, 200});
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

} // namespace

// Turns a challenge from 0 to 80, counted row by row over the 9 by 9 card, into a code of the 10
// by 10 grid, past the header row and column. 0 gives 11, 40 gives (4 + 1) * 10 + 4 + 1 = 55, and
// 80 gives 99.
u32 ActMatrixCardGridCell(u32 challenge) {
    return (challenge / 9 + 1) * 10 + challenge % 9 + 1;
}

void ActMatrixCardShuffle(u32 slots[10]) {
    // Starts from the ordered digits, whatever the caller passed. The swaps below only exchange
    // entries, so each digit still occurs exactly once.
    for (u32 i = 0; i < 10; ++i) slots[i] = i;
    // Fisher-Yates: every arrangement equally likely.
    for (u32 i = 9; i > 0; --i) {
        // The bound is i + 1 so that an entry may also stay where it is. This relies on RandRange
        // leaving out its upper bound: j = 10 in the first round would lie outside the ten slots.
        const u32 j = (u32)RandRange(0, (i32)i + 1);
        const u32 t = slots[i];
        slots[i] = slots[j];
        slots[j] = t;
    }
}

// Falls back to column 0 twice: when the language is beyond the table, and when its own column
// holds ACT_MOTD_NO_TEXT. Column 0 is returned without a check; EulaLoad deals with a file that
// does not open.
u32 ActDlgEulaFileId(u32 territory, u32 language) {
    const ConstEula *row = ConstEulaGet(territory);
    const u32 column = language < EULA_COLUMNS ? language : 0;
    return row->refs[column] != ACT_MOTD_NO_TEXT ? row->refs[column] : row->refs[0];
}

// This and the procs below give other files access to the dialog procs, which are local to this
// one. The creation parameter differs for each: here it is the territory as a value.
i32 ActDlgEulaProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return EulaProc(hdr, data, out);
}
// Created with a pointer to three challenge values, or null for a grid without marks.
i32 ActMatrixCardProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return MatrixProc(hdr, data, out);
}
i32 ActCtlChangeEmailProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return EmailProc(hdr, data, out);
}
// Created with a pointer to an ActLoginDone whose result is a GcLoginResult; both are read during
// creation only.
i32 ActDlgValidationErrorProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return ValidationProc(hdr, data, out);
}
// Created with the kind as a value: 4 selects its own introductory text, and other kinds share the
// general one.
i32 ActDlgSecondaryAuthProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return SecondaryProc(hdr, data, out);
}
