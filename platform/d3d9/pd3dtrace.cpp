/*
 * Records calls to registered interface methods so that tests can count them, read their arguments
 * and results, or make them fail. Pd3dRegisterMethod hands out an index, and a CPd3dTrace built
 * with that index counts the call, applies the test's raise name and rules, and writes a log
 * record when it finishes. The Pd3dTest functions set up and read this shared file-level state, so
 * settings must be in place before the call they are meant to affect.
 */
#include "platform/d3d9/pd3dint.h"

#include <cstdio>

void Pd3dProfileTestReset();
void Pd3dSysTestReset();

namespace {

struct Method {
    std::string name;      // "IDirect3DDevice9::Present"
    std::string shortName; // "Present"
    u32 calls;
};

struct Rule {
    std::string method;
    // Counted from 1 over the matching calls made after the rule was added.
    u32 nth;
    u32 count; // 0: every later call
    HRESULT result;
    u32 seen;
};

// The function-local static is built on first use, so a registration made during another file's
// static initialisation finds a live vector.
std::vector<Method> &Methods() {
    static std::vector<Method> methods;
    return methods;
}

std::vector<Rule> s_rules;
std::string s_raise;
bool s_logging;
std::vector<Pd3dCallRecord> s_log;

bool Matches(const Method &method, const std::string &name) {
    return name == method.name || name == method.shortName;
}

// Decimal below 65536, hexadecimal from there on: 65535 gives "65535" and 65536 gives "0x10000".
void AppendNumber(std::string &out, u64 value) {
    char text[32];
    snprintf(text, sizeof(text), value < 0x10000 ? "%llu" : "0x%llx", (unsigned long long)value);
    out += text;
}

} // namespace

u32 Pd3dRegisterMethod(const char *name) {
    std::string full = name;
    size_t colons = full.rfind("::");
    Methods().push_back({full, colons == std::string::npos ? full : full.substr(colons + 2), 0});
    return (u32)Methods().size() - 1;
}

CPd3dTrace::CPd3dTrace(u32 method) : m_method(method), m_logging(s_logging) {
    Method &entry = Methods()[method];
    ++entry.calls;
    // The call is already counted here, but a throw from the constructor means no destructor runs,
    // so it leaves no log record and advances no rule.
    if (!s_raise.empty() && Matches(entry, s_raise)) throw CPd3dException{};
    for (Rule &rule : s_rules) {
        if (!Matches(entry, rule.method)) continue;
        ++rule.seen;
        // With nth 3 and count 2 this holds for the third and fourth matching calls; with count 0
        // it holds from the third on.
        if (rule.seen >= rule.nth && (!rule.count || rule.seen < rule.nth + rule.count)) {
            m_injected = true;
            // No break here: later rules must still count the call, and the last one that applies
            // decides the result.
            m_result = rule.result;
        }
    }
}

CPd3dTrace::~CPd3dTrace() {
    // A trace that ends without an explicit Finish is logged as a success.
    if (!m_finished) Finish(D3D_OK);
}

HRESULT CPd3dTrace::Finish(HRESULT result) {
    // The first Finish writes the record; m_logging was taken at construction, so switching
    // logging during a call does not affect that call.
    if (m_logging && !m_finished) s_log.push_back({Methods()[m_method].name, m_args, result});
    m_finished = true;
    return result;
}

void Pd3dArg(std::string &out, u32 value) {
    AppendNumber(out, value);
}

void Pd3dArg(std::string &out, i32 value) {
    if (value < 0) {
        out += "-";
        // Widening before the negation keeps the smallest i32 representable: -2147483648 prints as
        // "-0x80000000".
        AppendNumber(out, (u64) - (i64)value);
    } else {
        AppendNumber(out, (u64)value);
    }
}

void Pd3dArg(std::string &out, f32 value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", value);
    out += text;
}

void Pd3dArg(std::string &out, IUnknown *object) {
    CPd3dObject *ours = Pd3dFrom<CPd3dObject>(object);
    out += object ? (ours ? ours->Name() : std::string("ptr")) : std::string("null");
}

void Pd3dArg(std::string &out, const RECT *rect) {
    if (!rect) {
        out += "null";
        return;
    }
    out += "{";
    Pd3dArg(out, rect->left);
    out += " ";
    Pd3dArg(out, rect->top);
    out += " ";
    Pd3dArg(out, rect->right);
    out += " ";
    Pd3dArg(out, rect->bottom);
    out += "}";
}

void Pd3dArg(std::string &out, const D3DVIEWPORT9 *viewport) {
    if (!viewport) {
        out += "null";
        return;
    }
    out += "{";
    out +=
        Pd3dArgs(viewport->X, viewport->Y, viewport->Width, viewport->Height, viewport->MinZ, viewport->MaxZ);
    out += "}";
}

void Pd3dArg(std::string &out, const D3DPRESENT_PARAMETERS *params) {
    if (!params) {
        out += "null";
        return;
    }
    out += "{";
    out += Pd3dArgs(params->BackBufferWidth, params->BackBufferHeight, params->BackBufferFormat,
                    params->BackBufferCount, params->MultiSampleType, params->MultiSampleQuality,
                    params->SwapEffect, params->Windowed, params->EnableAutoDepthStencil,
                    params->AutoDepthStencilFormat, params->Flags, params->FullScreen_RefreshRateInHz,
                    params->PresentationInterval);
    out += "}";
}

void Pd3dArg(std::string &out, const void *pointer) {
    // The address itself is left out, which keeps log text the same from run to run.
    out += pointer ? "ptr" : "null";
}

void Pd3dTestReset() {
    s_rules.clear();
    s_raise.clear();
    s_logging = false;
    s_log.clear();
    // The entries stay in place because the indices given out by Pd3dRegisterMethod point at them.
    for (Method &method : Methods()) method.calls = 0;
    Pd3dProfileTestReset();
    Pd3dSysTestReset();
    Pd3dTestSetRasterThreads(0);
    Pd3dTestSetSpecialised(true);
    Pd3dTestSetDeferred(true);
}

void Pd3dTestInjectResult(const char *method, u32 nth, u32 count, HRESULT result) {
    s_rules.push_back({method, nth ? nth : 1, count, result, 0});
}

// A short name adds up the calls of every interface that has a method of that name; a full name
// picks one interface.
u32 Pd3dTestGetCallCount(const char *method) {
    u32 calls = 0;
    for (const Method &entry : Methods())
        if (Matches(entry, method)) calls += entry.calls;
    return calls;
}

void Pd3dTestRaiseIn(const char *method) {
    s_raise = method ? method : "";
}

void Pd3dTestSetLogging(bool on) {
    s_logging = on;
}

const std::vector<Pd3dCallRecord> &Pd3dTestGetLog() {
    // This is the live log, so later calls extend it and a clear empties it; copy it to keep a
    // snapshot.
    return s_log;
}

void Pd3dTestClearLog() {
    s_log.clear();
}

std::vector<std::string> Pd3dTestGetLogOf(const char *method) {
    std::vector<std::string> lines;
    for (const Pd3dCallRecord &record : s_log) {
        size_t colons = record.method.rfind("::");
        std::string shortName =
            colons == std::string::npos ? record.method : record.method.substr(colons + 2);
        if (record.method != method && shortName != method) continue;
        char result[16];
        snprintf(result, sizeof(result), "0x%x", (u32)record.result);
        lines.push_back(record.args + " = " + result);
    }
    return lines;
}
