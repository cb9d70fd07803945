#pragma once
// The built-in manual as values: chapters made of typed blocks, the tables the
// viewer reads (built once per run from the manual's data file, in the run's
// language), and the lookups the viewer needs. The chapter texts live in
// resources/manual/manual.json; their English texts in resources/en/manual.json.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quavel {

// One block of a chapter's body. Which fields a block uses depends on its kind.
struct MBlock {
    enum class Kind { p, h, button, steps, tip, warn, keys };
    Kind kind = Kind::p;
    std::string text;    // p, h, tip, warn; a button's explanation
    std::string icon;    // button: symbol name
    std::string title;   // button: the control's name
    std::string anchor;  // h: the name links use to reach this section ("" for none)
    std::vector<std::string> steps;                           // steps, in order
    std::vector<std::pair<std::string, std::string>> keys;    // keys: (caption, description)
};

struct MChapter {
    std::string id;     // stable key, never shown
    std::string title;  // as shown (already translated)
    std::string icon;   // symbol name
    std::vector<MBlock> blocks;
};

namespace Manual {

// The chapters read from `json` (the data file's text), each text passed
// through `translate` as it is stored, except the symbol names, the key
// captions and the texts the file lists as kept as they stand. On malformed
// data, returns no chapters and says why in *error.
std::vector<MChapter> parse(const std::string& json, const std::function<std::string(const std::string&)>& translate,
                            std::string* error = nullptr);

// The program's data file as text ("" when it is missing).
std::string dataText();
// The chapters of the data file, translated by Loc in its current language.
std::vector<MChapter> load(std::string* error = nullptr);

// Every chapter, in the run's language: built from the program's data file on
// first use, once per language (thread-safe), never changed afterwards.
const std::vector<MChapter>& allChapters();
// What the viewer shows: a copy of allChapters(), all of it, in its order.
const std::vector<MChapter>& manual();

// The chapter the viewer shows for `selection`: the one with that id, else the
// first one; null only when `chapters` is empty.
const MChapter* shown(const std::vector<MChapter>& chapters, const std::optional<std::string>& selection);
// The chapter after the one with `id`; null for the last one or an unknown id.
const MChapter* following(const std::vector<MChapter>& chapters, const std::string& id);
// The chapter with `id`, or null.
const MChapter* find(const std::vector<MChapter>& chapters, const std::string& id);

}  // namespace Manual
}  // namespace quavel
