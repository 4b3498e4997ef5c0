/*
 * Start-up wiring of the program: main gives the command line to the crash dialog hook, then calls
 * one registration function after another for the game, its user interface and the engine modules,
 * and at the end enters ProgramMain. The registration calls take no arguments and main looks at no
 * result, so what they set up reaches the rest of the program through state held outside main. The
 * model view control is the exception: its procedure table is built here and handed over by
 * address.
 */
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeio.h"
#include "engine/agent/agseam.h"
#include "engine/controls/ctlmodel.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/fnt/fntconv.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/map.h"
#include "engine/map/cubemap/cubemapapi.h"
#include "engine/map/occluders/occludersapi.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/props/props.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/zones/zones.h"
#include "engine/map/terrain/trndata.h"
#include "engine/model/model.h"
#include "engine/sound/mixdev/mixdev.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndscript.h"
#include "game/composite/cpsapi.h"
#include "game/download/dnapi.h"
#include "game/main/maincli.h"
#include "game/main/maindiag.h"
#include "game/main/mainmap.h"
#include "game/main/mainmodel.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/account/actapi.h"
#include "game/ui/char/chapi.h"
#include "game/ui/game/compass/gmcompass.h"
#include "game/ui/game/hud/hudregister.h"
#include "game/ui/game/map/gmmapworld.h"
#include "game/ui/game/panels/panels.h"
#include "game/ui/game/observe/observe.h"
#include "game/ui/game/party/ptparty.h"
#include "game/ui/game/store/stapi.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/inventory/inventory.h"
#include "game/ui/game/deck/deck.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/uiapi.h"
#include "net/filecli/fcbloat.h"

namespace {
// The model view control's creation of instances.
HModel CtlModelCreate(const wchar *fileName, const GrVec3 &position, u32 flags, u32) {
    // The control's last argument is dropped and ModelCreate gets a null pointer in its fourth
    // place; the unnamed parameter is there only to fit the signature of the table's create entry.
    return ModelCreate(fileName, position, flags, nullptr);
}
} // namespace

int main(int argc, char **argv) {
    // Comes before every registration, so it can't count on anything the calls below set up.
    ErrRunCrashDialogProcess(argc, argv);
    DxRegisterHandlers();
    GameRegisterWithProgram();
    GcRegister();
    GcAgentRegister();
    PrefRegister();
    UiRegister();
    ActRegister();
    UiCharRegister();
    StoreRegister();
    // The game view's panels: the party windows, the build templates, the map windows and the compass.
    PtRegister();
    ObRegister();
    TemplatesRegister();
    GmMapRegister();
    GmCompassRegister();
    HudRegister();
    PanelsRegister();
    VendorRegister();
    InvRegister();
    DeckRegister();
    DownloadRegister();
    MainDiagRegister();
    FntRegister();
    ImgRegister();
    GrMaterialRegister();
    GrTextureRegister();
    GrLightRegister();
    GrModelRegister();
    GrFontRegister();
    GrPerfRegister();
    GrDebugRegister();
    SndCacheRegister();
    DecodeRegister();
    MixDevRegister();
    MusicRegister();
    SndScriptRegister();
    FcBloatRegisterAtex();
    FcBloatRegisterMap();
    MapRegister();
    MdlBloatRegister();
    PathRegister();
    AgentMapRegister();
    TerrainRegister();
    EnvRegister();
    PropsRegister();
    ZonesRegister();
    CubeMapRegister();
    OccludersRegister();
    SightRegister();
    MapSoundRegister();
    MainModelRegister();
    CompositeRegister();
    // Static because Register receives the table's address: a plain local in the lambda would be
    // gone by then, while this one outlives main's return. The lambda runs once and begins with
    // the seam's defaults, so entries other than the three assigned below keep their default
    // values.
    static const CtlModelSystemProcs s_ctlModelProcs = [] {
        CtlModelSystemProcs procs = g_ctlModelSystemSeam.Defaults();
        procs.create = CtlModelCreate;
        procs.render = ModelRender;
        procs.playSequence = ModelPlaySequence;
        return procs;
    }();
    g_ctlModelSystemSeam.Register(&s_ctlModelProcs);
    MainMapRegister();
    // Registrations belong above this line, as one placed after it would never run. The value
    // returned here becomes the exit code of the process.
    return ProgramMain();
}
