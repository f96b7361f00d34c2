pragma Singleton
import QtQuick
import Corvandle.Views

// The onboarding window's own colours; the popover's `accentBlue` is another.
QtObject {
    readonly property color accentBlue: Qt.rgba(0, 0.43, 0.90, 1)
    readonly property color emerald: Qt.rgba(0.06, 0.48, 0.33, 1)
    readonly property color crimson: Qt.rgba(0.86, 0.15, 0.15, 1)

    // The whole page; also the fill of text fields and row buttons.
    readonly property color pageBackground: Theme.isDark ? Qt.rgba(0.035, 0.047, 0.071, 1) : Qt.rgba(0.984, 0.984, 0.98, 1)
    // Header, cards, footer, the Google button at rest.
    readonly property color panel: Theme.isDark ? Qt.rgba(0.067, 0.086, 0.133, 1) : Qt.rgba(1, 1, 1, 1)
    // Dividers and every 1-pixel border.
    readonly property color hairline: Theme.isDark ? Qt.rgba(1, 1, 1, 0.09) : Qt.rgba(0, 0, 0, 0.085)
    // The Apple button and the finish button, and their content.
    readonly property color strongFill: Theme.isDark ? Qt.rgba(0.95, 0.95, 0.95, 1) : Qt.rgba(0.043, 0.059, 0.098, 1)
    readonly property color strongText: Theme.isDark ? Qt.rgba(0.035, 0.047, 0.071, 1) : Qt.rgba(1, 1, 1, 1)
}
