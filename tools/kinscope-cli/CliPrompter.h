#pragma once

#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QTextStream>

// The catalogue's messages go to standard error; its questions are answered No, for a
// command asks nobody.
class CliPrompter : public TPrompter
{
    Q_DECLARE_TR_FUNCTIONS(CliPrompter)

public:
    explicit CliPrompter(QTextStream &err) : m_err(err) {}
    bool confirm(const QString &) override { return false; }
    void inform(const QString &text) override { m_err << text << '\n'; }
    void error(const QString &text) override { m_err << tr("error: %1").arg(text) << '\n'; }

private:
    QTextStream &m_err;
};
