// Checks the #include lines of the source tree against the layer matrix (tools/layers/layers.txt): a file
// of a layer may include files of its own layer and of the layers the matrix lets it include, directly or
// through those layers' own rights; no file of a layer may include a file outside every layer, no header
// may reach itself through its includes, and within one layer the folders keep an order too: no folder
// reaches itself through the folders its files include (a folder includes another when one of its files
// includes one of the other's files; a folder and the folders below it are one module, whose includes
// among themselves make no step).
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
#include <functional>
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

// An include from one folder to another of the same layer, with the first line that makes it.
struct FolderEdge {
    std::string from; // file:line
    std::string target;
};

// The folder a path from the root lies in.
std::string FolderOf(const std::string &path) {
    return fs::path(path).parent_path().generic_string();
}

// Whether folder `inner` lies below folder `outer`.
bool IsWithin(const std::string &inner, const std::string &outer) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
}

// Reports each set of folders of one layer that reach each other through their files' includes, once per
// set (a strongly connected component of the layer's folder graph), with its shortest cycle through the
// first folder of the set and the first include that makes each step. Includes between a folder and one
// below it make no step.
int ReportFolderCycles(const Matrix &matrix, const std::map<std::string, std::vector<Include>> &graph) {
    // Per layer: folder -> folder it includes -> the first include that makes the edge.
    std::map<const Layer *, std::map<std::string, std::map<std::string, FolderEdge>>> layers;
    for (const auto &[file, includes] : graph) {
        const Layer *from = LayerOf(matrix, file);
        for (const Include &include : includes) {
            if (!graph.count(include.target) || LayerOf(matrix, include.target) != from) continue;
            std::string source = FolderOf(file), target = FolderOf(include.target);
            if (source == target || IsWithin(source, target) || IsWithin(target, source)) continue;
            layers[from][source].emplace(
                target, FolderEdge{file + ":" + std::to_string(include.line), include.target});
        }
    }
    int faults = 0;
    for (const auto &entry : layers) {
        const Layer *layer = entry.first;
        const auto &edges = entry.second;
        // Tarjan's strongly connected components, recursive: a layer has a few dozen folders at most.
        std::map<std::string, int> index, low;
        std::set<std::string> onStack;
        std::vector<std::string> stack;
        std::vector<std::set<std::string>> components;
        int counter = 0;
        std::function<void(const std::string &)> visit = [&](const std::string &folder) {
            index[folder] = low[folder] = counter++;
            stack.push_back(folder);
            onStack.insert(folder);
            auto found = edges.find(folder);
            if (found != edges.end()) {
                for (const auto &[next, edge] : found->second) {
                    if (!index.count(next)) {
                        visit(next);
                        low[folder] = std::min(low[folder], low[next]);
                    } else if (onStack.count(next)) {
                        low[folder] = std::min(low[folder], index[next]);
                    }
                }
            }
            if (low[folder] != index[folder]) return;
            std::set<std::string> component;
            std::string member;
            do {
                member = stack.back();
                stack.pop_back();
                onStack.erase(member);
                component.insert(member);
            } while (member != folder);
            if (component.size() > 1) components.push_back(component);
        };
        for (const auto &[folder, next] : edges)
            if (!index.count(folder)) visit(folder);
        std::sort(components.begin(), components.end());
        for (const std::set<std::string> &component : components) {
            // The shortest way from the first folder back to itself inside the component (breadth first).
            const std::string &start = *component.begin();
            std::map<std::string, std::string> parent;
            std::vector<std::string> queue{start};
            std::string last;
            for (size_t at = 0; at < queue.size() && last.empty(); ++at) {
                for (const auto &[next, edge] : edges.at(queue[at])) {
                    if (!component.count(next)) continue;
                    if (next == start) {
                        last = queue[at];
                        break;
                    }
                    if (parent.emplace(next, queue[at]).second) queue.push_back(next);
                }
            }
            std::vector<std::string> cycle{start};
            for (std::string folder = last; folder != start; folder = parent[folder]) cycle.push_back(folder);
            std::reverse(cycle.begin() + 1, cycle.end());
            cycle.push_back(start);
            std::string text;
            for (const std::string &folder : cycle) text += (text.empty() ? "" : " -> ") + folder;
            printf("folder cycle in layer %s: %s\n", layer->name.c_str(), text.c_str());
            for (size_t i = 0; i + 1 < cycle.size(); ++i) {
                const FolderEdge &edge = edges.at(cycle[i]).at(cycle[i + 1]);
                printf("  %s includes %s\n", edge.from.c_str(), edge.target.c_str());
            }
            if (component.size() > cycle.size() - 1) {
                std::string others;
                for (const std::string &folder : component)
                    if (std::find(cycle.begin(), cycle.end(), folder) == cycle.end()) others += " " + folder;
                printf("  also in the same cycle:%s\n", others.c_str());
            }
            ++faults;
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
    faults += ReportFolderCycles(matrix, graph);
    if (faults) {
        printf("%d include fault%s against %s\n", faults, faults == 1 ? "" : "s", matrixFile.c_str());
        return 1;
    }
    printf("%zu files of %zu layers: every include keeps to the layer order\n", files.size(),
           matrix.layers.size());
    return 0;
}
