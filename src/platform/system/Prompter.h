#pragma once

#include <QString>

// Every question and message the program puts to the user goes through this interface.
// The window answers with message boxes; tests script the answers and read the texts;
// the command-line companion prints.
class TPrompter
{
public:
    virtual ~TPrompter();

    enum class Answer { Yes, No, Cancel };

    // A Yes/No confirmation; true only for Yes.
    virtual bool confirm(const QString &question) = 0;
    // The same under a caption of its own rather than the program's name.
    virtual bool confirmTitled(const QString &caption, const QString &question)
    {
        (void)caption;
        return confirm(question);
    }
    // A Yes/No question whose Yes destroys something (deletes a picture, a person): No is
    // the default answer, so Enter never destroys. `caption` as for confirmTitled.
    virtual bool confirmDestructive(const QString &caption, const QString &question)
    {
        return confirmTitled(caption, question);
    }
    // A Yes/No/Cancel question. Without a way to cancel, the prompter answers as confirm().
    virtual Answer choose(const QString &question) { return confirm(question) ? Answer::Yes : Answer::No; }
    // An information box with an OK button.
    virtual void inform(const QString &text) = 0;
    // An error box with an OK button.
    virtual void error(const QString &text) = 0;
};

// Answers No to every question and keeps quiet: for code running without a user.
class TSilentPrompter : public TPrompter
{
public:
    bool confirm(const QString &) override { return false; }
    void inform(const QString &) override {}
    void error(const QString &) override {}
};
