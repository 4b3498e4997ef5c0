/*
 * Builds the description of the adapters that the Direct3D layer reports, from a built-in name or
 * from a text file of "key = value" lines. Pd3dProfileCurrent picks the source: a profile set by a
 * test, then the TN_D3D9_PROFILE variable, then the built-in soft. Text goes line by line through
 * a Parser, which copies an adapter of the base profile and lets the keys that follow overwrite
 * its fields. A failed load still yields the soft profile, and the message stays readable through
 * Pd3dProfileError until the next call to Pd3dProfileCurrent or a test reset.
 */
#include "platform/d3d9/pd3dprofile.h"
#include "platform/d3d9/pd3dformat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// While this is set, s_testProfile wins over the environment variable.
bool s_testProfileSet;
Pd3dProfile s_testProfile;
std::string s_profileError;

constexpr u64 MB = 1024 * 1024;

constexpr u64 DriverVersion(u64 a, u64 b, u64 c, u64 d) {
    return (a << 48) | (b << 32) | (c << 16) | d;
}

// Gives 28 modes: seven sizes at two refresh rates, first all in 32-bit colour and then all in
// 16-bit.
std::vector<Pd3dMode> StandardModes() {
    const u32 sizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},
                            {1280, 1024}, {1600, 1200}, {1920, 1080}};
    std::vector<Pd3dMode> modes;
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        for (const auto &size : sizes) {
            modes.push_back({size[0], size[1], 60, format});
            modes.push_back({size[0], size[1], 75, format});
        }
    }
    return modes;
}

// The software device.
Pd3dAdapterProfile SoftAdapter() {
    // The vendor adapters and the default parser base start as copies of this one, so a change
    // here reaches them wherever they don't override the field.
    Pd3dAdapterProfile a;
    a.description = "Tarnhollow software device";
    a.driver = "tnsoft";
    a.deviceName = "\\\\.\\DISPLAY1";
    a.driverVersion = DriverVersion(1, 0, 0, 1);
    D3DCAPS9 &c = a.caps;
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.CursorCaps = D3DCURSORCAPS_COLOR | D3DCURSORCAPS_LOWRES;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                          D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.CubeTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                              D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.MaxTextureWidth = 4096;
    c.MaxTextureHeight = 4096;
    c.MaxAnisotropy = 16;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(1, 4);
    c.NumSimultaneousRTs = 1;
    a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5,
                        D3DFMT_X1R5G5B5, D3DFMT_A8,       D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_A4L4,
                        D3DFMT_V8U8,     D3DFMT_R32F,     D3DFMT_DXT1,     D3DFMT_DXT2,     D3DFMT_DXT3,
                        D3DFMT_DXT4,     D3DFMT_DXT5};
    a.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                             D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
    a.depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16};
    a.modes = StandardModes();
    a.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    a.videoMemory = 256 * MB;
    return a;
}

// Adapters of the vendors the driver rules know.
Pd3dAdapterProfile VendorAdapter(const char *description, u32 vendorId, u32 deviceId, u64 driverVersion) {
    // Limits not set below, such as texture sizes, formats and modes, stay those of the soft
    // adapter.
    Pd3dAdapterProfile a = SoftAdapter();
    a.description = description;
    a.driver = "vendor";
    a.vendorId = vendorId;
    a.deviceId = deviceId;
    a.driverVersion = driverVersion;
    a.caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    a.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    a.multiSamples = {2, 4};
    a.videoMemory = 128 * MB;
    return a;
}

