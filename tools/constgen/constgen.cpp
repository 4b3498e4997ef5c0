// constgen: builds the game's constant tables from the data files in game/const/data.
//   constgen [--data FOLDER] --out FOLDER        writes the tables (one include file per source file),
//                                                constgen.h and the id listing constids.txt
//   constgen [--data FOLDER] --check             checks the data files only
//   constgen [--data FOLDER] --show TABLE ROW    prints a row (TABLE with or without its "s_")
//   constgen [--data FOLDER] --deck PROFESSION SEED [SIZE]
//                                                prints the sealed deck the tables build
// A data file whose counts or known values differ is refused: the reason goes to standard error and the
// exit code is 1.
#include "game/const/programmer/constsealeddeck.h"
#include "tools/constgen/cgmodel.h"
#include "tools/toolargs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef TN_CONST_DATA_DIR
#define TN_CONST_DATA_DIR "game/const/data"
#endif

namespace {

int Usage() {
    std::fprintf(stderr, "usage: constgen [--data FOLDER] (--out FOLDER | --check | --show TABLE ROW | "
                         "--deck PROFESSION SEED [SIZE])\n");
    return 2;
}

bool ParseU32(const char *text, cg::u32 *value) {
    return ToolParseNumber(text, 0, 0xFFFFFFFF, value);
}

int PrintDeck(const cg::Model &model, cg::u32 profession, cg::u32 seed, cg::u32 size) {
    ConstSealedDeckProfession professions[CHAR_PROFESSIONS] = {};
    for (cg::u32 p = 0; p < CHAR_PROFESSIONS; ++p) {
        const cg::SealedPools &from = model.m_sealed[p];
        ConstSealedDeckProfession &to = professions[p];
        auto pool = [](const std::vector<cg::u32> &v) {
            return ConstSealedDeckPool{v.data(), (u32)v.size()};
        };
        to.fixed = from.fixed.data();
        to.fixedCount = (u32)from.fixed.size();
        to.main = pool(from.main);
        to.pick[0] = pool(from.pick[0]);
        to.pick[1] = pool(from.pick[1]);
        to.extra = pool(from.extra);
        to.mainCount = from.mainCount;
        to.extraCount = from.extraCount;
    }
    ConstSealedDeckPools pools{professions, model.m_sealedCommon.data(), (u32)model.m_sealedCommon.size()};
    TArray<u32> deck;
    ConstSealedDeckBuildFrom(pools, &deck, seed, size, profession, false);
    std::printf("sealed deck of profession %u from seed %u, size %u (main %u, extra %u): %u skills\n",
                profession, seed, size, ConstSealedDeckGetMainCountFrom(pools, size, profession),
                ConstSealedDeckGetExtraCountFrom(pools, size, profession), deck.Count());
    for (u32 i = 0; i < deck.Count(); ++i) std::printf("%u%s", deck[i], i + 1 < deck.Count() ? " " : "\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string data = TN_CONST_DATA_DIR, out, show;
    bool check = false;
    cg::u32 row = 0, profession = 0, seed = 0, size = SEALED_DECK_SIZE;
    bool deck = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--show" && i + 2 < argc) {
            show = argv[++i];
            if (!ParseU32(argv[++i], &row)) return Usage();
        } else if (arg == "--deck" && i + 2 < argc) {
            deck = true;
            if (!ParseU32(argv[++i], &profession) || !ParseU32(argv[++i], &seed)) return Usage();
            if (i + 1 < argc && argv[i + 1][0] != '-' && !ParseU32(argv[++i], &size)) return Usage();
        } else {
            return Usage();
        }
    }
    if ((int)!out.empty() + (int)check + (int)!show.empty() + (int)deck != 1) return Usage();
    if (deck && profession > SEALED_DECK_PROFESSION_ALL) {
        std::fprintf(stderr, "constgen: professions are 0 to %u\n", SEALED_DECK_PROFESSION_ALL);
        return 2;
    }
    cg::Model model;
    try {
        model.ReadData(data);
        model.Build();
        if (!out.empty()) cg::Emit(model, out);
    } catch (const cg::Refusal &refusal) {
        std::fprintf(stderr, "constgen: refused: %s\n", refusal.what());
        return 1;
    }
    if (check) std::printf("constgen: the data files are sound\n");
    if (!show.empty() && !cg::Show(model, show, row)) {
        std::fprintf(stderr, "constgen: no row %u in a table named %s\n", row, show.c_str());
        return 1;
    }
    if (deck) return PrintDeck(model, profession, seed, size);
    return 0;
}
