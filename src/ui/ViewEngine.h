#pragma once

// Sets up a QML engine for the views: the Corvandle.Views module and the
// symbol image provider. Every engine that loads views goes through it: the
// program's, the Quick tests' and the screenshot program's.

class QQmlEngine;

namespace corvandle::ui {

void prepareEngine(QQmlEngine& engine);

} // namespace corvandle::ui
