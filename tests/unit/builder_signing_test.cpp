// What inspect makes of osslsigncode's verify report.
#include <gtest/gtest.h>

#include "signing.h"

namespace vd::builder {
namespace {

// Feeds ParseVerifyOutput a report put together from this fixed head, which names signer and
// digest, and a tail per case with the timestamp and the verdict. The head stays the same, so
// subject and digest must come out alike whether the verification succeeds or fails. A second test
// checks how key files are told apart by name.
const char kSigned[] = "Message digest algorithm  : SHA256\n"
                       "Signer's certificate:\n"
                       "\tSigner #0:\n"
                       "\t\tSubject: /CN=Example Signer/O=Example\n"
                       "\t\tIssuer : /CN=Example CA\n"
                       "Message digest algorithm: SHA256\n";

TEST(SigningVerifyReport, FactsAndVerdict) {
    // A failure should give its reason, not just "failed": one case takes it from the "Error:"
    // line, another from the MISMATCH mark beside the calculated digest. A report without a time
    // yields an empty timestamp.
    struct Case {
        const char* name;
        std::string tail;
        int exitCode;
        const char* timestamp;
        const char* verification;
    } cases[] = {
        {"trusted", "Timestamp is not available\nSignature verification: ok\n", 0, "", "ok"},
        {"time-stamped", "\tTimestamp time: Dec 18 22:44:01 2026 GMT\nSignature verification: ok\n",
         0, "Dec 18 22:44:01 2026 GMT", "ok"},
        {"untrusted",
         "\tError: self-signed certificate\nPKCS7_verify error\nSignature verification: failed\n",
         1, "", "failed: self-signed certificate"},
        {"changed after signing",
         "Calculated message digest : 00 MISMATCH!!!\nSignature verification: failed\n", 1, "",
         "failed: the file was changed after it was signed"},
    };
    for (const Case& c : cases) {
        SignatureFacts f = ParseVerifyOutput(kSigned + c.tail, c.exitCode);
        EXPECT_EQ(f.subject, "/CN=Example Signer/O=Example") << c.name;
        EXPECT_EQ(f.digest, "SHA256") << c.name;
        EXPECT_EQ(f.timestamp, c.timestamp) << c.name;
        EXPECT_EQ(f.verification, c.verification) << c.name;
    }
}

// The extension decides, in upper or lower case; a file called just "p12" has no extension and
// does not count.
TEST(SigningVerifyReport, KeyFileKinds) {
    EXPECT_TRUE(IsPkcs12("code.p12"));
    EXPECT_TRUE(IsPkcs12("dir/Code.PFX"));
    EXPECT_FALSE(IsPkcs12("code.pem"));
    EXPECT_FALSE(IsPkcs12("p12"));
}

} // namespace
} // namespace vd::builder
