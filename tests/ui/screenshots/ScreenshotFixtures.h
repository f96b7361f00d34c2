#pragma once

// Named view fixtures for the screenshot program (ViewScreenshots.cpp). A
// fixture names a QML item to render and builds what it shows: fake services,
// view models, initial properties. Register one from any .cpp of the program:
//
//     const ScreenshotFixture kRecordCard{"record-card", QUrl("qrc:/qt/qml/Corvandle/Views/popover/RecordCard.qml"),
//         [](QObject& owner) { auto* model = new RecordCardModel(&owner); ...; return QVariantMap{{"model", ...}}; }};
//
// The program renders each fixture in light and dark, English and Chinese, to
// <name>-<light|dark>-<en|zh_CN>.png.

#include <QObject>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace corvandle::test {

struct ScreenshotFixture {
    // Builds the fixture's objects as children of `owner` (destroyed after the
    // shot, after the view) and returns the root item's initial properties.
    using SetUp = std::function<QVariantMap(QObject& owner)>;
    // Acts on the shown window as a user would (clicks, keys, the pointer
    // resting on an item; see ScreenshotInteraction.h) before the shot.
    using Interact = std::function<void(QQuickWindow& window)>;

    ScreenshotFixture(QString name, QUrl view, SetUp setUp = {}, Interact interact = {});

    QString name;
    QUrl view;
    SetUp setUp;
    Interact interact;

    // Every registered fixture, in name order.
    static std::vector<const ScreenshotFixture*> all();
};

} // namespace corvandle::test
