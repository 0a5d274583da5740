/*
 * Links one control to one field through three connections to the data source. dataChanged() and
 * stateChanged() call the control's onDataChange and onStateChange. The data source's updateData
 * signal, like the control's commit(), runs updateRecord(), which writes a pending change through
 * onUpdateData. Three flags keep the link consistent. m_modified marks an unwritten change.
 * m_updating and m_entering keep the control's own write, or its own switch into edit, from
 * refreshing the control over what the user typed.
 */
#include "platform/widgets/TFieldDataLink.h"

#include "engine/TDataSet.h"
#include "engine/TDataSource.h"
#include "platform/widgets/TDataAware.h"

TFieldDataLink::TFieldDataLink(QObject *parent) : QObject(parent) {}

void TFieldDataLink::setDataSource(TDataSource *source)
{
    // Setting the same source again returns early, so the control is not refreshed for nothing.
    if (m_source == source)
        return;
    disconnect(m_c1);
    disconnect(m_c2);
    disconnect(m_c3);
    m_source = source;
    if (m_source) {
        m_c1 = connect(m_source, &TDataSource::dataChanged, this, &TFieldDataLink::dataChanged);
        m_c2 = connect(m_source, &TDataSource::stateChanged, this, &TFieldDataLink::stateChanged);
        m_c3 = connect(m_source, &TDataSource::updateData, this, &TFieldDataLink::updateRecord);
    }
    // Runs the state callbacks so the control shows the new source's field and read-only state at
    // once.
    stateChanged();
}

void TFieldDataLink::setFieldName(const QString &fieldName)
{
    if (m_fieldName == fieldName)
        return;
    m_fieldName = fieldName;
    stateChanged();
}

TDataSet *TFieldDataLink::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

TField *TFieldDataLink::field() const
{
    TDataSet *ds = dataSet();
    if (!ds || !ds->active() || m_fieldName.isEmpty())
        return nullptr;
    return ds->findField(m_fieldName);
}

bool TFieldDataLink::active() const
{
    TDataSet *ds = dataSet();
    return ds && ds->active();
}

bool TFieldDataLink::editing() const
{
    TDataSet *ds = dataSet();
    return ds && (ds->state() == TDataSetState::Edit || ds->state() == TDataSetState::Insert);
}

bool TFieldDataLink::canModify() const
{
    TField *f = field();
    // An attached source that is disabled also makes the field unchangeable.
    return f && !f->isCalculated() && f->dataSet()->canModify() && (!m_source || m_source->enabled());
}

bool TFieldDataLink::edit()
{
    if (!canModify())
        return false;
    if (!editing()) {
        // While the data set enters edit, the state and data notices it sends would show the
        // stored value over the user's typing. m_entering suppresses them and is cleared again
        // even when edit() throws.
        m_entering = true;
        try {
            dataSet()->edit();
        } catch (...) {
            m_entering = false;
            throw;
        }
        m_entering = false;
    }
    // The result is read again after edit(), since the call may return without the data set being
    // in edit.
    return editing();
}

bool TFieldDataLink::userEdit(QWidget *control)
{
    bool editingNow = editing();
    // If edit() throws, the error is reported and editingNow stays false.
    if (!editingNow)
        writeGuarded(control, [&] { editingNow = edit(); });
    return editingNow;
}

bool TFieldDataLink::commit(QWidget *control)
{
    // A value that cannot be stored is reported, and the control keeps what the user typed
    // so that it can be corrected; Escape or a cancel brings the stored value back.
    return writeGuarded(control, [this] { updateRecord(); });
}

void TFieldDataLink::updateRecord()
{
    // The write is skipped when nothing changed or the field is gone, and m_updating stops a
    // nested updateData signal from writing twice.
    if (!m_modified || m_updating || !field())
        return;
    m_updating = true;
    try {
        if (onUpdateData)
            onUpdateData();
    } catch (...) {
        m_updating = false;
        // On a throw m_modified stays set, so the typed value is kept and a later commit retries
        // it.
        throw;
    }
    m_updating = false;
    m_modified = false;
    if (onDataChange)
        onDataChange();   // shows the value as stored (cut to width, dates formatted)
}

void TFieldDataLink::dataChanged(TField *changed)
{
    if (m_updating || m_entering)
        return;   // the change the control itself is making
    // A notice for another field is ignored; a null field means the whole record changed.
    if (changed && changed != field())
        return;
    m_modified = false;
    if (onDataChange)
        onDataChange();
}

void TFieldDataLink::stateChanged()
{
    // Leaving edit by post or cancel drops any unwritten change.
    if (!editing())
        m_modified = false;
    if (onStateChange)
        onStateChange();
    if (onDataChange && !m_entering)
        onDataChange();
}

TDataSource *TFieldDataLink::dataSource() const
{
    return m_source.data();
}
