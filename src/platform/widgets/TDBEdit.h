#pragma once

#include "platform/widgets/TFieldControl.h"

#include <QLineEdit>

// A one-line editor of a field. Typing puts the data set into edit; the text is written
// to the field on Enter, on leaving the editor and before the record is posted. A field
// that cannot be changed (a read-only table, a calculated field) makes it read-only.
class TDBEdit : public QLineEdit, public TFieldControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)

public:
    explicit TDBEdit(QWidget *parent = nullptr);

signals:
    // The user changed the text (not sent when the control shows another record).
    void changed();

protected:
    // The text as it goes into the field, and the field's value as text.
    virtual QVariant valueFromText() const;
    virtual QString textFromField() const;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showField() override;
    void showModifiable(bool modifiable) override { setReadOnly(!modifiable); }

private:
    void userEdited();
};