// An unknown name comes back with an empty name and no adapters. Callers must test the name before
// they touch adapters[0].
Pd3dProfile Make(const std::string &name) {
    Pd3dProfile p;
    p.name = name;
    if (name == "soft") {
        p.adapters.push_back(SoftAdapter());
    } else if (name == "nvidia") {
        p.adapters.push_back(
            VendorAdapter("nvidia adapter 0x0324", 0x10DE, 0x0324, DriverVersion(6, 14, 10, 6177)));
        p.adapters.back().nonMaskableQualities = 2;
    } else if (name == "ati") {
        p.adapters.push_back(
            VendorAdapter("ati adapter 0x4E44", 0x1002, 0x4E44, DriverVersion(6, 14, 10, 6476)));
    } else if (name == "intel") {
        Pd3dAdapterProfile a =
            VendorAdapter("intel adapter 0x2582", 0x8086, 0x2582, DriverVersion(6, 14, 10, 4299));
        // Vertex work leaves the hardware entirely here: the transform bit, the shader version and
        // the constant count go together. The 2.0 pixel shaders of VendorAdapter remain.
        a.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        a.caps.VertexShaderVersion = 0;
        a.caps.MaxVertexShaderConst = 0;
        a.multiSamples.clear();
        p.adapters.push_back(a);
    } else if (name == "trident") {
        Pd3dAdapterProfile a =
            VendorAdapter("trident adapter 0x9880", 0x1023, 0x9880, DriverVersion(6, 14, 1, 100));
        // Unlike the intel entry, this one keeps the hardware transform bit while it drops both
        // shader versions.
        a.caps.VertexShaderVersion = 0;
        a.caps.PixelShaderVersion = 0;
        a.caps.MaxVertexShaderConst = 0;
        a.multiSamples.clear();
        a.videoMemory = 32 * MB;
        p.adapters.push_back(a);
    } else if (name == "nohwrast") {
        Pd3dAdapterProfile a = SoftAdapter();
        a.description = "Adapter without hardware rasterization";
        a.caps.DevCaps &= ~D3DDEVCAPS_HWRASTERIZATION;
        p.adapters.push_back(a);
    } else if (name == "nocursor") {
        Pd3dAdapterProfile a = SoftAdapter();
        a.description = "Adapter without a hardware cursor";
        a.caps.CursorCaps = 0;
        p.adapters.push_back(a);
    } else if (name == "nonmaskable") {
        Pd3dAdapterProfile a = VendorAdapter("Non-maskable multisampling adapter", 0x5333, 0x8A22,
                                             DriverVersion(6, 14, 10, 100));
        a.multiSamples.clear();
        a.nonMaskableQualities = 2;
        p.adapters.push_back(a);
    } else if (name == "win98") {
        p.osVersion = 0xC0000A04;
        p.adapters.push_back(SoftAdapter());
    } else {
        p.name.clear();
    }
    return p;
}

// Parsing.

