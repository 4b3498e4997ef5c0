// The markup walk over arbitrary UTF-16: the first bytes choose the bounds, the image table and whether
// images are placed; the rest is the text. The snippet and image functions check what the walk gives them.
#include "base/rtl/handle.h"
#include "engine/controls/ctltextml.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr float LINE = 16;
constexpr float GLYPH = 8;

struct Context {
    const wchar *begin;
    const wchar *end;
    const HGrMaterial *images;
    u32 imageCount;
};

void Check(bool condition) {
    if (!condition) abort();
}

void Snippet(const CtlTextMlStyle &style, const FrameRect &rect, FrameVec2 *pen, FrameRect *content,
             u32 *count, const wchar *text, void *param) {
    auto *context = (Context *)param;
    Check(*count > 0);
    Check(text >= context->begin && text + *count <= context->end);
    Check(std::isfinite(rect.x0) && std::isfinite(rect.y0) && std::isfinite(rect.x1) &&
          std::isfinite(rect.y1));
    Check(std::isfinite(pen->x) && std::isfinite(pen->y));
    (void)style;
    // Monospace, wrapping at the right edge, stopping below the bottom.
    u32 done = 0;
    FrameRect produced = {0, 0, 0, 0};
    while (done < *count) {
        if (rect.x0 + pen->x + GLYPH > rect.x1 && pen->x > 0) {
            pen->x = 0;
            pen->y -= LINE + 2;
        }
        float top = rect.y1 + pen->y;
        if (top - LINE < rect.y0) break;
        float x = rect.x0 + pen->x;
        produced = {x, top - LINE, x + GLYPH, top};
        pen->x += GLYPH;
        ++done;
    }
    *content = produced;
    *count = done;
}

void Image(const CtlTextMlStyle &, HGrMaterial material, FrameVec2 position, FrameVec2 size,
           FrameVec2 artSize, FrameVec2 viewPos, FrameVec2 viewSize, void *param) {
    auto *context = (Context *)param;
    // A table image holds a reference of its own on one of the table's objects; the bullet has none here.
    if (material) {
        CRefObject *object = HandleGetObject(material, 0);
        bool found = false;
        for (u32 i = 0; i < context->imageCount; ++i)
            found |= HandleGetObject(context->images[i], 0) == object;
        Check(found);
        Check(size.x > 0 && size.y > 0 && artSize.x > 0 && artSize.y > 0 && viewSize.x > 0 && viewSize.y > 0);
    }
    Check(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(viewPos.x));
}

struct Object : CRefObject {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const float width = 40.0f + (float)data[0] * 4;
    const float height = 20.0f + (float)data[1] * 4;
    const u32 imageCount = data[2] & 3;
    const bool withImages = data[2] & 4;
    data += 3;
    size -= 3;
    std::vector<wchar> text(size / 2 + 1);
    memcpy(text.data(), data, size / 2 * 2);
    text[size / 2] = 0;

    HGrMaterial images[3];
    for (u32 i = 0; i < imageCount; ++i)
        images[i] = (HGrMaterial)HandleCreate(new Object, "HGrMaterial", 0, nullptr, nullptr);
    CtlTextMlStyle style{};
    style.textStyle = -1;
    Context context{text.data(), text.data() + size / 2, images, imageCount};
    FrameRect extent;
    CtlTextMl::Markup(style, LINE, {0, 0, width, height}, &extent, text.data(), images, imageCount,
                      withImages ? Image : nullptr, Snippet, &context);
    Check(extent.x0 <= extent.x1 && extent.y0 <= extent.y1);
    for (u32 i = 0; i < imageCount; ++i) HandleClose(images[i]);
    return 0;
}
