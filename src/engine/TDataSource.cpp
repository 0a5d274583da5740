/*
 * Links a source to one data set at a time by registering with it through addSource and
 * removeSource. It signals a full record change whenever that link or the enabled flag changes,
 * and delivers() decides whether notices go out.
 */
#include "engine/TDataSource.h"

#include "engine/TDataSet.h"

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->removeSource(this);
}

void TDataSource::setDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addSource(this);
    emit stateChanged();
    emit dataChanged(nullptr);
}

void TDataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Turning the flag off sends nothing; turning it on sends both signals only when the data
    // set's controls are enabled as well.
    if (delivers()) {
        emit stateChanged();
        emit dataChanged(nullptr);
    }
}

bool TDataSource::delivers() const
{
    return m_enabled && m_dataSet && !m_dataSet->controlsDisabled();
}
