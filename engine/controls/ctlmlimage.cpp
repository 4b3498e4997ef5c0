// Materials of the markup's images and of the list bullet.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlmlint.h"
#include "engine/gr/grtex.h"

namespace {

// Turns image files into one-layer materials for two users. Markup images are loaded by
// CtlTextMlLoadImage and handed to the caller, while the list bullet lives in the shared record
// behind CtlTextMlGetBullet and keeps its own material.
constexpr u32 IMAGE_TEXTURE_FLAGS = 0x30;
constexpr u32 IMAGE_TEXTURE_OP = 7;
constexpr u32 IMAGE_MATERIAL_FLAGS = 0x3E0;

// A one-layer material showing the image file, or null when there is none.
HGrMaterial LoadMaterial(const wchar *filename, u32 layerArgument) {
    HGrTexture texture = GrTextureLoad(filename, IMAGE_TEXTURE_FLAGS);
    if (!texture) return nullptr;
    HGrMaterial material = GrMaterialCreate(1, &texture, &IMAGE_TEXTURE_OP, &layerArgument, nullptr, nullptr,
                                            IMAGE_MATERIAL_FLAGS, 0);
    // The local texture reference ends here whether or not the material was created, so the caller
    // has only the material to close.
    HandleClose(texture);
    return material;
}

} // namespace

HGrMaterial CtlTextMlLoadImage(const wchar *filename) {
    ASSERTMSG(filename, "filename");
    return LoadMaterial(filename, 410);
}

void CtlTextMlSetBullet(const wchar *artFilename, FrameVec2 artSize, FrameVec2 viewPos, FrameVec2 viewSize,
                        FrameVec2 offset) {
    CtlTextMlBullet &bullet = CtlTextMlGetBullet();
    // The previous bullet's material is closed before its handle is overwritten; a null file name
    // then leaves the bullet without one.
    HandleCloseSafe(bullet.material);
    bullet.material = artFilename ? LoadMaterial(artFilename, 18) : nullptr;
    bullet.artSize = artSize;
    bullet.viewPos = viewPos;
    bullet.viewSize = viewSize;
    bullet.offset = offset;
}
