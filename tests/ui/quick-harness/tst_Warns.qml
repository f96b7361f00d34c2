import QtQuick
import QtTest

// Passes as a test but makes QML warn: the harness must fail the run.
TestCase {
    name: "Warns"

    property int misspelt: noSuchName

    function test_passes() {
        verify(true)
    }
}
