/*
 * Supplies the update tests with an Ed25519 key, a loopback HTTP server and a checker wired to
 * both. A feed is turned into text, signed, and stored next to its signature in a map that the
 * server's handler reads under a mutex. CheckerRig writes the feed's address into fresh settings
 * before it makes the checker, and settle() then runs the event loop until the check is over.
 * Tests change what is served between checks, not during one.
 */
#include "UpdateFixtures.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "Platform/Crypto.h"
#include "Platform/Http.h"
#include "Platform/Json.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

SigningKey::SigningKey() {
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &pkey);
    EVP_PKEY_CTX_free(ctx);
    // Held as void so that the header needs no OpenSSL types. Copies of a SigningKey share the one
    // key, and the last of them frees it.
    key_ = std::shared_ptr<void>(pkey, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });
    size_t len = 32;
    public_.resize(len);
    EVP_PKEY_get_raw_public_key(pkey, reinterpret_cast<unsigned char*>(public_.data()), &len);
}

std::string SigningKey::sign(const std::string& message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, hence the null one, and it signs the whole message in a
    // single call instead of in pieces.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_.get()));
    size_t len = 64;
    std::string sig(len, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return sig;
}

std::string SigningKey::privatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(key_.get()), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // data points into the BIO's own memory, so the bytes are copied into pem before the BIO is
    // freed.
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, size_t(n));
    BIO_free(bio);
    return pem;
}

std::string feedJson(const UpdateInfo& info) {
    Json j = {{"version", info.version}, {"build", info.build},  {"url", info.url},
              {"sha256", info.sha256},   {"size", info.size},    {"architecture", info.architecture}};
    // An unset optional is left out of the feed, not written as null.
    if (info.minimumGlibc) j["minimumGlibc"] = *info.minimumGlibc;
    if (info.notes) j["notes"] = *info.notes;
    return j.dump(2);
}

FeedServer::FeedServer()
    : mutex_(std::make_shared<std::mutex>()), files_(std::make_shared<std::map<std::string, std::string>>()) {
    // The handler captures copies of the shared pointers and not this, so the map and the mutex
    // live as long as the handler does.
    auto mutex = mutex_;
    auto files = files_;
    server_ = std::make_unique<LocalHttpServer>([mutex, files](const LocalHttpServer::Request& r) {
        // Drops the query, so a request for /Quavel.tar.xz?b=41 finds /Quavel.tar.xz. Without a
        // '?', find() returns npos and substr() keeps the whole target.
        std::string path = r.target.substr(0, r.target.find('?'));
        std::lock_guard lock(*mutex);
        auto it = files->find(path);
        if (it == files->end()) return LocalHttpServer::Reply{LocalHttpServer::response(404, "no")};
        return LocalHttpServer::Reply{LocalHttpServer::response(200, it->second)};
    });
}

void FeedServer::put(const std::string& path, std::string body) {
    std::lock_guard lock(*mutex_);
    (*files_)[path] = std::move(body);
}

void FeedServer::putFeed(const UpdateInfo& info, const SigningKey& key) {
    std::string text = feedJson(info);
    // Signs the very bytes that are served, before they are moved away. The two puts lock
    // separately, so a request between them would see the new signature with the old text.
    put("/version.json.sig", key.sign(text));
    put("/version.json", std::move(text));
}

size_t FeedServer::requestCount(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : server_->requests()) n += r.target.substr(0, r.target.find('?')) == path;
    return n;
}

UpdateInfo FeedServer::offerBundle(const std::string& bundle, const SigningKey& key) {
    put("/Quavel.tar.xz", bundle);
    UpdateInfo info;
    info.version = "2.1.0";
    info.build = 41;
    info.url = "Quavel.tar.xz";
    // Hash and size are taken from the bundle itself, so even a bundle with odd contents matches
    // its feed and gets past both.
    info.sha256 = Crypto::sha256Hex(bundle);
    info.size = int64_t(bundle.size());
    info.architecture = testSystem().architecture;
    putFeed(info, key);
    return info;
}

// Fixed values, so that what counts as newer does not depend on the machine that runs the tests.
RunningSystem testSystem() {
    RunningSystem s;
    s.version = "2.0.3";
    s.build = 38;
    s.architecture = "x86_64";
    s.glibc = "2.36";
    return s;
}

CheckerRig::CheckerRig(const std::string& publicKey, const std::string& feedUrl) {
    dir = makeTempDir("update");
    settings = std::make_unique<Settings>(dir + "/settings.json");
    settings->set("updateFeedURL", feedUrl);
    UpdateChecker::Environment env;
    env.http = &Http::shared();
    // The checker gets a bare pointer to the settings. They are declared before it in the struct
    // and are therefore destroyed after it.
    env.settings = settings.get();
    env.clock = &Clock::system();
    env.publicKey = publicKey;
    env.system = testSystem();
    checker = std::make_unique<UpdateChecker>(env);
}

UpdateChecker::Phase CheckerRig::settle() {
    QSignalSpy spy(checker.get(), &UpdateChecker::stateChanged);
    while (checker->state().phase == UpdateChecker::Phase::Checking) {
        // A state change may leave the phase at Checking, hence the loop. After 30 seconds without
        // any change it gives up and returns Checking, which fails the caller's comparison instead
        // of hanging the run.
        if (!spy.wait(30000)) break;
    }
    return checker->state().phase;
}

}  // namespace quavel::test
