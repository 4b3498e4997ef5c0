/*
 * Writes a world map and the scene's models and textures into a temporary folder, runs the map
 * with simulated agents on it, and returns the last pixels with counts of what the views held.
 * AvDemoRun prepares the folder, the property context and the content archive, then gives MapRun
 * four callbacks. The start callback stores the content before Demo creates agents that use it.
 * The update callback moves or fights the agents ahead of the map's own update, the frame callback
 * appends their models to the map's, and the stop callback counts the records before shutting the
 * view down. Teardown undoes the setup in reverse.
 */
#include "tools/avdemo/avdemo.h"

#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grrender.h"
#include "engine/gr/img/imgdds.h"
#include "engine/map/map.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlload.h"
#include "engine/model/model.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avseam.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/consteffect.h"
#include "game/item/cli/itcliint.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "game/world/cinematic/cicliseam.h"
#include "game/world/gadget/gdcliapi.h"
#include "game/world/gadget/gdcliint.h"
#include "tools/mapgen/mapgen.h"
#include "tools/maprun/maprun.h"
#include "tools/mdlgen/ametgen.h"
#include "tools/mdlgen/mdlgen.h"
#include "tools/toolfile.h"
#include "tools/uicontent/uicontent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Content files: the hero, the chest, the item on the ground and the models the views name themselves.
constexpr u32 HERO_FILE = 0x7300, CHEST_FILE = 0x7310, ITEM_FILE = 0x7320;
constexpr u32 DROP_FILE = 0x14A68, GLOW_FILE = 0x5A3A;
constexpr u32 EFFECT_ARROW = 143; // the bow's projectile effect
// Each model's texture, from here on in the order of the models; the kit's model effects table.
constexpr u32 FIRST_MODEL_TEXTURE = 0x7400, EFFECTS_FILE = UI_CONTENT_EFFECTS_FILE_ID;
// Textures and the cursor by their archive paths: rings (plain, dashed), the blob shadow, the target cursor.
constexpr wchar RING_PLAIN[3] = {0x2480, 0x0100, 0}, RING_DASHED[3] = {0x2482, 0x0100, 0};
constexpr wchar BLOB[3] = {0x247E, 0x0100, 0}, CURSOR[3] = {0x2488, 0x0100, 0};

// Picks the monster entry that Start fills with the hero model, and is also joined into the class
// that MakeChar passes to AvCreateChar, so the two must agree.
constexpr u32 MONSTER_CLASS = 1;
constexpr u32 CHAR_DEF = 2, THING_DEF = 3; // simulation definitions of characters and of chests and items
constexpr u32 ITEM_ID = 77;
// Agent ids by kind: characters count from 1, chests from 5000 and items from 6000. An item
// dropped by a killed character takes 6500 plus the victim's id.
constexpr u32 FIRST_GADGET = 5000, FIRST_ITEM = 6000;
// The fixed step turns frame counts into times: 20 frames are two thirds of a second and 30 frames
// are one second.
constexpr f32 DT = 1.0f / 30;

void NoNote(const AgentNotification *) {}
// Both definitions use this factory: it hands out a notify function that does nothing and no
// parameter, so the agents have no behaviour object behind them.
void Factory(u32, u32, u32, AgentNotifyFunc *func, void **param, float *, u32 *) {
    *func = NoNote;
    *param = nullptr;
}

// Names no archive, so it relies on the default archive that AvDemoRun sets before the run starts.
bool Put(u32 fileId, u8 stream, const void *data, u32 bytes) {
    HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file) return false;
    FileWrite(file, data, bytes);
    HandleClose(file);
    return true;
}

// The preset's model with its texture under the texture's archive path, as the kit ships its scene models.
bool ShipModel(u32 fileId, const char *preset, u32 textureId, std::string *error) {
    const UiContentModel model = {fileId, preset, textureId};
    const std::vector<u8> file = UiContentModelFile(model), texture = UiContentModelTexture(model);
    if (file.empty() || texture.empty()) {
        *error = std::string("cannot make the model ") + preset;
        return false;
    }
    // The conditions run in order and stop at the first failure: the model is stored as shipped,
    // the same bytes go to MdlBloatFile under the same id, and the texture comes last.
    if (!Put(fileId, MDL_STREAM_SHIPPED, file.data(), (u32)file.size()) ||
        !MdlBloatFile(fileId, (u32)file.size(), file.data(), nullptr) ||
        !Put(textureId, 0, texture.data(), (u32)texture.size())) {
        *error = std::string("cannot store ") + preset;
        return false;
    }
    return true;
}

