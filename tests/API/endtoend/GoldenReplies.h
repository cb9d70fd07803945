#pragma once
// Replies of the running app compared with a golden file in tests/fixtures/api:
// one JSON object that maps each case's name to {"code": …, "body": …}.
//
// Before the comparison, the few values that change from run to run are
// replaced by fixed names, and nothing else is touched:
//   - the test's temporary folder, inside any text          → "$ROOT"
//   - a UUID text (a new playlist's id), in order of first
//     appearance in the file                                → "$UUID1", "$UUID2", …
//   - the text under a "version" key that is the app's
//     version                                               → "$VERSION"
//   - "position" of a status object that plays or pauses    → "$POSITION"
//   - the "status" member of a reply to a request whose
//     effect reaches the engine at its own pace (pause,
//     stop; the test then waits for the new state and
//     compares that)                                        → "$STATUS"
//
// With QUAVEL_UPDATE_GOLDENS=1 in the environment the replies are written into
// the file instead; read the change before committing it.

#include <map>
#include <set>
#include <string>

#include "API/endtoend/RunningQuavel.h"
#include "Platform/Json.h"

namespace quavel::test {

class GoldenReplies {
public:
    // `name`: the file tests/fixtures/api/<name>.json. `root`: the temporary folder.
    GoldenReplies(std::string name, std::string root);
    // Writes the file when updating; otherwise fails for golden cases that were never asked.
    ~GoldenReplies();
    GoldenReplies(const GoldenReplies&) = delete;
    GoldenReplies& operator=(const GoldenReplies&) = delete;

    // Fails the test unless the reply, normalised, is the golden case.
    // `paced`: the reply's "status" is only required to be there.
    void expect(const std::string& caseName, const HttpReply& reply, bool paced = false);

private:
    Json normalised(const Json& value, const std::string& key);

    std::string path_;
    std::string root_;
    bool updating_ = false;
    Json golden_ = Json::object();
    Json seen_ = Json::object();
    std::map<std::string, std::string> uuids_;
};

}  // namespace quavel::test
