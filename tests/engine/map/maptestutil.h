// Shared pieces of the map core's tests: a log capture, a recording table for the model and sound calls,
// and map files built from payloads written by tools/mapgen.
#pragma once

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/sound/sndhooks.h"
#include "tools/mapgen/mapgen.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace maptest {

inline std::string Narrow(const wchar *text) {
    std::string out;
    for (; *text; ++text) out += *text < 0x80 ? (char)*text : '?';
    return out;
}

// The log lines written while it lives (narrow; other characters as '?').
class LogCapture {
public:
    LogCapture() {
        Lines().clear();
        LogSinkAdd(Sink);
    }
    ~LogCapture() { LogSinkRemove(Sink); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static std::vector<std::string> &Lines() {
        static std::vector<std::string> s_lines;
        return s_lines;
    }
    // Lines holding the text.
    static u32 Count(const std::string &text) {
        u32 count = 0;
        for (const std::string &line : Lines()) count += line.find(text) != std::string::npos;
        return count;
    }
    static std::string All() {
        std::string all;
        for (const std::string &line : Lines()) all += line + "\n";
        return all;
    }

private:
    static void Sink(u32, const wchar *text) { Lines().push_back(Narrow(text)); }
};

// The model calls of the map and what it makes the sound system do, as text: "material 1"; "sound stop"
// (every sound stopped, seen as the music's stop) and "sound update" (the frame step, seen as the music's);
// and the playback answer the map gets.
class ExternRecorder {
public:
    explicit ExternRecorder(bool playback = false) {
        Calls().clear();
        Playback() = playback;
        static const MapExternProcs s_procs = [] {
            MapExternProcs procs = g_mapExternSeam.Defaults();
            procs.modelSetMaterialMode = Material;
            return procs;
        }();
        static const MapEventProcs s_events{IsPlayback};
        static const SndMusicProcs s_music = [] {
            SndMusicProcs procs = g_sndMusicSeam.Defaults();
            procs.stopAll = [] { Calls().push_back("sound stop"); };
            procs.update = [] { Calls().push_back("sound update"); };
            return procs;
        }();
        g_mapExternSeam.Register(&s_procs);
        g_mapEventSeam.Register(&s_events);
        g_sndMusicSeam.Register(&s_music);
    }
    ~ExternRecorder() {
        g_mapExternSeam.Register(nullptr);
        g_mapEventSeam.Register(nullptr);
        g_sndMusicSeam.Register(nullptr);
    }
    ExternRecorder(const ExternRecorder &) = delete;
    ExternRecorder &operator=(const ExternRecorder &) = delete;

    static std::vector<std::string> &Calls() {
        static std::vector<std::string> s_calls;
        return s_calls;
    }
    static std::vector<std::string> Take() {
        std::vector<std::string> calls = Calls();
        Calls().clear();
        return calls;
    }

private:
    static bool &Playback() {
        static bool s_playback;
        return s_playback;
    }
    static void Material(u32 on) { Calls().push_back("material " + std::to_string(on)); }
    static int IsPlayback() { return Playback() ? 1 : 0; }
};

// A payload of a component at a stage, as a chunk of a map file.
struct Part {
    u32 component;
    MapGenBytes data;
    u32 stage = MAP_STAGE_BLOAT;
    u32 type = MAP_CHUNK_DATA;
};

inline MapGenBytes MapFile(std::initializer_list<Part> parts, u32 riffType = MAP_RIFF_TYPE_CLIENT) {
    std::vector<MapGenChunk> chunks;
    for (const Part &part : parts)
        chunks.push_back({MapGenChunkId(part.component, part.type, part.stage), part.data});
    return MapGenChunkFile(riffType, chunks);
}

constexpr const wchar *TEST_NAME = u"test.map";

// The parameters of a map of chunksX x chunksY chunks around the origin, keyed by TEST_NAME.
inline MapGenBytes Params(u32 chunksX = 2, u32 chunksY = 2, u32 revision = 3, const u32 *guid = nullptr) {
    static const u32 zero[4] = {0, 0, 0, 0};
    const f32 w = (f32)(chunksX * 3072), h = (f32)(chunksY * 3072);
    return MapGenParamsPayload(-(f32)(chunksX / 2 * 3072), -(f32)(chunksY / 2 * 3072),
                               w - (f32)(chunksX / 2 * 3072), h - (f32)(chunksY / 2 * 3072), revision << 24,
                               guid ? guid : zero, TEST_NAME);
}

// The smallest Bloated map that loads: its header and parameters.
inline MapGenBytes MinimalMap() {
    return MapFile({{MAP_COMPONENT_HEADER, MapGenHeaderPayload()}, {MAP_COMPONENT_MAP_PARAMETERS, Params()}});
}

inline MapData *Load(const MapGenBytes &file, MsProgress *progress = nullptr) {
    MsProgress own;
    MsProgressInit(&own, nullptr, nullptr);
    return MapDataLoad(MAP_TYPE_CLIENT, TEST_NAME, nullptr, (u32)file.size(), file.data(),
                       progress ? progress : &own);
}

inline bool Bloat(const MapGenBytes &file, MapGenBytes *out, u32 stage = MAP_STAGE_BLOAT) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<u8> buffer;
    const bool ok =
        MapDataBloat(TEST_NAME, (u32)file.size(), file.data(), MAP_TYPE_CLIENT, stage, &progress, &buffer);
    out->assign(buffer.Ptr(), buffer.Ptr() + buffer.Count());
    return ok;
}

inline std::string WorldPath(const char *name) {
    return std::string(TN_MAP_WORLDS_DIR) + "/" + name + ".txt";
}

// A world of tools/mapgen/worlds as a Stripped map keyed by the name.
inline MapGenBytes WorldMap(const char *name, const std::u16string &keyName = TEST_NAME) {
    MapGenWorld world;
    std::string error;
    EXPECT_TRUE(MapGenReadWorld(WorldPath(name), &world, &error)) << error;
    return MapGenWriteWorld(world, keyName);
}

} // namespace maptest
