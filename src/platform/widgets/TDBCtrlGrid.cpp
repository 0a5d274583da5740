/*
 * Paints one panel per data set record in a scroll area whose vertical bar counts lines of m_cols
 * panels, and moves the data set's current record from clicks and keys. m_topLine, the first
 * visible line, is the only scroll state: updateScrollBar clamps it, scrollContentsBy copies it
 * from the bar, and topRow, panelRect and rowAt derive positions from it. A source change and a
 * change of column or row count each go through recordChanged, which recomputes the bar, scrolls
 * the current record into view and repaints. Rows here are 0-based, while the data set's recNo is
 * 1-based.
 */
#include "platform/widgets/TDBCtrlGrid.h"

#include "engine/TDataSet.h"
#include "engine/TDataSource.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

TDBCtrlGrid::TDBCtrlGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TDBCtrlGrid::setDataSource(TDataSource *source)
{
    // The old connections are dropped first, so a previously set source no longer repaints this
    // grid.
    disconnect(m_c1);
    disconnect(m_c2);
    disconnect(m_c3);
    m_source = source;
    if (source) {
        m_c1 = connect(source, &TDataSource::dataChanged, this, [this](TField *) { recordChanged(); });
        m_c2 = connect(source, &TDataSource::stateChanged, this, &TDBCtrlGrid::recordChanged);
        m_c3 = connect(source, &TDataSource::rowsChanged, this, &TDBCtrlGrid::recordChanged);
    }
    recordChanged();
}

TDataSet *TDBCtrlGrid::dataSet() const
{
    TDataSet *ds = m_source ? m_source->dataSet() : nullptr;
    // An inactive data set counts as none, so painting, hit testing and moving all do nothing.
    return ds && ds->active() ? ds : nullptr;
}

void TDBCtrlGrid::setColCount(int cols)
{
    // Clamping keeps m_cols at least 1 for the divisions that use it: 0 becomes 1, and 250 becomes
    // 100.
    m_cols = std::clamp(cols, 1, 100);
    recordChanged();
}

void TDBCtrlGrid::setRowCount(int rows)
{
    m_rows = std::clamp(rows, 1, 100);
    recordChanged();
}

int TDBCtrlGrid::panelWidth() const
{
    // This is integer division: a 301-pixel viewport with 3 columns gives 100-pixel panels and
    // leaves 1 pixel of background.
    return viewport()->width() / m_cols;
}

int TDBCtrlGrid::panelHeight() const
{
    return viewport()->height() / m_rows;
}

int TDBCtrlGrid::currentRow() const
{
    TDataSet *ds = dataSet();
    // This converts the 1-based recNo to a row, or -1 when there is no record.
    return ds && !ds->isEmpty() ? ds->recNo() - 1 : -1;
}

QRect TDBCtrlGrid::panelRect(int row) const
{
    const int offset = row - topRow();
    // With 3 columns and m_topLine 2, topRow is 6, and row 10 has offset 4, so it lands in column
    // 1 of the second visible line.
    return QRect((offset % m_cols) * panelWidth(), (offset / m_cols) * panelHeight(), panelWidth(), panelHeight());
}

int TDBCtrlGrid::rowAt(const QPoint &pos) const
{
    TDataSet *ds = dataSet();
    if (!ds || panelWidth() <= 0 || panelHeight() <= 0)
        return -1;
    const int col = pos.x() / panelWidth();
    const int line = pos.y() / panelHeight();
    if (col >= m_cols || line >= m_rows || pos.x() < 0 || pos.y() < 0)
        return -1;
    const int row = topRow() + line * m_cols + col;
    // Panels past the last record report no row.
    return row < ds->rowCount() ? row : -1;
}

void TDBCtrlGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    TDataSet *ds = dataSet();
    if (!ds)
        return;
    const int current = currentRow();
    // last is exclusive: 10 records, topRow 6 and 9 panels give last 10, so onBeforePaint receives
    // 6 and 9.
    const int last = std::min(ds->rowCount(), topRow() + m_cols * m_rows);
    if (onBeforePaint && last > topRow())
        onBeforePaint(topRow(), last - 1);
    for (int row = topRow(); row < last; ++row) {
        const QRect rect = panelRect(row);
        painter.save();
        // Clipping keeps each onPaintPanel call inside its panel, and restore removes the clip
        // before the next panel.
        painter.setClipRect(rect);
        if (row == current)
            painter.fillRect(rect, palette().highlight());
        if (onPaintPanel)
            onPaintPanel(painter, rect, row, row == current);
        painter.restore();
    }
}

void TDBCtrlGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void TDBCtrlGrid::recordChanged()
{
    updateScrollBar();
    ensureCurrentVisible();
    viewport()->update();
}

void TDBCtrlGrid::updateScrollBar()
{
    TDataSet *ds = dataSet();
    // Lines are rounded up: 10 records in 3 columns make 4 lines, so with 3 visible rows maxTop is
    // 1.
    const int lines = ds ? (ds->rowCount() + m_cols - 1) / m_cols : 0;
    const int maxTop = std::max(0, lines - m_rows);
    verticalScrollBar()->setRange(0, maxTop);
    verticalScrollBar()->setPageStep(m_rows);
    verticalScrollBar()->setSingleStep(1);
    // When records go away, the top line is pulled back so no empty lines scroll into view.
    m_topLine = std::min(m_topLine, maxTop);
    verticalScrollBar()->setValue(m_topLine);
}

void TDBCtrlGrid::ensureCurrentVisible()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const int line = row / m_cols;
    if (line < m_topLine)
        verticalScrollBar()->setValue(line);
    else if (line >= m_topLine + m_rows)
        verticalScrollBar()->setValue(line - m_rows + 1);
}

void TDBCtrlGrid::scrollContentsBy(int, int)
{
    // The deltas are ignored: the bar value is the state, and the whole viewport is repainted.
    m_topLine = verticalScrollBar()->value();
    viewport()->update();
}

void TDBCtrlGrid::moveTo(int row)
{
    TDataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    // Out-of-range targets stop at the ends: Page Down near the end goes to the last record.
    row = std::clamp(row, 0, ds->rowCount() - 1);
    writeGuarded(this, [&] { ds->setRecNo(row + 1); });
}

void TDBCtrlGrid::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (row >= 0)
        moveTo(row);
    QAbstractScrollArea::mousePressEvent(event);
}

void TDBCtrlGrid::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    switch (event->key()) {
    // Rows run left to right, so Left from the first panel of a line goes to the last panel of the
    // line above.
    case Qt::Key_Left: moveTo(row - 1); break;
    case Qt::Key_Right: moveTo(row + 1); break;
    case Qt::Key_Up: moveTo(row - m_cols); break;
    case Qt::Key_Down: moveTo(row + m_cols); break;
    case Qt::Key_PageUp: moveTo(row - m_cols * m_rows); break;
    case Qt::Key_PageDown: moveTo(row + m_cols * m_rows); break;
    case Qt::Key_Home: moveTo(0); break;
    case Qt::Key_End: moveTo(dataSet() ? dataSet()->rowCount() - 1 : 0); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
}
