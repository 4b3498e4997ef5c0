// Checks that the tree names its frame, control and UI messages: a bare number given as the message of the
// frame system's message calls (FrameSendMessage, FrameSendTextMessage, FrameBroadcastMessage,
// FrameRegisterMessage, FrameUnregisterMessage), a bare number as a case label of a switch on a message id
// (an expression naming msgId) and a message id compared with a bare number are faults. A number that a
// wire or file format fixes stands with a comment on its line that says so (naming the "wire" or the file
// "format"); such a line is let through.
//
//   msgcheck <repository root> [folder...]
//
// The folders (from the root) default to engine, game, app, tools, bench and tests. Prints one line per
// fault and exits with 1 when there is any.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Fault {
    size_t offset;
    std::string what;
};

bool IsWordChar(char c) {
    return std::isalnum((unsigned char)c) || c == '_';
}

// The source with comments, string and character literals blanked (line breaks kept), so that offsets
// and lines stay those of the file.
std::string Blank(const std::string &src) {
    std::string out = src;
    const size_t n = src.size();
    size_t i = 0;
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    while (i < n) {
        const char next = i + 1 < n ? src[i + 1] : 0;
        if (src[i] == '/' && next == '/') {
            size_t end = src.find('\n', i);
            if (end == std::string::npos) end = n;
            blank(i, end);
            i = end;
        } else if (src[i] == '/' && next == '*') {
            size_t end = src.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (src[i] == '"' || (src[i] == '\'' && !(i && std::isxdigit((unsigned char)src[i - 1])))) {
            // A quote after a hex digit is a digit separator, not a character literal.
            const char quote = src[i];
            size_t k = i + 1;
            while (k < n && src[k] != quote && src[k] != '\n') k += src[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The length of a number literal (decimal or hexadecimal, with an optional unsigned suffix) at pos, or 0.
size_t NumberAt(const std::string &code, size_t pos) {
    size_t k = pos;
    if (k >= code.size() || !std::isdigit((unsigned char)code[k])) return 0;
    if (code.compare(k, 2, "0x") == 0 || code.compare(k, 2, "0X") == 0) {
        k += 2;
        while (k < code.size() && std::isxdigit((unsigned char)code[k])) ++k;
    } else {
        while (k < code.size() && std::isdigit((unsigned char)code[k])) ++k;
    }
    if (k < code.size() && (code[k] == 'u' || code[k] == 'U')) ++k;
    if (k < code.size() && (IsWordChar(code[k]) || code[k] == '.')) return 0;
    return k - pos;
}

size_t SkipSpace(const std::string &code, size_t pos) {
    while (pos < code.size() && std::isspace((unsigned char)code[pos])) ++pos;
    return pos;
}

// Whether an argument is nothing but a number, perhaps in parentheses or cast to u32.
bool IsBareNumber(std::string arg) {
    auto trim = [](std::string &s) {
        const size_t b = s.find_first_not_of(" \t\r\n");
        const size_t e = s.find_last_not_of(" \t\r\n");
        s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    };
    trim(arg);
    while (arg.size() > 2 && arg.front() == '(' && arg.back() == ')') {
        arg = arg.substr(1, arg.size() - 2);
        trim(arg);
    }
    if (arg.compare(0, 5, "(u32)") == 0) {
        arg = arg.substr(5);
        trim(arg);
    }
    return !arg.empty() && NumberAt(arg, 0) == arg.size();
}

// The top-level arguments of the call whose '(' is at open.
std::vector<std::string> Arguments(const std::string &code, size_t open) {
    std::vector<std::string> args(1);
    int depth = 0;
    for (size_t k = open + 1; k < code.size(); ++k) {
        const char c = code[k];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) return args;
            --depth;
        }
        if (c == ',' && depth == 0)
            args.emplace_back();
        else
            args.back() += c;
    }
    return args;
}

// Offsets of the whole-word occurrences of word.
std::vector<size_t> Occurrences(const std::string &code, const std::string &word) {
    std::vector<size_t> found;
    for (size_t k = code.find(word); k != std::string::npos; k = code.find(word, k + 1)) {
        if (k && IsWordChar(code[k - 1])) continue;
        if (k + word.size() < code.size() && IsWordChar(code[k + word.size()])) continue;
        found.push_back(k);
    }
    return found;
}

void CheckCalls(const std::string &code, std::vector<Fault> *faults) {
    static const struct {
        const char *name;
        size_t messageArg;
    } calls[] = {{"FrameSendMessage", 1},
                 {"FrameSendTextMessage", 1},
                 {"FrameBroadcastMessage", 0},
                 {"FrameRegisterMessage", 1},
                 {"FrameUnregisterMessage", 1}};
    for (const auto &call : calls) {
        for (size_t at : Occurrences(code, call.name)) {
            const size_t open = SkipSpace(code, at + std::string(call.name).size());
            if (open >= code.size() || code[open] != '(') continue;
            const std::vector<std::string> args = Arguments(code, open);
            if (args.size() > call.messageArg && IsBareNumber(args[call.messageArg]))
                faults->push_back({at, std::string(call.name) + " with a bare message number"});
        }
    }
}

void CheckComparisons(const std::string &code, std::vector<Fault> *faults) {
    static const char *const ops[] = {"==", "!=", "<=", ">=", "<", ">"};
    for (size_t at : Occurrences(code, "msgId")) {
        // msgId OP number
        size_t k = SkipSpace(code, at + 5);
        for (const char *op : ops) {
            const size_t len = std::char_traits<char>::length(op);
            if (code.compare(k, len, op) != 0) continue;
            if (NumberAt(code, SkipSpace(code, k + len)))
                faults->push_back({at, "message id compared with a bare number"});
            break;
        }
        // number == msgId, with the id reached through a member (hdr.msgId, msg->msgId)
        size_t b = at;
        while (b &&
               (IsWordChar(code[b - 1]) || code[b - 1] == '.' || code[b - 1] == '>' || code[b - 1] == '-'))
            --b;
        while (b && std::isspace((unsigned char)code[b - 1])) --b;
        if (b >= 2 && (code.compare(b - 2, 2, "==") == 0 || code.compare(b - 2, 2, "!=") == 0)) {
            size_t e = b - 2;
            while (e && std::isspace((unsigned char)code[e - 1])) --e;
            size_t s = e;
            while (s && (IsWordChar(code[s - 1]))) --s;
            if (s < e && NumberAt(code, s) == e - s)
                faults->push_back({at, "message id compared with a bare number"});
        }
    }
}

void CheckSwitches(const std::string &code, std::vector<Fault> *faults) {
    for (size_t at : Occurrences(code, "switch")) {
        const size_t open = SkipSpace(code, at + 6);
        if (open >= code.size() || code[open] != '(') continue;
        size_t close = open;
        for (int depth = 0; close < code.size(); ++close) {
            if (code[close] == '(') ++depth;
            if (code[close] == ')' && --depth == 0) break;
        }
        if (Occurrences(code.substr(open, close - open), "msgId").empty()) continue;
        size_t k = SkipSpace(code, close + 1);
        if (k >= code.size() || code[k] != '{') continue;
        // The labels of this switch: those at its own brace depth.
        int depth = 0;
        for (; k < code.size(); ++k) {
            const char c = code[k];
            if (c == '{') ++depth;
            if (c == '}' && --depth == 0) break;
            if (depth != 1 || code.compare(k, 4, "case") != 0 || (k && IsWordChar(code[k - 1])) ||
                IsWordChar(code[k + 4]))
                continue;
            const size_t number = SkipSpace(code, k + 4);
            const size_t len = NumberAt(code, number);
            if (len && code[SkipSpace(code, number + len)] == ':')
                faults->push_back({k, "bare number as a case label of a switch on a message id"});
        }
    }
}

// Whether the comment on a line says which wire or file format fixes its number.
bool Excused(const std::string &line) {
    const size_t comment = line.find("//");
    if (comment == std::string::npos) return false;
    const std::string text = line.substr(comment);
    return text.find("wire") != std::string::npos || text.find("format") != std::string::npos;
}

bool IsSource(const fs::path &path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".cc" || ext == ".hpp";
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: msgcheck <repository root> [folder...]\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<std::string> folders;
    for (int i = 2; i < argc; ++i) folders.push_back(argv[i]);
    if (folders.empty()) folders = {"engine", "game", "app", "tools", "bench", "tests"};

    std::vector<fs::path> files;
    for (const std::string &folder : folders) {
        const fs::path dir = root / folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto &entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    size_t count = 0;
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string src = buffer.str();
        const std::string code = Blank(src);
        std::vector<Fault> faults;
        CheckCalls(code, &faults);
        CheckComparisons(code, &faults);
        CheckSwitches(code, &faults);
        std::sort(faults.begin(), faults.end(),
                  [](const Fault &a, const Fault &b) { return a.offset < b.offset; });
        for (const Fault &fault : faults) {
            const size_t lineStart =
                src.rfind('\n', fault.offset) == std::string::npos ? 0 : src.rfind('\n', fault.offset) + 1;
            size_t lineEnd = src.find('\n', fault.offset);
            if (lineEnd == std::string::npos) lineEnd = src.size();
            if (Excused(src.substr(lineStart, lineEnd - lineStart))) continue;
            const size_t line = 1 + (size_t)std::count(src.begin(), src.begin() + (long)fault.offset, '\n');
            std::printf("%s:%zu: %s\n", fs::relative(file, root).string().c_str(), line, fault.what.c_str());
            ++count;
        }
    }
    std::printf("%zu files, %zu bare message numbers\n", files.size(), count);
    return count ? 1 : 0;
}