std::string Trim(const std::string &text) {
    // Stripping the carriage return lets files with Windows line ends parse like others; getline
    // has already removed the newline.
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, so no flush is needed after the loop. Runs of separators
    // give no empty words: "2, 4" yields "2" and "4".
    for (char c : text + " ") {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

bool ParseU64(const std::string &text, u64 limit, u64 *value) {
    // strtoull would skip a leading space and take a sign, turning "-1" into a huge value, so
    // these are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char *end = nullptr;
    // Base 0 reads "0x10" as 16 and, by the leading zero, "010" as 8. errno is cleared beforehand
    // because strtoull sets it only on failure, as when the number overflows.
    unsigned long long parsed = strtoull(text.c_str(), &end, 0);
    if (errno || *end || end == text.c_str() || parsed > limit) return false;
    *value = parsed;
    return true;
}

bool ParseU32(const std::string &text, u32 *value) {
    u64 parsed;
    if (!ParseU64(text, 0xFFFFFFFF, &parsed)) return false;
    *value = (u32)parsed;
    return true;
}

bool ParseDriverVersion(const std::string &text, u64 *value) {
    u64 parts[4];
    size_t start = 0;
    for (u32 i = 0; i < 4; ++i) {
        size_t dot = text.find('.', start);
        // The first three parts must be followed by a dot and the fourth must not: "6.14.10" fails
        // at its third part, "1.2.3.4.5" at its fourth.
        if ((i < 3) != (dot != std::string::npos)) return false;
        std::string part = text.substr(start, i < 3 ? dot - start : std::string::npos);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return false;
        if (!ParseU64(part, 0xFFFF, &parts[i])) return false;
        start = dot + 1;
    }
    *value = DriverVersion(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

bool ParseShaderVersion(const std::string &text, u32 base, u32 *value) {
    if (text == "none") {
        *value = 0;
        return true;
    }
    // A dotted version is joined to the base, so "2.0" with 0xFFFE0000 gives 0xFFFE0200. A number
    // without a dot is stored as it stands and the base is not added.
    size_t dot = text.find('.');
    if (dot != std::string::npos) {
        u32 major, minor;
        if (!ParseU32(text.substr(0, dot), &major) || !ParseU32(text.substr(dot + 1), &minor)) return false;
        if (major > 0xFF || minor > 0xFF) return false;
        *value = base | (major << 8) | minor;
        return true;
    }
    return ParseU32(text, value);
}

bool ParseMode(const std::string &text, bool withRefresh, Pd3dMode *mode) {
    unsigned width, height, bits, refresh = 0;
    char tail;
    // The trailing %c matches only if text is left over, which raises the count and fails the
    // check below. "1024x768x32@60" fills exactly four fields; "1024x768x32@60Hz" fills five and
    // is refused.
    int fields = withRefresh ? sscanf(text.c_str(), "%ux%ux%u@%u%c", &width, &height, &bits, &refresh, &tail)
                             : sscanf(text.c_str(), "%ux%ux%u%c", &width, &height, &bits, &tail);
    if (fields != (withRefresh ? 4 : 3) || !width || !height || (bits != 32 && bits != 16)) return false;
    *mode = {width, height, refresh, bits == 32 ? (u32)D3DFMT_X8R8G8B8 : (u32)D3DFMT_R5G6B5};
    return true;
}

// State of one parse. The file name is held by reference and the profile and message by pointer,
// so all three must outlive the parser.
struct Parser {
    Parser(const std::string &file, Pd3dProfile *into, std::string *message)
        : m_fileName(file), m_profile(into), m_error(message), m_base(Make("soft")),
          m_baseAdapter(m_base.adapters[0]) {}
    const std::string &m_fileName;
    Pd3dProfile *m_profile;
    std::string *m_error;
    u32 m_line = 0;
    // Set by the first line that is neither blank, a comment nor a base key; from then on the base
    // is fixed.
    bool m_anyKey = false;
    // Must stay declared ahead of m_baseAdapter, whose initializer reads it; members are
    // initialized in order of declaration.
    Pd3dProfile m_base;
    Pd3dAdapterProfile m_baseAdapter;

    // Returns false so that a caller can report and give up in one return statement.
    bool Fail(const std::string &what) {
        *m_error = m_fileName + ":" + std::to_string(m_line) + ": " + what;
        return false;
    }

    bool Key(const std::string &key, const std::string &value);
};

bool Parser::Key(const std::string &key, const std::string &value) {
    auto bad = [&]() { return Fail("bad value \"" + value + "\" for " + key); };
    if (key == "base") {
        // Adapters already begun are copies of the old base, and a later change would not reach
        // them. A base line doesn't set m_anyKey, so a second one directly after the first simply
        // replaces it.
        if (m_anyKey) return Fail("base must come first");
        Pd3dProfile made = Make(value);
        if (made.name.empty()) return Fail("no built-in profile \"" + value + "\"");
        m_base = made;
        // Just the first adapter serves as the template for new ones; the whole base is kept for
        // text that describes no adapter.
        m_baseAdapter = m_base.adapters[0];
        m_profile->osVersion = m_base.osVersion;
        return true;
    }
    m_anyKey = true;
    // Handled before an adapter is made, so text that sets only this key still gets the base's
    // adapters unchanged.
    if (key == "os_version") return ParseU32(value, &m_profile->osVersion) || bad();
    // Keys ahead of any [adapter] line describe a first adapter made on demand; later keys go to
    // the adapter added last. An [adapter] line after such keys therefore starts a second one.
    if (m_profile->adapters.empty()) m_profile->adapters.push_back(m_baseAdapter);
    Pd3dAdapterProfile &a = m_profile->adapters.back();
    D3DCAPS9 &c = a.caps;
    // The table is built anew on each call because its pointers lead into the adapter being
    // edited. The adapter list must not grow while they are in use.
    struct NumberKey {
        const char *name;
        u32 *field;
    } numbers[] = {
        {"vendor_id", &a.vendorId},
        {"device_id", &a.deviceId},
        {"subsys_id", &a.subSysId},
        {"revision", &a.revision},
        {"dev_caps", &c.DevCaps},
        {"caps2", &c.Caps2},
        {"texture_caps", &c.TextureCaps},
        {"texture_filter_caps", &c.TextureFilterCaps},
        {"cube_texture_filter_caps", &c.CubeTextureFilterCaps},
        {"presentation_intervals", &c.PresentationIntervals},
        {"cursor_caps", &c.CursorCaps},
        {"max_texture_width", &c.MaxTextureWidth},
        {"max_texture_height", &c.MaxTextureHeight},
        {"max_anisotropy", &c.MaxAnisotropy},
        {"max_texture_blend_stages", &c.MaxTextureBlendStages},
        {"max_simultaneous_textures", &c.MaxSimultaneousTextures},
        {"max_user_clip_planes", &c.MaxUserClipPlanes},
        {"max_vertex_shader_const", &c.MaxVertexShaderConst},
        {"max_streams", &c.MaxStreams},
        {"max_stream_stride", &c.MaxStreamStride},
        {"max_primitive_count", &c.MaxPrimitiveCount},
        {"max_vertex_index", &c.MaxVertexIndex},
        {"simultaneous_render_targets", &c.NumSimultaneousRTs},
        {"nonmaskable_quality", &a.nonMaskableQualities},
    };
    // ParseU32 writes the field only on success, so a bad value leaves the inherited one alone.
    for (const NumberKey &number : numbers)
        if (key == number.name) return ParseU32(value, number.field) || bad();
    if (key == "description") return a.description = value, true;
    if (key == "driver") return a.driver = value, true;
    if (key == "device_name") return a.deviceName = value, true;
    if (key == "driver_version") return ParseDriverVersion(value, &a.driverVersion) || bad();
    if (key == "vertex_shader") return ParseShaderVersion(value, 0xFFFE0000, &c.VertexShaderVersion) || bad();
    if (key == "pixel_shader") return ParseShaderVersion(value, 0xFFFF0000, &c.PixelShaderVersion) || bad();
    if (key == "hardware_rasterization" || key == "hardware_transform_and_light") {
        // Changes a single bit of DevCaps, so order matters: a dev_caps line further down replaces
        // the whole word, this bit included.
        const u32 bit =
            key == "hardware_rasterization" ? D3DDEVCAPS_HWRASTERIZATION : D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        if (value == "yes") return c.DevCaps |= bit, true;
        if (value == "no") return c.DevCaps &= ~bit, true;
        return bad();
    }
    if (key == "texture_formats" || key == "render_target_formats" || key == "depth_formats") {
        std::vector<D3DFORMAT> &list = key == "texture_formats"         ? a.textureFormats
                                       : key == "render_target_formats" ? a.renderTargetFormats
                                                                        : a.depthFormats;
        // The key replaces the inherited list instead of adding to it, and an empty value leaves
        // the list empty.
        list.clear();
        for (const std::string &word : Words(value)) {
            D3DFORMAT format;
            if (!Pd3dFormatFromName(word, &format)) return Fail("unknown format \"" + word + "\"");
            list.push_back(format);
        }
        return true;
    }
    if (key == "multisample") {
        a.multiSamples.clear();
        if (value == "none") return true;
        for (const std::string &word : Words(value)) {
            u32 samples;
            // Counts of 0 and 1 are errors; having no multisampling is written as "none" or an
            // empty value.
            if (!ParseU32(word, &samples) || samples < 2 || samples > 16) return bad();
            a.multiSamples.push_back(samples);
        }
        return true;
    }
    if (key == "modes") {
        a.modes.clear();
        for (const std::string &word : Words(value)) {
            Pd3dMode mode;
            if (!ParseMode(word, true, &mode)) return Fail("bad mode \"" + word + "\"");
            a.modes.push_back(mode);
        }
        return true;
    }
    if (key == "desktop_mode") return ParseMode(value, true, &a.desktop) || bad();
    if (key == "video_memory") {
        std::vector<std::string> words = Words(value);
        u64 amount;
        // "256 MB" needs the space and gives 268435456 bytes. The limit of 0xFFFFF keeps the
        // product below 2^40, so it can't overflow.
        if (words.size() == 2 && words[1] == "MB" && ParseU64(words[0], 0xFFFFF, &amount)) {
            a.videoMemory = amount * MB;
            return true;
        }
        // A single word is a count of bytes; "256MB" fails here because the number must fill the
        // word.
        return (words.size() == 1 && ParseU64(words[0], ~0ull, &a.videoMemory)) || bad();
    }
    if (key == "dxdiag_display_memory") {
        // The word "none" clears both the flag and the text, while an empty value sets the flag
        // with an empty text.
        a.hasDxDiagText = value != "none";
        a.dxDiagText = a.hasDxDiagText ? value : std::string();
        return true;
    }
    return Fail("unknown key \"" + key + "\"");
}

} // namespace

const std::vector<std::string> &Pd3dProfileBuiltInNames() {
    // Must match the names that Make compares against; a profile added there is not listed until
    // it is added here too.
    static const std::vector<std::string> names = {"soft",     "nvidia",   "ati",         "intel", "trident",
                                                   "nohwrast", "nocursor", "nonmaskable", "win98"};
    return names;
}

bool Pd3dProfileBuiltIn(const std::string &name, Pd3dProfile *profile) {
    Pd3dProfile made = Make(name);
    if (made.name.empty()) return false;
    *profile = made;
    return true;
}

// Works on a local result and copies it out at the end, so on failure the caller's profile is
// untouched and only the error text is written.
bool Pd3dProfileParse(const std::string &text, const std::string &fileName, Pd3dProfile *profile,
                      std::string *error) {
    Pd3dProfile result;
    Parser parser(fileName, &result, error);
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        ++parser.m_line;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        // Each section starts from a fresh copy of the base adapter, not from the section before
        // it.
        if (line == "[adapter]") {
            result.adapters.push_back(parser.m_baseAdapter);
            parser.m_anyKey = true;
            continue;
        }
        // The split is at the first equals sign, so a value may contain more of them: "description
        // = a=b" gives the value "a=b".
        size_t equals = line.find('=');
        if (equals == std::string::npos) return parser.Fail("expected \"key = value\"");
        std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        if (key.empty()) return parser.Fail("expected \"key = value\"");
        if (!parser.Key(key, value)) return false;
    }
    // A file without adapter keys describes the base's adapters.
    if (result.adapters.empty()) result.adapters = parser.m_base.adapters;
    result.name = fileName;
    *profile = result;
    return true;
}

bool Pd3dProfileLoad(const std::string &nameOrPath, Pd3dProfile *profile, std::string *error) {
    // A built-in name wins over a file of the same name; a path such as "./soft" reaches the file.
    if (Pd3dProfileBuiltIn(nameOrPath, profile)) return true;
    std::ifstream file(nameOrPath, std::ios::binary);
    bool ok = false;
    if (!file) {
        *error = nameOrPath + ":0: neither a built-in profile nor a readable file";
    } else {
        std::stringstream text;
        text << file.rdbuf();
        ok = Pd3dProfileParse(text.str(), nameOrPath, profile, error);
    }
    // The caller gets a usable profile even when the result is false. The note is appended, so the
    // file name and line of the first error stay in front.
    if (!ok) {
        *error += "; the built-in profile soft is used instead";
        *profile = Make("soft");
    }
    return ok;
}

Pd3dProfile Pd3dProfileCurrent() {
    // The choice is made anew on each call and returned by value, so a changed variable or test
    // profile shows only in profiles fetched afterwards.
    if (s_testProfileSet) {
        s_profileError.clear();
        return s_testProfile;
    }
    const char *name = getenv("TN_D3D9_PROFILE");
    Pd3dProfile profile;
    std::string error;
    if (!name || !*name) {
        profile = Make("soft");
    } else if (Pd3dProfileLoad(name, &profile, &error)) {
        error.clear();
    }
    // Written on success as well, which clears the message of an earlier failed call.
    s_profileError = error;
    return profile;
}

const std::string &Pd3dProfileError() {
    return s_profileError;
}

void Pd3dTestSetProfile(const Pd3dProfile &profile) {
    s_testProfile = profile;
    s_testProfileSet = true;
}

// Returns the choice to the environment variable for the next Pd3dProfileCurrent; profiles already
// handed out are copies and don't change.
void Pd3dProfileTestReset() {
    s_testProfileSet = false;
    s_testProfile = Pd3dProfile();
    s_profileError.clear();
}

const char *Pd3dFormatName(D3DFORMAT format) {
    // Gives null for a format that Pd3dFormatFind doesn't know, so callers must check before
    // printing.
    const Pd3dFormatInfo *info = Pd3dFormatFind(format);
    return info ? info->name : nullptr;
}

bool Pd3dFormatFromName(const std::string &name, D3DFORMAT *format) {
    // The prefix is optional: "D3DFMT_A8" and "A8" find the same entry. The comparison is
    // case-sensitive.
    std::string bare = name.rfind("D3DFMT_", 0) == 0 ? name.substr(7) : name;
    u32 count;
    const Pd3dFormatInfo *table = Pd3dFormatTable(&count);
    for (u32 i = 0; i < count; ++i) {
        // Index and vertex formats are passed over even when the name matches, so a profile's
        // format lists reject them as unknown.
        if (bare == table[i].name && table[i].kind != PD3D_FORMAT_INDEX &&
            table[i].kind != PD3D_FORMAT_VERTEX) {
            *format = table[i].format;
            return true;
        }
    }
    return false;
}
