#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <cstdlib>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/Crypto.h"

using namespace quavel;

TEST(Crypto, Sha256KnownVectors) {
    struct Case {
        std::string input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crypto::sha256Hex(c.input), c.hex);
        EXPECT_EQ(Crypto::hex(Crypto::sha256(c.input)), c.hex);
        // Fed in uneven pieces, then reused for the same data again.
        Crypto::Sha256 hash;
        for (int round = 0; round < 2; ++round) {
            for (size_t at = 0; at < c.input.size(); at += 7777) hash.update(std::string_view(c.input).substr(at, 7777));
            EXPECT_EQ(Crypto::hex(hash.finish()), c.hex);
        }
    }
}

TEST(Crypto, RandomBytesHaveTheAskedLengthAndDiffer) {
    EXPECT_EQ(Crypto::randomBytes(0), "");
    EXPECT_EQ(Crypto::randomBytes(100000).size(), 100000u);
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string token = Crypto::randomHex(16);
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Crypto, EqualConstantTime) {
    EXPECT_TRUE(Crypto::equalConstantTime("", ""));
    EXPECT_TRUE(Crypto::equalConstantTime("Bearer abc", "Bearer abc"));
    EXPECT_FALSE(Crypto::equalConstantTime("Bearer abc", "Bearer abd"));
    EXPECT_FALSE(Crypto::equalConstantTime("Bearer ab", "Bearer abc"));
    EXPECT_FALSE(Crypto::equalConstantTime(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

// A thread still making random bytes while the process exits (a server's loop
// making a pairing code as the program quits) does not crash the exit.
TEST(Crypto, AThreadStillUsingItDoesNotCrashTheExit) {
    int crashed = 0;
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::thread([] {
                for (;;) (void)Crypto::randomBytes(32);
            }).detach();
            ::usleep(5000);
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++crashed;
    }
    EXPECT_EQ(crashed, 0);
}

// OpenSSL's state freed (its initialisation cannot run again): a use is
// refused as such, naming the initialisation, instead of reaching OpenSSL.
TEST(Crypto, AFailedInitialisationIsNamed) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OPENSSL_cleanup();
        try {
            (void)Crypto::randomBytes(16);
        } catch (const CryptoError& e) {
            std::_Exit(e.call() == "OPENSSL_init_crypto" ? 0 : 3);
        }
        std::_Exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // 2: nothing refused, 3: another call named
}
