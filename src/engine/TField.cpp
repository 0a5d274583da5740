/*
 * Gives a field typed access to its data set's active record. Every read goes through the data
 * set's fieldValue and FieldValues::toClient, and every write goes unchanged to setFieldValue, so
 * the accessors here only shape how one value is read or shown.
 */
#include "engine/TField.h"

#include "engine/FieldValues.h"
#include "engine/TDataSet.h"

TField::TField(TDataSet *dataSet, const TFieldDef &def, Kind kind, int index)
    : m_dataSet(dataSet), m_def(def), m_kind(kind), m_index(index), m_required(def.required)
{
}

QVariant TField::value() const
{
    return FieldValues::toClient(m_def.type, m_dataSet->fieldValue(m_index));
}

bool TField::isOversize() const
{
    return isLongType(m_def.type) && FieldValues::isOversize(value());
}

QString TField::changeRefusal() const
{
    // Only data fields ask the data set; a calculated field always gets an empty refusal here.
    return m_kind == Kind::Data ? m_dataSet->changeRefusal(m_index) : QString();
}

void TField::setValue(const QVariant &value)
{
    m_dataSet->setFieldValue(m_index, value);
}

QString TField::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (FieldValues::isOversize(v))
        return FieldValues::oversizeText(FieldValues::oversizeBytes(v));
    if (m_def.type == TFieldType::DateTime)
        return FieldValues::dateToStorage(v.toDateTime());  // the same wall-clock digits
    return v.toString();
}

void TField::setAsString(const QString &text)
{
    // Empty text clears any field but Text and Memo, so an empty Int8 or DateTime becomes null
    // while an empty Text stays an empty string.
    if (text.isEmpty() && m_def.type != TFieldType::Text && m_def.type != TFieldType::Memo)
        setValue(QVariant());
    else
        setValue(text);
}

qint32 TField::asInteger() const
{
    return value().toInt();
}

QDateTime TField::asDateTime() const
{
    return value().toDateTime();
}

QByteArray TField::asBytes() const
{
    const QVariant v = value();
    if (FieldValues::isOversize(v))
        return {};
    return m_def.type == TFieldType::Memo ? v.toString().toUtf8() : v.toByteArray();
}
