/*
 * Turns the manual's JSON text into chapters of typed blocks and hands them out per interface
 * language. The text goes from the resource to parse, where a Reader checks values as it stores
 * them; a failed check throws a Failure, which parse turns into an empty result and a message, so
 * no half-read manual gets out. Tables are cached behind mutexes under the current Loc language.
 * The lookups return pointers into the vector they are given, so they hold only while that vector
 * lives unchanged.
 */
#include "UI/Manual/ManualModel.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>

#include <QtGlobal>
#include "Records/Loc.h"

namespace quavel::Manual {
namespace {

using nlohmann::json;

// Carries the message of a failed check from any depth of the Reader up to parse. It does not
// derive from std::exception, so it has to be caught by this type.
struct Failure {
    std::string why;
};

// Returns a reference into `value`: a caller that passes a temporary must copy the text within the
// same statement, as chapters() does. A key that is absent arrives here as a null value and fails
// like a wrong type.
const std::string& str(const json& value, const std::string& where) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
        throw Failure{where + ": expected a non-empty text"};
    return value.get_ref<const std::string&>();
}

std::set<std::string> textSet(const json& root, const char* key) {
    std::set<std::string> out;
    // Both lists are optional, so a missing key means an empty set; a key that is present must
    // hold a list.
    if (!root.contains(key)) return out;
    if (!root[key].is_array()) throw Failure{std::string(key) + ": expected a list of texts"};
    for (const json& v : root[key]) out.insert(str(v, key));
    return out;
}

class Reader {
public:
    Reader(const json& root, const std::function<std::string(const std::string&)>& translate)
        : translate_(translate), kept_(textSet(root, "kept")), captions_(textSet(root, "translatedCaptions")) {}

    std::vector<MChapter> chapters(const json& root) {
        if (!root.contains("chapters") || !root["chapters"].is_array() || root["chapters"].empty())
            throw Failure{"chapters: expected a non-empty list"};
        std::vector<MChapter> out;
        std::set<std::string> ids;
        for (const json& c : root["chapters"]) {
            // `out` grows only once a chapter is complete, so its size plus one is the number of
            // the chapter being read: with two stored, the message says "chapter 3".
            if (!c.is_object()) throw Failure{"chapter " + std::to_string(out.size() + 1) + ": expected an object"};
            MChapter chapter;
            chapter.id = str(c.value("id", json()), "chapter " + std::to_string(out.size() + 1) + " id");
            // Ids must be unique because find() and following() stop at the first match, so a
            // second chapter with the same id could not be reached.
            if (!ids.insert(chapter.id).second) throw Failure{chapter.id + ": chapter id used twice"};
            chapter.title = text(c.value("title", json()), chapter.id + " title");
            chapter.icon = str(c.value("icon", json()), chapter.id + " icon");
            const json& blocks = c.value("blocks", json());
            if (!blocks.is_array() || blocks.empty()) throw Failure{chapter.id + ": expected a non-empty block list"};
            for (size_t i = 0; i < blocks.size(); ++i)
                chapter.blocks.push_back(block(blocks[i], chapter.id + " block " + std::to_string(i + 1)));
            out.push_back(std::move(chapter));
        }
        return out;
    }

private:
    std::string text(const json& value, const std::string& where) {
        const std::string& s = str(value, where);
        return kept_.count(s) ? s : translate_(s);
    }

    MBlock block(const json& b, const std::string& where) {
        if (!b.is_object() || b.empty()) throw Failure{where + ": expected an object"};
        const bool anchored = b.contains("anchor");
        // An anchor adds one key to the count. {"h", "anchor"} has the 2 wanted; {"p", "tip"} has
        // 2 where 1 is wanted and fails, and a lone "anchor" fails with 1 where 2 are wanted.
        if (b.size() != (anchored ? 2u : 1u)) throw Failure{where + ": one kind per block"};
        MBlock out;
        if (b.contains("p")) {
            out.kind = MBlock::Kind::p;
            out.text = text(b["p"], where);
        } else if (b.contains("h")) {
            out.kind = MBlock::Kind::h;
            out.text = text(b["h"], where);
            if (anchored) out.anchor = str(b["anchor"], where + " anchor");
        } else if (b.contains("tip")) {
            out.kind = MBlock::Kind::tip;
            out.text = text(b["tip"], where);
        } else if (b.contains("warn")) {
            out.kind = MBlock::Kind::warn;
            out.text = text(b["warn"], where);
        } else if (b.contains("button")) {
            const json& v = b["button"];
            if (!v.is_array() || v.size() != 3) throw Failure{where + ": a button is [symbol, title, text]"};
            out.kind = MBlock::Kind::button;
            out.icon = str(v[0], where + " symbol");
            out.title = text(v[1], where + " title");
            out.text = text(v[2], where + " text");
        } else if (b.contains("steps")) {
            const json& v = b["steps"];
            if (!v.is_array() || v.empty()) throw Failure{where + ": expected a non-empty list of steps"};
            out.kind = MBlock::Kind::steps;
            for (const json& step : v) out.steps.push_back(text(step, where + " step"));
        } else if (b.contains("keys")) {
            const json& v = b["keys"];
            if (!v.is_array() || v.empty()) throw Failure{where + ": expected a non-empty key table"};
            out.kind = MBlock::Kind::keys;
            for (const json& row : v) {
                if (!row.is_array() || row.size() != 2) throw Failure{where + ": a key row is [caption, description]"};
                const std::string& caption = str(row[0], where + " caption");
                // Captions work the other way round from text(): they stay as written unless
                // listed in translatedCaptions, while other texts are translated unless listed in
                // kept.
                out.keys.emplace_back(captions_.count(caption) ? translate_(caption) : caption,
                                      text(row[1], where + " description"));
            }
        } else {
            throw Failure{where + ": unknown kind \"" + b.items().begin().key() + "\""};
        }
        // Checked after the chain so that one test covers the other kinds, whose branches do not
        // read the anchor.
        if (anchored && out.kind != MBlock::Kind::h) throw Failure{where + ": only headings have an anchor"};
        return out;
    }

