#include "platform/widgets/TDBGrid.h"

#include "engine/TDataSource.h"
#include "platform/widgets/DesignScale.h"
#include "platform/widgets/TDataSetModel.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), m_model(new TDataSetModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Rows are one line high: a long text is cut at its end ("lom-analogpatt..."), not
    // wrapped at a hyphen with only its first word left in sight.
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TDBGrid::titleClicked);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) { emit cellClicked(index.column()); });
    // The highlighted rows follow their records, wherever a new read puts them.
    for (auto signal : {&TDataSetModel::rowsReset, &TDataSetModel::rowsRefreshed}) {
        connect(m_model, signal, this, [this] {
            applySelection();
            followDataSet();
        });
    }
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        hideEditor();
        followDataSet();
    });
}

void TDBGrid::setDataSource(TDataSource *source)
{
    m_selected.clear();
    m_followed = 0;
    m_model->setDataSource(source);
    applySelection();
    followDataSet();
}

TDataSet *TDBGrid::dataSet() const
{
    return m_model->dataSet();
}

void TDBGrid::setColumns(const QString &spec)
{
    m_columns = spec;
    QStringList fields, titles;
    QList<int> widths;
    QList<bool> readOnly;
    for (const QString &column : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = column.split(QLatin1Char(':'));
        fields << parts.value(0).trimmed();
        titles << parts.value(1, parts.value(0)).trimmed();
        QString width = parts.value(2).trimmed();
        readOnly << width.endsWith(QLatin1Char('!'));
        if (readOnly.last())
            width.chop(1);
        widths << width.toInt();
    }
    m_model->setFieldNames(fields, titles);
    const DesignScale scale(this);
    for (int i = 0; i < fields.size(); ++i) {
        m_model->setColumnReadOnly(i, readOnly[i]);
        if (widths[i] > 0)
            setColumnWidth(i, scale.x(widths[i]));
    }
}

QString TDBGrid::columnField(int column) const
{
    return m_model->fieldNames().value(column);
}

void TDBGrid::setGridReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
}

void TDBGrid::setMultiSelect(bool multiSelect)
{
    m_multiSelect = multiSelect;
    setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TDBGrid::setStripeColor(const QColor &color)
{
    m_stripe = color;
    setAlternatingRowColors(color.isValid());
    QPalette p = palette();
    p.setColor(QPalette::AlternateBase, color);
    setPalette(p);
}

void TDBGrid::setColumnEditor(int column, QWidget *editor)
{
    m_editors[column] = editor;
    editor->setParent(viewport());
    editor->hide();
}

void TDBGrid::editColumn(int column)
{
    const int row = m_model->currentRow();
    if (row < 0)
        return;
    edit(m_model->index(row, column), QAbstractItemView::AllEditTriggers, nullptr);
}

bool TDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    QWidget *editor = m_editors.value(index.column());
    if (!editor)
        return !m_readOnly && QTableView::edit(index, trigger, event);
    // Moving to another cell opens its editor only when the user is typing in cells (Tab
    // from one cell editor to the next).
    const bool typingInCells = m_shownEditor && m_shownEditor->hasFocus();
    if (m_readOnly || trigger == QAbstractItemView::NoEditTriggers ||
        (trigger == QAbstractItemView::CurrentChanged && !typingInCells))
        return false;
    if (index.row() != m_model->currentRow() || m_openingEditor)
        return false;
    // One cell is edited at a time. The new editor takes the focus before the old one is
    // hidden: hiding a focused editor would move the focus on by itself.
    QWidget *previous = m_shownEditor != editor ? m_shownEditor.data() : nullptr;
    m_openingEditor = true;
    m_shownEditor = editor;
    m_shownColumn = index.column();
    placeEditor();
    editor->show();
    editor->setFocus();
    if (previous)
        previous->hide();
    m_openingEditor = false;
    // The key that opened the cell is the first one typed into it.
    if (trigger == QAbstractItemView::AnyKeyPressed && event && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
        QCoreApplication::sendEvent(editor, &copy);
    }
    return true;
}

void TDBGrid::placeEditor()
{
    if (!m_shownEditor)
        return;
    const int row = m_model->currentRow();
    if (row < 0) {
        hideEditor();
        return;
    }
    const QRect cell = visualRect(m_model->index(row, m_shownColumn));
    m_shownEditor->setGeometry(cell.adjusted(0, 0, 0, std::max(0, m_shownEditor->sizeHint().height() - cell.height())));
}

void TDBGrid::hideEditor()
{
    if (m_shownEditor && !m_shownEditor->hasFocus()) {
        m_shownEditor->hide();
        m_shownEditor = nullptr;
    }
}

void TDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    placeEditor();
}

void TDBGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // A grid that is only read is a list of whole rows: going to a record, by a click on a
    // cell half in sight or by a new read of the rows, scrolls to its row, never sideways
    // to the cell, so the columns stay where the person put them.
    if (!m_readOnly) {
        QTableView::scrollTo(index, hint);
        return;
    }
    const int across = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(across);
}

void TDBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeEditor();
}

void TDBGrid::followCurrentRecord()
{
    TDataSet *ds = dataSet();
    const TBookmark current =
        ds && ds->state() != TDataSetState::Insert && !ds->isEmpty() ? ds->bookmark() : TBookmark(0);
    if (current == m_followed)
        return;
    m_followed = current;
    if (!m_multiSelect)
        return;
    m_selected.clear();
    if (current)
        m_selected.insert(current);
    applySelection();
    emit selectedRowsChanged();
}

