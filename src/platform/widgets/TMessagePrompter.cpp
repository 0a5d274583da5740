/*
 * Turns the prompter's questions and messages into modal message boxes over the parent window, all
 * through one helper that shows plain text and preselects a button. The confirmations return true
 * only for Yes; choose maps Yes and No to their answers and anything else, such as closing the
 * box, to Cancel.
 */
#include "platform/widgets/TMessagePrompter.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Falls back to a fixed name when the application has none set.
QString title()
{
    return QApplication::applicationName().isEmpty() ? QStringLiteral("Kinscope") : QApplication::applicationName();
}

// Texts carry names and titles from the shared database: they are shown as plain text,
// never as markup (a title like <img src="..."> must not make the program open a file).
QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preferred,
                                const QString &caption = title())
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(preferred);
    // exec returns the value of the standard button that closed the box, so the cast recovers
    // which one it was.
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

bool TMessagePrompter::confirm(const QString &question)
{
    return ask(m_parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

bool TMessagePrompter::confirmTitled(const QString &caption, const QString &question)
{
    return ask(m_parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
               caption) == QMessageBox::Yes;
}

bool TMessagePrompter::confirmDestructive(const QString &caption, const QString &question)
{
    // No is preselected here, so pressing Enter declines the destructive step.
    return ask(m_parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
               caption) == QMessageBox::Yes;
}

TPrompter::Answer TMessagePrompter::choose(const QString &question)
{
    switch (ask(m_parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                QMessageBox::Yes)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Cancel, and any other result of exec, count as Cancel.
    default: return Answer::Cancel;
    }
}

void TMessagePrompter::inform(const QString &text)
{
    ask(m_parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TMessagePrompter::error(const QString &text)
{
    ask(m_parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}
