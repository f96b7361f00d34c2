#pragma once

// The program's door to the desktop's notifications: posting, the categories
// with their buttons, whether notifications may be shown, and the user's
// answer to one of them. The calendar's reminders and the call detector's
// offer to record go through it; the application picks the implementation.
//
// Threading: main thread only. Responses are announced on the main thread.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

namespace corvandle::integration {

enum class NotificationAuthorization {
    // Nobody has asked yet; nothing is shown.
    NotDetermined,
    // Asked, but notifications cannot be shown.
    Denied,
    // Notifications are shown.
    Authorized,
};

// A button on a notification of a category.
struct NotificationAction {
    QString identifier;
    QString title;

    friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;

    friend bool operator==(const NotificationCategory&, const NotificationCategory&) = default;
};

struct NotificationContent {
    // A later notification with the same identifier replaces the earlier one.
    QString identifier;
    QString title;
    QString body;
    // The desktop's default notification sound.
    bool playsSound = false;
    // Empty: no category, so no buttons besides the click on the notification.
    QString categoryIdentifier;
    // Handed back with the user's response; never shown.
    QVariantMap userInfo;

    friend bool operator==(const NotificationContent&, const NotificationContent&) = default;
};

struct NotificationResponse {
    // The identifier the notification was posted with.
    QString notificationIdentifier;
    // One of the category's action identifiers, or kDefaultActionIdentifier for
    // a click on the notification itself.
    QString actionIdentifier;
    QVariantMap userInfo;

    friend bool operator==(const NotificationResponse&, const NotificationResponse&) = default;
};

class Notifier : public QObject {
    Q_OBJECT

public:
    // The action of a click on the notification's body.
    static constexpr const char* kDefaultActionIdentifier = "default";

    using QObject::QObject;
    ~Notifier() override = default;

    // The current state, asked anew at each call.
    virtual QCoro::Task<NotificationAuthorization> authorizationStatus() = 0;
    // Asks for permission to show notifications; the answer is the state afterwards.
    virtual QCoro::Task<NotificationAuthorization> requestAuthorization() = 0;
    // Replaces every category known before.
    virtual void setCategories(const QList<NotificationCategory>& categories) = 0;
    // Shows the notification at once when notifications are authorized; a
    // failure is not reported.
    virtual void post(const NotificationContent& content) = 0;

signals:
    // The user clicked a notification of this program or one of its buttons.
    void responded(const corvandle::integration::NotificationResponse& response);
};

} // namespace corvandle::integration

Q_DECLARE_METATYPE(corvandle::integration::NotificationResponse)