    // Held by reference: the function given to parse outlives the Reader, which lasts for a single
    // statement there.
    const std::function<std::string(const std::string&)>& translate_;
    std::set<std::string> kept_;
    std::set<std::string> captions_;
};

}  // namespace

std::vector<MChapter> parse(const std::string& text, const std::function<std::string(const std::string&)>& translate,
                            std::string* error) {
    // Failure covers this file's own checks and json::exception covers bad syntax and the
    // library's errors; anything else `translate` throws passes through. On success *error is left
    // untouched.
    try {
        const json root = json::parse(text);
        if (!root.is_object()) throw Failure{"expected an object"};
        return Reader(root, translate).chapters(root);
    } catch (const Failure& f) {
        if (error) *error = f.why;
    } catch (const json::exception& e) {
        if (error) *error = e.what();
    }
    return {};
}

std::string dataText() {
    QFile file(QStringLiteral(":/manual.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

std::vector<MChapter> load(std::string* error) {
    const std::string text = dataText();
    if (text.empty()) {
        if (error) *error = "the manual's data file is missing";
        return {};
    }
    return parse(text, [](const std::string& key) { return Loc::translate(key); }, error);
}

// One table per interface language. A run has one language, so it builds
// one table; tests that switch the language get the right one each time.
const std::vector<MChapter>& allChapters() {
    static std::mutex mutex;
    static std::map<std::string, std::vector<MChapter>> byLanguage;
    // Held while the manual is loaded, so a second thread asking at the same time waits for the
    // finished table and does not see the empty one try_emplace has just added.
    const std::lock_guard lock(mutex);
    auto [it, fresh] = byLanguage.try_emplace(Loc::language());
    if (fresh) {
        std::string error;
        // An empty result is cached too, so a manual that cannot be read is tried, and warned
        // about, once per language.
        it->second = load(&error);
        if (it->second.empty()) qWarning("cannot read the manual: %s", error.c_str());
    }
    // Usable after the lock is released, because a std::map keeps its elements in place when
    // others are added.
    return it->second;
}

const std::vector<MChapter>& manual() {
    static std::mutex mutex;
    static std::map<std::string, std::vector<MChapter>> byLanguage;
    // Called before this function takes its own lock, so the two mutexes are not held together.
    const std::vector<MChapter>& all = allChapters();
    const std::lock_guard lock(mutex);
    auto [it, fresh] = byLanguage.try_emplace(Loc::language());
    if (fresh) it->second = all;
    return it->second;
}

const MChapter* find(const std::vector<MChapter>& chapters, const std::string& id) {
    for (const MChapter& c : chapters)
        if (c.id == id) return &c;
    return nullptr;
}

const MChapter* shown(const std::vector<MChapter>& chapters, const std::optional<std::string>& selection) {
    if (chapters.empty()) return nullptr;
    // An id that matches no chapter is treated like no selection and falls back to the first
    // chapter.
    const MChapter* chosen = selection ? find(chapters, *selection) : nullptr;
    return chosen ? chosen : &chapters.front();
}

const MChapter* following(const std::vector<MChapter>& chapters, const std::string& id) {
    // Written as i + 1 < size() because size() - 1 would wrap round on an empty list. It also
    // leaves the last chapter out, which has nothing after it.
    for (size_t i = 0; i + 1 < chapters.size(); ++i)
        if (chapters[i].id == id) return &chapters[i + 1];
    return nullptr;
}

}  // namespace quavel::Manual
