// cinetool: cinematic scripts as text, built into the byte form the game server sends, and played.
//
//   cinetool build SCRIPT.txt OUT.cine
//   cinetool play SCRIPT [--dt SECONDS] [--seconds SECONDS] [--tracks N,N...]
//
// play takes the byte form or a text script (built first).
// A text script: "grouped 0" or "grouped 1" first (whether statements carry a group byte), then one statement
// a line: CODE [GROUP] TRACK TIME_MS VALUE... (statements 8 and 9, which define position tokens, have no
// group, track or time: 8 TOKEN X Y Z, 9 TOKEN X Y). Values are numbers (negative for the signed angle
// fields) or "quoted text" for string fields; # starts a comment. build checks every line against the
// statement table and writes the bytes.
//
// play starts the script with the game camera at (1000, 0, 500) looking at the origin, starts the tracks
// (default: 0 and 1) at its start and prints one line per frame of --dt seconds (default 0.1) for --seconds
// (default: until no key or action is left, at most 60): "t=T pos=X,Y,Z look=X,Y,Z fov=DEGREES".
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/world/cinematic/cicliscript.h"
#include "game/world/cinematic/cicommand.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage() {
    fprintf(stderr, "usage: cinetool build SCRIPT.txt OUT.cine\n"
                    "       cinetool play OUT.cine [--dt SECONDS] [--seconds SECONDS] [--tracks N,N...]\n");
    return 2;
}

