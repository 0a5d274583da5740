#pragma once

#include "platform/reporting/TReportFeed.h"

class TDataSource;

// A report feed that walks the data set of a data source: the live cursor itself, from
// its first record to its end, as its record filter and order show it. It neither opens
// nor closes the data set. The fields of the current record answer the report's tags.
class TReportDataSetFeed : public TReportFeed
{
public:
    void setDataSource(TDataSource *source) { m_source = source; }
    TDataSource *dataSource() const { return m_source; }

    void first() override;
    void next() override;
    void prior() override;
    bool eof() override;
    bool hasField(const QString &name) const override;
    QVariant fieldValue(const QString &name) override;
    // Reads the field of the record by its bookmark when asked, wherever the cursor is
    // then; null when the record is gone.
    std::function<QVariant()> deferredFieldValue(const QString &name) override;

private:
    TDataSource *m_source = nullptr;
};
