#include "platform/widgets/TDBMemo.h"

#include "engine/TField.h"

TDBMemo::TDBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    m_link.onDataChange = [this] { showField(); };
    m_link.onStateChange = [this] { setReadOnly(!m_link.canModify()); };
    m_link.onUpdateData = [this] {
        if (TField *f = m_link.field()) {
            const QString text = toPlainText();
            f->setValue(text.isEmpty() ? QVariant() : QVariant(text));
        }
    };
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::textWasChanged);
    setReadOnly(true);
}

void TDBMemo::showField()
{
    const TField *f = m_link.field();
    const QString shown = f ? f->asString() : QString();
    if (shown == toPlainText())
        return;
    m_showing = true;
    setPlainText(shown);
    m_showing = false;
}

void TDBMemo::textWasChanged()
{
    if (m_showing)
        return;
    if (!m_link.userEdit(this)) {
        showField();
        return;
    }
    m_link.modified();
    emit changed();
}

void TDBMemo::commit()
{
    m_link.commit(this);
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    commit();
    QPlainTextEdit::focusOutEvent(event);
}
