#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// The records a report walks: it starts at the first and moves on until the end. A feed
// may also answer the fields of its current record, which the engine uses for the tags
// that no before-print hook filled.
class TReportFeed
{
public:
    virtual ~TReportFeed() = default;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual void prior() = 0;
    // Whether the feed is past its last record (at once, for an empty feed).
    virtual bool eof() = 0;

    virtual bool hasField(const QString &) const { return false; }
    virtual QVariant fieldValue(const QString &) { return {}; }
    // A reader of the field of the current record that still reads it once the feed has
    // moved on: pictures are read only when their page is drawn.
    virtual std::function<QVariant()> deferredFieldValue(const QString &name)
    {
        return [value = fieldValue(name)] { return value; };
    }
};
