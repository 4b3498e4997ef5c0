// mdlgen: writes shipped model files from a preset or a JSON description (tools/mdlgen/mdlgenjson.cpp).
//   mdlgen --preset NAME -o OUT      one preset
//   mdlgen --json FILE -o OUT        a JSON description
//   mdlgen --all FOLDER              every preset, as FOLDER/NAME.mdl (folders of the name made)
//   mdlgen --list                    the preset names
#include "tools/mdlgen/mdlgen.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Status 2 means the command line was wrong; failed work ends main with 1 instead.
int Usage() {
    fprintf(stderr, "usage: mdlgen --preset NAME -o OUT | --json FILE -o OUT | --all FOLDER | --list\n");
    return 2;
}

// Builds the whole file in memory before touching path, so a model that fails to build leaves an
// earlier output as it was. It prints its own message, and callers only turn false into an exit
// status.
bool Write(const MdlGenModel &model, const std::string &path) {
    MdlBytes file;
    std::string error;
    if (!MdlGenBuild(model, &file, &error)) {
        fprintf(stderr, "mdlgen: %s: %s\n", model.name.c_str(), error.c_str());
        return false;
    }
    if (!ToolWriteFile(path.c_str(), file.data(), file.size())) {
        fprintf(stderr, "mdlgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::string preset, json, out, all;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        // An option missing its value matches no branch below and ends in Usage.
        const bool more = i + 1 < argc;
        if (!strcmp(argv[i], "--preset") && more) {
            preset = argv[++i];
        } else if (!strcmp(argv[i], "--json") && more) {
            json = argv[++i];
        } else if (!strcmp(argv[i], "-o") && more) {
            out = argv[++i];
        } else if (!strcmp(argv[i], "--all") && more) {
            all = argv[++i];
        } else if (!strcmp(argv[i], "--list")) {
            list = true;
        } else {
            return Usage();
        }
    }
    // --list wins over --all, and --all over the single-model options, which are then ignored.
    if (list) {
        for (const std::string &name : MdlGenPresetNames()) printf("%s\n", name.c_str());
        return 0;
    }
    if (!all.empty()) {
        for (const std::string &name : MdlGenPresetNames()) {
            MdlGenModel model;
            // The result needs no check, as the names come from the same table the lookup uses.
            MdlGenPreset(name, &model);
            const std::filesystem::path path = std::filesystem::path(all) / (name + ".mdl");
            // The error_code overload does not throw; a folder that could not be made shows up as
            // a failed write below.
            std::error_code ignored;
            std::filesystem::create_directories(path.parent_path(), ignored);
            // Stops at the first failure; files already written stay.
            if (!Write(model, path.string())) return 1;
        }
        return 0;
    }
    // Equal emptiness means both sources were given or neither, and exactly one is required.
    if (out.empty() || preset.empty() == json.empty()) return Usage();
    MdlGenModel model;
    if (!preset.empty()) {
        if (!MdlGenPreset(preset, &model)) {
            fprintf(stderr, "mdlgen: no preset %s (--list names them)\n", preset.c_str());
            return 1;
        }
    } else {
        std::string text, error;
        if (!ToolReadFile(json.c_str(), &text)) {
            fprintf(stderr, "mdlgen: cannot read %s\n", json.c_str());
            return 1;
        }
        if (!MdlGenFromJson(text, &model, &error)) {
            fprintf(stderr, "mdlgen: %s: %s\n", json.c_str(), error.c_str());
            return 1;
        }
        // Set after parsing, so it replaces any name left there and Write's build errors point at
        // the JSON file.
        model.name = json;
    }
    return Write(model, out) ? 0 : 1;
}
