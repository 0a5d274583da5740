#pragma once

#include "platform/reporting/TReportFeed.h"

#include <functional>

// A feed driven through four callbacks: First, Next, Prior and CheckEOF. It has no fields
// of its own; a report fed this way fills its boxes in the before-print hook.
class TReportCallbackFeed : public TReportFeed
{
public:
    std::function<void()> onFirst;
    std::function<void()> onNext;
    std::function<void()> onPrior;
    std::function<bool()> onCheckEOF;

    void first() override;
    void next() override;
    void prior() override;
    bool eof() override;
};
