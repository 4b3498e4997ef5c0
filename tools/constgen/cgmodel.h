// The constant-table generator's model: data files, tables of rows, synthetic ids and refusals.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace cg {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// A data file that the generator refuses: where and why.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One line of a data file: its key and the tokens after it.
struct Line {
    std::string file;
    int number = 0;
    std::string key;
    std::vector<std::string> tokens;

    std::string Where() const;
    [[noreturn]] void Refuse(const std::string &why) const;
    u32 Count() const { return (u32)tokens.size(); }
    double Num(u32 index) const;
    u32 U(u32 index) const;
    std::vector<u32> Us(u32 first = 0) const;
    std::vector<double> Nums(u32 first = 0) const;
    // Refuses the line unless it holds exactly count tokens.
    const Line &Expect(u32 count) const;
};

class DataFile {
public:
    void Read(const std::string &path);
    // Every line of the key, in file order.
    std::vector<const Line *> All(const std::string &key) const;
    // The one line of the key (refused when it is missing or repeated).
    const Line &One(const std::string &key) const;
    // The line of the key whose first token is first.
    const Line &Find(const std::string &key, u32 first) const;
    const std::string &Path() const { return m_path; }
    // Adds every whole number the file holds.
    void AddNumbers(std::set<u32> *numbers) const;

private:
    std::string m_path;
    std::vector<Line> m_lines;
};

enum class Kind { Num, Hex, Float, Text, File, Raw };

// One field of a row: a number, an array of numbers (shape gives its extents), or C++ text (a pointer).
struct Val {
    const char *name = "";
    Kind kind = Kind::Num;
    double num = 0;           // a single value
    std::vector<double> nums; // an array
    u32 shape[4] = {};        // the array's extents, outermost first
    u32 dims = 0;             // 0 for a single value
    std::string raw;
};

struct Row {
    std::vector<Val> m_vals;

    Row() = default;
    // Rows are moved, never copied: the tables are large and the generator runs in every build.
    Row(const Row &) = delete;
    Row(Row &&) = default;
    Row &operator=(Row &&) = default;
    Row &N(const char *name, double v, Kind kind = Kind::Num);
    Row &H(const char *name, u32 v) { return N(name, v, Kind::Hex); }
    Row &F(const char *name, double v) { return N(name, v, Kind::Float); }
    Row &T(const char *name, u32 v) { return N(name, v, Kind::Text); }
    Row &Fi(const char *name, u32 v) { return N(name, v, Kind::File); }
    Row &A(const char *name, std::vector<double> v, Kind kind = Kind::Num,
           std::initializer_list<u32> shape = {});
    Row &R(const char *name, const std::string &raw);
    const Val &Get(const std::string &name) const;
    double Num(const std::string &name) const { return Get(name).num; }
};

struct Table {
    std::string file;    // the generated include file that holds it
    std::string ctype;   // element type
    std::string name;    // s_...
    bool scalar = false; // each row is one value
    std::vector<Row> rows;
};

// Appends a row built as a temporary to a list of rows (a table's among them), taking its values.
inline void PushRow(std::vector<Row> &rows, Row &row) {
    rows.push_back(std::move(row));
}

// Seeded generator of the synthetic rows (splitmix64): one stream per table, the same on every machine.
class Rng {
public:
    Rng(u64 seed, const std::string &salt);
    u32 Next();
    u32 Below(u32 n) { return n ? Next() % n : 0; }
    bool Chance(u32 percent) { return Below(100) < percent; }
    template <typename T> const T &Pick(const std::vector<T> &v) { return v[Below((u32)v.size())]; }
    template <typename T> void Shuffle(std::vector<T> &v) {
        for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[Below((u32)i)]);
    }

private:
    u64 m_state;
};

// Sealed-deck pools of one profession, kept for --deck.
struct SealedPools {
    std::vector<u32> fixed, main, pick[2], extra;
    u32 mainCount = 0, extraCount = 0;
};

class Model {
public:
    std::map<std::string, DataFile> m_data; // by file name without ".txt"
    std::deque<Table> m_tables;             // a deque: references to tables stay valid while others are added
    u64 m_seed = 0;
    SealedPools m_sealed[11];
    std::vector<u32> m_sealedCommon;

    void ReadData(const std::string &folder);
    const DataFile &D(const std::string &name) const;
    Table &Add(const std::string &file, const std::string &ctype, const std::string &name,
               bool scalar = false);
    Table &Scalars(const std::string &file, const std::string &ctype, const std::string &name,
                   const std::vector<u32> &values, Kind kind = Kind::Num);
    const Table *Find(const std::string &name) const;

    // Ids the data files give are kept out of the synthetic ids, which are handed out in order: every whole
    // number the data files hold is reserved when they are read. GivenText and GivenFile mark the values a
    // table takes from the data as ids (and reserve them too).
    u32 GivenText(u32 id);
    u32 GivenFile(u32 id);
    u32 NewTexts(u32 count); // the first of count consecutive free text ids
    u32 NewFile();

    // Builds every table from the data.
    void Build();

private:
    void BuildTables();
    std::set<u32> m_reserved;
    u32 m_nextText = 0, m_nextFile = 0;
};

// Emits the tables: one include file per source file, the header and the id listing.
void Emit(const Model &model, const std::string &folder);
// Prints one row of a table.
bool Show(const Model &model, const std::string &table, u32 row);

} // namespace cg
