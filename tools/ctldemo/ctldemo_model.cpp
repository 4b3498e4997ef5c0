// ctldemo model: the model view control showing mdlgen's strip, a strip of quads bent by a chain of nodes,
// playing its first sequence under a warm light, through the model system itself. The strip's file is
// built by mdlgen into a temporary archive, bloated there by the model loader on first use. Headless the
// scene prints the view's placement, what the model system built, that the view's render step posed it
// and that its walk advances from frame to frame.
#include "base/rtl/arc/arcfile.h"
#include "engine/controls/ctlmodel.h"
#include "engine/gr/grbuild.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "engine/model/model.h"
#include "tools/ctldemo/ctldemo.h"
#include "tools/mdlgen/mdlgen.h"

#include <cstdio>
#include <string>

namespace {

enum : u32 { CODE_SCENE = 0x5300, CODE_VIEW = 1 };
// The strip's file in the demo's archive, and its walking sequence.
constexpr u32 STRIP_FILE_ID = 0x7A001;
constexpr u32 STRIP_SEQUENCE = 0x10;

u32 s_scene;
u32 s_firstTime;
HModel s_strip; // the view's instance, which the view owns

HModel Create(const wchar *fileName, const GrVec3 &position, u32 flags, u32) {
    return s_strip = ModelCreate(fileName, position, flags, nullptr);
}
const CtlModelSystemProcs s_modelProcs = {Create, ModelRender, ModelPlaySequence};

std::u16string StripName() {
    wchar path[3];
    MakeArchiveFilePath(STRIP_FILE_ID, path);
    return std::u16string(path);
}

// The strip as shipped, written into the sample-art archive (the loader bloats it when first asked).
bool WriteStrip() {
    MdlGenModel strip;
    MdlBytes bytes;
    std::string error;
    if (!MdlGenPreset("strip", &strip) || !MdlGenBuild(strip, &bytes, &error)) {
        fprintf(stderr, "ctldemo: the strip does not build: %s\n", error.c_str());
        return false;
    }
    HFile file = FileOpenInArchive(nullptr, STRIP_FILE_ID, MDL_STREAM_SHIPPED, FILE_OPEN_WRITE, nullptr);
    if (!file) return false;
    FileWrite(file, bytes.data(), (u32)bytes.size());
    HandleClose(file);
    return true;
}

u32 View() {
    return FrameGetChild(s_scene, CODE_VIEW);
}

CModel *Strip() {
    return s_strip ? ModelGetInstance(s_strip) : nullptr;
}

void Start() {
    CtlDemoArtStart();
    ModelMtlsRegister();
    ModelSystemRegister();
    g_ctlModelSystemSeam.Register(&s_modelProcs);
}

void Stop() {
    s_strip = nullptr;
    g_ctlModelSystemSeam.Register(nullptr);
    ModelSystemFlush();
    CtlDemoArtStop();
}

void Build() {
    s_scene = CtlDemoScene(CODE_SCENE, FrameDefProc);
    if (!WriteStrip()) return;
    const u32 view =
        FrameCreate(s_scene, FRAME_STYLE_NORMALIZED, CODE_VIEW, Ctl3dModelProc, nullptr, nullptr);
    FrameSetPosition(view, {200, 100}, {400, 400});
    Ctl3dModelSetLight(view, {0.4f, 0.6f, 0.7f}, 0xE0C090, 1.0f, 0x404858, 1.0f);
    Ctl3dModelSetCamera(view, {0, -150, -30});
    Ctl3dModelSetTarget(view, {0, 0, -30});
    Ctl3dModelSetModel(view, StripName().c_str());
    // The strip's material takes its texture from blit slot 0: a warm colour in place of its missing file.
    if (s_strip) {
        HGrTexture colour = GrTextureCreateSolidColor(0xFFD09050);
        ModelSetBlitTexture(s_strip, 0, colour);
        HandleClose(colour);
    }
    Ctl3dModelPlaySequence(view, STRIP_SEQUENCE, 0);
}

bool Step(u32 drawn) {
    CModel *strip = Strip();
    if (!strip) {
        printf("the strip was not created\n");
        return false;
    }
    switch (drawn) {
    case 1:
        printf("model view %s\n", CtlDemoRect(View()).c_str());
        printf("strip built %s, %u nodes, geometry %u\n", (strip->m_flags & MODEL_FLAG_BUILT) ? "yes" : "no",
               strip->m_skel->m_contents.nodeCount, ModelHasGeometry(s_strip));
        s_firstTime = strip->m_channels[0].time;
        return true;
    case 2:
        // The view's render step evaluated the pose and queued the graphics model.
        printf("strip posed in the view %s\n", (strip->m_flags & MODEL_FLAG_ANIMATED) ? "yes" : "no");
        return true;
    case 30:
        printf("the strip's sequence %s\n", strip->m_channels[0].time != s_firstTime ? "advances" : "stands");
        return false;
    default: return true;
    }
}

} // namespace

const CtlDemoMode g_ctlDemoModel = {
    "model", "mdlgen's strip animating in the model view; headless: what was built and that it moves",
    Build,   Step,
    nullptr, Start,
    Stop,
};
