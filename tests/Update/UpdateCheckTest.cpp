// The check against a loopback feed server, with a key pair made here.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Update/FeedSignature.h"
#include "UpdateFixtures.h"

using namespace quavel;
using namespace quavel::test;
using Phase = UpdateChecker::Phase;

namespace {

// The hash and the size only have to be well formed, because the tests here stop at the check and
// never download the bundle.
UpdateInfo offer(const std::string& version, int64_t build) {
    UpdateInfo info;
    info.version = version;
    info.build = build;
    info.url = "Quavel.tar.xz";
    info.sha256 = std::string(64, '0');
    info.size = 100;
    info.architecture = "x86_64";
    return info;
}

}  // namespace

// One good triple of key, text and signature, then the same triple with one part changed at a
// time, so that each refusal has a single cause.
TEST(FeedSignature, AcceptsOnlyTheKeysSignatureOverTheExactBytes) {
    SigningKey key, other;
    const std::string text = "{\"version\":\"1\"}";
    const std::string sig = key.sign(text);
    EXPECT_TRUE(FeedSignature::verify(key.publicKey(), text, sig));
    EXPECT_FALSE(FeedSignature::verify(other.publicKey(), text, sig));
    // The added space leaves the JSON's meaning as it was; it is refused because the signature
    // covers bytes, not parsed values.
    EXPECT_FALSE(FeedSignature::verify(key.publicKey(), text + " ", sig));
    // Without its first byte the signature is 63 bytes long instead of 64.
    EXPECT_FALSE(FeedSignature::verify(key.publicKey(), text, sig.substr(1)));
    EXPECT_FALSE(FeedSignature::verify("", text, sig));
}

TEST(UpdateCheck, OffersOnlyANewerSignedBuildForThisSystem) {
    SigningKey key, stranger;
    FeedServer server;
    struct Case {
        const char* what;
        UpdateInfo info;
        const SigningKey* signer;
        Phase user;       // the outcome of checkNow()
        Phase automatic;  // the outcome of checkAtLaunch()
    } cases[] = {
        {"newer", offer("2.0.4", 1), &key, Phase::Available, Phase::Available},
        {"same build", offer("2.0.3", 38), &key, Phase::UpToDate, Phase::Idle},
        {"older", offer("2.0.2", 99), &key, Phase::UpToDate, Phase::Idle},
        {"other key", offer("2.0.4", 1), &stranger, Phase::Failed, Phase::Idle},
    };
    // The rigs run as 2.0.3 build 38. So 2.0.4 build 1 is newer despite its lower build number,
    // and 2.0.2 build 99 is older despite its higher one: the version is compared before the
    // build.
    for (auto& c : cases) {
        server.putFeed(c.info, *c.signer);
        CheckerRig rig(key.publicKey(), server.url("/version.json"));
        ASSERT_TRUE(rig.checker->checkNow());
        EXPECT_EQ(rig.settle(), c.user) << c.what;
        if (c.user == Phase::Available) { EXPECT_EQ(rig.checker->state().info, c.info); }
        // A second rig has settings of its own, so the launch check is not influenced by anything
        // the first one stored.
        CheckerRig launch(key.publicKey(), server.url("/version.json"));
        launch.checker->checkAtLaunch();
        EXPECT_EQ(launch.settle(), c.automatic) << c.what;
        // The time of the last check is stored when the feed's signature holds, even if there is
        // nothing newer to offer. A feed signed by the stranger leaves it unset.
        EXPECT_EQ(launch.settings->string("updateLastCheck").has_value(), c.signer == &key) << c.what;
    }
}

TEST(UpdateCheck, RefusesAFeedWithoutValidSignature) {
    SigningKey key;
    FeedServer server;
    server.putFeed(offer("3.0", 1), key);
    // Only the build differs, 2 instead of 1, while the .sig on the server still belongs to the
    // text with build 1.
    std::string text = feedJson(offer("3.0", 2));
    server.put("/version.json", text);  // the signature is for another text
    CheckerRig rig(key.publicKey(), server.url("/version.json"));
    rig.checker->checkNow();
    EXPECT_EQ(rig.settle(), Phase::Failed);
    EXPECT_EQ(rig.checker->state().message,
              "La versión publicada no lleva una firma válida. No se ha instalado nada.");

    FeedServer unsigned_;
    unsigned_.put("/version.json", text);
    CheckerRig rig2(key.publicKey(), unsigned_.url("/version.json"));
    rig2.checker->checkNow();
    EXPECT_EQ(rig2.settle(), Phase::Failed);
    // A missing .sig, answered with 404, reads to the user just like a wrong one.
    EXPECT_EQ(rig2.checker->state().message, rig.checker->state().message);

    // This feed is correctly signed again, which leaves the empty public key as the only reason to
    // refuse it.
    server.putFeed(offer("3.0", 1), key);
    CheckerRig keyless("", server.url("/version.json"));  // a build given no key accepts nothing
    keyless.checker->checkNow();
    EXPECT_EQ(keyless.settle(), Phase::Failed);
}

TEST(UpdateCheck, UnreachableFeedFailsOnlyWhenTheUserAsked) {
    SigningKey key;
    FeedServer server;  // serves nothing: 404
    CheckerRig rig(key.publicKey(), server.url("/version.json"));
    rig.checker->checkNow();
    EXPECT_EQ(rig.settle(), Phase::Failed);
    EXPECT_NE(rig.checker->state().message.find("No se ha podido consultar"), std::string::npos);
    CheckerRig launch(key.publicKey(), server.url("/version.json"));
    // The return value tells whether a check was started, not how it ended: this one starts and
    // then fails quietly, back to Idle.
    EXPECT_TRUE(launch.checker->checkAtLaunch());
    EXPECT_EQ(launch.settle(), Phase::Idle);
    EXPECT_FALSE(launch.checker->checkAtLaunch());  // once per run
    EXPECT_FALSE(launch.settings->string("updateLastCheck"));
}

TEST(UpdateCheck, SkippedBuildIsQuietAtLaunchButOfferedWhenAsked) {
    SigningKey key;
    FeedServer server;
    server.putFeed(offer("2.1.0", 41), key);
    CheckerRig rig(key.publicKey(), server.url("/version.json"));
    rig.checker->checkNow();
    ASSERT_EQ(rig.settle(), Phase::Available);
    // Made after the first check, so it counts only the panel requests of the launch check that
    // follows.
    QSignalSpy panel(rig.checker.get(), &UpdateChecker::panelRequested);
    rig.checker->skip(rig.checker->state().info);
    EXPECT_EQ(rig.checker->state().phase, Phase::Idle);
    // The stored value joins version and build, so another build of 2.1.0 would have a different
    // value.
    EXPECT_EQ(rig.settings->string("updateSkippedBuild"), "2.1.0#41");
    rig.checker->checkAtLaunch();
    EXPECT_EQ(rig.settle(), Phase::Idle);
    EXPECT_EQ(panel.count(), 0);
    rig.checker->checkNow();
    EXPECT_EQ(rig.settle(), Phase::Available);

    CheckerRig off(key.publicKey(), server.url("/version.json"));
    off.settings->set("checkUpdatesAtLaunch", false);
    EXPECT_FALSE(off.checker->checkAtLaunch());
    // The two checkNow() calls and the one launch check make three requests; the checker with
    // launch checks turned off sends none.
    EXPECT_EQ(server.requestCount("/version.json"), 3u);
}
