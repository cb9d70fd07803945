#include "Update/BundleArchive.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Archive/TarArchive.h"
#include "Update/BundleDownload.h"

namespace quavel::BundleArchive {

namespace {

constexpr int64_t kMaxEntry = int64_t(1) << 30;
constexpr int64_t kMaxTotal = int64_t(2) << 30;
constexpr size_t kMaxEntries = 100'000;

// The path's pieces with "." dropped; nullopt when it is absolute, has "..",
// or is empty.
std::optional<std::vector<std::string>> relativePieces(const std::string& path) {
    if (path.empty() || path[0] == '/') return std::nullopt;
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string piece = path.substr(start, slash - start);
        if (piece == "..") return std::nullopt;
        if (!piece.empty() && piece != ".") out.push_back(piece);
        start = slash + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// The longest link target the system makes.
constexpr size_t kMaxLinkTarget = 4095;
// Links one lookup follows at most, as the system's own lookup does.
constexpr int kMaxFollows = 40;
// Pieces of targets read to check one link: a backstop, far above what any
// lawful link needs. The whole bundle's checks read at most their targets'
// bytes and this many more pieces per link.
constexpr size_t kMaxLinkWork = 16'384;
constexpr size_t kWorkPerLink = 64;

// The bundle's paths as a tree, with its links. Each link is read through the
// links it meets as it will be on disk, and where it leads is remembered, so
// each piece of each target is read about once: the work grows with the
// bundle, not with the number of ways through its links.
class LinkTree {
public:
    enum class Verdict { inside, leaves, intricate };

    // An entry at `pieces` (the first is the top folder): a link to `target`,
    // or a file or folder when there is none.
    Verdict add(const std::vector<std::string>& pieces, const std::string* target) {
        if (target && pieces.size() < 2) return Verdict::leaves;  // the top folder itself
        Node* node = &root_;
        for (const auto& piece : pieces) {
            auto [child, made] = node->children.try_emplace(piece);
            if (made) {
                // A reading went past here into what did not exist: it may have gone this way.
                if (node->pastAt == epoch_) ++epoch_;
                child->second = std::make_unique<Node>();
                child->second->parent = node;
            }
            node = child->second.get();
        }
        // A reading that went through this path read it as it was.
        if (node->walkedAt == epoch_ && (node->target || target)) ++epoch_;
        if (!target) {
            node->target.reset();
            return Verdict::inside;
        }
        if (target->size() > kMaxLinkTarget) return Verdict::intricate;
        node->target = *target;
        node->readAt = 0;  // a new target: where it leads is read again
        allotted_ += kWorkPerLink + target->size();
        links_.emplace_back(node, joined(pieces));
        return check(node, allotted_ - spent_);
    }

    // Every link again, now that all are known (a link added later may change
    // where an earlier one leads). The path of the first that fails, if any.
    std::optional<std::pair<std::string, Verdict>> checkAll() {
        ++epoch_;
        spent_ = 0;
        for (const auto& [node, path] : links_) {
            if (!node->target) continue;  // replaced by a file or folder
            if (const Verdict v = check(node, allotted_ - spent_); v != Verdict::inside) return std::pair(path, v);
        }
        return std::nullopt;
    }

private:
    struct Node;
    // Where a reading stands: a node, and how many pieces below it that do not exist.
    struct Place {
        Node* node = nullptr;
        size_t beyond = 0;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    struct Node {
        Node* parent = nullptr;
        std::unordered_map<std::string, std::unique_ptr<Node>, Hash, std::equal_to<>> children;
        std::optional<std::string> target;  // a link
        uint64_t readAt = 0;                // epoch in which `leads` and `follows` were found
        Place leads;
        int follows = 0;                    // links one lookup of this link follows, itself included
        bool reading = false;
        uint64_t walkedAt = 0;              // epoch in which a reading stepped onto this node
        uint64_t pastAt = 0;                // epoch in which a reading went below it into what does not exist
    };
    struct Budget {
        size_t pieces;
    };

    static std::string joined(const std::vector<std::string>& pieces) {
        std::string out;
        for (const auto& p : pieces) out += (out.empty() ? "" : "/") + p;
        return out;
    }

    Verdict check(Node* link, size_t allowance) {
        Budget budget{std::min(kMaxLinkWork, allowance)};
        const size_t before = budget.pieces;
        const Verdict v = read(link, 0, budget);
        spent_ += before - budget.pieces;
        return v;
    }

    // Finds where `link` leads (once per epoch), `depth` links deep in a lookup.
    Verdict read(Node* link, int depth, Budget& budget) {
        if (link->readAt == epoch_) return Verdict::inside;
        if (link->reading) return Verdict::leaves;  // a loop: it leads nowhere
        if (depth >= kMaxFollows) return Verdict::intricate;
        link->reading = true;
        Place at{link->parent, 0};
        int follows = 1;
        const Verdict v = walk(at, *link->target, depth, follows, budget);
        link->reading = false;
        if (v != Verdict::inside) return v;
        link->readAt = epoch_;
        link->leads = at;
        link->follows = follows;
        return Verdict::inside;
    }

    // Reads `target` from `at`, following the links it meets.
    Verdict walk(Place& at, std::string_view target, int depth, int& follows, Budget& budget) {
        if (target.empty() || target[0] == '/') return Verdict::leaves;
        while (!target.empty()) {
            if (budget.pieces == 0) return Verdict::intricate;
            --budget.pieces;
            const size_t slash = target.find('/');
            const std::string_view piece = target.substr(0, slash);
            target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
            if (piece.empty() || piece == ".") continue;
            if (piece == "..") {
                if (at.beyond > 0) {
                    --at.beyond;
                } else {
                    if (at.node->parent == &root_) return Verdict::leaves;  // above the top folder
                    at.node = at.node->parent;
                }
                continue;
            }
            if (at.beyond > 0) {
                ++at.beyond;
                continue;
            }
            const auto child = at.node->children.find(piece);
            if (child == at.node->children.end()) {
                at.node->pastAt = epoch_;
                at.beyond = 1;
                continue;
            }
            Node* next = child->second.get();
            next->walkedAt = epoch_;
            if (!next->target) {
                at.node = next;
                continue;
            }
            if (const Verdict v = read(next, depth + 1, budget); v != Verdict::inside) return v;
            follows += next->follows;
            if (follows > kMaxFollows) return Verdict::intricate;
            at = next->leads;
        }
        return Verdict::inside;
    }

    Node root_;
    uint64_t epoch_ = 1;
    std::vector<std::pair<Node*, std::string>> links_;
    size_t allotted_ = 0;  // pieces the checks may read in all
    size_t spent_ = 0;
};

std::string refusal(LinkTree::Verdict v, const std::string& path) {
    return (v == LinkTree::Verdict::intricate ? "links too intricate: " : "link leaves the bundle: ") + path;
}

void clearFolder(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) removeTree(e.path().string());
}

}  // namespace

bool extract(int fd, const std::string& destDir, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        clearFolder(destDir);
        return false;
    };
    try {
        TarXzReader in(fd);
        TarDiskWriter out;
        int64_t total = 0;
        size_t count = 0;
        LinkTree links;
        while (const std::optional<TarEntry> entry = in.next()) {
            if (++count > kMaxEntries) return refuse("too many entries");
            const std::string& name = entry->path;
            auto pieces = relativePieces(name);
            if (!pieces) return refuse("path leaves the bundle: " + name);
            if ((*pieces)[0] != kTopFolder) return refuse("entry outside the top folder: " + name);
            if (entry->hardLink) return refuse("hard link: " + name);
            if (entry->type == TarEntry::Type::Link) {
                // Read through the links extracted before it, which may lead
                // elsewhere than their text says.
                if (const auto v = links.add(*pieces, &entry->linkTarget); v != LinkTree::Verdict::inside)
                    return refuse(refusal(v, name));
            } else if (entry->type != TarEntry::Type::File && entry->type != TarEntry::Type::Folder) {
                return refuse("not a file or folder: " + name);
            } else {
                links.add(*pieces, nullptr);
            }
            total += entry->size;
            if (entry->size > kMaxEntry || total > kMaxTotal) return refuse("bundle too large");
            std::string dest = destDir;
            for (const auto& p : *pieces) dest += "/" + p;
            out.write(in, dest, entry->perm & 0755);
        }
        out.close();
        if (count == 0) return refuse("empty archive");
        if (const auto failed = links.checkAll()) return refuse(refusal(failed->second, failed->first));
        return true;
    } catch (const ArchiveError& e) {
        if (e.call() == "archive_read_open_fd") return refuse("not an archive: " + e.detail());
        if (e.call().starts_with("archive_read")) return refuse("unreadable archive: " + e.detail());
        return refuse("cannot write: " + e.detail());
    }
}

std::optional<Manifest> readManifest(const std::string& bundleFolder) {
    std::ifstream file(bundleFolder + "/bundle.json", std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto j = parseJson(text);
    if (!j || !j->is_object()) return std::nullopt;
    try {
        Manifest m;
        m.id = j->at("id").get<std::string>();
        m.version = j->at("version").get<std::string>();
        m.architecture = j->at("architecture").get<std::string>();
        if (!j->at("build").is_number_integer()) return std::nullopt;
        m.build = j->at("build").get<int64_t>();
        if (j->contains("minimumGlibc") && !(*j)["minimumGlibc"].is_null())
            m.minimumGlibc = (*j)["minimumGlibc"].get<std::string>();
        return m;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace quavel::BundleArchive
