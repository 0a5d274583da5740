#pragma once

#include <QObject>
#include <QPointer>

class TDataSet;
class TField;

// Connects controls (and detail data sets) to a data set. Notices arrive only while the
// source is enabled and the data set's controls are enabled; re-enabling either sends
// one record change.
//
// - dataChanged(nullptr): the current record changed: moved, refreshed, posted, cancelled.
// - dataChanged(field): one field of the active record got a new value while editing.
// - stateChanged(): the data set opened, closed, or went into or out of edit or insert.
// - rowsChanged(): rows other than the current record were added, removed, moved or
//   changed (by another cursor, or calculated values that read other tables); the current
//   record is the same and shows the same values.
// - updateData(): just before a post, so a control can write the value it is editing.
//
// No notice says that nothing changed: moving onto the record already current sends none.
class TDataSource : public QObject
{
    Q_OBJECT

public:
    explicit TDataSource(QObject *parent = nullptr);
    ~TDataSource() override;

    TDataSet *dataSet() const { return m_dataSet; }
    void setDataSet(TDataSet *dataSet);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void dataChanged(TField *field);
    void stateChanged();
    void rowsChanged();
    void updateData();

private:
    friend class TDataSet;
    bool delivers() const;

    QPointer<TDataSet> m_dataSet;
    bool m_enabled = true;
};
