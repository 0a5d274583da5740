/*
 * Moves the data set behind the data source and answers field lookups from its current record.
 * Every method first goes through setOf, which yields no data set when the source is unset, has no
 * data set, or its data set is closed. In that case the moves do nothing, eof reports true, and
 * the lookups give false or a null value.
 */
#include "reports/TReportDataSetFeed.h"

#include "engine/TDataSet.h"
#include "engine/TDataSource.h"

#include <QPointer>

namespace {

TDataSet *setOf(TDataSource *source)
{
    TDataSet *ds = source ? source->dataSet() : nullptr;
    return ds && ds->active() ? ds : nullptr;
}

} // namespace

void TReportDataSetFeed::first()
{
    if (TDataSet *ds = setOf(m_source))
        ds->first();
}

void TReportDataSetFeed::next()
{
    if (TDataSet *ds = setOf(m_source))
        ds->next();
}

void TReportDataSetFeed::prior()
{
    if (TDataSet *ds = setOf(m_source))
        ds->prior();
}

bool TReportDataSetFeed::eof()
{
    TDataSet *ds = setOf(m_source);
    // An empty set counts as ended at once, whatever its cursor reports.
    return !ds || ds->isEmpty() || ds->eof();
}

bool TReportDataSetFeed::hasField(const QString &name) const
{
    TDataSet *ds = setOf(m_source);
    return ds && ds->findField(name);
}

QVariant TReportDataSetFeed::fieldValue(const QString &name)
{
    TDataSet *ds = setOf(m_source);
    TField *field = ds ? ds->findField(name) : nullptr;
    return field ? field->value() : QVariant();
}

std::function<QVariant()> TReportDataSetFeed::deferredFieldValue(const QString &name)
{
    TDataSet *ds = setOf(m_source);
    TField *field = ds ? ds->findField(name) : nullptr;
    if (!field || ds->isEmpty())
        return [] { return QVariant(); };
    // The closure holds a guarded pointer, the record's bookmark and the field's column index, not
    // the field itself. If the set is destroyed or closed, or the bookmark no longer maps to a row
    // (rowOf below zero), it yields a null value.
    return [set = QPointer<TDataSet>(ds), bookmark = ds->bookmark(), index = field->index()]() -> QVariant {
        if (!set || !set->active())
            return {};
        const int row = set->rowOf(bookmark);
        return row < 0 ? QVariant() : set->valueAt(row, index);
    };
}
