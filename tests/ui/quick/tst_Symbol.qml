import QtQuick
import QtTest
import Corvandle.Views

TestCase {
    id: testCase
    name: "Symbol"
    when: windowShown

    Component {
        id: symbolComponent
        Symbol {}
    }

    function test_sizedLikeTextAndLoadedFromTheProvider_data() {
        return [
            { tag: "monochrome", name: "pause.fill", size: 10, expectedSide: 13 },
            { tag: "two layers", name: "record.circle.fill", size: 13.5, expectedSide: 18 },
            { tag: "own artwork", name: "MenuBarIcon", size: 16, expectedSide: 21 },
        ]
    }

    function test_sizedLikeTextAndLoadedFromTheProvider(data) {
        const symbol = createTemporaryObject(symbolComponent, testCase, { name: data.name, size: data.size })
        verify(symbol)
        compare(symbol.status, Image.Ready)
        compare(symbol.width, data.expectedSide)
        compare(symbol.implicitWidth, data.expectedSide)
    }

    function test_followsTheThemeUntilGivenAColour() {
        const symbol = createTemporaryObject(symbolComponent, testCase, { name: "xmark" })
        verify(String(symbol.source).indexOf("image://symbol/xmark/") === 0)
        const themed = String(symbol.source)
        symbol.color = Theme.recordCrimson
        verify(String(symbol.source) !== themed)
        compare(symbol.status, Image.Ready)
    }

    function test_plainTextShowsMarkupAsIs() {
        const text = createTemporaryQmlObject(
            "import Corvandle.Views; PlainText { text: '<b>Team</b> &amp; co' }", testCase)
        compare(text.textFormat, Text.PlainText)
        // Rendered as typed: as wide as the raw characters, not as "Team & co".
        verify(text.contentWidth > text.font.pixelSize * 8)
    }
}
