#pragma once

// What a screenshot fixture does to its shown window before the shot, as a
// user would: click an item, rest the pointer on it, press keys, give it the
// keyboard focus the way Tab does. Items are found by objectName anywhere in
// the window's scene, popups included; a name that is not there ends the
// program (the fixture is broken).

#include <QQuickItem>
#include <QQuickWindow>

namespace corvandle::test::shots {

QQuickItem& item(QQuickWindow& window, const char* objectName);
// A press and release of the left button in the middle of `target`.
void click(QQuickWindow& window, QQuickItem& target);
// The pointer comes to rest in the middle of `target` for `ms` milliseconds
// (tooltips show after a delay).
void hover(QQuickWindow& window, QQuickItem& target, int ms);
void pressKey(QQuickWindow& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The keyboard focus on `target` as Tab gives it.
void focusByTab(QQuickItem& target);
// Runs the event loop for `ms` milliseconds.
void pause(int ms);

} // namespace corvandle::test::shots
