#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

class TDataSet;
class TDataSource;
class TField;

// Ties one control to one field of the data set behind a data source.
//
// The control shows the field through onDataChange, which runs when the current record
// changes, when this field gets a new value, and when the data set opens, closes or
// changes state. Once the user changes the control's text the control calls modified();
// the value is written back through onUpdateData when the control calls updateRecord()
// (on leaving it, on Enter) and, at the latest, just before the data set posts. Changing
// the record, cancelling or any outside change to the field drops an unwritten change.
class TFieldDataLink : public QObject
{
    Q_OBJECT

public:
    explicit TFieldDataLink(QObject *parent = nullptr);

    TDataSource *dataSource() const;
    void setDataSource(TDataSource *source);
    const QString &fieldName() const { return m_fieldName; }
    void setFieldName(const QString &fieldName);

    TDataSet *dataSet() const;
    // The field while the data set is open and has it; null otherwise.
    TField *field() const;
    bool active() const;
    bool editing() const;
    // Whether the control may change the field: open, modifiable, a data field.
    bool canModify() const;

    // Puts the data set into edit (an insert stays an insert) for a change the user has
    // just made in the control; the control is not refreshed meanwhile, so the change
    // stays on screen. False when the field cannot be changed.
    bool edit();
    // edit() for a change the user made in `control`; a refusal of the data set is
    // reported over the control. True when the data set is (now) being edited.
    bool userEdit(QWidget *control);
    // Writes an unwritten change now; a value that cannot be stored is reported over
    // `control`, which keeps what the user typed to be corrected. False when it could not
    // be stored.
    bool commit(QWidget *control);
    void modified() { m_modified = true; }
    bool isModified() const { return m_modified; }
    void reset() { m_modified = false; }
    // Writes an unwritten change through onUpdateData.
    void updateRecord();

    std::function<void()> onDataChange;
    std::function<void()> onUpdateData;
    std::function<void()> onStateChange;

private:
    void dataChanged(TField *field);
    void stateChanged();

    QPointer<TDataSource> m_source;
    QString m_fieldName;
    bool m_modified = false;
    bool m_updating = false;
    bool m_entering = false;
    QMetaObject::Connection m_c1, m_c2, m_c3;
};
