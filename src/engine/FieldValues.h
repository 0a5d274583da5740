#pragma once

#include "engine/TableDef.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// Value rules shared by every backend and every cursor: the canonical in-memory form of
// each field type, the order in which values sort, and the stored text form of dates.
namespace FieldValues {

// Case-insensitive comparison of text across Unicode (Müller = MÜLLER, Ørsted = ørsted).
// The UTF-8 form is the local backend's collation; both forms give the same order.
int compareText(QStringView a, QStringView b);
int compareTextUtf8(const char *a, int aLen, const char *b, int bLen);

// At most `maxChars` characters; never splits a character.
QString truncateText(const QString &text, int maxChars);

// Turns `value` into the canonical form of `def` (qint32, QString, QDateTime, QByteArray),
// or a null QVariant. Throws EDatabaseError when the value does not fit the field.
//
// A DateTime is a date and time of day with no time zone: what the user typed or the
// camera recorded. Inside the engine it is held as a QDateTime in UTC whose date() and
// time() are that wall-clock value, so that reading a stored date involves no time-zone
// arithmetic; toClient() hands it out as local time with the same date() and time().
QVariant normalise(const TFieldDef &def, const QVariant &value);
QVariant toClient(TFieldType type, const QVariant &value);

// Index order of two canonical values of one field type: nulls first, text without
// regard to case, dates as dates.
int compare(TFieldType type, const QVariant &a, const QVariant &b);
bool equal(TFieldType type, const QVariant &a, const QVariant &b);

// Dates are stored as "yyyy-MM-dd HH:mm:ss.zzz", which sorts as the dates do.
QString dateToStorage(const QDateTime &value);
QDateTime dateFromStorage(QStringView text);

} // namespace FieldValues