// Splits a line into words; quoted text stays one word (with its quotes).
std::vector<std::string> Words(const std::string &line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (isspace((unsigned char)line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        size_t start = i;
        if (line[i] == '"') {
            i = line.find('"', i + 1);
            if (i == std::string::npos) return {"\""}; // unterminated: refused by the caller
            ++i;
        } else {
            while (i < line.size() && !isspace((unsigned char)line[i])) ++i;
        }
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool Number(const std::string &word, long long min, long long max, long long *out) {
    char *end;
    long long v = strtoll(word.c_str(), &end, 0);
    if (word.empty() || *end || v < min || v > max) return false;
    *out = v;
    return true;
}

void Put(std::vector<u8> *out, u32 value, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i) out->push_back((u8)(value >> (8 * i)));
}

// The bytes of a text script; false (said on stderr) for a line that does not fit the statement table.
bool Compile(const char *in, std::vector<u8> &out) {
    std::ifstream file(in);
    if (!file) {
        fprintf(stderr, "%s: cannot read\n", in);
        return false;
    }
    bool grouped = false, header = false;
    std::string line;
    for (u32 lineNo = 1; std::getline(file, line); ++lineNo) {
        std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        auto fail = [&](const char *why) {
            fprintf(stderr, "%s:%u: %s\n", in, lineNo, why);
            return false;
        };
        if (!header) {
            if (w.size() != 2 || w[0] != "grouped" || (w[1] != "0" && w[1] != "1"))
                return fail("the first line is \"grouped 0\" or \"grouped 1\"");
            grouped = w[1] == "1";
            out.push_back(grouped);
            header = true;
            continue;
        }
        long long code;
        if (!Number(w[0], 1, CINE_STATEMENTS - 1, &code) || !CineGetStatementDef((u32)code).defined)
            return fail("no such statement");
        const CineStatementDef &def = CineGetStatementDef((u32)code);
        size_t at = 1;
        out.push_back((u8)code);
        if (def.head) {
            long long group = 0, track, ms;
            if (grouped && (at >= w.size() || !Number(w[at++], 0, 255, &group))) return fail("bad group");
            if (at >= w.size() || !Number(w[at++], 0, 255, &track)) return fail("bad track");
            if (at >= w.size() || !Number(w[at++], 0, 0xFFFFFFFFll, &ms)) return fail("bad time");
            if (grouped) out.push_back((u8)group);
            out.push_back((u8)track);
            Put(&out, (u32)ms, 4);
        }
        if (w.size() - at != def.count) return fail("wrong number of values");
        for (u32 i = 0; i < def.count; ++i, ++at) {
            const CineField &f = def.fields[i];
            if (f.type == CINE_STRING) {
                if (w[at].size() < 2 || w[at][0] != '"') return fail("a quoted text is expected");
                for (size_t c = 1; c + 1 < w[at].size(); ++c) Put(&out, (unsigned char)w[at][c], 2);
                Put(&out, 0, 2);
                continue;
            }
            long long v;
            long long lo =
                f.convert == CINE_RAW || f.convert == CINE_DISTANCE ? 0 : -(1ll << (8 * f.type - 1));
            long long hi = (1ll << (8 * f.type)) - 1;
            if (f.convert == CINE_INT_FLOAT) lo = -(1ll << 31);
            if (!Number(w[at], lo, hi, &v)) return fail("value out of range");
            Put(&out, (u32)v, f.type);
        }
    }
    if (!header) {
        fprintf(stderr, "%s: empty script\n", in);
        return false;
    }
    return true;
}

int Build(const char *in, const char *outPath) {
    std::vector<u8> out;
    if (!Compile(in, out)) return 1;
    std::ofstream o(outPath, std::ios::binary);
    o.write((const char *)out.data(), (std::streamsize)out.size());
    if (!o) {
        fprintf(stderr, "%s: cannot write\n", outPath);
        return 1;
    }
    printf("%zu bytes\n", out.size());
    return 0;
}

// The game view's camera for the script's start.
i32 GameView(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId != UI_MSG_CINEMATIC_CAMERA) return FrameCallBaseProc(hdr, data, out);
    auto *m = (const UiMsgCinematicCamera *)data;
    m->position[0] = 1000;
    m->position[1] = 0;
    m->position[2] = 500;
    m->lookAt[0] = m->lookAt[1] = m->lookAt[2] = 0;
    *m->fov = 1.308997f;
    return 0;
}

int Play(int argc, char **argv) {
    float dt = 0.1f, seconds = 0;
    std::vector<u32> tracks = {0, 1};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        if (arg == "--dt")
            dt = strtof(argv[++i], nullptr);
        else if (arg == "--seconds")
            seconds = strtof(argv[++i], nullptr);
        else if (arg == "--tracks") {
            tracks.clear();
            std::stringstream list(argv[++i]);
            for (std::string t; std::getline(list, t, ',');)
                tracks.push_back((u32)strtoul(t.c_str(), nullptr, 0));
        } else
            return Usage();
    }
    if (!(dt > 0 && dt <= 10) || !(seconds >= 0 && seconds <= 3600)) return Usage();
    std::ifstream file(argv[0], std::ios::binary);
    if (!file) {
        fprintf(stderr, "%s: cannot read\n", argv[0]);
        return 1;
    }
    std::vector<u8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A text script is built first.
    if (bytes.size() >= 7 && !memcmp(bytes.data(), "grouped", 7)) {
        bytes.clear();
        if (!Compile(argv[0], bytes)) return 1;
    }

    PropContext *context = PropContextCreate(0);
    PropContextSet(context);
    FrameCoreStartup(800, 600, 1);
    u32 view = FrameCreate(0, 0, 1, GameView, nullptr, nullptr);
    FrameRegisterMessage(view, UI_MSG_CINEMATIC_CAMERA);
    {
        CinematicScript script(bytes.data(), (u32)bytes.size());
        script.Start();
        for (u32 t : tracks) script.StartTrack(t);
        const float limit = seconds > 0 ? seconds : 60;
        for (float t = 0; t <= limit + 1e-4f; t += dt) {
            script.Advance(t == 0 ? 0 : dt);
            float pos[3], look[3], fov;
            script.GetCamera(pos, look, &fov);
            printf("t=%.2f pos=%.1f,%.1f,%.1f look=%.1f,%.1f,%.1f fov=%.1f\n", (double)script.Time(),
                   (double)pos[0], (double)pos[1], (double)pos[2], (double)look[0], (double)look[1],
                   (double)look[2], (double)(fov * 180 / 3.14159265f));
            if (seconds == 0 && !script.ActionsPending() && !script.KeysAhead()) break;
        }
        script.Stop();
    }
    FrameCoreShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 4 && !strcmp(argv[1], "build") && argc == 4) return Build(argv[2], argv[3]);
    if (argc >= 3 && !strcmp(argv[1], "play")) return Play(argc - 2, argv + 2);
    return Usage();
}
