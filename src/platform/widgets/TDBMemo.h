#pragma once

#include "platform/widgets/TDataAware.h"
#include "platform/widgets/TFieldDataLink.h"

#include <QPlainTextEdit>

// A multi-line editor of a text or memo field; it writes back like TDBEdit, on leaving it
// and before the record is posted.
class TDBMemo : public QPlainTextEdit, public TDataAware
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)

public:
    explicit TDBMemo(QWidget *parent = nullptr);

    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString &name) { m_link.setFieldName(name); }
    QString dataSourceName() const override { return m_sourceName; }
    void setDataSourceName(const QString &name) { m_sourceName = name; }
    void setDataSource(TDataSource *source) override { m_link.setDataSource(source); }
    TFieldDataLink &link() { return m_link; }
    void commit();

signals:
    void changed();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void textWasChanged();

    TFieldDataLink m_link;
    QString m_sourceName;
    bool m_showing = false;
};