void TDBGrid::followDataSet()
{
    if (m_syncing)
        return;
    followCurrentRecord();
    const int row = m_model->currentRow();
    if (row < 0)
        return;
    m_syncing = true;
    const QModelIndex target = m_model->index(row, std::max(0, currentIndex().column()));
    if (currentIndex().row() != row)
        selectionModel()->setCurrentIndex(target, m_multiSelect ? QItemSelectionModel::NoUpdate
                                                                 : QItemSelectionModel::ClearAndSelect |
                                                                       QItemSelectionModel::Rows);
    m_syncing = false;
    placeEditor();
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_syncing && m_shownEditor && m_shownEditor->isVisible() && previous.isValid() &&
        current.row() != previous.row()) {
        // Leaving the row being edited: the editor stores what it holds first; a value it
        // cannot store keeps the row, the editor and its text (reported once).
        TDataSet *ds = dataSet();
        if (ds && !writeGuarded(this, [ds] { ds->updateRecord(); })) {
            m_syncing = true;
            selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
            m_syncing = false;
            m_shownEditor->setFocus();
            return;
        }
    }
    QTableView::currentChanged(current, previous);
    if (m_shownEditor && current.row() != previous.row()) {
        const bool focused = m_shownEditor->hasFocus();
        m_shownEditor->hide();
        m_shownEditor = nullptr;
        if (focused)
            setFocus();   // the keys go on to the grid, not to a hidden editor
    }
    if (m_syncing || !current.isValid())
        return;
    TDataSet *ds = dataSet();
    if (!ds)
        return;
    const int record = m_model->recordRow(current.row());
    if (record < 0 || record == ds->recNo() - 1)
        return;
    // The person moved here: the selection is theirs to make, the highlight does not follow.
    const TBookmark before = m_followed;
    m_followed = ds->bookmarkAt(record);
    m_syncing = true;
    const bool moved = writeGuarded(this, [&] { ds->setRecNo(record + 1); });
    m_syncing = false;
    if (!moved) {
        m_followed = before;
        followDataSet();
    }
}

void TDBGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    if (m_syncing)
        return;
    TDataSet *ds = dataSet();
    if (!ds)
        return;
    m_selected.clear();
    const QModelIndexList rows = selectionModel()->selectedRows();
    for (const QModelIndex &index : rows) {
        const int record = m_model->recordRow(index.row());
        if (record >= 0 && record < ds->rowCount())
            m_selected.insert(ds->bookmarkAt(record));
    }
    emit selectedRowsChanged();
}

void TDBGrid::applySelection()
{
    TDataSet *ds = dataSet();
    m_syncing = true;
    QItemSelection selection;
    if (ds) {
        // Each highlighted record's row: a few are looked up one by one, many in one pass
        // over the rows.
        QHash<TBookmark, int> rows;
        const bool many = m_selected.size() > 4;
        if (many) {
            rows.reserve(ds->rowCount());
            for (int i = 0; i < ds->rowCount(); ++i)
                rows.insert(ds->bookmarkAt(i), i);
        }
        for (auto it = m_selected.begin(); it != m_selected.end();) {
            const int record = many ? rows.value(*it, -1) : ds->rowOf(*it);
            if (record < 0) {
                it = m_selected.erase(it);
                continue;
            }
            const int row = m_model->modelRow(record);
            selection.select(m_model->index(row, 0), m_model->index(row, std::max(0, m_model->columnCount() - 1)));
            ++it;
        }
    } else {
        m_selected.clear();
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    viewport()->update();
}

QList<TBookmark> TDBGrid::selectedBookmarks() const
{
    QList<TBookmark> list(m_selected.begin(), m_selected.end());
    if (TDataSet *ds = dataSet())
        std::sort(list.begin(), list.end(), [ds](TBookmark a, TBookmark b) { return ds->rowOf(a) < ds->rowOf(b); });
    return list;
}

void TDBGrid::selectBookmark(TBookmark bookmark, bool selected)
{
    TDataSet *ds = dataSet();
    if (!ds || ds->rowOf(bookmark) < 0)
        return;
    if (selected)
        m_selected.insert(bookmark);
    else
        m_selected.remove(bookmark);
    applySelection();
    emit selectedRowsChanged();
}

void TDBGrid::selectAllRows()
{
    TDataSet *ds = dataSet();
    if (!ds)
        return;
    m_selected.clear();
    for (int i = 0; i < ds->rowCount(); ++i)
        m_selected.insert(ds->bookmarkAt(i));
    applySelection();
    emit selectedRowsChanged();
}

void TDBGrid::selectBookmarks(const QList<TBookmark> &bookmarks)
{
    m_selected = QSet<TBookmark>(bookmarks.begin(), bookmarks.end());
    applySelection();
    emit selectedRowsChanged();
}

void TDBGrid::clearRowSelection()
{
    m_selected.clear();
    applySelection();
    emit selectedRowsChanged();
}

QString TDBGrid::selectionText() const
{
    QStringList texts;
    for (TBookmark b : selectedBookmarks())
        texts << TDataSet::bookmarkToText(b);
    return texts.join(QLatin1Char(','));
}
