// Checks the #include lines of the source tree against the layer matrix (tools/layers/layers.txt): a file
// of a layer may include files of its own layer and of the layers the matrix lets it include, directly or
// through those layers' own rights; no file of a layer may include a file outside every layer, and no
// header may reach itself through its includes.
//
//   layercheck <repository root> [<matrix file>] [--built <folder of generated files>]
//
// Files the build generates (the constant tables' rows, the game channel's tables) are included by their
// path from the root as if they lay in the tree; with --built, an include the tree lacks is looked for at
// the same path in the build's folder of generated files, and belongs to the layer of that path.
// Prints one line per fault and exits with 1 when there is any, 2 when the matrix itself is wrong.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
    std::string name;
    std::vector<std::string> folders;
    std::vector<std::string> allowed; // as written
    std::set<std::string> reach;      // itself and everything it may include
    int line = 0;
};

struct Matrix {
    std::vector<Layer> layers;
    std::map<std::string, size_t> byName;
};

struct Include {
    std::string target; // path from the root
    int line;
};

std::string Trim(const std::string &text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> Words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// One line per layer: "name folder... : layer...". '#' starts a comment.
bool ReadMatrix(const fs::path &file, Matrix *matrix) {
    std::ifstream in(file);
    if (!in) {
        fprintf(stderr, "%s: cannot be read\n", file.c_str());
        return false;
    }
    bool ok = true;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        text = Trim(text.substr(0, text.find('#')));
        if (text.empty()) continue;
        size_t colon = text.find(':');
        std::vector<std::string> head = Words(text.substr(0, colon));
        if (colon == std::string::npos || head.size() < 2) {
            fprintf(stderr, "%s:%d: expected \"layer folder... : layer...\"\n", file.c_str(), number);
            ok = false;
            continue;
        }
        Layer layer;
        layer.name = head[0];
        layer.folders.assign(head.begin() + 1, head.end());
        layer.allowed = Words(text.substr(colon + 1));
        layer.line = number;
        if (matrix->byName.count(layer.name)) {
            fprintf(stderr, "%s:%d: layer %s named twice\n", file.c_str(), number, layer.name.c_str());
            ok = false;
            continue;
        }
        matrix->byName[layer.name] = matrix->layers.size();
        matrix->layers.push_back(layer);
    }
    std::map<std::string, std::string> owners;
    for (Layer &layer : matrix->layers) {
        for (std::string &folder : layer.folders) {
            while (!folder.empty() && folder.back() == '/') folder.pop_back();
            if (!owners.emplace(folder, layer.name).second) {
                fprintf(stderr, "%s:%d: folder %s belongs to %s already\n", file.c_str(), layer.line,
                        folder.c_str(), owners[folder].c_str());
                ok = false;
            }
        }
        for (const std::string &name : layer.allowed) {
            if (!matrix->byName.count(name)) {
                fprintf(stderr, "%s:%d: unknown layer %s\n", file.c_str(), layer.line, name.c_str());
                ok = false;
            }
        }
    }
    if (!ok) return false;
    // What each layer may reach; a layer that reaches itself through another one makes a cycle.
    for (Layer &layer : matrix->layers) {
        std::vector<std::string> work = layer.allowed;
        while (!work.empty()) {
            std::string name = work.back();
            work.pop_back();
            if (!layer.reach.insert(name).second) continue;
            for (const std::string &next : matrix->layers[matrix->byName[name]].allowed) work.push_back(next);
        }
        if (layer.reach.count(layer.name)) {
            fprintf(stderr, "%s:%d: layer %s may include itself through others: a cycle\n", file.c_str(),
                    layer.line, layer.name.c_str());
            ok = false;
        }
        layer.reach.insert(layer.name);
    }
    return ok;
}

// The layer of a path from the root: the one with the longest folder the path lies in; null for none.
const Layer *LayerOf(const Matrix &matrix, const std::string &path) {
    const Layer *found = nullptr;
    size_t longest = 0;
    for (const Layer &layer : matrix.layers) {
        for (const std::string &folder : layer.folders) {
            if (folder.size() > longest && path.size() > folder.size() &&
                path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/') {
                found = &layer;
                longest = folder.size();
            }
        }
    }
    return found;
}

bool IsSource(const fs::path &path) {
    std::string extension = path.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc" ||
           extension == ".inl";
}

