#pragma once

// A tray that is there or not: counts the requests and answers as told.

#include "integration/StatusItemOpener.h"

namespace corvandle::test {

class FakeStatusItemOpener final : public integration::StatusItemOpener {
public:
    bool openStatusItemPopover() override
    {
        ++openRequests;
        if (iconPresent)
            ++popoversOpened;
        return iconPresent;
    }

    bool iconPresent = true;
    int openRequests = 0;
    int popoversOpened = 0;
};

} // namespace corvandle::test
