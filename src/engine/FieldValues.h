#pragma once

#include "engine/TableDef.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

// What a cursor holds in place of a long value (Memo, BLOB) larger than the limit its
// field may read: only how many bytes it holds. The value itself was never fetched.
struct TOversizeValue
{
    qint64 bytes = 0;
};
Q_DECLARE_METATYPE(TOversizeValue)

// Value rules shared by every backend and every cursor: the canonical in-memory form of
// each field type, the order in which values sort, and the stored text form of dates.
namespace FieldValues {

// The one order of text, shared by the client and both backends: ICU's root collation at
// secondary strength. Case never matters, for all of Unicode (Müller = MÜLLER, Σοφία =
// ΣΟΦΊΑ); an accented letter sorts beside its base letter, after it when nothing else
// differs (Muller < Müller < Mullers, ärger < Öhman < Zeller, Strasse < Straße <
// Strassen). Punctuation, symbols and digits sort before letters, in ICU's order rather
// than ASCII's ("_" < "-" < "(" < "~" < "0"); digits compare one by one ("10" < "9").
// The UTF-8 form is the local backend's collation; both forms give the same answers.
int compareText(QStringView a, QStringView b);
int compareTextUtf8(const char *a, int aLen, const char *b, int bLen);
// Identifies that order: it changes only when a new ICU may order some text differently.
// It is the form PostgreSQL reports for an ICU collation's version.
QString textOrderVersion();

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
QVariant toClient(TFieldType type, QVariant &&value);   // the same, moving a value that is not converted

// Index order of two canonical values of one field type: nulls first, text without
// regard to case, dates as dates.
int compare(TFieldType type, const QVariant &a, const QVariant &b);
bool equal(TFieldType type, const QVariant &a, const QVariant &b);

// Long values over their field's read limit.
QVariant oversize(qint64 bytes);
bool isOversize(const QVariant &value);
qint64 oversizeBytes(const QVariant &value);   // 0 for any other value
// What is shown in place of such a value: "(too long to show: 20 MB)".
QString oversizeText(qint64 bytes);

// Dates are stored as "yyyy-MM-dd HH:mm:ss.zzz", which sorts as the dates do.
//
// A server also holds dates outside the years 1 to 9999 that the program writes: before
// Christ ("0044-03-15 00:00:00 BC"), past 9999 ("20000-01-01 00:00:00"), "infinity" and
// "-infinity". They are read as dates too (infinity as a date a million years away, in
// either direction), so that they sort where the server sorts them: before every date of
// the program's years, or after them. Such a date is written, and shown, in the server's
// own words (dateToStorage).
QString dateToStorage(const QDateTime &value);
QDateTime dateFromStorage(QStringView text);
// Whether a date lies outside the years 1 to 9999.
bool isOutOfRange(const QDateTime &value);

} // namespace FieldValues
