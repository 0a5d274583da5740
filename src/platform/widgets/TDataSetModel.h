#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class TDataSet;
class TDataSource;
class TField;

// A table model over the data set behind a data source: one row per record in the data
// set's order, one column per named field. Row n is addressed directly (the data set's
// positional access), so a view of 100,000 records reads only the rows it shows; Memo and
// BLOB columns are read only for those rows.
//
// While a record is being inserted the model shows it as an extra row at the data set's
// insert row; while one is being edited its row shows the edited values.
class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDataSetModel(QObject *parent = nullptr);

    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const;
    TDataSet *dataSet() const;

    void setFieldNames(const QStringList &names, const QStringList &titles);
    const QStringList &fieldNames() const { return m_fieldNames; }
    void setColumnReadOnly(int column, bool readOnly);

    // The model row of the data set's current record, -1 when there is none.
    int currentRow() const;
    // The record row of a model row (-1 for the record being inserted).
    int recordRow(int modelRow) const;
    int modelRow(int recordRow) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // Sent after the rows were reset (opened, closed, records added or removed).
    void rowsReset();
    // The rows were read again with their number unchanged: they may have moved (a record
    // written into another place of the order).
    void rowsRefreshed();

private:
    void recordChanged(TField *field);
    void sync();
    TField *fieldOf(int column) const;
    bool isBufferRow(int modelRow) const;

    QPointer<TDataSource> m_source;
    QStringList m_fieldNames;
    QStringList m_titles;
    QList<bool> m_readOnly;
    int m_rows = 0;
    QMetaObject::Connection m_c1, m_c2, m_c3;
};