// The kit's model effects table (the hit flash and the tints the characters take) with its textures.
bool ShipEffects() {
    const std::vector<u8> table = UiContentEffectsFile();
    if (!Put(EFFECTS_FILE, 0, table.data(), (u32)table.size())) return false;
    for (u32 id : AMET_GEN_KIT_TEXTURE_IDS) {
        const std::vector<u8> texture = UiContentEffectTexture(id);
        // An empty texture means the kit could not make it, and it ends the whole table as a
        // failure instead of leaving an effect without its texture.
        if (texture.empty() || !Put(id, 0, texture.data(), (u32)texture.size())) return false;
    }
    return true;
}

// A square texture of the shape: ring bands (white, clear elsewhere), a soft blob for shadows.
enum class Shape { Ring, DashedRing, Blob };
bool ShipTexture(const wchar *path, Shape shape) {
    constexpr u32 SIDE = 64;
    std::vector<u32> texels(SIDE * SIDE);
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 x = 0; x < SIDE; ++x) {
            // Maps texel centres to -1..1 about the middle: x = 0 gives 0.5 / 32 - 1 = -0.984 and
            // x = 63 gives 0.984, so the shape is symmetric.
            const f32 dx = ((f32)x + 0.5f) / (SIDE / 2) - 1, dy = ((f32)y + 0.5f) / (SIDE / 2) - 1;
            const f32 r = std::sqrt(dx * dx + dy * dy);
            // Clear texels keep white colour and only drop alpha to 0, so blending between
            // neighbours at a ring's edge does not pull in a dark fringe.
            u32 texel = 0x00FFFFFF;
            if (shape == Shape::Blob) {
                // Shadows darken the ground by their texture: white in the middle, black at the rim.
                const u32 a = (u32)(std::clamp(1.0f - r, 0.0f, 1.0f) * 255);
                // The multiplication copies the grey level into red, green and blue: at r = 0.5
                // the level is 127 and the texel 0xFF7F7F7F. Alpha stays full because the colour
                // carries the shadow.
                texel = 0xFF000000 | a * 0x010101;
            } else if (r >= 0.75f && r <= 0.95f) {
                // Adding 3.2 lifts the angle above zero before the unsigned cast, as atan2 reaches
                // down to about -3.14. Times 4 cuts the circle into steps of a quarter radian,
                // numbered 0 to 25, and the odd ones are gaps.
                const bool gap = shape == Shape::DashedRing && ((u32)((std::atan2(dy, dx) + 3.2f) * 4) & 1);
                texel = gap ? 0x00FFFFFF : 0xFFFFFFFF;
            }
            texels[y * SIDE + x] = texel;
        }
    const void *levels[1] = {texels.data()};
    TArray<u8> bytes;
    if (!ImgDdsWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{SIDE, SIDE}, 1, &bytes)) return false;
    return Put(ExtractArchiveFileId(path, nullptr), 0, bytes.Ptr(), bytes.Count());
}

bool WriteContent(std::string *error) {
    // The arrow's model id comes from the effect's constants, and an id of 0 makes the loop below
    // pass over it.
    const u32 arrow = ConstEffectGetModelFile(EFFECT_ARROW);
    const struct {
        u32 file;
        const char *preset;
    } models[] = {{HERO_FILE, "char/hero"}, {CHEST_FILE, "gadget/chest"},
                  {ITEM_FILE, "item/drop"}, {DROP_FILE, "item/drop"},
                  {GLOW_FILE, "item/glow"}, {ExtractArchiveFileId(CURSOR, nullptr), "flag/command"},
                  {arrow, "fx/arrow"}};
    u32 texture = FIRST_MODEL_TEXTURE;
    // The texture number advances only for models that are stored, because the file test comes
    // first. With all seven present the textures take 0x7400 to 0x7406; a skipped one leaves no
    // hole.
    for (const auto &m : models)
        if (m.file && !ShipModel(m.file, m.preset, texture++, error)) return false;
    if (!ShipTexture(RING_PLAIN, Shape::Ring) || !ShipTexture(RING_DASHED, Shape::DashedRing) ||
        !ShipTexture(BLOB, Shape::Blob) || !ShipEffects()) {
        *error = "cannot store the textures";
        return false;
    }
    return true;
}

