// Forms: the table of forms (sorted by name hash) and their control specs, read from form files (profiles
// whose sections are forms and whose keys are controls) or registered by code, and the arithmetic that
// places a control for a parent size. Nothing here touches a frame or a file, so the form-file fuzzer links
// it alone.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "engine/frame/frint.h"

namespace {

// Turns form descriptions into control specs and works out where a control goes when its parent is
// not the size the form was drawn for. Both ways in, a profile and a record array, insert a form
// and then append its controls, so each form owns one unbroken run of s_ctlSpecs. Insertion can
// shift other forms, so specs name their form by hash, not index. The placement functions at the
// end read only their arguments.
TArray<FrameFormInfo> s_forms;
TArray<FrameCtlSpec> s_ctlSpecs;

// Index where a form of that hash sits or would be inserted.
u32 FormLowerBound(u32 nameHash) {
    // With hashes 10, 20 and 30, a search for 25 tries mid 1 (lo becomes 2), then mid 2 (hi
    // becomes 2) and answers 2. A hash above them all gives Count(), so FrameFormFind checks the
    // bound before it reads.
    u32 lo = 0, hi = s_forms.Count();
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (s_forms[mid].nameHash < nameHash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The form's controls start at the present end of s_ctlSpecs, so the caller must append them
// before another form is inserted, and set the count itself.
FrameFormInfo *FormInsert(u32 nameHash, u32 defWidth, u32 defHeight) {
    u32 at = FormLowerBound(nameHash);
    FrameFormInfo info{nameHash, (u16)defWidth, (u16)defHeight, (u16)s_ctlSpecs.Count(), 0};
    return s_forms.Insert(info, at);
}

// Letters may come in any order and others are skipped; null or empty text gives 0, which centres
// the control on both axes.
u32 ParseAnchors(const wchar *text) {
    u32 flags = 0;
    for (; text && *text; ++text) {
        switch (*text) {
        case 'B':
        case 'b':
            flags |= FORM_ANCHOR_BOTTOM;
            break;
        case 'L':
        case 'l':
            flags |= FORM_ANCHOR_LEFT;
            break;
        case 'R':
        case 'r':
            flags |= FORM_ANCHOR_RIGHT;
            break;
        case 'S':
        case 's':
            flags |= FORM_ANCHOR_SCREEN;
            break;
        case 'T':
        case 't':
            flags |= FORM_ANCHOR_TOP;
            break;
        default:
            break;
        }
    }
    return flags;
}

i32 Half(i32 value) {
    return (i32)((u32)value / 2);
}

} // namespace

// The index holds only until the next insertion, which moves up the forms with larger hashes.
i32 FrameFormFind(u32 nameHash) {
    u32 at = FormLowerBound(nameHash);
    return at < s_forms.Count() && s_forms[at].nameHash == nameHash ? (i32)at : -1;
}

u32 FrameFormCount() {
    return s_forms.Count();
}
const FrameFormInfo &FrameFormAt(u32 index) {
    return s_forms[index];
}
u32 FrameCtlSpecCount() {
    return s_ctlSpecs.Count();
}
const FrameCtlSpec &FrameCtlSpecAt(u32 index) {
    ASSERTMSG(index < s_ctlSpecs.Count(), "m_ctlSpec < s_ctlSpecs.Count()");
    return s_ctlSpecs[index];
}

void FrameFormReset() {
    s_forms.Clear();
    s_ctlSpecs.Clear();
}

void FrameFormReadProfile(HProfile profile, const wchar *path) {
    (void)path;
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar *section = ProfileSectionEnumNext(sections)) {
        const u32 formHash = StrHashI(section);
        // The form already in the table wins, even one from an earlier file, and this whole
        // section is skipped.
        if (FrameFormFind(formHash) >= 0) {
            LogPrintf(2, u"Frame: Form '%s' hashes to same value as an existing form.", section);
            continue;
        }
        const u32 defWidth = ProfileGetUnsigned(profile, section, u"DefSize", 0, 0);
        const u32 defHeight = ProfileGetUnsigned(profile, section, u"DefSize", 0, 1);
        FrameFormInfo *form = FormInsert(formHash, defWidth, defHeight);
        const u32 first = s_ctlSpecs.Count();
        const u32 formIndex = (u32)(form - s_forms.Ptr());
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
        while (const wchar *key = ProfileKeyEnumNext(keys)) {
            if (!StrCmpI(key, u"DefSize")) continue;
            const u32 keyHash = StrHashI(key);
            bool collides = false;
            // Only this form's own specs are searched, since other forms may use the same key.
            for (u32 i = first; i < s_ctlSpecs.Count(); ++i) collides |= s_ctlSpecs[i].key == keyHash;
            if (collides) {
                LogPrintf(2,
                          u"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the "
                          u"same section.",
                          key, section);
                continue;
            }
            FrameCtlSpec spec;
            spec.key = keyHash;
            spec.form = formHash;
            // Value 4 holds the anchor letters, between position and size (0 to 3) and the default
            // size (5 and 6).
            spec.anchorFlags = ParseAnchors(ProfileGetString(profile, section, key, nullptr, 4));
            spec.x = (i16)ProfileGetInt(profile, section, key, 0, 0);
            spec.y = (i16)ProfileGetInt(profile, section, key, 0, 1);
            spec.width = (u16)ProfileGetUnsigned(profile, section, key, 0, 2);
            spec.height = (u16)ProfileGetUnsigned(profile, section, key, 0, 3);
            spec.defWidth = (u16)ProfileGetUnsigned(profile, section, key, 0, 5);
            spec.defHeight = (u16)ProfileGetUnsigned(profile, section, key, 0, 6);
            s_ctlSpecs.Add(spec);
            if (!(spec.anchorFlags & FORM_ANCHOR_SCREEN)) {
                const FrameFormInfo &info = s_forms[formIndex];
                // Any anchoring but left alone measures from the form's default width. A width of
                // 0 is only logged; the spec is kept.
                if ((spec.anchorFlags & (FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT)) != FORM_ANCHOR_LEFT &&
                    !info.defWidth) {
                    LogPrintf(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key,
                              section);
                }
                if ((spec.anchorFlags & (FORM_ANCHOR_TOP | FORM_ANCHOR_BOTTOM)) != FORM_ANCHOR_TOP &&
                    !info.defHeight) {
                    LogPrintf(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key,
                              section);
                }
            }
        }
        HandleClose(keys);
        // Counted from what was appended, so DefSize and colliding keys are left out.
        s_forms[formIndex].controlCount = (u16)(s_ctlSpecs.Count() - first);
    }
    HandleClose(sections);
}

// If the name's hash is already in the table, that form stays as it is and the records are
// ignored.
void FrameFormRegister(const wchar *name, u32 defWidth, u32 defHeight, u32 count,
                       const FormControlRecord *records) {
    const u32 formHash = StrHashI(name);
    if (FrameFormFind(formHash) >= 0) return;
    FrameFormInfo *form = FormInsert(formHash, defWidth, defHeight);
    form->controlCount = (u16)count;
    for (u32 i = 0; i < count; ++i) {
        const FormControlRecord &r = records[i];
        FrameCtlSpec spec;
        spec.key = r.childCode;
        spec.form = formHash;
        // The flag marks the key as a child code, not a name hash; FrameFormApply picks its lookup
        // by it.
        spec.anchorFlags = r.anchorFlags | FORM_ANCHOR_CODE;
        spec.x = (i16)r.x;
        spec.y = (i16)r.y;
        spec.width = (u16)r.width;
        spec.height = (u16)r.height;
        spec.defWidth = (u16)r.defWidth;
        spec.defHeight = (u16)r.defHeight;
        s_ctlSpecs.Add(spec);
    }
}

// D is the form's default size, P the parent's, C the control's. Left wins over right, and top
// over bottom. Right keeps the distance to the edge: x 700, width 80, D 800, P 1000 and C 80 give
// 1000 - 20 - 80 = 900. With neither, the offset from the centre is kept: x 350, width 100 and C
// 100 give 50 - 400 - 50 + 500 + 350 = 450.
FrameFormIVec FrameFormSpecPos(const FrameCtlSpec &spec, FrameFormIVec D, FrameFormIVec parentPos,
                               FrameFormIVec P, FrameFormIVec C) {
    const u32 a = spec.anchorFlags;
    const i32 x = spec.x, y = spec.y, w = spec.width, h = spec.height;
    FrameFormIVec out;
    // Unsigned 32-bit arithmetic: wrapping is the defined behaviour of the format, not an error.
    if (a & FORM_ANCHOR_LEFT)
        out.x = x;
    else if (a & FORM_ANCHOR_RIGHT)
        out.x = (i32)((u32)P.x - ((u32)D.x - ((u32)x + (u32)w)) - (u32)C.x);
    else
        out.x = (i32)((u32)Half(w) - (u32)Half(D.x) - (u32)Half(C.x) + (u32)Half(P.x) + (u32)x);
    if (a & FORM_ANCHOR_TOP)
        out.y = y;
    else if (a & FORM_ANCHOR_BOTTOM)
        out.y = (i32)((u32)P.y - ((u32)D.y - ((u32)y + (u32)h)) - (u32)C.y);
    else
        out.y = (i32)((u32)Half(P.y) - (u32)Half(D.y) - (u32)Half(C.y) + (u32)Half(h) + (u32)y);
    // Here P was the screen size, so the result is a screen position; 100 with the parent at 30
    // becomes 70 within the parent.
    if (a & FORM_ANCHOR_SCREEN) {
        out.x = (i32)((u32)out.x - (u32)parentPos.x);
        out.y = (i32)((u32)out.y - (u32)parentPos.y);
    }
    return out;
}

// A control anchored to both opposite edges stretches with the parent: width 200, D 800 and P 1000
// give 400, while P 500 gives -100, raised to 1. A width or height of 0 stays 0.
FrameFormIVec FrameFormSpecSize(const FrameCtlSpec &spec, FrameFormIVec D, FrameFormIVec P) {
    const u32 a = spec.anchorFlags;
    FrameFormIVec out{spec.width, spec.height};
    if (spec.width && (a & FORM_ANCHOR_LEFT) && (a & FORM_ANCHOR_RIGHT)) {
        out.x = (i32)((u32)spec.width + (u32)P.x - (u32)D.x);
        if (out.x < 1) out.x = 1;
    }
    if (spec.height && (a & FORM_ANCHOR_TOP) && (a & FORM_ANCHOR_BOTTOM)) {
        out.y = (i32)((u32)spec.height + (u32)P.y - (u32)D.y);
        if (out.y < 1) out.y = 1;
    }
    return out;
}
