#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace corvandle::ui {

// QML's door to the symbol images (SymbolImages.h); used by the Symbol type.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList names READ names CONSTANT)

public:
    using QObject::QObject;

    QStringList names() const;
    // "image://symbol/..." for `name` in `color` (and a second layer in `secondaryColor`).
    Q_INVOKABLE QUrl source(const QString& name, const QColor& color,
                            const QColor& secondaryColor = Qt::transparent) const;
};

} // namespace corvandle::ui
