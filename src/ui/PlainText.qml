import QtQuick
import Corvandle.Views

// Text that never reads markup. Every view text uses it, and outside text
// (meeting titles, names, server messages, versions) must: a plain Text
// renders anything that looks like HTML.
Text {
    textFormat: Text.PlainText
    color: Theme.primary
    font: Theme.font(13)
}
