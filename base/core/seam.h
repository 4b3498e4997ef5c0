// Seams: calls into a module that sits in a higher layer or is not built yet. The calling layer declares
// a table of procedures (a plain struct of function pointers) and one TSeam holding that table's defaults;
// the providing module registers a table of its own from an explicit start-up call. Callers always go
// through Get(), so an unregistered seam answers with its documented defaults.
#pragma once

#include "base/core/assert.h"

#include <atomic>

template <typename Procs> class TSeam {
public:
    constexpr explicit TSeam(const Procs &defaults) : m_defaults(defaults), m_registered(nullptr) {}
    TSeam(const TSeam &) = delete;
    TSeam &operator=(const TSeam &) = delete;

    // A registered table replaces the defaults whole and must stay alive while it is registered; null
    // returns to the defaults. A module that provides only part of a table copies Defaults() and
    // overrides its own members.
    void Register(const Procs *procs) { m_registered.store(procs, std::memory_order_release); }
    // The registered table, else the defaults; never null.
    const Procs *Get() const {
        const Procs *procs = m_registered.load(std::memory_order_acquire);
        return procs ? procs : &m_defaults;
    }
    bool IsRegistered() const { return m_registered.load(std::memory_order_acquire) != nullptr; }
    const Procs &Defaults() const { return m_defaults; }

private:
    const Procs m_defaults;
    std::atomic<const Procs *> m_registered;
};

// Defaults of a table whose provider the caller cannot work without: the slot of type Proc ends the
// process with the assertion Text. Text must have static storage, e.g. a constexpr char array.
template <typename Proc, const char *Text> struct TSeamFatal;
template <typename R, typename... Args, const char *Text> struct TSeamFatal<R (*)(Args...), Text> {
    static R Call(Args...) { FATAL(Text); }
};
