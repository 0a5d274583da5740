#include "platform/reporting/TReportCallbackFeed.h"

void TReportCallbackFeed::first()
{
    if (onFirst)
        onFirst();
}

void TReportCallbackFeed::next()
{
    if (onNext)
        onNext();
}

void TReportCallbackFeed::prior()
{
    if (onPrior)
        onPrior();
}

bool TReportCallbackFeed::eof()
{
    // Without a CheckEOF callback the feed could never end: it is taken as empty.
    return !onCheckEOF || onCheckEOF();
}
