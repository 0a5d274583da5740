#pragma once

#include "engine/TableDef.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

class TDataSet;

// One field of a data set. It reads and writes the data set's active record: the current
// record while browsing, the edit buffer while editing or inserting, and the record being
// calculated or filtered inside those handlers. Values take their field type's form (see
// FieldValues::normalise): a Text value is cut to the field's width, an Int8 out of range
// is refused.
class TField
{
public:
    enum class Kind { Data, Calculated };

    TField(TDataSet *dataSet, const TFieldDef &def, Kind kind, int index);

    const QString &name() const { return m_def.name; }
    TFieldType type() const { return m_def.type; }
    int size() const { return m_def.size; }
    const TFieldDef &def() const { return m_def; }
    Kind kind() const { return m_kind; }
    bool isCalculated() const { return m_kind == Kind::Calculated; }
    int index() const { return m_index; }
    TDataSet *dataSet() const { return m_dataSet; }

    // A required field refuses a post while it is null.
    bool required() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    // What the window calls the field ("Event" for EventId); empty when it has no label.
    const QString &displayLabel() const { return m_displayLabel; }
    void setDisplayLabel(const QString &label) { m_displayLabel = label; }

    // A long value larger than the field may read is FieldValues::oversize(bytes): its
    // text is "(too long to show: N MB)", its bytes are none, and it cannot be changed.
    QVariant value() const;
    bool isOversize() const;
    // Why the field cannot be changed in the active record; empty when it can.
    QString changeRefusal() const;
    void setValue(const QVariant &value);
    bool isNull() const { return value().isNull(); }
    void clear() { setValue(QVariant()); }

    QString asString() const;
    void setAsString(const QString &text);
    qint32 asInteger() const;
    void setAsInteger(qint32 v) { setValue(v); }
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime &v) { setValue(v); }
    QByteArray asBytes() const;
    void setAsBytes(const QByteArray &v) { setValue(v); }

private:
    TDataSet *m_dataSet;
    TFieldDef m_def;
    Kind m_kind;
    int m_index;
    bool m_required = false;
    QString m_displayLabel;
};
