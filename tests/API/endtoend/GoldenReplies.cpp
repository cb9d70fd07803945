/*
 * Compares API replies with a golden JSON file, one entry per case name. The constructor loads the
 * file, expect() reduces a reply to its code and a normalised body and compares the two, and the
 * destructor reports golden cases that no reply was recorded for. With QUAVEL_UPDATE_GOLDENS=1
 * nothing is loaded or compared, and the destructor writes the recorded replies instead.
 * Normalising swaps values that differ between runs for fixed markers, and its UUID numbering is
 * shared by all cases of one object, so the order of the calls matters.
 */
#include "API/endtoend/GoldenReplies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "Version.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

namespace {

bool isUuid(const std::string& text) {
    static const std::regex uuid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    return std::regex_match(text, uuid);
}

}  // namespace

GoldenReplies::GoldenReplies(std::string name, std::string root)
    : path_(fixturePath("api/" + name + ".json")), root_(std::move(root)) {
    const char* update = std::getenv("QUAVEL_UPDATE_GOLDENS");
    updating_ = update && std::string(update) == "1";
    if (updating_) return;
    auto golden = parseJson(readFile(path_));
    if (golden && golden->is_object())
        golden_ = std::move(*golden);
    else
        ADD_FAILURE() << "no golden replies in " << path_ << " (QUAVEL_UPDATE_GOLDENS=1 writes them)";
}

GoldenReplies::~GoldenReplies() {
    // The file is replaced whole by what this object saw, so a case not asked in an updating run
    // drops out of it.
    if (updating_) {
        writeFile(path_, seen_.dump(2) + "\n");
        return;
    }
    for (const auto& [name, value] : golden_.items())
        if (!seen_.contains(name)) ADD_FAILURE() << path_ << ": the case \"" << name << "\" was never asked";
}

void GoldenReplies::expect(const std::string& caseName, const HttpReply& reply, bool paced) {
    SCOPED_TRACE(caseName);
    ASSERT_NE(reply.code, 0) << "no reply";
    ASSERT_TRUE(reply.body.is_object()) << "not a JSON object: " << reply.text;
    // On the wire: pretty-printed with sorted keys and "/" left as it is.
    EXPECT_EQ(reply.text, reply.body.dump(2));
    Json actual = {{"code", reply.code}, {"body", normalised(reply.body, "")}};
    // Only the status gives way to a marker; the code and the body's other members are still
    // compared.
    if (paced) {
        EXPECT_TRUE(reply.body.contains("status") && reply.body["status"].is_object()) << "no status: " << reply.text;
        actual["body"]["status"] = "$STATUS";
    }
    EXPECT_FALSE(seen_.contains(caseName)) << "two cases named " << caseName;
    // Recorded before the early return and the golden lookup: update mode needs it for writing,
    // and the destructor must not also report a case that fails below as never asked.
    seen_[caseName] = actual;
    if (updating_) return;
    ASSERT_TRUE(golden_.contains(caseName)) << "no golden case; the reply was\n" << actual.dump(2);
    // Compared as text, so that 3 and 3.0 differ as they do for a client.
    EXPECT_EQ(actual.dump(2), golden_[caseName].dump(2));
}

Json GoldenReplies::normalised(const Json& value, const std::string& key) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (key == "version" && text == kVersion) return "$VERSION";
        if (isUuid(text)) {
            // A UUID keeps its first marker: A, B, A become $UUID1, $UUID2, $UUID1, so the golden
            // file still shows which ids are equal.
            auto [it, added] = uuids_.emplace(text, "$UUID" + std::to_string(uuids_.size() + 1));
            return it->second;
        }
        for (size_t at = text.find(root_); !root_.empty() && at != std::string::npos; at = text.find(root_, at))
            text.replace(at, root_.size(), "$ROOT");
        return text;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value) out.push_back(normalised(element, ""));
        return out;
    }
    if (!value.is_object()) return value;
    Json out = Json::object();
    for (const auto& [name, member] : value.items()) out[name] = normalised(member, name);
    const std::string state = value.contains("state") && value["state"].is_string() ? value["state"].get<std::string>() : "";
    // The position moves with playback, so it is masked only beside these two states; in any other
    // state its exact value is compared.
    if ((state == "playing" || state == "paused") && out.contains("position")) out["position"] = "$POSITION";
    return out;
}

}  // namespace quavel::test
