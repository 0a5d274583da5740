#pragma once

#include "engine/TDataSet.h"
#include "platform/widgets/TDataAware.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTableView>

class TDataSetModel;

// A grid over a data source: one row per record, the data set's current record is the
// grid's current row and clicking a row makes it current.
//
// Columns come from `columns`, one "FieldName:Title:Width" per column separated by ";";
// a column is edited in place unless the grid or the column is read-only ("!" after the
// width). Widths are design pixels, widened or narrowed with the grid's font
// (DesignScale). A column may instead be edited through a control of the form's own (a
// person picker, a date editor) that the grid lays over the cell while it is edited.
//
// With multiSelect, whole rows are selected with the mouse and keys as in any list; the
// selection is kept as bookmarks, so it survives refreshes and reordering. Whenever the
// current record moves by anything but a gesture in the grid itself (a record added or
// deleted, another view, a filter, a reopen), the highlight follows it: the current record
// alone is highlighted, or nothing while a new record is being inserted, so what is
// highlighted is always what the person sees.
class TDBGrid : public QTableView, public TDataAware
{
    Q_OBJECT
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString columns READ columns WRITE setColumns)
    Q_PROPERTY(bool gridReadOnly READ gridReadOnly WRITE setGridReadOnly)
    Q_PROPERTY(bool multiSelect READ multiSelect WRITE setMultiSelect)
    Q_PROPERTY(QColor stripeColor READ stripeColor WRITE setStripeColor)

public:
    explicit TDBGrid(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source) override;
    TDataSet *dataSet() const;
    TDataSetModel *dataModel() const { return m_model; }

    QString columns() const { return m_columns; }
    void setColumns(const QString &spec);
    int columnWidthOf(int column) const { return columnWidth(column); }
    QString columnField(int column) const;

    bool gridReadOnly() const { return m_readOnly; }
    void setGridReadOnly(bool readOnly);
    bool multiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool multiSelect);
    QColor stripeColor() const { return m_stripe; }
    void setStripeColor(const QColor &color);

    // Lays `editor` over the cells of `column` while they are edited.
    void setColumnEditor(int column, QWidget *editor);
    // Starts editing the current record's cell in `column`.
    void editColumn(int column);

    // -- selection
    QList<TBookmark> selectedBookmarks() const;
    int selectedCount() const { return int(m_selected.size()); }
    bool isSelected(TBookmark bookmark) const { return m_selected.contains(bookmark); }
    void selectBookmark(TBookmark bookmark, bool selected = true);
    void selectAllRows();
    void clearRowSelection();
    // Highlights exactly these records (those that still exist).
    void selectBookmarks(const QList<TBookmark> &bookmarks);
    // Text form of the selection, the bookmarks' texts joined by ",".
    QString selectionText() const;

signals:
    void titleClicked(int column);
    void cellClicked(int column);
    void selectedRowsChanged();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followDataSet();
    void followCurrentRecord();
    void applySelection();
    void placeEditor();
    void hideEditor();

    TDataSetModel *m_model;
    QString m_columns;
    bool m_readOnly = false;
    bool m_multiSelect = false;
    QColor m_stripe;
    QSet<TBookmark> m_selected;
    // The current record the highlight last followed (0: none, or one being inserted).
    TBookmark m_followed = 0;
    bool m_syncing = false;
    QHash<int, QPointer<QWidget>> m_editors;
    QPointer<QWidget> m_shownEditor;
    int m_shownColumn = -1;
    bool m_openingEditor = false;
};
