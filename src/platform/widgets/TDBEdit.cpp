#include "platform/widgets/TDBEdit.h"

#include "engine/TField.h"

#include <QKeyEvent>

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent)
{
    m_link.onDataChange = [this] { showField(); };
    m_link.onStateChange = [this] { setReadOnly(!m_link.canModify()); };
    m_link.onUpdateData = [this] {
        if (TField *f = m_link.field())
            f->setValue(valueFromText());
    };
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::userEdited);
    setReadOnly(true);
}

QVariant TDBEdit::valueFromText() const
{
    return text().isEmpty() ? QVariant() : QVariant(text());
}

QString TDBEdit::textFromField() const
{
    const TField *f = m_link.field();
    return f ? DisplayText::fromValue(f->value(), f->type()) : QString();
}

void TDBEdit::showField()
{
    const QString shown = textFromField();
    if (shown != text())
        setText(shown);
    setModified(false);
}

void TDBEdit::userEdited()
{
    if (!m_link.userEdit(this)) {
        showField();
        return;
    }
    m_link.modified();
    emit changed();
}

void TDBEdit::commit()
{
    m_link.commit(this);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    commit();
    QLineEdit::focusOutEvent(event);
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commit();
        selectAll();
    } else if (event->key() == Qt::Key_Escape && m_link.isModified()) {
        m_link.reset();
        showField();
        selectAll();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
