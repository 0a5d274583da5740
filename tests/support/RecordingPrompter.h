#pragma once

#include "platform/system/Prompter.h"

#include <QStringList>

// Answers questions from a script (No when the script is empty) and records every text.
class RecordingPrompter : public TPrompter
{
public:
    QStringList answers;   // "Yes" or "No", taken from the front
    QStringList shown;     // every text, in order

    bool confirm(const QString &question) override
    {
        shown << question;
        return !answers.isEmpty() && answers.takeFirst() == QLatin1String("Yes");
    }
    void inform(const QString &text) override { shown << text; }
    void error(const QString &text) override { shown << text; }
};
