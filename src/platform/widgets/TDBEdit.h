#pragma once

#include "platform/widgets/TDataAware.h"
#include "platform/widgets/TFieldDataLink.h"

#include <QLineEdit>

// A one-line editor of a field. Typing puts the data set into edit; the text is written
// to the field on Enter, on leaving the editor and before the record is posted. A field
// that cannot be changed (a read-only table, a calculated field) makes it read-only.
class TDBEdit : public QLineEdit, public TDataAware
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)

public:
    explicit TDBEdit(QWidget *parent = nullptr);

    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString &name) { m_link.setFieldName(name); }
    QString dataSourceName() const override { return m_sourceName; }
    void setDataSourceName(const QString &name) { m_sourceName = name; }
    void setDataSource(TDataSource *source) override { m_link.setDataSource(source); }
    TFieldDataLink &link() { return m_link; }
    // Writes the text to the field now; a value that cannot be stored is reported.
    void commit();

signals:
    // The user changed the text (not sent when the control shows another record).
    void changed();

protected:
    // The text as it goes into the field, and the field's value as text.
    virtual QVariant valueFromText() const;
    virtual QString textFromField() const;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void userEdited();

protected:
    void showField();

private:

    TFieldDataLink m_link;
    QString m_sourceName;
};
