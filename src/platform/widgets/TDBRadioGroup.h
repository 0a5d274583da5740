#pragma once

#include "platform/widgets/TDataAware.h"
#include "platform/widgets/TFieldDataLink.h"

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A group of radio buttons bound to an integer field: the i-th choice stores i. A null
// or unknown value checks none. Choosing puts the data set into edit and stores at once.
class TDBRadioGroup : public QGroupBox, public TDataAware
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QStringList items READ items WRITE setItems)

public:
    explicit TDBRadioGroup(QWidget *parent = nullptr);

    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString &name) { m_link.setFieldName(name); }
    QString dataSourceName() const override { return m_sourceName; }
    void setDataSourceName(const QString &name) { m_sourceName = name; }
    void setDataSource(TDataSource *source) override { m_link.setDataSource(source); }

    const QStringList &items() const { return m_items; }
    void setItems(const QStringList &items);
    int itemIndex() const;
    QRadioButton *button(int index) const;

private:
    void showField();
    void chosen(int index);

    TFieldDataLink m_link;
    QString m_sourceName;
    QStringList m_items;
    QButtonGroup *m_group;
};
