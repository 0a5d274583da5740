#pragma once

#include "platform/widgets/TDataAware.h"
#include "platform/widgets/TFieldDataLink.h"

class QWidget;

// A data-aware control bound to one field ("dataField") of its data source's current
// record. It owns the control's link to the field: the link calls showField() when the
// record, the field's value or the data set's state changes, and showModifiable() when
// the field becomes changeable or stops being so. The control declares the dataField and
// dataSourceName properties over the accessors here.
class TFieldControl : public TDataAware
{
public:
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString &name) { m_link.setFieldName(name); }
    void setDataSource(TDataSource *source) override { m_link.setDataSource(source); }
    TFieldDataLink &link() { return m_link; }
    const TFieldDataLink &link() const { return m_link; }
    // Writes what the user changed in the control to the field now (it is written anyway
    // on leaving the control and before the record is posted). A value that cannot be
    // stored is reported over the control, which keeps what the user typed to be
    // corrected; then this returns false.
    virtual bool commit();

protected:
    // `control` is the widget this is a part of; a refused edit is reported over it.
    explicit TFieldControl(QWidget *control);

    // Shows the field's value as stored, or nothing while there is no field.
    virtual void showField() = 0;
    // Lets the user change the control or makes it read-only.
    virtual void showModifiable(bool modifiable) = 0;
    // For a change the user has just made in the control: puts the data set into edit and
    // marks the field changed. When the data set refuses, the refusal is reported, the
    // stored value is shown again and this returns false.
    bool acceptUserChange();

private:
    QWidget *m_control;
    TFieldDataLink m_link;
};
