// libFuzzer target for form files: the input becomes profile text (the first byte picks UTF-16 units or an
// alphabet heavy in the syntax's characters and digits), is read as a form file, and then every control of
// every form is placed for parent sizes taken from the input. Nothing may crash, assert or leak; sizes of
// controls stretched by both anchors of a direction are at least 1.
#include "base/rtl/handle.h"
#include "base/rtl/profile.h"
#include "engine/frame/frint.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char16_t s_alphabet[] = u"[]=,\r\n\nDefSize0123456789-xLRTBSlrtbs ;AaKk\x00E9";

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "form mismatch: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *input, size_t size) {
    if (size < 1 || size > (1 << 14)) return 0;
    std::u16string text;
    if (input[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2) text.push_back((char16_t)(input[i] | input[i + 1] << 8));
    } else {
        for (size_t i = 1; i < size; ++i) text.push_back(s_alphabet[input[i] % (sizeof(s_alphabet) / 2 - 1)]);
    }
    FrameFormReset();
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text.data(), (u32)text.size());
    FrameFormReadProfile(profile, u"fuzz");
    HandleClose(profile);

    // Parent sizes, control sizes and parent positions from the input's bytes, cycled.
    size_t at = 0;
    auto next = [&]() -> i32 {
        const u8 b = input[at++ % size];
        return (i32)b * 7 - 300;
    };
    for (u32 f = 0; f < FrameFormCount(); ++f) {
        const FrameFormInfo &form = FrameFormAt(f);
        if ((u32)form.firstControl + form.controlCount > FrameCtlSpecCount()) Fail("controls beyond the specs");
        if (FrameFormFind(form.nameHash) != (i32)f) Fail("form not found by its hash");
        for (u32 c = 0; c < form.controlCount; ++c) {
            const FrameCtlSpec &spec = FrameCtlSpecAt(form.firstControl + c);
            if (spec.form != form.nameHash) Fail("spec of another form");
            for (u32 round = 0; round < 4; ++round) {
                const FrameFormIVec parent{next() & 0xfff, next() & 0xfff};
                const FrameFormIVec control{next() & 0x3ff, next() & 0x3ff};
                FrameFormSpecPos(spec, {form.defWidth, form.defHeight}, {next(), next()}, parent, control);
                const FrameFormIVec s = FrameFormSpecSize(spec, {form.defWidth, form.defHeight}, parent);
                const u32 a = spec.anchorFlags;
                if (spec.width && (a & FORM_ANCHOR_LEFT) && (a & FORM_ANCHOR_RIGHT) && s.x < 1) Fail("width");
                if (spec.height && (a & FORM_ANCHOR_TOP) && (a & FORM_ANCHOR_BOTTOM) && s.y < 1) Fail("height");
            }
        }
    }
    FrameFormReset();
    return 0;
}