// Turns the world description into a map file in the folder and returns its path. It runs before
// any context or archive exists, so a bad world can end the demo with nothing but the folder to
// remove.
bool WriteWorld(const AvDemoOptions &o, const std::string &folder, std::string *path, std::string *error) {
    std::string file = o.world;
    // The length test must come first, since size() - 4 would wrap for a shorter name. "meadow"
    // does not end in .txt and becomes worldsDir/meadow.txt, or ./meadow.txt when no folder is
    // given.
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".txt") != 0)
        file = (o.worldsDir.empty() ? std::string(".") : o.worldsDir) + "/" + o.world + ".txt";
    MapGenWorld world;
    if (!MapGenReadWorld(file, &world, error)) return false;
    const MapGenBytes bytes = MapGenWriteWorld(world, u"avdemo.map", nullptr, error);
    if (bytes.empty()) {
        // Keeps the writer's own message if it gave one and fills in a general one otherwise, so a
        // failure is not silent.
        if (error->empty()) *error = "the world does not write";
        return false;
    }
    *path = folder + "/avdemo.map";
    if (!ToolWriteFile(path->c_str(), bytes.data(), (u32)bytes.size())) {
        *error = "cannot write " + *path;
        return false;
    }
    return true;
}

// A simulated agent of the definition at the point, facing (dx, dy).
void MakeAgent(u32 id, u32 def, f32 x, f32 y, f32 dx, f32 dy) {
    // The record is made of 32-bit words, so floats are stored as their bits. Words not set below
    // stay 0.
    u32 record[29] = {};
    record[0] = 32;
    record[1] = id;
    record[3] = def;
    record[5] = AgentFloatBits(x);
    record[6] = AgentFloatBits(y);
    record[8] = AgentFloatBits(dx);
    record[9] = AgentFloatBits(dy);
    record[10] = 1;
    record[11] = AgentFloatBits(150);
    record[12] = AgentFloatBits(1);
    record[13] = AgentFloatBits(20);
    AgentMsgCreate(record, nullptr);
}

// What the demo drives while the map runs.
class Demo {
public:
    explicit Demo(const AvDemoOptions &o) : m_o(o) {}

    bool Start(std::string *error) {
        (void)error;
        // Seeding comes before any agent is placed, because MakeChar, MakeItems and Walk all draw
        // from this generator and the order of their draws decides the layout.
        RandSeed(m_o.seed, 0);
        CharMonster *monster = CharCliMonsterGrow(CharCliGetContext(), MONSTER_CLASS);
        monster->data[0] = HERO_FILE;
        monster->data[CHAR_DATA_LEVEL] = 10;
        GadgetCliContext *gadgets = GadgetCliGetContext();
        // Emptied first so that the chest becomes entry 0, the index MakeItems passes to
        // AvCreateGadget.
        gadgets->entries.Truncate(0);
        gadgets->entries.Add(GadgetCliEntry{CHEST_FILE, 0, 100, nullptr});
        bool existed = false;
        ItemSetBasic(ITEM_ID, ITEM_FILE, 0, 0, 0, 0, 0, 0, 1, &existed);
        // The definitions must be registered before MakeAgent creates agents that name them.
        AgentRegisterDef(CHAR_DEF, Factory);
        AgentRegisterDef(THING_DEF, Factory);
        AvRegister();
        AvInitialize();
        AvSetPref(AV_PREF_SHADOW, std::min(m_o.shadowLevel, 4u));
        MapRect rect;
        MapGetRect(&rect);
        AgentSetWorldDims(rect.minX, rect.minY, rect.maxX, rect.maxY);
        m_centre = {(rect.minX + rect.maxX) / 2, (rect.minY + rect.maxY) / 2, 0};
        // Agents are placed within this distance of the centre on each axis. A 2000 by 1000 map
        // gives 0.35 * 1000 = 350, while a 4000 by 3000 map would give 1050 and is held to 800.
        m_spread = std::min(800.0f, 0.35f * std::min(rect.maxX - rect.minX, rect.maxY - rect.minY));
        for (u32 id = 1; id <= m_o.agents; ++id) MakeChar(id);
        // Each role is given only if its agent was made: two agents give a viewer and a target but
        // no hovered one.
        if (m_o.agents >= 1) AvSetViewAgent(1);
        if (m_o.agents >= 2) AvSelectAgent(2);
        if (m_o.agents >= 3) AvSetHoverAgent(3);
        if (m_o.items) MakeItems();
        return true;
    }

