#include "account/GetrandomSecureRandom.h"
#include "account/SignInCrypto.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <algorithm>

using namespace corvandle::account;

namespace {

// Hands out one repeated byte, or fails like a broken generator.
class FixedRandom final : public SecureRandom {
public:
    explicit FixedRandom(std::optional<std::byte> value) : m_value(value) {}
    bool fill(std::span<std::byte> out) override
    {
        if (!m_value)
            return false;
        std::fill(out.begin(), out.end(), *m_value);
        return true;
    }

private:
    std::optional<std::byte> m_value;
};

QString b64url(const char* json)
{
    return base64URL(QByteArray(json));
}

} // namespace

TEST(SignInCrypto, RandomStringsHaveTheBase64URLLengthAndAlphabet)
{
    GetrandomSecureRandom kernel;
    // 0xFB and 0xFF come out as "+" and "/" in plain base64.
    FixedRandom plusSlash(std::byte{0xFB}), allOnes(std::byte{0xFF});
    for (SecureRandom* random : std::initializer_list<SecureRandom*>{&kernel, &plusSlash, &allOnes}) {
        for (const auto& [bytes, length] : {std::pair{32, 43}, {16, 22}, {24, 32}}) {
            const auto text = randomURLSafeString(*random, bytes);
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(text->size(), length) << bytes;
            EXPECT_FALSE(text->contains(u'+') || text->contains(u'/') || text->contains(u'='));
        }
    }
    EXPECT_EQ(*randomURLSafeString(plusSlash, 3), QStringLiteral("-_v7"));
    EXPECT_NE(*randomURLSafeString(kernel, 32), *randomURLSafeString(kernel, 32));
}

TEST(SignInCrypto, RandomStringFailsWhenTheGeneratorFails)
{
    FixedRandom broken(std::nullopt);
    EXPECT_FALSE(randomURLSafeString(broken, 32).has_value());
}

TEST(SignInCrypto, Sha256HexOfKnownVectors)
{
    EXPECT_EQ(sha256HexString(QString()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(sha256HexString(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // UTF-8 bytes of the text, not UTF-16.
    EXPECT_EQ(sha256HexString(QStringLiteral("é")),
              QStringLiteral("4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"));
}

TEST(SignInCrypto, PkceChallengeOfRfc7636AppendixB)
{
    const QString challenge = pkceCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(challenge, QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    EXPECT_EQ(challenge.size(), 43);
}

TEST(SignInCrypto, JwtPayloadDecoding)
{
    const QString subject = b64url(R"({"sub":"001.abc","email":"a@b.c"})");
    struct Case {
        const char* name;
        QString token;
        const char* expectedJson; // nullptr: the empty object
    };
    const Case cases[] = {
        {"plain three pieces", QStringLiteral("h.") + subject + QStringLiteral(".s"),
         R"({"sub":"001.abc","email":"a@b.c"})"},
        {"two pieces are enough", QStringLiteral("h.") + subject, R"({"sub":"001.abc","email":"a@b.c"})"},
        {"empty piece between two dots is skipped", QStringLiteral("h..") + subject + QStringLiteral(".s"),
         R"({"sub":"001.abc","email":"a@b.c"})"},
        // {"a":1} is 7 bytes: 10 characters unpadded, length 2 more than a multiple of 4.
        {"two padding characters appended", QStringLiteral("h.eyJhIjoxfQ.s"), R"({"a":1})"},
        // {"ab":1} is 8 bytes: 11 characters unpadded.
        {"one padding character appended", QStringLiteral("h.eyJhYiI6MX0.s"), R"({"ab":1})"},
        // "?>" in the payload encode to "/" and "+" in plain base64, so the swap matters.
        {"url alphabet swapped back", QStringLiteral("h.") + b64url(R"({"k":"??>>"})") + QStringLiteral(".s"),
         R"({"k":"??>>"})"},
        {"no dot", QStringLiteral("eyJhIjoxfQ"), nullptr},
        {"only one non-empty piece", QStringLiteral("..eyJhIjoxfQ.."), nullptr},
        {"empty token", QString(), nullptr},
        {"character outside the alphabet", QStringLiteral("h.eyJhIjo*xfQ.s"), nullptr},
        {"standard padding inside the piece", QStringLiteral("h.eyJh=IjoxfQ.s"), nullptr},
        {"non-ASCII character", QStringLiteral("h.eyJhIjoxfQé.s"), nullptr},
        {"length one more than a multiple of four", QStringLiteral("h.eyJhI.s"), nullptr},
        {"not JSON", QStringLiteral("h.") + b64url("not json") + QStringLiteral(".s"), nullptr},
        {"JSON array", QStringLiteral("h.") + b64url(R"([{"sub":"x"}])") + QStringLiteral(".s"), nullptr},
        {"JSON string", QStringLiteral("h.") + b64url(R"("sub")") + QStringLiteral(".s"), nullptr},
    };
    for (const Case& c : cases) {
        const QJsonObject expected = c.expectedJson
            ? QJsonDocument::fromJson(QByteArray(c.expectedJson)).object()
            : QJsonObject();
        EXPECT_EQ(decodeJWTPayload(c.token), expected) << c.name;
    }
}
