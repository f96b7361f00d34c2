#pragma once

// The notification door without a desktop: remembers what was posted and the
// categories, answers authorization from fields the test sets, and plays the
// user's click on a posted notification.

#include "integration/Notifier.h"

#include <gtest/gtest.h>

namespace corvandle::test {

class FakeNotifier final : public integration::Notifier {
public:
    using Authorization = integration::NotificationAuthorization;

    // The state reported until a request, and the one a request leads to.
    Authorization authorization = Authorization::NotDetermined;
    Authorization authorizationAfterRequest = Authorization::Authorized;
    int authorizationRequests = 0;
    QList<integration::NotificationContent> posted;
    QList<integration::NotificationCategory> categories;

    QCoro::Task<Authorization> authorizationStatus() override { co_return authorization; }
    QCoro::Task<Authorization> requestAuthorization() override
    {
        ++authorizationRequests;
        authorization = authorizationAfterRequest;
        co_return authorization;
    }
    void setCategories(const QList<integration::NotificationCategory>& newCategories) override
    {
        categories = newCategories;
    }
    void post(const integration::NotificationContent& content) override { posted.append(content); }

    // The user answers the latest notification posted under `identifier`, with
    // one of its actions or kDefaultActionIdentifier for a click on its body.
    void respond(const QString& identifier, const QString& actionIdentifier)
    {
        for (auto it = posted.crbegin(); it != posted.crend(); ++it) {
            if (it->identifier == identifier) {
                emit responded(integration::NotificationResponse{identifier, actionIdentifier, it->userInfo});
                return;
            }
        }
        ADD_FAILURE() << "no notification was posted as " << identifier.toStdString();
    }
};

} // namespace corvandle::test
