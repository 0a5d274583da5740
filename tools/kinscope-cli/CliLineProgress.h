#pragma once

#include "platform/system/Progress.h"

#include <QTextStream>

#include <unistd.h>

// "Checking pictures... 40 of 1200" on one line of a terminal; nothing when standard error
// is not a terminal (a script's log gets no carriage returns).
class CliLineProgress : public TProgress
{
public:
    explicit CliLineProgress(QTextStream &err) : m_err(err), m_terminal(isatty(STDERR_FILENO)) {}
    void report(const QString &text) override
    {
        if (m_terminal)
            m_err << "\r\033[K" << text << Qt::flush;
    }

private:
    QTextStream &m_err;
    bool m_terminal;
};
