/*
 * Edits the DSP chain by taking a copy from the player, changing it and handing the whole copy
 * back through setChain(). Because each call starts from the player's present chain, edits build
 * on one another and no state is kept here. Modules are found by id, so an editor's binding still
 * reaches its module after a reorder.
 */
#include "UI/DSP/ChainEditor.h"

#include <algorithm>
#include <utility>

#include "Player/Player.h"

namespace quavel {

DSPChain ChainEditor::chain() const { return player_.chain(); }

DSPModule ChainEditor::placeholder() {
    DSPModule m;  // a preamp at 0 dB with every other field at its default
    m.kind = DSPKind::preamp;
    return m;
}

// An editor may outlive its module; it then reads the placeholder, and what it writes is dropped
// by setModule(), which finds no such id.
DSPModule ChainEditor::module(const Uuid& id) const {
    const DSPChain c = chain();
    for (const DSPModule& m : c.modules)
        if (m.id == id) return m;
    return placeholder();
}

void ChainEditor::setModule(const Uuid& id, const DSPModule& value) {
    DSPChain c = chain();
    auto it = std::find_if(c.modules.begin(), c.modules.end(), [&](const DSPModule& m) { return m.id == id; });
    if (it == c.modules.end()) return;
    *it = value;
    player_.setChain(std::move(c));
}

// Both functions hold this pointer, so the ChainEditor must outlive the bindings it gives out.
Binding<DSPModule> ChainEditor::binding(const Uuid& id) {
    return {[this, id] { return module(id); }, [this, id](const DSPModule& value) { setModule(id, value); }};
}

void ChainEditor::setEnabled(bool on) {
    DSPChain c = chain();
    c.enabled = on;
    player_.setChain(std::move(c));
}

bool ChainEditor::move(const Uuid& id, int offset) {
    DSPChain c = chain();
    auto it = std::find_if(c.modules.begin(), c.modules.end(), [&](const DSPModule& m) { return m.id == id; });
    if (it == c.modules.end()) return false;
    const long i = it - c.modules.begin(), j = i + offset;
    // With three modules, moving index 1 by +1 swaps it with 2, while index 0 by -1 gives -1 and
    // is refused before anything is written.
    if (j < 0 || j >= long(c.modules.size())) return false;
    std::swap(c.modules[size_t(i)], c.modules[size_t(j)]);
    player_.setChain(std::move(c));
    return true;
}

void ChainEditor::remove(const Uuid& id) {
    DSPChain c = chain();
    std::erase_if(c.modules, [&](const DSPModule& m) { return m.id == id; });
    player_.setChain(std::move(c));
}

// The returned copy has the same id as the stored module, so the caller can bind to it directly.
DSPModule ChainEditor::add(DSPKind kind) {
    DSPChain c = chain();
    DSPModule m = DSPModule::make(kind);
    c.modules.push_back(m);
    player_.setChain(std::move(c));
    return m;
}

}  // namespace quavel
