#include "platform/widgets/TDBEdit.h"

#include "engine/TField.h"

#include <QKeyEvent>
#include <QTimer>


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
    const QString line = DisplayText::oneLine(text());
    return line.isEmpty() ? QVariant() : QVariant(line);
}

QString TDBEdit::textFromField() const
{
    const TField *f = link().field();
    return f ? DisplayText::fromValue(f->value(), f->type()) : QString();
}

void TDBEdit::showField()
{
    // The editor takes no more characters than the field holds.
    const TField *f = link().field();
    setMaxLength(f && f->type() == TFieldType::Text && f->size() > 0 ? f->size() : 32767);
    const QString shown = textFromField();
    if (shown != text())
        setText(shown);
    setModified(false);
}

void TDBEdit::userEdited()
{
    // Pasted line breaks turn into spaces before anything is stored.
    if (const QString line = DisplayText::oneLine(text()); line != text()) {
        const int position = cursorPosition();
        setText(line);
        setCursorPosition(std::min(position, int(line.size())));
    }
    if (acceptUserChange())
        emit changed();
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    // A message box or another program taking the focus for a while is not leaving.
    if (DisplayText::leavingControl(event->reason()) && !commit()) {
        // Clicked away from a text that cannot be stored: the focus comes back to it.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && isEnabled()) {
                setFocus(Qt::OtherFocusReason);
                selectAll();
            }
        });
    }
    QLineEdit::focusOutEvent(event);
}

bool TDBEdit::focusNextPrevChild(bool next)
{
    // Tab does not leave a text that cannot be stored; it stays selected for retyping.
    if (!commit()) {
        selectAll();
        return true;
    }
    return QLineEdit::focusNextPrevChild(next);
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commit();
        selectAll();   // what was stored, or the text that could not be, ready to retype
    } else if (event->key() == Qt::Key_Escape && link().isModified()) {
        link().reset();
        showField();
        selectAll();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
