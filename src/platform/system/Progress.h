#pragma once

#include <QString>

// How far long work has got. The data layer reports through this interface and never
// runs the event loop itself: the window shows each text at once (it repaints the status
// panel), the command-line companion prints it. An implementation only shows the text; it
// must not call back into the work that reports, nor run the event loop.
class TProgress
{
public:
    virtual ~TProgress();

    // A short text such as "3 of 12", shown in place of the previous one.
    virtual void report(const QString &text) = 0;
};
