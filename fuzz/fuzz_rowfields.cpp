// A libFuzzer target: values of any kind put into fields of each type, as a database's row
// (or a crafted one) hands them to a field. A value either becomes the field type's one
// form or is refused with an error: whole numbers within the type's range, text within
// the field's size without a split character, valid wall-clock dates, bytes. The form is
// stable (made again from itself, and from what a client reads of it, it stays the same).
#include "FuzzInput.h"
#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TableDef.h"

#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <cstring>

namespace {

const char *const kTarget = "rowfields";

QVariant valueFrom(FuzzInput &input)
{
    switch (input.byte() % 9) {
    case 0: return QVariant();
    case 1: return QVariant(qint32(input.u32()));
    case 2: return QVariant(qint64(input.u32()) << (input.byte() % 33) | input.u32());
    case 3: {
        const quint64 bits = quint64(input.u32()) << 32 | input.u32();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return QVariant(d);
    }
    case 4: return QVariant(input.byte() % 2 == 0);
    case 5: return QVariant(input.bytes(input.byte()));
    case 6: return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(input.u32()) * 1000 * (input.byte() % 2 ? 1 : -1)));
    case 7: return QVariant(QDate(int(input.u16()) - 4000, input.byte() % 13, input.byte() % 32));
    default: return QVariant(input.text());
    }
}

void check(const TFieldDef &def, const QVariant &value, const QVariant &out)
{
    const QString shown = value.toString();
    if (out.isNull())
        return;
    switch (def.type) {
    case TFieldType::AutoInc:
    case TFieldType::Int32:
    case TFieldType::Int8:
        if (out.typeId() != QMetaType::Int)
            finding(kTarget, "a whole number field holds another type", shown);
        if (def.type == TFieldType::Int8 && (out.toInt() < -128 || out.toInt() > 127))
            finding(kTarget, "a small whole number is out of its range", shown);
        break;
    case TFieldType::Text:
        // The size counts characters, a pair of surrogates as one.
        if (out.typeId() != QMetaType::QString || out.toString().isEmpty() || out.toString().toUcs4().size() > def.size)
            finding(kTarget, "a text field holds another type, an empty text or more than its size", shown);
        if (out.toString().back().isHighSurrogate())
            finding(kTarget, "a text was cut inside a character", shown);
        break;
    case TFieldType::Memo:
        if (out.typeId() != QMetaType::QString)
            finding(kTarget, "a memo field holds another type", shown);
        break;
    case TFieldType::DateTime:
        if (out.typeId() != QMetaType::QDateTime || !out.toDateTime().isValid() ||
            out.toDateTime().timeSpec() != Qt::UTC)
            finding(kTarget, "a date field holds another type or an invalid or zoned date", shown);
        break;
    case TFieldType::Blob:
        if (out.typeId() != QMetaType::QByteArray)
            finding(kTarget, "a picture field holds another type", shown);
        break;
    }
    // Stable: made again from itself, and from the client's form of it.
    if (!FieldValues::equal(def.type, FieldValues::normalise(def, out), out) ||
        FieldValues::compare(def.type, out, out) != 0)
        finding(kTarget, "a field's value changes when it is made again", shown);
    if (!FieldValues::equal(def.type, FieldValues::normalise(def, FieldValues::toClient(def.type, out)), out))
        finding(kTarget, "a field's value changes on its way to the client and back", shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    static const TFieldType types[] = {TFieldType::AutoInc, TFieldType::Int32, TFieldType::Int8, TFieldType::Text,
                                       TFieldType::Memo,    TFieldType::DateTime, TFieldType::Blob};
    while (!input.atEnd()) {
        TFieldDef def;
        def.name = QStringLiteral("F");
        def.type = types[input.byte() % 7];
        def.size = 1 + input.byte();
        const QVariant value = valueFrom(input);
        QVariant out;
        try {
            out = FieldValues::normalise(def, value);
        } catch (const EDatabaseError &e) {
            if (e.message().trimmed().isEmpty())
                finding(kTarget, "a refused value's error has no message");
            continue;
        }
        check(def, value, out);
    }
    return 0;
}
