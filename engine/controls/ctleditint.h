// Inside the edit control: its instance classes and the pieces its text, drawing and multi-line files
// share.
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctledit.h"

struct CtlEditClause {
    u32 min, max, attribute;
};
struct CtlEditRange {
    u32 min, max;
};

// What a paint shows and where its caret and selection are (indices into the display text).
struct CtlEditVisual {
    const wchar *text; // the display text, terminated
    u32 length;
    u32 primary, secondary, cursor, selectionEnd;
    bool blinkSelection, showCaret, hintShown;
};

class CtlEdit {
public:
    explicit CtlEdit(u32 frameId);
    virtual ~CtlEdit() = default;
    // The caret index for a point in the edit's client coordinates.
    virtual u32 HitTest(FrameVec2 point);
    virtual void SetText(const wchar *text);
    virtual void Paint(const FramePaintData &paint);
    virtual void AfterCreate();
    virtual void KeyDown(const FrameKeyMsg &key);
    virtual void MouseDown(const FrameMouseMsg &mouse);
    virtual void MouseWheel(const FrameMouseMsg &) {}
    virtual void ChildNotify(const FrameNotifyData &) {}
    // Typing moved the caret (the multi-line view follows it).
    virtual void CaretMoved() {}

    // Text model (ctledit.cpp).
    u32 Length() const { return m_text.Count() - 1; }
    u32 Styles() const;
    wchar Filter(wchar c, wchar prev, wchar next) const;
    u32 Room() const;
    void Normalize(bool localEdit, bool tellIme);
    void DeleteSelection();
    void TypeChar(wchar c);
    bool Copy();
    bool Paste();
    void Redraw();
    void Move(u32 index, bool shift);
    bool HintShown() const;
    // Secret mode: the text's array reserved once, zeroed in place.
    void SetSecret(bool on);
    void WipeText();
    const wchar *Hint() const;

    // Input method (ctleditdraw.cpp).
    bool IsFocusedEdit() const;
    void TellIme();
    void CompleteCompositionIfFocused();
    void ImeOn();
    void ImeOff();
    void PlaceImeWindows();

    // Drawing helpers (ctleditdraw.cpp).
    void BuildDisplay(TArray<wchar> *storage, CtlEditVisual *visual) const;

    u32 m_frameId;
    u32 cursorIndex = 0;
    u32 selectionTermIndex = 0;
    TArray<CtlEditClause> m_clauses{16};
    u32 m_composing = 0;
    u32 m_imeActive = 0;
    u32 m_clauseSelection = 0;
    u32 m_imeLanguage = 0;
    u32 m_imeState = 0;
    FrameVec2 m_caretPos{0, 0};
    float m_scroll = 0;
    u32 m_maxCharCount = 0xffff;
    u32 m_readOnly = 0;
    u32 m_secret = 0;
    TArray<wchar> m_text{64};
    TArray<wchar> m_hint{64};
    i32 m_hintDecodedStart = -1;
    TArray<u32> m_attributes{16};
    FrameVec2 m_mouseDownPos{0, 0};
};

class CtlEditMultiLine final : public CtlEdit {
public:
    explicit CtlEditMultiLine(u32 frameId) : CtlEdit(frameId) {}
    u32 HitTest(FrameVec2 point) override;
    void SetText(const wchar *text) override;
    void Paint(const FramePaintData &paint) override;
    void AfterCreate() override;
    void KeyDown(const FrameKeyMsg &key) override;
    void MouseWheel(const FrameMouseMsg &mouse) override;
    void ChildNotify(const FrameNotifyData &note) override;
    void CaretMoved() override;

    void ResetView();
    void SetView(const CtlEditRange &range);
    void FollowCaret(u32 key);
    u32 VerticalTarget(const CtlEditRange &line, bool useLine);

    CtlEditRange m_displayedChars{0, 0};
    CtlEditRange m_lineUp{0, 0};
    CtlEditRange m_lineDown{0, 0};
    CtlEditRange m_pageUp{0, 0};
    CtlEditRange m_pageDown{0, 0};
    CtlEditRange m_caretView{0, 0};
    CtlEditRange m_caretLine{0, 0};
    CtlEditRange m_lineAbove{0, 0};
    CtlEditRange m_lineBelow{0, 0};
    i32 m_requestedLine = -1;
    float m_desiredX = 0;
    u32 m_desiredXRefresh = 0;
    FrameRect m_textArea{0, 0, 0, 0};
    u32 m_followCaret = 0; // the next paint brings the caret's line into view
};

// Layers and colours of the drawing.
constexpr u32 CTL_EDIT_LAYER_HIGHLIGHT = 4;
constexpr u32 CTL_EDIT_LAYER_TEXT = 6;
constexpr u32 CTL_EDIT_LAYER_CARET = 7;
constexpr u32 CTL_EDIT_LAYER_SELECTION = 8;
constexpr u32 CTL_EDIT_LAYER_INDICATOR = 9;

// The frame id of the edit that holds the keyboard focus, 0 when none.
u32 CtlEditFocused();

bool CtlEditIsWhite(wchar c);
// The single-line hit test and paint (shared by the classes' defaults).
u32 CtlEditHitTestLine(CtlEdit *edit, FrameVec2 point);
void CtlEditPaintLine(CtlEdit *edit, const FramePaintData &paint);
// Draws the ranges of characters of a laid-out text as content of a kind: one rectangle per line touched,
// narrowed at both ends and grown above and below.
struct CtlEditLayout {
    const wchar *text;   // the text laid out
    u32 firstIndex;      // display-text index of text[0]
    float originX;       // x of the layout's left edge in client coordinates
    TArray<FrameTextLine> *lines;
    u32 layers; // the paint's mask of layers being rebuilt
};
void CtlEditDrawRange(u32 frameId, const CtlEditLayout &layout, u32 min, u32 max, u32 kind, u32 layer,
                      float narrow, float grow);
void CtlEditDrawHighlights(CtlEdit *edit, const CtlEditLayout &layout, u32 displayLength);
// Answers the IME messages; true when the message was one of them.
bool CtlEditImeMessage(CtlEdit *edit, u32 msgId, void *data);
// The children's classes: the defaults, as the hook message's answer leaves them.
CtlEditChildProcs CtlEditAskChildProcs(u32 frameId);
// Asks the edit's class chain for content of a kind when the paint rebuilds its layer; false when the edit
// did not survive the call.
bool CtlEditPaintContent(u32 frameId, u32 layers, u32 kind, const FrameRect &rect, u32 layer);
// FRAME_MSG_ADD_CONTENT's default answer.
void CtlEditAddContent(u32 frameId, const FrameAddContentData &content);
FrameVec2 CtlEditMeasure(CtlEdit *edit, const FrameMsgMeasure &measure);
