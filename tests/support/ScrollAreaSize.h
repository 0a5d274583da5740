#pragma once

#include <QAbstractScrollArea>
#include <QCoreApplication>

// Gives a scroll area a viewport of exactly `size`, with its scroll bars switched off so
// that they cannot take room from it; true when the viewport has that size afterwards.
//
//     QVERIFY(setViewportSize(view, QSize(400, 300)));
inline bool setViewportSize(QAbstractScrollArea *area, QSize size)
{
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QSize extra = area->size() - area->viewport()->size();
    area->setFixedSize(size + extra);
    QCoreApplication::processEvents();
    return area->viewport()->size() == size;
}
