#pragma once

#include "platform/widgets/TFieldControl.h"

#include <QPlainTextEdit>

// A multi-line editor of a text or memo field; it writes back like TDBEdit, on leaving it
// and before the record is posted.
class TDBMemo : public QPlainTextEdit, public TFieldControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)

public:
    explicit TDBMemo(QWidget *parent = nullptr);

signals:
    void changed();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField() override;
    void showModifiable(bool modifiable) override { setReadOnly(!modifiable); }
    void textWasChanged();

    bool m_showing = false;
};
