#include "platform/widgets/TDBEdit.h"

#include "engine/TField.h"

#include <QKeyEvent>

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent), TFieldControl(this)
{
    link().onUpdateData = [this] {
        if (TField *f = link().field())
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
    const TField *f = link().field();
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
    if (acceptUserChange())
        emit changed();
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
    } else if (event->key() == Qt::Key_Escape && link().isModified()) {
        link().reset();
        showField();
        selectAll();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
