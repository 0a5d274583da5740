/*
 * Shows a field's text in a multi-line editor and writes it back when the link asks for an update
 * or on leaving the editor, storing an empty text as null.
 */
#include "platform/widgets/TDBMemo.h"

#include "engine/TField.h"

TDBMemo::TDBMemo(QWidget *parent) : QPlainTextEdit(parent), TFieldControl(this)
{
    link().onUpdateData = [this] {
        if (TField *f = link().field()) {
            const QString text = toPlainText();
            f->setValue(text.isEmpty() ? QVariant() : QVariant(text));
        }
    };
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::textWasChanged);
    setReadOnly(true);
}

void TDBMemo::showField()
{
    const TField *f = link().field();
    const QString shown = f ? f->asString() : QString();
    if (shown == toPlainText())
        return;
    // Set while the field's text is put in, so the textChanged this causes is not taken as the
    // person's change.
    m_showing = true;
    setPlainText(shown);
    m_showing = false;
}

void TDBMemo::textWasChanged()
{
    if (!m_showing && acceptUserChange())
        emit changed();
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    commit();
    QPlainTextEdit::focusOutEvent(event);
}
