#pragma once

#include "platform/system/Prompter.h"

#include <QStringList>

// Answers questions from a script (No when the script is empty) and records every text.
class RecordingPrompter : public TPrompter
{
public:
    QStringList answers;   // "Yes", "No" or "Cancel", taken from the front
    QStringList shown;     // every text, in order
    QStringList captions;  // the captions of confirmTitled, in order
    QStringList defaults;  // the answer Enter gives ("Yes" or "No"), one per Yes/No question

    bool confirm(const QString &question) override
    {
        defaults << QStringLiteral("Yes");
        return answer(question);
    }
    bool confirmTitled(const QString &caption, const QString &question) override
    {
        captions << caption;
        return confirm(question);
    }
    bool confirmDestructive(const QString &caption, const QString &question) override
    {
        captions << caption;
        defaults << QStringLiteral("No");
        return answer(question);
    }
    // A three-way question left unscripted is cancelled: nothing is lost.
    Answer choose(const QString &question) override
    {
        shown << question;
        const QString a = answers.isEmpty() ? QStringLiteral("Cancel") : answers.takeFirst();
        return a == QLatin1String("Yes") ? Answer::Yes : a == QLatin1String("No") ? Answer::No : Answer::Cancel;
    }
    void inform(const QString &text) override { shown << text; }
    void error(const QString &text) override { shown << text; }

private:
    bool answer(const QString &question)
    {
        shown << question;
        return !answers.isEmpty() && answers.takeFirst() == QLatin1String("Yes");
    }
};