    // Before the map's update: the game view's update and tick passes (camera, then the agent view).
    void Update(u32 frame, const MathVec3 &eye, const MathVec3 &target) {
        if (m_o.fight) Fight(frame);
        if (m_o.items && frame == 10)
            for (u32 g = 0; g < m_chests; ++g) AvOpenGadget(FIRST_GADGET + g, 0);
        if (!m_o.fight && frame % 30 == 0) Walk();
        if (frame == 0) ModelPreload(CURSOR);
        // Waits one frame, so that the cursor's model has been requested and the view updated once
        // before the cursor is placed beside agent 2.
        if (frame == 1 && m_o.agents >= 2) {
            GrVec3 at;
            if (AvValidate(2) && AvGetAgentPosition(&at, 2)) AvShowTargetCursor({at.x + 40, at.y, at.z}, 0);
        }
        AvSetCamera({eye.x, eye.y, eye.z}, {target.x, target.y, target.z});
        AvUpdate(DT);
    }

    // The render pass after the map's: the agent view's models.
    void Collect(TArray<HGrModel> *models) {
        // The array already holds the map's models, so only the tail added here is counted and
        // captured. The count is overwritten on each call, which leaves Stop with that of the last
        // drawn frame.
        const u32 before = models->Count();
        AvCollectModels(DT, models, nullptr, nullptr);
        m_models = models->Count() - before;
        // Under the camera the frame was set up with (the map captured its own).
        if (m_models) GrModelCaptureViewArray(m_models, models->Ptr() + before);
    }

    void Stop(AvDemoResult *r) {
        r->characters = r->gadgets = r->items = r->drawn = r->dead = r->visibleItems = 0;
        // The records are read before AvShutdown, while the view still holds them.
        TArray<AvAgent *> records;
        ManagerListAgents(&records);
        for (u32 i = 0; i < records.Count(); ++i) {
            AvAgent *a = records[i];
            if (a->m_captureCount) ++r->drawn;
            if (a->m_kind == AV_KIND_CHAR) {
                ++r->characters;
                if (AvChar *c = AvCharFromAgent(a); c && (c->m_viewFlags & AV_CHAR_VIEW_DEAD)) ++r->dead;
            } else if (a->m_kind == AV_KIND_GADGET) {
                ++r->gadgets;
            } else if (a->m_kind == AV_KIND_ITEM) {
                ++r->items;
                if (a->m_flags & AV_ITEM_FLAG_VISIBLE) ++r->visibleItems;
            }
        }
        r->models = m_models;
        GrVec3 at{};
        if (AvValidate(2) && AvGetAgentPosition(&at, 2)) r->targetPosition = {at.x, at.y, at.z};
        AvShutdown();
        // Clears the seams between the view and its neighbours, then the gadget entries and the
        // character context that Start filled, so a later run in the same process does not meet
        // this one's state.
        g_avRecordSeam.Register(nullptr);
        g_avModuleSeam.Register(nullptr);
        g_avMapSeam.Register(nullptr);
        g_gameAvSeam.Register(nullptr);
        g_gameAvCharSeam.Register(nullptr);
        g_gadgetAvSeam.Register(nullptr);
        g_cinematicAvSeam.Register(nullptr);
        GadgetCliGetContext()->entries.Truncate(0);
        CharCliContextReset();
    }

    u32 Models() const { return m_models; }

private:
    // Divides a 32-bit draw by 2^32 to get a value from 0 to 1; callers use 2 * Random() - 1 for
    // an offset to either side.
    f32 Random() { return (f32)RandNext() / 4294967296.0f; }

    void MakeChar(u32 id) {
        f32 x, y, dx = 1, dy = 0;
        if (m_o.fight) {
            // Pairs a few steps apart, facing one another, in rows across the middle.
            const u32 pair = (id - 1) / 2, columns = std::max(1u, (u32)std::sqrt((f32)(m_o.agents / 2 + 1)));
            const f32 step = 2 * m_spread / (f32)(columns + 1);
            x = m_centre.x - m_spread + step * (f32)(pair % columns + 1);
            y = m_centre.y - m_spread + step * (f32)(pair / columns + 1);
            const bool second = (id & 1) == 0;
            // Partners stand 70 apart: the odd id on the left facing right, the even id on the
            // right facing left.
            x += second ? 35.0f : -35.0f;
            dx = second ? -1.0f : 1.0f;
        } else {
            x = m_centre.x + (2 * Random() - 1) * m_spread;
            y = m_centre.y + (2 * Random() - 1) * m_spread;
        }
        MakeAgent(id, CHAR_DEF, x, y, dx, dy);
        AvCreateChar(id, CHAR_CLASS_MONSTER_BASE | MONSTER_CLASS);
        // Allies and foes by turn: the rings and bars show the marker colours.
        if (id % 2 == 0) AvSetCharAllegiance(id, 3);
        if (m_o.fight) AvSetCharAttackSpeed(id, 0.6f, 1.0f);
    }

