/*
 * A prompter that shows its boxes over a window given at construction or later through setParent.
 */
#pragma once

#include "platform/system/Prompter.h"

#include <QPointer>
#include <QWidget>

// Puts questions and messages to the user in message boxes over a window.
class TMessagePrompter : public TPrompter
{
public:
    explicit TMessagePrompter(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    bool confirm(const QString &question) override;
    bool confirmTitled(const QString &caption, const QString &question) override;
    bool confirmDestructive(const QString &caption, const QString &question) override;
    Answer choose(const QString &question) override;
    void inform(const QString &text) override;
    void error(const QString &text) override;

private:
    // Guarded: once the window is deleted this reads as null, and later boxes get no parent
    // instead of a dangling one.
    QPointer<QWidget> m_parent;
};
