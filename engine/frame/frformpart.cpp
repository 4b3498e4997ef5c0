// The form part of each frame: the control spec its parent's form gave it and the form applied to its
// children; the layout asks it for the control's size, position and default size. Also the reading of form
// files.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "engine/frame/frint.h"

#include <cmath>

namespace {

// Links frames to the form table: applying a form to a frame writes a spec index into each child
// it finds, and the layout's later questions about that child are answered from the spec, scaled
// from the form's default size to the parent's present one. A form must therefore be in the table,
// and the children must exist, before it is applied. A negative m_ctlSpec means no spec, and the
// layout procs then return false.
FrameFormIVec DefSizeOf(u32 dlgSpec) {
    // This value stands for no form. Any other must be in the table, which holds for m_dlgSpec
    // because FrameFormApply stores only a hash it has found.
    if (dlgSpec == 0xffffffff) return {0, 0};
    i32 form = FrameFormFind(dlgSpec);
    ASSERTMSG(form >= 0, "dlgSpec");
    const FrameFormInfo &info = FrameFormAt((u32)form);
    return {info.defWidth, info.defHeight};
}

// The parent's client offset from the screen's left and top edges (y downward), in whole units.
FrameFormIVec ParentScreenPos(FrameRecord *frame) {
    FrameRecord *parent = FrameParentOf(frame);
    if (!parent) return {0, 0};
    const FrameRect &c = parent->m_rect.m_client;
    const FrameVec2 screen = FrameRectGetScreen();
    // Client rectangles measure y upward, so the top edge is turned round: a screen 768 high with
    // y1 at 700 gives 68.
    return {(i32)c.x0, (i32)(screen.y - c.y1)};
}

// The parent size a control's placement works with: the UI screen size, rounded, for S.
FrameFormIVec SpecParentSize(const FrameCtlSpec &spec, float parentWidth, float parentHeight) {
    if (spec.anchorFlags & FORM_ANCHOR_SCREEN) {
        const FrameVec2 screen = FrameRectGetScreen();
        // Rounded, where the parent's size below is cut: 1023.6 becomes 1024 here but 1023 there.
        return {(i32)std::lround(screen.x), (i32)std::lround(screen.y)};
    }
    return {(i32)parentWidth, (i32)parentHeight};
}

// On false the size is left untouched.
bool FormSize(FrameRecord *frame, float parentWidth, float parentHeight, FrameVec2 *size) {
    if (frame->m_ctlSpec < 0) return false;
    const FrameCtlSpec &spec = FrameCtlSpecAt((u32)frame->m_ctlSpec);
    FrameFormIVec s = FrameFormGetCtlSize(frame, SpecParentSize(spec, parentWidth, parentHeight));
    *size = {(float)s.x, (float)s.y};
    return true;
}

// Width and height are the control's actual size, so that must be settled first: right, bottom and
// centred placement subtract it.
bool FormPosition(FrameRecord *frame, float parentWidth, float parentHeight, float width, float height,
                  FrameVec2 *position) {
    if (frame->m_ctlSpec < 0) return false;
    const FrameCtlSpec &spec = FrameCtlSpecAt((u32)frame->m_ctlSpec);
    FrameFormIVec p = FrameFormGetCtlPos(frame, ParentScreenPos(frame),
                                         SpecParentSize(spec, parentWidth, parentHeight),
                                         {(i32)width, (i32)height});
    *position = {(float)p.x, (float)p.y};
    return true;
}

bool FormDefSize(FrameRecord *frame, u32 *width, u32 *height) {
    if (frame->m_ctlSpec < 0) return false;
    FrameFormIVec s = FrameFormGetCtlDefSize(frame);
    *width = (u32)s.x;
    *height = (u32)s.y;
    return true;
}

} // namespace

// The default size of the form applied to this frame's children, not of the form that places the
// frame itself.
FrameFormIVec FrameFormGetDefSize(FrameRecord *frame) {
    return DefSizeOf(frame->m_dlgSpec);
}

FrameFormIVec FrameFormGetCtlDefSize(FrameRecord *frame) {
    if (frame->m_ctlSpec < 0) return {0, 0};
    const FrameCtlSpec &spec = FrameCtlSpecAt((u32)frame->m_ctlSpec);
    return {spec.defWidth, spec.defHeight};
}