    void Walk() {
        for (u32 id = 1; id <= m_o.agents; ++id) {
            if (!AgentExists(id)) continue;
            const MapPoint to{m_centre.x + (2 * Random() - 1) * m_spread,
                              m_centre.y + (2 * Random() - 1) * m_spread, 0, nullptr};
            AgentMoveTo(id, to, 1.0f, 0, 0);
        }
    }

    // Every pair fights: the first swings every two thirds of a second and wounds the second; every third
    // pair shoots instead; the third blow kills the second (which lets its item fall).
    void Fight(u32 frame) {
        if (frame % 20 != 2) return;
        // Goes by pairs, so with an odd number of agents the last one has no partner and takes no
        // part.
        for (u32 a = 1; a + 1 <= m_o.agents; a += 2) {
            const u32 b = a + 1;
            AvCharStatus health{};
            AvGetCharStatus(b, &health);
            if (health.flags & AV_CHAR_STATUS_DEAD) continue;
            // Pairs count from 0 here: a = 1 and a = 3 give 0 and 1 and swing, a = 5 gives 2 and
            // shoots.
            if ((a / 2) % 3 == 2) {
                GrVec3 at{};
                AvGetAgentPosition(&at, b);
                f32 x = at.x, y = at.y;
                // The projectile's target point is passed as raw float bits, and a height of 0 has
                // all bits zero.
                u32 bits[3];
                std::memcpy(&bits[0], &x, 4);
                std::memcpy(&bits[1], &y, 4);
                bits[2] = 0;
                AvQueueCharProjectile(a, bits, 0.6f, EFFECT_ARROW, 0);
            } else {
                AvQueueCharAttack(a, b, 0);
            }
            // The damage is applied at once for swings and arrows alike, without waiting for
            // either to land.
            AvDamageChar(b, a, -0.34f, 0, 0);
            if (m_blows.size() <= b) m_blows.resize(b + 1, 0);
            // This counter decides the death, not the health. Blows come at frames 2, 22 and 42,
            // so the third just fits into the default 45 frames.
            if (++m_blows[b] == 3) {
                if (m_o.items) {
                    const u32 item = FIRST_ITEM + 500 + b;
                    GrVec3 at{};
                    AvGetAgentPosition(&at, b);
                    MakeAgent(item, THING_DEF, at.x, at.y + 20, 1, 0);
                    // The item's agent must exist first; its source is then named before the item
                    // view is created, the same order as in MakeItems.
                    AvDropItemFrom(item, b);
                    AvCreateItem(item, ITEM_ID);
                }
                AvSetCharStatus(b, AV_CHAR_STATUS_DEAD);
            }
        }
    }

    // A chest for every ten characters with two items waiting in it, and a loose item beside each chest.
    void MakeItems() {
        // Stays 0 when items are off. 100 agents give 10 chests, and fewer than 10 agents still
        // give one.
        m_chests = std::max(1u, m_o.agents / 10);
        u32 item = FIRST_ITEM;
        for (u32 g = 0; g < m_chests; ++g) {
            const f32 x = m_centre.x + (2 * Random() - 1) * m_spread * 0.8f;
            const f32 y = m_centre.y + (2 * Random() - 1) * m_spread * 0.8f;
            MakeAgent(FIRST_GADGET + g, THING_DEF, x, y, 0, -1);
            AvCreateGadget(FIRST_GADGET + g, 0);
            // Each chest uses three ids in a row: the first chest has 6000 and 6001 inside and
            // 6002 loose, and the next starts at 6003. The two inside lie 30 to either side of the
            // chest's x.
            for (u32 k = 0; k < 2; ++k, ++item) {
                MakeAgent(item, THING_DEF, x - 30 + 60 * (f32)k, y - 60, 1, 0);
                AvDropItemFrom(item, FIRST_GADGET + g);
                AvCreateItem(item, ITEM_ID);
            }
            MakeAgent(item, THING_DEF, x + 90, y, 1, 0);
            AvCreateItem(item++, ITEM_ID);
        }
    }

