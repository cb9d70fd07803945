#pragma once
// A two-way binding of a tower control to the state it edits: the control
// reads the value when it draws or a drag starts, and writes only changes.

#include <functional>

namespace quavel {

template <class T>
struct TowerBinding {
    std::function<T()> get;
    std::function<void(T)> set;

    // Writes v unless it equals the bound value; true when it wrote.
    bool write(T v) const {
        if (v == get()) return false;
        set(v);
        return true;
    }
};

}  // namespace quavel
