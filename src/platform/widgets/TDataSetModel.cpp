/*
 * Presents the data set behind a TDataSource as a Qt table model for grids. Rows are read by
 * position on demand: data() reads stored rows by position, and the row being edited or inserted
 * comes from the field buffers. While a record is inserted, recordRow() and modelRow() map around
 * the extra row. Signals from the source funnel into sync() and recordChanged(), which reset the
 * model when the row count changes and otherwise only mark rows as changed.
 */
#include "platform/widgets/TDataSetModel.h"

#include "engine/TDataSet.h"
#include "engine/TDataSource.h"
#include "platform/widgets/TDataAware.h"

TDataSetModel::TDataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void TDataSetModel::setDataSource(TDataSource *source)
{
    // Connections to the previous source are dropped first, so its signals no longer reach this
    // model.
    disconnect(m_c1);
    disconnect(m_c2);
    disconnect(m_c3);
    m_source = source;
    if (source) {
        m_c1 = connect(source, &TDataSource::dataChanged, this, &TDataSetModel::recordChanged);
        m_c2 = connect(source, &TDataSource::stateChanged, this, &TDataSetModel::sync);
        m_c3 = connect(source, &TDataSource::rowsChanged, this, &TDataSetModel::sync);
    }
    // The model is reset to zero rows before sync(), so views drop the old source's rows even when
    // the new one has the same count.
    beginResetModel();
    m_rows = 0;
    endResetModel();
    sync();
}

TDataSet *TDataSetModel::dataSet() const
{
    TDataSet *ds = m_source ? m_source->dataSet() : nullptr;
    // A closed data set is treated as none, so every other method sees null and shows nothing.
    return ds && ds->active() ? ds : nullptr;
}

void TDataSetModel::setFieldNames(const QStringList &names, const QStringList &titles)
{
    beginResetModel();
    m_fieldNames = names;
    m_titles = titles;
    // Changing the columns clears every read-only mark, because the marks are kept by column
    // position.
    m_readOnly = QList<bool>(names.size(), false);
    endResetModel();
}

void TDataSetModel::setColumnReadOnly(int column, bool readOnly)
{
    if (column >= 0 && column < m_readOnly.size())
        m_readOnly[column] = readOnly;
}

int TDataSetModel::currentRow() const
{
    TDataSet *ds = dataSet();
    if (!ds)
        return -1;
    if (ds->state() == TDataSetState::Insert)
        return ds->insertRow();
    // recNo() counts from 1, so record 1 is model row 0; an empty data set has no current row.
    return ds->isEmpty() ? -1 : ds->recNo() - 1;
}

int TDataSetModel::recordRow(int modelRow) const
{
    TDataSet *ds = dataSet();
    const int ins = ds ? ds->insertRow() : -1;
    if (ins < 0 || modelRow < ins)
        return modelRow;
    // With the insert row at 3, model rows 0 to 2 are records 0 to 2, row 3 is the new record (-1)
    // and row 4 is record 3.
    return modelRow == ins ? -1 : modelRow - 1;
}

int TDataSetModel::modelRow(int recordRow) const
{
    TDataSet *ds = dataSet();
    const int ins = ds ? ds->insertRow() : -1;
    // The reverse mapping skips the insert row: with it at 3, record 3 appears as model row 4.
    return ins >= 0 && recordRow >= ins ? recordRow + 1 : recordRow;
}

bool TDataSetModel::isBufferRow(int row) const
{
    TDataSet *ds = dataSet();
    if (!ds)
        return false;
    if (ds->state() == TDataSetState::Insert)
        return row == ds->insertRow();
    // Only the row being inserted or edited shows the field buffers; every other row shows stored
    // values.
    return ds->state() == TDataSetState::Edit && row == ds->recNo() - 1;
}

TField *TDataSetModel::fieldOf(int column) const
{
    TDataSet *ds = dataSet();
    if (!ds || column < 0 || column >= m_fieldNames.size())
        return nullptr;
    return ds->findField(m_fieldNames[column]);
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fieldNames.size());
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    TField *f = fieldOf(index.column());
    // The row check guards against a view asking for a row that the last sync() no longer counts.
    if (!f || index.row() >= m_rows)
        return {};
    QVariant value;
    // The buffer row reads the field's current value so unposted edits show, while other rows are
    // read by position without moving the data set's cursor.
    if (isBufferRow(index.row()))
        value = f->value();
    else
        value = f->dataSet()->valueAt(recordRow(index.row()), f->index());
    return role == Qt::DisplayRole ? QVariant(DisplayText::fromValue(value, f->type())) : value;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TField *f = fieldOf(index.column());
    // Only the current record can be written, because the fields hold that record alone.
    if (role != Qt::EditRole || !f || index.row() != currentRow())
        return false;
    TDataSet *ds = f->dataSet();
    // No control is passed, so an error box has no parent window.
    return writeGuarded(nullptr, [&] {
        if (ds->state() != TDataSetState::Edit && ds->state() != TDataSetState::Insert)
            ds->edit();
        // An empty string clears the field to null. Any other string is parsed by the field, for
        // example "12" into an integer field, while other types are stored as they are.
        const bool empty = value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
        if (empty)
            f->clear();
        else if (value.typeId() == QMetaType::QString)
            f->setAsString(value.toString());
        else
            f->setValue(value);
    });
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section < m_titles.size())
        return m_titles[section];
    // The vertical header shows a mark only beside the current row, so it has to be refreshed
    // whenever the current record moves.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section == currentRow() ? QStringLiteral("\u25B8") : QString();   // marks the current row
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TField *f = fieldOf(index.column());
    // A cell is editable only if its column is not marked read-only, its field is not calculated
    // and the data set accepts changes.
    if (f && !m_readOnly.value(index.column()) && !f->isCalculated() && f->dataSet()->canModify())
        flags |= Qt::ItemIsEditable;
    return flags;
}

void TDataSetModel::recordChanged(TField *field)
{
    // A null field means the whole record or position changed, which may change the row count, so
    // it takes the full sync() path.
    if (!field) {
        sync();
        return;
    }
    const int row = currentRow();
    // A single field's change can only affect the current record, so only that row is repainted.
    if (row >= 0 && row < m_rows)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDataSetModel::sync()
{
    TDataSet *ds = dataSet();
    // While inserting, the count is the data set's rows plus one, for example 10 records give 11
    // model rows.
    const int rows = ds ? ds->rowCount() + (ds->insertRow() >= 0 ? 1 : 0) : 0;
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        emit rowsReset();
    } else if (m_rows > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
        emit rowsRefreshed();
    }
}

TDataSource *TDataSetModel::dataSource() const
{
    return m_source.data();
}
