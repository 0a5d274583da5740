#pragma once

#include "platform/widgets/TFieldControl.h"

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A group of radio buttons bound to an integer field: the i-th choice stores i. A null
// or unknown value checks none. Choosing puts the data set into edit and stores at once.
class TDBRadioGroup : public QGroupBox, public TFieldControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QStringList items READ items WRITE setItems)

public:
    explicit TDBRadioGroup(QWidget *parent = nullptr);

    const QStringList &items() const { return m_items; }
    void setItems(const QStringList &items);
    int itemIndex() const;
    QRadioButton *button(int index) const;

private:
    void showField() override;
    void showModifiable(bool modifiable) override;
    void chosen(int index);

    QStringList m_items;
    QButtonGroup *m_group;
};