FrameFormIVec FrameFormGetCtlPos(FrameRecord *frame, FrameFormIVec parentPos, FrameFormIVec parentSize,
                                 FrameFormIVec ctlSize) {
    if (frame->m_ctlSpec < 0) return {0, 0};
    const FrameCtlSpec &spec = FrameCtlSpecAt((u32)frame->m_ctlSpec);
    // The default size comes from the form that owns the spec, even if the parent has since had
    // another form applied.
    return FrameFormSpecPos(spec, DefSizeOf(spec.form), parentPos, parentSize, ctlSize);
}

FrameFormIVec FrameFormGetCtlSize(FrameRecord *frame, FrameFormIVec parentSize) {
    if (frame->m_ctlSpec < 0) return {0, 0};
    const FrameCtlSpec &spec = FrameCtlSpecAt((u32)frame->m_ctlSpec);
    return FrameFormSpecSize(spec, DefSizeOf(spec.form), parentSize);
}

// An unknown name changes nothing. Children the form does not mention keep the spec they had from
// an earlier form.
void FrameFormApply(FrameRecord *frame, const wchar *name) {
    const i32 index = FrameFormFind(StrHashI(name));
    if (index < 0) return;
    const FrameFormInfo info = FrameFormAt((u32)index);
    frame->m_dlgSpec = info.nameHash;
    for (u32 i = 0; i < info.controlCount; ++i) {
        const u32 specIndex = info.firstControl + i;
        const FrameCtlSpec &spec = FrameCtlSpecAt(specIndex);
        FrameRecord *child = (spec.anchorFlags & FORM_ANCHOR_CODE) ? FrameRelationFindByCode(frame, spec.key)
                                                                   : FrameRelationFindByName(frame, spec.key);
        // A control without a matching child is passed over, so a form may describe more controls
        // than the frame has.
        if (!child) continue;
        child->m_ctlSpec = (i32)specIndex;
        FrameRectQueue(child, false);
    }
}

bool FrameFormReadFile(const wchar *path) {
    ASSERTMSG(path, "filename");
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        if (u32 fileId = ExtractArchiveFileId(path, nullptr))
            LogPrintfA(2, "Frame: Failed to load form file %#08x", fileId);
        else
            LogPrintf(2, u"Frame: Failed to load form file %s", path);
        HandleClose(profile);
        return false;
    }
    FrameFormReadProfile(profile, path);
    // The table keeps only hashes and numbers from the profile, so it can be closed once read.
    HandleClose(profile);
    return true;
}

// FrameSystemInit calls this before it starts the root frame.
void FrameFormRegisterPart() {
    static const FrameFormProcs procs = {FormSize, FormPosition, FormDefSize};
    g_frameFormSeam.Register(&procs);
}

// Frame API.
void FrameLoadFormFile(const wchar *filename) {
    if (!CHECKMSG_REPORT(filename, "filename")) return;
    FrameFormReadFile(filename);
}

// The frame is checked before the table is touched, so a bad id registers nothing. If the name is
// already known, the existing form is applied and these records are ignored. defSize must point to
// two values, width then height.
void FrameRegisterForm(u32 frameId, const wchar *formName, const u16 defSize[2], u32 formControlCount,
                       const FormControlRecord *formControls) {
    if (!CHECKMSG_REPORT(formName, "formName") || !CHECKMSG_REPORT(formControlCount, "formControlCount") ||
        !CHECKMSG_REPORT(formControls, "formControls"))
        return;
    FrameRecord *frame = frameId ? (FrameIdIsValid(frameId) ? FrameFromId(frameId) : nullptr) : FrameGetRoot();
    if (!CHECKMSG_REPORT(frame, "Validate(id)")) return;
    FrameFormRegister(formName, defSize[0], defSize[1], formControlCount, formControls);
    FrameFormApply(frame, formName);
}

void FrameApplyForm(u32 frameId, const wchar *formName) {
    if (!CHECKMSG_REPORT(formName, "formName")) return;
    // Id 0 means the root frame; any other id must be valid, or the call is reported and dropped.
    FrameRecord *frame = frameId ? (FrameIdIsValid(frameId) ? FrameFromId(frameId) : nullptr) : FrameGetRoot();
    if (!CHECKMSG_REPORT(frame, "Validate(id)")) return;
    FrameFormApply(frame, formName);
}
