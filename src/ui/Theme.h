#pragma once

// Colours, fonts and fixed values shared by every view, as one QML singleton:
// `Theme.primary`, `Theme.fill(0.07)`, `font: Theme.font(13.5, Font.DemiBold)`.
//
// Light or dark follows the application palette (the window colour's
// lightness) and switches live when the palette changes. Sizes are in the
// views' logical pixels, which the designs call points.
//
// Main thread only.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvandle::ui {

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDark READ isDark NOTIFY schemeChanged)

    // Label colours of the current scheme.
    Q_PROPERTY(QColor primary READ primary NOTIFY schemeChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY schemeChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY schemeChanged)
    Q_PROPERTY(QColor quaternary READ quaternary NOTIFY schemeChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY schemeChanged)
    // The strong inverted pill (stop, Apple sign-in, record): light on dark, dark on light.
    Q_PROPERTY(QColor contrastFill READ contrastFill NOTIFY schemeChanged)
    Q_PROPERTY(QColor contrastText READ contrastText NOTIFY schemeChanged)
    // System accent colours of the current scheme.
    Q_PROPERTY(QColor orange READ orange NOTIFY schemeChanged)
    Q_PROPERTY(QColor green READ green NOTIFY schemeChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY schemeChanged)

    // What is drawn above the views inside their window (menus, tooltips): a
    // surface set off from the window and its cards by a border and a shadow.
    Q_PROPERTY(QColor popupBackground READ popupBackground NOTIFY schemeChanged)
    Q_PROPERTY(QColor popupBorder READ popupBorder NOTIFY schemeChanged)
    Q_PROPERTY(QColor popupShadow READ popupShadow NOTIFY schemeChanged)
    // The ring around the control that has the keyboard focus.
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY schemeChanged)

    // The popover's two fixed colours, the same in both schemes.
    Q_PROPERTY(QColor accentBlue READ accentBlue CONSTANT)
    Q_PROPERTY(QColor recordCrimson READ recordCrimson CONSTANT)

    // A monospace family, for clock texts whose digits must not move.
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);

    // True when the palette's window colour is dark.
    static bool isDarkPalette(const QPalette& palette);

    bool isDark() const { return m_isDark; }
    QColor primary() const;
    QColor secondary() const;
    QColor tertiary() const;
    QColor quaternary() const;
    QColor windowBackground() const;
    QColor contrastFill() const;
    QColor contrastText() const;
    QColor orange() const;
    QColor green() const;
    QColor accent() const;
    QColor popupBackground() const;
    QColor popupBorder() const;
    QColor popupShadow() const;
    QColor focusRing() const;
    static QColor accentBlue();
    static QColor recordCrimson();
    QString monospaceFamily() const;

    // The primary colour (black or white) at `opacity`: the designs' "primary at 0.07" fills.
    Q_INVOKABLE QColor fill(qreal opacity) const;
    // `color` with its opacity multiplied by `opacity`.
    Q_INVOKABLE static QColor alpha(const QColor& color, qreal opacity);
    // The interface font at a fractional size in logical pixels (13.5) and a
    // weight (Font.Medium, Font.DemiBold, ...). The one place that turns the
    // designs' point sizes into Qt fonts: QML's font.pixelSize is whole pixels
    // only. The font engine draws whole device pixels, so at scale 1 a size
    // like 13.5 comes out rounded (14) and at scale 2 exact (27 device pixels).
    Q_INVOKABLE QFont font(qreal size, int weight = QFont::Normal) const;
    // The same in the monospace family.
    Q_INVOKABLE QFont monospaceFont(qreal size, int weight = QFont::Normal) const;
    // A line's thickness of `thickness` logical pixels (the designs' 0.5-pt
    // hairlines) as drawn at `devicePixelRatio`: a whole number of device
    // pixels, at least one. Thinner lines, drawn unsmoothed as lines are, cover
    // no pixel at all at some positions between pixels on a GPU.
    Q_INVOKABLE static qreal lineThickness(qreal thickness, qreal devicePixelRatio);

signals:
    void schemeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readPalette();

    bool m_isDark = false;
    QColor m_windowBackground;
};

} // namespace corvandle::ui
