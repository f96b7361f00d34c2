#pragma once

// The real account service, signed in from a stored session, against a FakeHttpServer
// that plays the identity provider and the Corvandle API. The clock is the test's.

#include "account/GetrandomSecureRandom.h"
#include "account/MacAccountAuthService.h"
#include "common/QtHttpClient.h"
#include "support/AccountServer.h"
#include "support/FakeHttpServer.h"
#include "support/InMemorySessionVault.h"
#include "support/NoBrowser.h"

#include <gtest/gtest.h>

namespace corvandle::test {

class SignedInAccount {
public:
    // accessToken: the stored session's token, valid for an hour from `now`, with the
    // refresh token "refresh-1".
    SignedInAccount(FakeHttpServer& server, QString accessToken = QStringLiteral("access-1"))
        : m_server(server), m_accessToken(std::move(accessToken))
    {
    }

    // Matches the service's requests that carry this account's token.
    FakeHttpServer::Matcher carriesToken(const QString& token) const
    {
        const QByteArray header = "Bearer " + token.toUtf8();
        return [header](const RecordedRequest& r) { return r.header("X-Corvandle-Account-Authorization") == header; };
    }

    // Answers this account's "account/me" with the account id (an empty text: 500).
    void scriptAccountID(const QString& accountID)
    {
        const auto mine = carriesToken(m_accessToken);
        const auto route = FakeHttpServer::route("POST", "/account/me");
        m_server.on([mine, route](const RecordedRequest& r) { return route(r) && mine(r); },
                    accountID.isEmpty() ? ScriptedReply::json(500, QJsonObject{{"message", "down"}})
                                        : ScriptedReply::json(200, QJsonObject{{"accountID", accountID}}));
        m_server.on("GET", "/team/list", ScriptedReply::json(200, QJsonObject{{"teams", QJsonArray{}}}));
    }

    // Restores the session and waits until its account load has answered.
    account::MacAccountAuthService& start()
    {
        account::StoredSession session;
        session.accessToken = m_accessToken;
        session.refreshToken = QStringLiteral("refresh-1");
        session.expiresAt = now.addSecs(3600);
        session.email = QStringLiteral("user@example.com");
        session.clientID = QStringLiteral("emailclient00000000000000");
        vault.put(account::SessionVault::Store::DataProtection, session.toJson());

        account::MacAccountAuthService::Options options;
        options.clock = [this] { return now; };
        options.localeIdentifier = QStringLiteral("zh_CN");
        BuildSettings settings = settingsFor(m_server);
        settings.emailClientID = session.clientID;
        service =
            std::make_unique<account::MacAccountAuthService>(http, vault, browser, random, settings, options);
        const auto teamList = FakeHttpServer::route("GET", "/team/list");
        const auto mine = carriesToken(m_accessToken);
        EXPECT_TRUE(waitUntil([&] {
            return service->lastError()
                || (service->profile()
                    && !m_server.requestsMatching([&](const RecordedRequest& r) { return teamList(r) && mine(r); })
                            .isEmpty());
        }));
        return *service;
    }

    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    QtHttpClient http;
    InMemorySessionVault vault;
    NoBrowser browser;
    account::GetrandomSecureRandom random;
    std::unique_ptr<account::MacAccountAuthService> service;

private:
    FakeHttpServer& m_server;
    QString m_accessToken;
};

} // namespace corvandle::test
