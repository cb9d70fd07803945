// The remote's "_quavel._tcp" advertisement, seen by avahi-browse through a
// real Avahi daemon that runs in this program's own namespaces, on a private
// system bus and a private /run: nothing reaches the machine's own network.

#include <QTest>
#include <gtest/gtest.h>

#include <sstream>

#include "Platform/DnsSdService.h"
#include "Remote/endtoend/PrivateAvahi.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

// The services of one type that avahi-browse resolves now: "name;port" lines.
std::string browse() {
    const ToolResult r = runToolServing("avahi-browse", {"-rtpk", "_quavel._tcp"}, 20);
    std::string found;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("=;")) continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ';');) f.push_back(x);
        if (f.size() <= 8) continue;
        // Parseable output writes some characters of a name as "\DDD" (decimal).
        std::string name;
        for (size_t i = 0; i < f[3].size(); ++i) {
            if (f[3][i] == '\\' && i + 3 < f[3].size() && std::isdigit((unsigned char)f[3][i + 1])) {
                name += char(std::stoi(f[3].substr(i + 1, 3)));
                i += 3;
            } else {
                name += f[3][i];
            }
        }
        found += name + ";" + f[8] + "\n";
    }
    return found;
}

TEST(RemoteAdvertisement, OtherComputersFindTheRemoteAndNamesNeverClash) {
    ASSERT_TRUE(PrivateAvahi::start());
    {
        DnsSdService first("Sala", "_quavel._tcp", 47850);
        DnsSdService second("Sala", "_quavel._tcp", 47851);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !first.publishedName().empty() && !second.publishedName().empty(); },
                                    kTimeoutMs));
        EXPECT_NE(first.publishedName(), second.publishedName());
        std::string found;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                found = browse();
                return found.find(";47850\n") != std::string::npos && found.find(";47851\n") != std::string::npos;
            },
            kTimeoutMs))
            << found;
        // Whichever came second took the daemon's alternative name.
        const std::string firstSeen = first.publishedName() + ";47850\n", secondSeen = second.publishedName() + ";47851\n";
        EXPECT_NE(found.find(firstSeen), std::string::npos) << found;
        EXPECT_NE(found.find(secondSeen), std::string::npos) << found;
        EXPECT_TRUE((first.publishedName() == "Sala") != (second.publishedName() == "Sala"));
        EXPECT_TRUE(first.publishedName() == "Sala #2" || second.publishedName() == "Sala #2");
    }
    // Withdrawn with the object.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browse().empty(); }, kTimeoutMs));
}

}  // namespace
}  // namespace quavel::test
