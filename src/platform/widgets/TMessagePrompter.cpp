#include "platform/widgets/TMessagePrompter.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QString title()
{
    return QApplication::applicationName().isEmpty() ? QStringLiteral("Kinscope") : QApplication::applicationName();
}
} // namespace

bool TMessagePrompter::confirm(const QString &question)
{
    return QMessageBox::question(m_parent, title(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

TPrompter::Answer TMessagePrompter::choose(const QString &question)
{
    switch (QMessageBox::question(m_parent, title(), question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Yes)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

void TMessagePrompter::inform(const QString &text)
{
    QMessageBox::information(m_parent, title(), text);
}

void TMessagePrompter::error(const QString &text)
{
    QMessageBox::critical(m_parent, title(), text);
}
