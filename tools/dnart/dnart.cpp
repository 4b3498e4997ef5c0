// Makes the download windows' compiled-in images (game/download/dnimages.cpp): our own art, drawn here by
// rule, coded as DXT1 blocks and compressed with the base coder. Run from the repository's root:
//   build/test/tools/dnart game/download/dnimages.cpp
#include "base/compress/cmpapi.h"
#include "base/core/types.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
    int r, g, b, a;
};
using Picture = std::vector<Rgba>;

int Clamp(double v) {
    return v < 0 ? 0 : v > 255 ? 255 : (int)(v + 0.5);
}

// The logo: a stone-grey plate with a carved ring and a hollow of three arches; transparent around it.
Picture Logo(int w, int h) {
    Picture p((size_t)w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double nx = (x - w / 2.0) / (w / 2.0), ny = (y - h / 2.0) / (h / 2.0);
            double d = nx * nx + ny * ny;
            Rgba c{0, 0, 0, 0};
            if (d < 1.0) {
                double shade = 150 + 60 * (1 - d) - 30 * ny;
                c = {Clamp(shade * 0.92), Clamp(shade * 0.88), Clamp(shade * 0.80), 255};
                if (d > 0.80 && d < 0.88) c = {70, 60, 48, 255};
                // Three arches.
                for (int k = -1; k <= 1; ++k) {
                    double ax = nx - k * 0.42, ay = ny + 0.1;
                    if ((ay > 0 && std::fabs(ax) < 0.12 && ay < 0.45) ||
                        (ay <= 0 && ax * ax + ay * ay < 0.0144))
                        c = {52, 44, 36, 255};
                }
            }
            p[(size_t)y * w + x] = c;
        }
    }
    return p;
}

// The banner: a soft horizontal band, light in the middle, used to modulate what lies under it.
Picture Banner(int w, int h) {
    Picture p((size_t)w * h);
    for (int y = 0; y < h; ++y) {
        double t = std::sin(M_PI * (y + 0.5) / h);
        for (int x = 0; x < w; ++x) {
            double wave = 0.06 * std::sin(x * 0.05);
            int v = Clamp(150 + 105 * (t + wave));
            p[(size_t)y * w + x] = {v, v, Clamp(v * 0.95), 255};
        }
    }
    return p;
}

// The folder icon: a tab and a body in ochre; transparent around it.
Picture Folder(int w, int h) {
    Picture p((size_t)w * h, Rgba{0, 0, 0, 0});
    for (int y = 2; y < 14; ++y) {
        for (int x = 1; x < 15; ++x) {
            bool tab = y < 4 && x < 7;
            bool body = y >= 4;
            if (tab || body)
                p[(size_t)y * w + x] = y == 4 || y == 13 ? Rgba{150, 110, 30, 255} : Rgba{230, 190, 80, 255};
        }
    }
    return p;
}

// The emblem: a dark shield with a light chevron.
Picture Emblem(int w, int h) {
    Picture p((size_t)w * h, Rgba{0, 0, 0, 0});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double nx = (x - w / 2.0) / (w / 2.0), ny = (double)y / h;
            double half = ny < 0.6 ? 0.8 : 0.8 * (1 - (ny - 0.6) / 0.4);
            if (std::fabs(nx) > half || y < 2) continue;
            bool chevron = std::fabs(ny - 0.35 - std::fabs(nx) * 0.4) < 0.08;
            p[(size_t)y * w + x] = chevron ? Rgba{106, 106, 106, 255} : Rgba{64, 64, 64, 255};
        }
    }
    return p;
}

