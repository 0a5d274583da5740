#pragma once

#include "platform/widgets/TDataAware.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>

class QPainter;
class TDataSet;

// A grid of equal panels, one record per panel: colCount across and rowCount down the
// visible area, each kept between 1 and 100, the panels sharing the area equally. Each
// visible panel is painted by onPaintPanel with the record's row in the data set;
// records off screen are never touched. The current record's panel is current; clicking
// a panel, the arrow keys and Page Up/Down move the data set.
class TDBCtrlGrid : public QAbstractScrollArea, public TDataAware
{
    Q_OBJECT
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(int colCount READ colCount WRITE setColCount)
    Q_PROPERTY(int rowCount READ rowCount WRITE setRowCount)

public:
    explicit TDBCtrlGrid(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source) override;
    TDataSet *dataSet() const;

    int colCount() const { return m_cols; }
    void setColCount(int cols);
    int rowCount() const { return m_rows; }
    void setRowCount(int rows);
    int panelWidth() const;
    int panelHeight() const;

    // The data set row shown in the top-left panel.
    int topRow() const { return m_topLine * m_cols; }
    // The data set row under a point of the viewport, -1 for none.
    int rowAt(const QPoint &pos) const;
    QRect panelRect(int row) const;

    std::function<void(QPainter &painter, const QRect &panel, int row, bool current)> onPaintPanel;
    // Before the visible panels are painted, with the first and last row they show (for
    // reading what they need in one go).
    std::function<void(int firstRow, int lastRow)> onBeforePaint;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void recordChanged();
    void updateScrollBar();
    void ensureCurrentVisible();
    int currentRow() const;
    void moveTo(int row);

    QPointer<TDataSource> m_source;
    int m_cols = 3;
    int m_rows = 3;
    int m_topLine = 0;
    QMetaObject::Connection m_c1, m_c2, m_c3;
};
