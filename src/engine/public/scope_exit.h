#pragma once

#include <utility>

namespace brolo {

// Runs a function when the scope ends, however it ends: a run's one place for
// what must be undone, so no exit can forget a part of it.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    F f_;
};

} // namespace brolo
