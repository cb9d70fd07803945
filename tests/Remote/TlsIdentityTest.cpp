// The TLS identity for access from outside the home: made once, read back
// by the openssl tool with the same fingerprint, and a file that cannot be
// opened moved aside and made anew.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Platform/AtomicFile.h"
#include "Remote/TlsIdentity.h"
#include "support/Tools.h"

namespace quavel {
namespace {

// Runs TlsIdentity::load against one archive path in a temporary directory and judges it by what
// is left on disk. One test loads twice with the same passphrase, then has the openssl tool open
// the archive and compares what it prints. The other puts a file there that cannot be opened, then
// changes the passphrase, counting the files moved aside after each step.
class TlsIdentityTest : public ::testing::Test {
protected:
    std::string path() const { return dir.filePath("internet.p12").toStdString(); }
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> out;
        // Matches by prefix only, so whatever follows "bad-" in the name is left open.
        for (const auto& e : std::filesystem::directory_iterator(dir.path().toStdString()))
            if (e.path().filename().string().starts_with("internet.p12.bad-")) out.push_back(e.path());
        return out;
    }
    // GoogleTest builds a new fixture for each test, so each starts with an empty directory and no
    // archive.
    QTemporaryDir dir;
    const std::string pass = "0123456789abcdef01234567";
};

TEST_F(TlsIdentityTest, MadeOnceAndReadBackByOpenSSLWithTheSameFingerprint) {
    const auto first = TlsIdentity::load(path(), pass);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::regex_match(first->fingerprint, std::regex("[0-9a-f]{64}")));
    struct stat info {};
    ASSERT_EQ(::stat(path().c_str(), &info), 0);
    // The mask drops the file type bits, leaving only the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto again = TlsIdentity::load(path(), pass);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->fingerprint, first->fingerprint);
    EXPECT_EQ(again->keyDer, first->keyDer);

    // The openssl tool opens the archive with the passphrase and sees the same certificate.
    const std::string pem = dir.filePath("c.pem").toStdString();
    const test::ToolResult out = test::runTool(
        "openssl", {"pkcs12", "-in", path(), "-passin", "pass:" + pass, "-nokeys", "-clcerts", "-out", pem});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    const test::ToolResult x509 = test::runTool(
        "openssl", {"x509", "-in", pem, "-noout", "-subject", "-fingerprint", "-sha256", "-text"});
    ASSERT_EQ(x509.exitCode, 0) << x509.err;
    std::string colons;
    // Puts a colon before each pair but the first, as openssl prints it: "ab12cd" would become
    // "ab:12:cd".
    for (size_t i = 0; i < 64; i += 2) colons += (i ? ":" : "") + first->fingerprint.substr(i, 2);
    std::string upper = colons;
    for (char& c : upper) c = char(std::toupper(c));
    EXPECT_NE(x509.out.find(upper), std::string::npos) << x509.out;
    EXPECT_NE(x509.out.find("CN = Quavel"), std::string::npos);
    EXPECT_NE(x509.out.find("Public-Key: (2048 bit)"), std::string::npos);
    EXPECT_NE(x509.out.find("sha256WithRSAEncryption"), std::string::npos);
    // A second load that had failed to open the archive would have left a file here.
    EXPECT_TRUE(asideFiles().empty());
}

TEST_F(TlsIdentityTest, ADamagedFileOrAnotherPassphraseIsMovedAsideAndMadeAnew) {
    ASSERT_TRUE(AtomicFile::write(path(), "not an archive", 0600));
    const auto remade = TlsIdentity::load(path(), pass);
    ASSERT_TRUE(remade);
    EXPECT_EQ(asideFiles().size(), 1u);

    const auto other = TlsIdentity::load(path(), "ffffffffffffffffffffffff");
    ASSERT_TRUE(other);
    EXPECT_NE(other->fingerprint, remade->fingerprint);
    // One from the damaged file and one from the changed passphrase; a reused name would leave
    // only one.
    EXPECT_EQ(asideFiles().size(), 2u);
    EXPECT_EQ(TlsIdentity::load(path(), "ffffffffffffffffffffffff")->fingerprint, other->fingerprint);
}

}  // namespace
}  // namespace quavel
