#pragma once
// A two-way link to one value that lives elsewhere (a module inside the
// player's chain, a band inside a module): read it afresh with get(), write
// a changed copy back with set(). Editors keep no copy of what they edit.

#include <functional>
#include <utility>

namespace quavel {

template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    // A binding to one part of this value: reads pick it out, writes put it
    // back into a fresh copy of the whole and write that.
    template <class Part, class Pick, class Put>
    Binding<Part> part(Pick pick, Put put) const {
        Binding<T> whole = *this;
        return {[whole, pick] { return pick(whole.get()); },
                [whole, put](const Part& value) {
                    T copy = whole.get();
                    put(copy, value);
                    whole.set(copy);
                }};
    }
};

}  // namespace quavel
