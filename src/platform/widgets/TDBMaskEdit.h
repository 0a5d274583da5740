#pragma once

#include "platform/widgets/TDBEdit.h"

// An editor that takes its text through an edit mask such as "(999) 999-9999": "9" takes
// a digit, every other character of the mask is a literal shown in place. The field
// receives only what was typed, with the literals stripped ("5551234567"); a field whose
// text fills the mask is shown in it.
class TDBMaskEdit : public TDBEdit
{
    Q_OBJECT
    Q_PROPERTY(QString editMask READ editMask WRITE setEditMask)

public:
    explicit TDBMaskEdit(QWidget *parent = nullptr);

    const QString &editMask() const { return m_mask; }
    void setEditMask(const QString &mask);

    // The characters of `text` at the mask's input positions, blanks dropped.
    static QString stripLiterals(const QString &mask, const QString &text);

protected:
    QVariant valueFromText() const override;
    QString textFromField() const override;

private:
    QString m_mask;
};
