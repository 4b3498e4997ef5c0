#include "tools/constgen/cgmodel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace cg {

namespace {

constexpr u32 TEXT_NONE = 100298;
constexpr u32 FIRST_SYNTHETIC_TEXT = 3000;
constexpr u32 FIRST_SYNTHETIC_FILE = 200000;

} // namespace

std::string Line::Where() const {
    return file + ":" + std::to_string(number) + ": ";
}

void Line::Refuse(const std::string &why) const {
    throw Refusal(Where() + why);
}

double Line::Num(u32 index) const {
    if (index >= tokens.size())
        Refuse("'" + key + "' needs more than " + std::to_string(tokens.size()) + " values");
    const std::string &t = tokens[index];
    char *end = nullptr;
    double v;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        v = (double)std::strtoull(t.c_str(), &end, 16);
    else
        v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end) Refuse("'" + t + "' is not a number");
    return v;
}

u32 Line::U(u32 index) const {
    double v = Num(index);
    if (v < 0 || v > 4294967295.0 || v != std::floor(v))
        Refuse("'" + tokens[index] + "' is not an unsigned value");
    return (u32)v;
}

std::vector<u32> Line::Us(u32 first) const {
    std::vector<u32> out;
    for (u32 i = first; i < tokens.size(); ++i) out.push_back(U(i));
    return out;
}

std::vector<double> Line::Nums(u32 first) const {
    std::vector<double> out;
    for (u32 i = first; i < tokens.size(); ++i) out.push_back(Num(i));
    return out;
}

const Line &Line::Expect(u32 count) const {
    if (tokens.size() != count)
        Refuse("'" + key + "' has " + std::to_string(tokens.size()) + " values, not " +
               std::to_string(count));
    return *this;
}

void DataFile::Read(const std::string &path) {
    m_path = path;
    std::ifstream in(path);
    if (!in) throw Refusal(path + ": cannot be read");
    std::string text;
    std::string name = path.substr(path.find_last_of('/') + 1);
    for (int number = 1; std::getline(in, text); ++number) {
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        Line line;
        line.file = name;
        line.number = number;
        if (!(words >> line.key)) continue;
        for (std::string word; words >> word;) line.tokens.push_back(word);
        m_lines.push_back(line);
    }
}

void DataFile::AddNumbers(std::set<u32> *numbers) const {
    for (const Line &line : m_lines) {
        // A manifest's listed files name content files, not values the generator could give out again.
        if (line.key == "manifestfile") continue;
        for (const std::string &token : line.tokens) {
            char *end = nullptr;
            unsigned long long v = std::strtoull(token.c_str(), &end, 0);
            if (!token.empty() && std::isdigit((unsigned char)token[0]) && !*end && v <= 0xFFFFFFFFull)
                numbers->insert((u32)v);
        }
    }
}

std::vector<const Line *> DataFile::All(const std::string &key) const {
    std::vector<const Line *> out;
    for (const Line &line : m_lines)
        if (line.key == key) out.push_back(&line);
    return out;
}

const Line &DataFile::One(const std::string &key) const {
    std::vector<const Line *> lines = All(key);
    if (lines.empty()) throw Refusal(m_path + ": no '" + key + "' line");
    if (lines.size() > 1) lines[1]->Refuse("'" + key + "' given twice");
    return *lines[0];
}

const Line &DataFile::Find(const std::string &key, u32 first) const {
    const Line *found = nullptr;
    for (const Line *line : All(key)) {
        if (line->U(0) != first) continue;
        if (found) line->Refuse("'" + key + " " + std::to_string(first) + "' given twice");
        found = line;
    }
    if (!found) throw Refusal(m_path + ": no '" + key + " " + std::to_string(first) + "' line");
    return *found;
}

Row &Row::N(const char *name, double v, Kind kind) {
    Val &val = m_vals.emplace_back();
    val.name = name;
    val.kind = kind;
    val.num = v;
    return *this;
}

Row &Row::A(const char *name, std::vector<double> v, Kind kind, std::initializer_list<u32> shape) {
    Val &val = m_vals.emplace_back();
    val.name = name;
    val.kind = kind;
    val.nums = std::move(v);
    if (shape.size() == 0) val.shape[val.dims++] = (u32)val.nums.size();
    for (u32 extent : shape) val.shape[val.dims++] = extent;
    return *this;
}

Row &Row::R(const char *name, const std::string &raw) {
    Val &val = m_vals.emplace_back();
    val.name = name;
    val.kind = Kind::Raw;
    val.raw = raw;
    return *this;
}

const Val &Row::Get(const std::string &name) const {
    for (const Val &v : m_vals)
        if (name == v.name) return v;
    throw std::logic_error("no field " + name);
}

Rng::Rng(u64 seed, const std::string &salt) : m_state(seed * 0x9E3779B97F4A7C15ull) {
    for (char c : salt) m_state = (m_state ^ (u64)(unsigned char)c) * 0x100000001B3ull;
}

u32 Rng::Next() {
    u64 z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (u32)((z ^ (z >> 31)) >> 32);
}

void Model::ReadData(const std::string &folder) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) throw Refusal(folder + ": no such data folder");
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) m_data[name.substr(0, name.size() - 4)].Read(folder + "/" + name);
    // Every whole number the data files hold may be a given text or file id: synthetic ids keep clear of
    // all of them, so that one pass over the data hands out ids that never meet a given one.
    for (const auto &[name, file] : m_data) file.AddNumbers(&m_reserved);
}

const DataFile &Model::D(const std::string &name) const {
    auto found = m_data.find(name);
    if (found == m_data.end()) throw Refusal("the data file " + name + ".txt is missing");
    return found->second;
}