u16 To565(const Rgba &c) {
    return (u16)(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

Rgba From565(u16 v) {
    int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

int Distance(const Rgba &a, const Rgba &b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// One block: the end colours are the darkest and lightest opaque texels; a block with transparent texels
// uses the three-colour mode with index 3 for them.
void EncodeBlock(const Picture &p, int w, int bx, int by, u8 *out) {
    Rgba texels[16];
    bool transparent = false;
    int lo = -1, hi = -1;
    for (int i = 0; i < 16; ++i) {
        texels[i] = p[(size_t)(by * 4 + i / 4) * w + bx * 4 + i % 4];
        if (texels[i].a < 128) {
            transparent = true;
            continue;
        }
        int luma = texels[i].r * 3 + texels[i].g * 6 + texels[i].b;
        if (lo < 0 || luma < texels[lo].r * 3 + texels[lo].g * 6 + texels[lo].b) lo = i;
        if (hi < 0 || luma > texels[hi].r * 3 + texels[hi].g * 6 + texels[hi].b) hi = i;
    }
    u16 e0 = lo < 0 ? 0 : To565(texels[hi]), e1 = lo < 0 ? 0 : To565(texels[lo]);
    bool four = !transparent && e0 != e1;
    if (four && e0 < e1) std::swap(e0, e1);
    if (!four && e0 > e1) std::swap(e0, e1);
    Rgba c0 = From565(e0), c1 = From565(e1), palette[4];
    palette[0] = c0;
    palette[1] = c1;
    if (four) {
        palette[2] = {(2 * c0.r + c1.r + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.b + c1.b + 1) / 3, 255};
        palette[3] = {(c0.r + 2 * c1.r + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.b + 2 * c1.b + 1) / 3, 255};
    } else {
        palette[2] = {(c0.r + c1.r + 1) / 2, (c0.g + c1.g + 1) / 2, (c0.b + c1.b + 1) / 2, 255};
    }
    u32 indices = 0;
    for (int i = 0; i < 16; ++i) {
        u32 best = 0;
        if (texels[i].a < 128) {
            best = 3;
        } else {
            int bestDistance = -1;
            for (u32 k = 0; k < (four ? 4u : 3u); ++k) {
                int d = Distance(texels[i], palette[k]);
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    best = k;
                }
            }
        }
        indices |= best << (i * 2);
    }
    out[0] = (u8)e0;
    out[1] = (u8)(e0 >> 8);
    out[2] = (u8)e1;
    out[3] = (u8)(e1 >> 8);
    for (int k = 0; k < 4; ++k) out[4 + k] = (u8)(indices >> (k * 8));
}

void Emit(FILE *out, const char *name, const Picture &p, int w, int h) {
    std::vector<u8> blocks((size_t)w * h / 2);
    for (int by = 0; by < h / 4; ++by) {
        for (int bx = 0; bx < w / 4; ++bx)
            EncodeBlock(p, w, bx, by, &blocks[((size_t)by * (w / 4) + bx) * 8]);
    }
    std::vector<u8> packed(blocks.size());
    u32 packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, blocks.data(), (u32)blocks.size(), nullptr, 0, 0);
    fprintf(out, "const u8 s_%sData[%u] = {", name, packedBytes);
    for (u32 i = 0; i < packedBytes; ++i) fprintf(out, "%s%u,", i % 24 ? "" : "\n    ", packed[i]);
    fprintf(out, "\n};\n\n");
    std::string global = std::string("g_download") + (char)(name[0] - 'a' + 'A') + (name + 1);
    fprintf(out, "} // namespace\n\nconst DownloadImage %s{%d, %d, %u, s_%sData, %u};\n\nnamespace {\n\n",
            global.c_str(), w, h, packedBytes, name, (u32)blocks.size());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: dnart OUTPUT.cpp\n");
        return 2;
    }
    FILE *out = fopen(argv[1], "w");
    if (!out) return 1;
    fprintf(out, "// Made by tools/dnart (build/test/tools/dnart game/download/dnimages.cpp); do not edit.\n"
                 "#include \"game/download/dnctl.h\"\n\n// clang-format off\nnamespace {\n\n");
    Emit(out, "logo", Logo(460, 136), 460, 136);
    Emit(out, "banner", Banner(512, 84), 512, 84);
    Emit(out, "folder", Folder(16, 16), 16, 16);
    Emit(out, "emblem", Emblem(80, 64), 80, 64);
    fprintf(out, "} // namespace\n// clang-format on\n");
    return fclose(out) ? 1 : 0;
}
