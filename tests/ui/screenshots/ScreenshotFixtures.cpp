/*
 * Keeps the address of each constructed fixture in one list, in registration order; all() returns
 * a copy of that list sorted by name.
 */
#include "ScreenshotFixtures.h"

#include <algorithm>

namespace corvandle::test {

namespace {

std::vector<const ScreenshotFixture*>& registry()
{
    // A function-local static exists before any global fixture's constructor pushes into it,
    // whatever order the translation units initialise in.
    static std::vector<const ScreenshotFixture*> fixtures;
    return fixtures;
}

} // namespace

ScreenshotFixture::ScreenshotFixture(QString name, QUrl view, SetUp setUp, Interact interact)
    : name(std::move(name))
    , view(std::move(view))
    , setUp(std::move(setUp))
    , interact(std::move(interact))
{
    registry().push_back(this);
}

std::vector<const ScreenshotFixture*> ScreenshotFixture::all()
{
    std::vector<const ScreenshotFixture*> fixtures = registry();
    std::sort(fixtures.begin(), fixtures.end(),
              [](const ScreenshotFixture* a, const ScreenshotFixture* b) { return a->name < b->name; });
    return fixtures;
}

} // namespace corvandle::test
