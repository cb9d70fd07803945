#pragma once
// A signing key made at run time, and a loopback feed server that serves a
// signed version.json, its .sig and a bundle.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Settings.h"
#include "Update/UpdateChecker.h"
#include "Update/UpdateInfo.h"
#include "support/LocalHttpServer.h"

namespace quavel::test {

class SigningKey {
public:
    SigningKey();
    const std::string& publicKey() const { return public_; }  // 32 raw bytes
    std::string sign(const std::string& message) const;     // 64 raw bytes
    // The private key as PEM, for scripts that sign with openssl.
    std::string privatePem() const;

private:
    std::shared_ptr<void> key_;
    std::string public_;
};

// The feed text for info, as make-bundle writes it.
std::string feedJson(const UpdateInfo& info);

// Serves what files holds, by path; anything else is 404.
class FeedServer {
public:
    FeedServer();
    void put(const std::string& path, std::string body);
    // version.json for info, signed with key, and its .sig.
    void putFeed(const UpdateInfo& info, const SigningKey& key);
    // Serves bundle as /Quavel.tar.xz and a signed feed offering it as 2.1.0
    // build 41 for this machine; returns the offer.
    UpdateInfo offerBundle(const std::string& bundle, const SigningKey& key);
    std::string url(const std::string& path) const { return server_->url(path); }
    size_t requestCount(const std::string& path) const;

private:
    std::shared_ptr<std::mutex> mutex_;
    std::shared_ptr<std::map<std::string, std::string>> files_;
    std::unique_ptr<LocalHttpServer> server_;
};

// A checker with its own settings, pointed at a feed server.
struct CheckerRig {
    CheckerRig(const std::string& publicKey, const std::string& feedUrl);
    std::string dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<UpdateChecker> checker;
    // Waits (serving events) until the checker leaves Checking.
    UpdateChecker::Phase settle();
};

RunningSystem testSystem();

}  // namespace quavel::test
