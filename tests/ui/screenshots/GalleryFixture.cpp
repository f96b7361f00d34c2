#include "ScreenshotFixtures.h"

namespace {

// Every symbol and the text styles of the designs, for checking artwork and
// fonts in both schemes and languages.
const corvandle::test::ScreenshotFixture kGallery{QStringLiteral("gallery"),
                                                  QUrl(QStringLiteral("qrc:/qt/qml/Corvandle/Screenshots/Gallery.qml"))};

} // namespace