Table &Model::Add(const std::string &file, const std::string &ctype, const std::string &name, bool scalar) {
    m_tables.push_back({file, ctype, name, scalar, {}});
    return m_tables.back();
}

Table &Model::Scalars(const std::string &file, const std::string &ctype, const std::string &name,
                      const std::vector<u32> &values, Kind kind) {
    Table &table = Add(file, ctype, name, true);
    for (u32 v : values) PushRow(table.rows, Row().N("value", v, kind));
    return table;
}

const Table *Model::Find(const std::string &name) const {
    for (const Table &table : m_tables)
        if (table.name == name || table.name == "s_" + name) return &table;
    return nullptr;
}

u32 Model::GivenText(u32 id) {
    if (id != TEXT_NONE) m_reserved.insert(id);
    return id;
}

u32 Model::GivenFile(u32 id) {
    if (id) m_reserved.insert(id);
    return id;
}

u32 Model::NewTexts(u32 count) {
    for (;;) {
        u32 first = m_nextText;
        bool free = true;
        for (u32 i = 0; i < count && free; ++i) free = !m_reserved.count(first + i);
        if (first + count > TEXT_NONE) throw Refusal("the synthetic texts do not fit below the no-text id");
        if (free) {
            m_nextText = first + count;
            return first;
        }
        ++m_nextText;
    }
}

u32 Model::NewFile() {
    while (m_reserved.count(m_nextFile)) ++m_nextFile;
    return m_nextFile++;
}

void Model::Build() {
    m_nextText = FIRST_SYNTHETIC_TEXT;
    m_nextFile = FIRST_SYNTHETIC_FILE;
    BuildTables();
}

namespace {

std::string FormatNumber(double v, Kind kind) {
    char buffer[64];
    if (kind == Kind::Float) {
        std::snprintf(buffer, sizeof buffer, "%.9g", v);
        std::string s = buffer;
        if (s.find_first_of(".en") == std::string::npos) s += ".0";
        return s + "f";
    }
    if (kind == Kind::Hex) {
        std::snprintf(buffer, sizeof buffer, "0x%llX", (unsigned long long)v);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%lld", (long long)v);
    return buffer;
}

// Nested braces over the value's shape.
void FormatArray(std::string &out, const Val &val, u32 dim, size_t &at) {
    out += "{";
    for (u32 i = 0; i < val.shape[dim]; ++i) {
        if (i) out += ", ";
        if (dim + 1 < val.dims)
            FormatArray(out, val, dim + 1, at);
        else
            out += FormatNumber(val.nums[at++], val.kind);
    }
    out += "}";
}

std::string FormatVal(const Val &val) {
    if (val.kind == Kind::Raw) return val.raw;
    if (!val.dims) return FormatNumber(val.num, val.kind);
    std::string out;
    size_t at = 0;
    FormatArray(out, val, 0, at);
    return out;
}

const char *const NOTICE =
    "// Generated by tools/constgen from game/const/data; do not edit.\n"
    "// SYNTHETIC DATA: the values the game's tables are known to hold come from the data files; every "
    "other\n"
    "// row and value is synthetic, made from a fixed seed so that it keeps the tables' stated rules. They\n"
    "// stand in for the game's own content until that content exists.\n";

void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw Refusal(path + ": cannot be written");
}

} // namespace

void Emit(const Model &model, const std::string &folder) {
    std::map<std::string, std::string> files;
    std::map<std::pair<int, u32>, std::string> ids; // (0 text, 1 file; id) -> first table
    for (const Table &table : model.m_tables) {
        std::string &out = files[table.file];
        out += "\nstatic constexpr " + table.ctype + " " + table.name + "[] = {\n";
        for (const Row &row : table.rows) {
            out += "    ";
            if (table.scalar) {
                out += FormatVal(row.m_vals[0]);
            } else {
                out += "{";
                for (size_t i = 0; i < row.m_vals.size(); ++i)
                    out += (i ? ", " : "") + FormatVal(row.m_vals[i]);
                out += "}";
            }
            out += ",\n";
            for (const Val &val : row.m_vals) {
                if (val.kind != Kind::Text && val.kind != Kind::File) continue;
                for (double v : !val.dims ? std::vector<double>{val.num} : val.nums) {
                    u32 id = (u32)v;
                    if (val.kind == Kind::Text ? id == TEXT_NONE : id == 0) continue;
                    ids.emplace(std::make_pair(val.kind == Kind::Text ? 0 : 1, id), table.name);
                }
            }
        }
        out += "};\n";
    }
    std::string header = std::string("// The generated constant tables' common header.\n") + NOTICE +
                         "#pragma once\n\n#define CONSTGEN_SEED " + std::to_string(model.m_seed) + "u\n";
    header += "#define CONSTGEN_SYNTHETIC 1\n";
    WriteFile(folder + "/constgen.h", header);
    for (const auto &[file, body] : files)
        WriteFile(folder + "/" + file + ".inc", std::string(NOTICE) + "#include \"constgen.h\"\n" + body);
    std::string listing =
        "# The text and archive file ids the generated constant tables use (synthetic data).\n"
        "# kind id first-table\n";
    for (const auto &[key, table] : ids)
        listing +=
            std::string(key.first ? "file " : "text ") + std::to_string(key.second) + " " + table + "\n";
    WriteFile(folder + "/constids.txt", listing);
}

bool Show(const Model &model, const std::string &name, u32 row) {
    const Table *table = model.Find(name);
    if (!table || row >= table->rows.size()) return false;
    std::printf("%s[%u] (%s, synthetic where the data files give no value)\n", table->name.c_str(), row,
                table->ctype.c_str());
    for (const Val &val : table->rows[row].m_vals)
        std::printf("  %-18s %s\n", val.name, FormatVal(val).c_str());
    return true;
}

} // namespace cg