    // Held by reference, so the options must outlive the demo; AvDemoRun's caller keeps them for
    // the whole call.
    const AvDemoOptions &m_o;
    MathVec3 m_centre{};
    f32 m_spread = 600;
    u32 m_chests = 0;
    u32 m_models = 0;
    std::vector<u32> m_blows; // blows taken, by agent: the third kills
};

// Owns the temporary folder. mkdtemp fills in the pattern in place, which is why it is a local
// array, and an empty path tells the caller that it failed.
struct Folder {
    std::string path;
    Folder() {
        char pattern[] = "/tmp/tn-avdemo-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    // Runs when AvDemoRun returns, after the archive inside the folder has been closed, and also
    // on its early returns.
    ~Folder() {
        if (path.empty()) return;
        const std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str())) {
        }
    }
};

} // namespace

AvDemoResult AvDemoRun(const AvDemoOptions &o, FILE *report) {
    AvDemoResult result;
    Folder folder;
    if (folder.path.empty()) {
        result.error = "cannot make a temporary folder";
        return result;
    }
    std::string mapPath;
    if (!WriteWorld(o, folder.path, &mapPath, &result.error)) return result;

    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetContextClock(TimeSecondsToFileTime(1000000000), 1000);
    const std::string archivePath = folder.path + "/content.arc";
    // Widening character by character is enough because the path is the ASCII pattern above plus a
    // fixed name.
    const std::u16string wide(archivePath.begin(), archivePath.end());
    // The archive is opened and made the default with no context current, and the context is put
    // back afterwards. The teardown clears the default in the same way.
    PropContextSet(nullptr);
    HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (archive) ArchiveSetDefault(archive);
    PropContextSet(context);

    MapRunRegister();
    GrMaterialFileRegister();
    ModelSystemRegister();
    Demo demo(o);
    MapRunOptions run;
    run.map = mapPath;
    run.frames = o.frames;
    run.width = o.width;
    run.height = o.height;
    run.plainTerrain = true;
    run.fixed = true;
    run.drawEveryFrame = false;
    if (o.fixedCamera) {
        run.eye = o.eye;
        run.target = o.target;
    }
    bool started = false;
    // The callbacks capture locals by reference, which holds because they are used during the
    // MapRun call below. A missing archive is reported here, where a failed start ends the run
    // with a message.
    run.onStart = [&](std::string *error) {
        if (!archive) {
            *error = "cannot open the content archive";
            return false;
        }
        if (!WriteContent(error)) return false;
        // The effects table is read back from the archive, so WriteContent has to come first.
        ModelEffectsLoad(EFFECTS_FILE, nullptr);
        if (!o.fixedCamera) {
            // From the south, above, over the middle of the map.
            MapRect rect;
            MapGetRect(&rect);
            const f32 cx = (rect.minX + rect.maxX) / 2, cy = (rect.minY + rect.maxY) / 2;
            // The same formula as m_spread in Demo::Start; change both together or the view no
            // longer fits the agents. At 800 the eye is 1920 south of the centre and 1040 up, as
            // height is negative z.
            const f32 spread =
                std::min(800.0f, 0.35f * std::min(rect.maxX - rect.minX, rect.maxY - rect.minY));
            run.eye = {cx, cy - 2.4f * spread, -1.3f * spread};
            run.target = {cx, cy - 0.2f * spread, 0};
        }
        started = demo.Start(error);
        return started;
    };
    run.onUpdate = [&](u32 frame, f32, const MathVec3 &eye, const MathVec3 &target) {
        demo.Update(frame, eye, target);
    };
    run.onFrame = [&](u32 frame, f32, const MathVec3 &, const MathVec3 &, TArray<HGrModel> *models) {
        demo.Collect(models);
        if (report) fprintf(report, "frame %u: agent models %u\n", frame, demo.Models());
    };
    run.onStop = [&] {
        demo.Stop(&result);
        ModelEffectsDestroyAll();
    };
    // The fixed camera is read when the run starts: the view over the agents is set by onStart before the
    // first frame reads it.
    const MapRunResult r = MapRun(run, nullptr);
    // Both are needed: the run must finish well and the demo itself must have started.
    result.ok = r.ok && started;
    if (!r.ok && result.error.empty()) result.error = r.error;
    result.pixels = r.pixels;
    result.clearColor = r.clearColor;

    // The default is cleared before the archive's handle is closed, so it does not name a closed
    // archive. The context is destroyed last, once it is no longer current.
    PropContextSet(nullptr);
    ArchiveSetDefault(nullptr);
    PropContextSet(context);
    if (archive) HandleClose(archive);
    ExeFileWaitAllClosed();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return result;
}