// The quoted includes of a file, each resolved from the root first, then from the file's own folder, then
// (when there is one) from the build folder in the same two ways. Unresolvable ones come back as "?name".
std::vector<Include> ReadIncludes(const fs::path &root, const fs::path &built, const std::string &file) {
    std::vector<Include> includes;
    std::ifstream in(root / file);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        std::string line = Trim(text);
        if (line.empty() || line[0] != '#') continue;
        line = Trim(line.substr(1));
        if (line.compare(0, 7, "include") != 0) continue;
        line = Trim(line.substr(7));
        if (line.empty() || line[0] != '"') continue;
        size_t close = line.find('"', 1);
        if (close == std::string::npos) continue;
        std::string name = line.substr(1, close - 1);
        std::string target;
        fs::path local = fs::path(file).parent_path() / name;
        for (const fs::path &base : {root, built}) {
            if (base.empty() || !target.empty()) continue;
            if (fs::is_regular_file(base / name))
                target = fs::path(name).lexically_normal().generic_string();
            else if (fs::is_regular_file(base / local))
                target = local.lexically_normal().generic_string();
        }
        includes.push_back({target.empty() ? "?" + name : target, number});
    }
    return includes;
}

// Reports every header that reaches itself through its includes, once per cycle.
int ReportCycles(const std::map<std::string, std::vector<Include>> &graph) {
    std::map<std::string, int> state; // 0 unseen, 1 on the current path, 2 done
    std::vector<std::string> path;
    int faults = 0;
    // Iterative depth-first walk: (file, index of the next include to follow).
    for (const auto &start : graph) {
        if (state[start.first]) continue;
        std::vector<std::pair<std::string, size_t>> stack{{start.first, 0}};
        state[start.first] = 1;
        path.push_back(start.first);
        while (!stack.empty()) {
            auto &[file, next] = stack.back();
            auto found = graph.find(file);
            if (found == graph.end() || next >= found->second.size()) {
                state[file] = 2;
                path.pop_back();
                stack.pop_back();
                continue;
            }
            const std::string &target = found->second[next++].target;
            if (!graph.count(target)) continue;
            if (state[target] == 1) {
                std::string text;
                for (auto at = std::find(path.begin(), path.end(), target); at != path.end(); ++at)
                    text += *at + " -> ";
                printf("include cycle: %s%s\n", text.c_str(), target.c_str());
                ++faults;
            } else if (!state[target]) {
                state[target] = 1;
                path.push_back(target);
                stack.push_back({target, 0});
            }
        }
    }
    return faults;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args;
    fs::path built;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--built")
            args.push_back(argv[i]);
        else if (i + 1 < argc)
            built = argv[++i];
        else
            usage = true;
    }
    if (usage || args.empty() || args.size() > 2) {
        fprintf(stderr, "usage: %s <repository root> [<matrix file>] [--built <folder of generated files>]\n",
                argv[0]);
        return 2;
    }
    fs::path root = args[0];
    fs::path matrixFile = args.size() > 1 ? fs::path(args[1]) : root / "tools/layers/layers.txt";
    Matrix matrix;
    if (!ReadMatrix(matrixFile, &matrix)) return 2;

    // Every source file below a layer's folder; files elsewhere (tests, tools, benchmarks) are free.
    std::set<std::string> files;
    for (const Layer &layer : matrix.layers) {
        for (const std::string &folder : layer.folders) {
            if (!fs::is_directory(root / folder)) continue;
            for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
                if (entry.is_regular_file() && IsSource(entry.path()))
                    files.insert(entry.path().lexically_relative(root).generic_string());
            }
        }
    }

    int faults = 0;
    std::map<std::string, std::vector<Include>> graph;
    for (const std::string &file : files) {
        const Layer *from = LayerOf(matrix, file);
        std::vector<Include> includes = ReadIncludes(root, built, file);
        for (const Include &include : includes) {
            const char *where = file.c_str();
            if (include.target[0] == '?') {
                printf("%s:%d: includes \"%s\", which is no file of the tree\n", where, include.line,
                       include.target.c_str() + 1);
                ++faults;
                continue;
            }
            const Layer *to = LayerOf(matrix, include.target);
            if (!to) {
                printf("%s:%d: layer %s includes %s, which lies outside every layer\n", where, include.line,
                       from->name.c_str(), include.target.c_str());
                ++faults;
            } else if (!from->reach.count(to->name)) {
                printf("%s:%d: layer %s must not include %s (layer %s)\n", where, include.line,
                       from->name.c_str(), include.target.c_str(), to->name.c_str());
                ++faults;
            }
        }
        graph[file] = includes;
    }
    faults += ReportCycles(graph);
    if (faults) {
        printf("%d include fault%s against %s\n", faults, faults == 1 ? "" : "s", matrixFile.c_str());
        return 1;
    }
    printf("%zu files of %zu layers: every include keeps to the layer order\n", files.size(),
           matrix.layers.size());
    return 0;
}
