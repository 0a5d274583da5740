/*
 * Checks an open catalogue database in steps, so a caller can show progress and stop between them.
 * The first step asks the backend for its storage integrity problems. The next reads the records
 * and looks for missing or repeated ids, references to records that do not exist, places in a
 * picture's people list held twice, and circles of ancestry. Later steps decode the stored
 * pictures a batch at a time on worker threads. The records step fills the picture list, titles
 * and names that the picture steps and the messages rely on, so the phases run strictly in order.
 * Every problem becomes one line, and the counts gathered feed summary and report.
 */
#include "catalogue/TCatalogueCheck.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/PictureStorage.h"
#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TBackend.h"
#include "engine/TDatabase.h"
#include "platform/imaging/EImagingError.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/system/Progress.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <exception>

namespace {

// Pictures checked in one step: few enough that Cancel answers at once, enough that the
// decoding threads have work.
constexpr int kPicturesPerStep = 16;
// Originals read for one step stop at this many bytes, so that a step holds a bounded
// share of memory whatever the pictures' sizes.
constexpr qint64 kOriginalBytesPerStep = qint64(64) << 20;

// A stored text on one line of the report.
QString oneLine(QString text)
{
    // Control characters and the Unicode line and paragraph separators become spaces before
    // trimming, so "a\nb " gives "a b".
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    return text.trimmed();
}

QString megabytes(qint64 bytes)
{
    // Decimal megabytes with one digit after the point: 73400320 bytes gives "73.4".
    return QString::number(double(bytes) / 1e6, 'f', 1);
}

// One stored picture to decode, and what became of it.
struct Decoding
{
    QVariant stored;
    const TPictureCodec *codec = nullptr;
    TDecodeOptions options;
    QString error;   // empty when it decoded
};

// Runs on a worker thread. Imaging and standard exceptions are turned into the error text so they
// never leave blockingMap, and a raster with no width or no height also counts as a failure.
void decode(Decoding &d)
{
    try {
        const TRaster pixels = d.codec->decode(d.stored.toByteArray(), d.options);
        if (pixels.width() <= 0 || pixels.height() <= 0)
            d.error = TCatalogueCheck::tr("it holds no pixels");
    } catch (const EImagingError &e) {
        d.error = e.message();
    } catch (const std::exception &e) {
        d.error = QString::fromUtf8(e.what());
    }
}

// The rows of a table, as far as the check reads them.
struct Rows
{
    QStringList fields;
    std::vector<TRecord> records;
    // A record's values come in the order of `fields`, since the select below asks for exactly
    // those fields in that order.
    QVariant value(const TRecord &r, const QString &field) const { return r.values.value(fields.indexOf(field)); }
};

// What a reference field is to the record holding it.
QString referenceLabel(const QString &table, const QString &field)
{
    // Specific table and field pairs are tried first; after them, the link tables' generic field
    // names apply. An unknown field is labelled by its own name.
    const auto is = [&](const char *t, const char *f) {
        return table == QLatin1String(t) && field == QLatin1String(f);
    };
    if (is("Images", "PhotographerId"))
        return TCatalogueCheck::tr("photographer");
    if (is("Images", "SubmittedById"))
        return TCatalogueCheck::tr("submitter");
    if (is("People", "MotherId"))
        return TCatalogueCheck::tr("mother");
    if (is("People", "FatherId"))
        return TCatalogueCheck::tr("father");
    if (is("People", "ImageId"))
        return TCatalogueCheck::tr("portrait picture");
    if (is("History", "PartnerId"))
        return TCatalogueCheck::tr("partner");
    if (is("History", "EventId"))
        return TCatalogueCheck::tr("event type");
    if (field == QLatin1String("ImageId"))
        return TCatalogueCheck::tr("picture");
    if (field == QLatin1String("CategoryId"))
        return TCatalogueCheck::tr("category");
    if (field == QLatin1String("PersonId"))
        return TCatalogueCheck::tr("person");
    return field;
}

// The fields the check reads of each table: what names a record, and every reference.
QStringList fieldsOf(const QString &table)
{
    QStringList fields;
    // ImageCategory starts with no fields because it has no Id of its own, so its references alone
    // make up its field list. ImagePeople keeps SequenceNum so that a place can be named.
    if (table == QLatin1String("Images"))
        fields = {QStringLiteral("Id"), QStringLiteral("Title"), QStringLiteral("Pic_Original_Ext")};
    else if (table == QLatin1String("People"))
        fields = {QStringLiteral("Id"), QStringLiteral("LastName"), QStringLiteral("FirstName"),
                  QStringLiteral("DisplayName")};
    else if (table == QLatin1String("ImagePeople"))
        fields = {QStringLiteral("SequenceNum")};
    else if (table != QLatin1String("ImageCategory"))
        fields = {QStringLiteral("Id")};
    // Each reference field is added once, even when it is already among the naming fields.
    for (const CatalogueSchema::TReference &ref : CatalogueSchema::references())
        if (ref.table == table && !fields.contains(ref.field))
            fields << ref.field;
    return fields;
}

} // namespace

TCatalogueCheck::TCatalogueCheck(TDatabase &database) : m_database(database) {}

bool TCatalogueCheck::step()
{
    // Each call does one unit of work and returns whether another is left.
    switch (m_phase) {
    case Phase::Storage:
        checkStorage();
        m_phase = Phase::Records;
        return true;
    case Phase::Records:
        checkRecords();
        // With no pictures, the records step is the last one and returns false.
        m_phase = m_pictures.isEmpty() ? Phase::Done : Phase::Pictures;
        return m_phase != Phase::Done;
    case Phase::Pictures:
        checkPictures();
        // checkPictures always advances m_nextPicture by at least one, so this phase ends after
        // finitely many steps.
        if (m_nextPicture >= m_pictures.size())
            m_phase = Phase::Done;
        return m_phase != Phase::Done;
    case Phase::Done:
        break;
    }
    return false;
}

void TCatalogueCheck::run(TProgress *progress)
{
    // The text is reported before each step, so it describes the work about to be done; an empty
    // report at the end clears it.
    do {
        if (progress)
            progress->report(progressText());
    } while (step());
    if (progress)
        progress->report(QString());
}

QString TCatalogueCheck::progressText() const
{
    switch (m_phase) {
    case Phase::Storage:
        return tr("Checking the storage...");
    case Phase::Records:
        return tr("Checking the records...");
    case Phase::Pictures:
        return tr("Checking pictures... %1 of %2").arg(m_nextPicture).arg(m_pictures.size());
    case Phase::Done:
        break;
    }
    return tr("Checked.");
}

// One unit for the storage, one for the records and one per picture. With 10 pictures the total is
// 12, and after four pictures have been checked done() returns 6.
int TCatalogueCheck::done() const
{
    switch (m_phase) {
    case Phase::Storage:
        return 0;
    case Phase::Records:
        return 1;
    case Phase::Pictures:
        return 2 + m_nextPicture;
    case Phase::Done:
        break;
    }
    return total();
}

int TCatalogueCheck::total() const
{
    // The pictures are known once the records are read; until then they count as none.
    return 2 + int(m_pictures.size());
}

void TCatalogueCheck::checkStorage()
{
    // Each line from the backend's integrity check is reported on one line, under a "Storage"
    // prefix.
    for (const QString &line : m_database.backend().checkIntegrity())
        m_problems << tr("Storage: %1").arg(oneLine(line));
}

QString TCatalogueCheck::pictureName(qint32 id) const
{
    // A picture without a title reads "Picture 7"; one titled "Beach" reads "Picture 7 "Beach"".
    const auto it = m_pictureTitles.constFind(id);
    if (it == m_pictureTitles.constEnd() || it->isEmpty())
        return tr("Picture %1").arg(id);
    return tr("Picture %1 \"%2\"").arg(id).arg(*it);
}

QString TCatalogueCheck::personName(qint32 id) const
{
    // Same form as pictureName, taking names from the map that checkRecords fills.
    const auto it = m_personNames.constFind(id);
    if (it == m_personNames.constEnd() || it->isEmpty())
        return tr("Person %1").arg(id);
    return tr("Person %1 \"%2\"").arg(id).arg(*it);
}

void TCatalogueCheck::checkRecords()
{
    // Every table in the schema is read, but only with the fields the check needs; the rows are
    // then kept by table name.
    QHash<QString, Rows> tables;
    for (const TTableDef &def : CatalogueSchema::schema().tables) {
        Rows &rows = tables[def.name];
        rows.fields = fieldsOf(def.name);
        TSelectSpec spec;
        spec.table = &m_database.tableDef(def.name);
        for (const QString &field : std::as_const(rows.fields))
            spec.fields << spec.table->fieldIndex(field);
        m_database.backend().select(spec, rows.records);
    }

    // Ids, and how the records are named.
    QHash<QString, QSet<qint32>> ids;
    // Tables without an Id field are skipped. Each null Id is reported on its own line, while a
    // repeated Id is reported once, however many records share it: three records with Id 7 give
    // one line.
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        if (!it->fields.contains(QLatin1String("Id")))
            continue;
        QSet<qint32> &set = ids[it.key()];
        QSet<qint32> reported;
        for (const TRecord &r : it->records) {
            const QVariant id = it->value(r, QStringLiteral("Id"));
            if (id.isNull()) {
                m_problems << tr("A record of %1 has no Id").arg(it.key());
                continue;
            }
            if (set.contains(id.toInt())) {
                if (!reported.contains(id.toInt()))
                    m_problems << tr("Two or more records of %1 have the Id %2").arg(it.key()).arg(id.toInt());
                reported.insert(id.toInt());
            }
            set.insert(id.toInt());
        }
    }
    // Images records with a null Id get neither a title nor a place in m_pictures, so their stored
    // pictures are not decoded.
    const Rows &images = tables[QStringLiteral("Images")];
    for (const TRecord &r : images.records) {
        const QVariant id = images.value(r, QStringLiteral("Id"));
        if (id.isNull())
            continue;
        const QString title = oneLine(images.value(r, QStringLiteral("Title")).toString());
        m_pictureTitles.insert(id.toInt(), title);
        m_pictures.append({r.key, id.toInt(), title, images.value(r, QStringLiteral("Pic_Original_Ext")).toString()});
    }
    // Sorted by Id, so the pictures are checked and reported in Id order, whatever order the
    // backend returned them in.
    std::sort(m_pictures.begin(), m_pictures.end(), [](const Picture &a, const Picture &b) { return a.id < b.id; });
    const Rows &people = tables[QStringLiteral("People")];
    for (const TRecord &r : people.records) {
        const QVariant id = people.value(r, QStringLiteral("Id"));
        if (id.isNull())
            continue;
        QString name = oneLine(people.value(r, QStringLiteral("DisplayName")).toString());
        // Without a display name, the person is named "Smith, Ann", or by just the last or first
        // name when only one is set.
        if (name.isEmpty()) {
            const QString last = oneLine(people.value(r, QStringLiteral("LastName")).toString());
            const QString first = oneLine(people.value(r, QStringLiteral("FirstName")).toString());
            name = last.isEmpty() || first.isEmpty() ? last + first : last + QStringLiteral(", ") + first;
        }
        m_personNames.insert(id.toInt(), name);
    }
    // The people, event, category and event type counts include records with a null Id; the
    // picture count does not.
    m_counts.pictures = int(m_pictures.size());
    m_counts.people = int(people.records.size());
    m_counts.events = int(tables[QStringLiteral("History")].records.size());
    m_counts.categories = int(tables[QStringLiteral("Category")].records.size());
    m_counts.eventTypes = int(tables[QStringLiteral("EventType")].records.size());

    // A record named as the report names it.
    const auto recordName = [this](const QString &table, const Rows &rows, const TRecord &r) {
        // A null number is shown as "(none)", while id() gives toInt's 0 for a null field.
        const auto number = [&](const char *field) {
            const QVariant v = rows.value(r, QLatin1String(field));
            return v.isNull() ? tr("(none)") : QString::number(v.toInt());
        };
        const auto id = [&](const char *field) { return rows.value(r, QLatin1String(field)).toInt(); };
        if (table == QLatin1String("Images"))
            return pictureName(id("Id"));
        if (table == QLatin1String("People"))
            return personName(id("Id"));
        if (table == QLatin1String("History"))
            return tr("Event %1 of %2").arg(number("Id"), personName(id("PersonId")));
        if (table == QLatin1String("ImagePeople"))
            return tr("Place %1 in %2").arg(number("SequenceNum"), pictureName(id("ImageId")));
        if (table == QLatin1String("ImageCategory"))
            return tr("The link of %1 to category %2").arg(pictureName(id("ImageId")), number("CategoryId"));
        return tr("%1 %2").arg(table, number("Id"));
    };

    // Every reference names a record that exists; a row that belongs to a record names one.
    for (const CatalogueSchema::TReference &ref : CatalogueSchema::references()) {
        const Rows &rows = tables[ref.table];
        const QSet<qint32> &targets = ids[ref.target];
        const QString label = referenceLabel(ref.table, ref.field);
        for (const TRecord &r : rows.records) {
            const QVariant value = rows.value(r, ref.field);
            if (value.isNull()) {
                if (ref.owned)
                    m_problems << tr("%1: it has no %2").arg(recordName(ref.table, rows, r), label);
                continue;
            }
            if (!targets.contains(value.toInt()))
                m_problems << tr("%1: its %2 %3 does not exist")
                                  .arg(recordName(ref.table, rows, r), label)
                                  .arg(value.toInt());
        }
    }

    // No two people hold one place in a picture's list.
    const Rows &inPictures = tables[QStringLiteral("ImagePeople")];
    // Counts the rows for each picture and place pair; rows missing either value are left out.
    QHash<QPair<qint32, int>, int> places;
    for (const TRecord &r : inPictures.records) {
        const QVariant picture = inPictures.value(r, QStringLiteral("ImageId"));
        const QVariant place = inPictures.value(r, QStringLiteral("SequenceNum"));
        if (!picture.isNull() && !place.isNull())
            ++places[{picture.toInt(), place.toInt()}];
    }
    QList<QPair<qint32, int>> shared;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        if (*it > 1)
            shared << it.key();
    // QHash iteration order is unspecified, so the shared places are sorted to report them by
    // picture and then by place.
    std::sort(shared.begin(), shared.end());
    for (const auto &[picture, place] : std::as_const(shared))
        m_problems << tr("%1: %2 people hold place %3 in its list of people")
                          .arg(pictureName(picture))
                          .arg(places.value({picture, place}))
                          .arg(place);

    // When two records share an Id, the first one's parents are kept.
    QHash<qint32, std::pair<QVariant, QVariant>> parents;
    for (const TRecord &r : people.records) {
        const QVariant id = people.value(r, QStringLiteral("Id"));
        if (!id.isNull() && !parents.contains(id.toInt()))
            parents.insert(id.toInt(),
                           {people.value(r, QStringLiteral("MotherId")), people.value(r, QStringLiteral("FatherId"))});
    }
    checkAncestry(parents);
}

void TCatalogueCheck::checkAncestry(const QHash<qint32, std::pair<QVariant, QVariant>> &parents)
{
    // A walk up from every person, marking those whose ancestry is known to end, finds
    // every circle once.
    QList<qint32> order = parents.keys();
    std::sort(order.begin(), order.end());
    enum State : char { Unseen, OnPath, Finished };
    QHash<qint32, char> state;
    for (qint32 start : std::as_const(order)) {
        if (state.value(start, Unseen) != Unseen)
            continue;
        // Depth first, by an explicit stack: a family of many generations needs no deep
        // recursion.
        struct Frame
        {
            qint32 id;
            int next;   // 0: mother, 1: father, 2: done
        };
        QList<Frame> path{{start, 0}};
        state[start] = OnPath;
        while (!path.isEmpty()) {
            Frame &top = path.last();
            if (top.next >= 2) {
                state[top.id] = Finished;
                path.removeLast();
                continue;
            }
            // The mother is tried first and the father next, since next is advanced as it is read.
            // A parent who is null or not a known person ends that branch.
            const auto &[mother, father] = parents.value(top.id);
            const QVariant parent = top.next++ == 0 ? mother : father;
            if (parent.isNull() || !parents.contains(parent.toInt()))
                continue;
            const qint32 p = parent.toInt();
            // A Finished parent's ancestry has already been walked, so it is skipped; that is why
            // each person is entered only once across all starts.
            const char s = state.value(p, Unseen);
            if (s == Unseen) {
                state[p] = OnPath;
                path.append({p, 0});
            } else if (s == OnPath) {
                // The circle: from the parent back down to this person.
                QStringList chain;
                // Finds the parent on the path and lists it down to the current person, then the
                // parent again. For a path 1, 2, 3 where 3's mother is 1, this gives "1 -> 2 -> 3
                // -> 1", reported for person 1.
                qsizetype from = path.size() - 1;
                while (from > 0 && path[from].id != p)
                    --from;
                for (qsizetype i = from; i < path.size(); ++i)
                    chain << QString::number(path[i].id);
                chain << QString::number(p);
                m_problems << tr("%1 is their own ancestor: %2").arg(personName(p), chain.join(QStringLiteral(" -> ")));
            }
        }
    }
}

void TCatalogueCheck::checkPictures()
{
    const TTableDef &def = m_database.tableDef(QStringLiteral("Images"));
    const int thumbField = def.fieldIndex(QStringLiteral("Pic_Thumb"));
    const int mediumField = def.fieldIndex(QStringLiteral("Pic_Med"));
    const int originalField = def.fieldIndex(QStringLiteral("Pic_Original"));
    TBackend &backend = m_database.backend();

    // This step's pictures: up to a count, and up to a share of memory for their originals
    // (always at least one picture).
    const int first = m_nextPicture;
    // At most kPicturesPerStep pictures, beginning with the first one not yet checked; the loop
    // below may stop sooner.
    int last = std::min<int>(first + kPicturesPerStep, int(m_pictures.size()));
    QList<qint64> keys;
    for (int i = first; i < last; ++i)
        keys << m_pictures[i].rowKey;

    // Thumbnails and medium pictures for the batch are fetched in one call. If that call fails,
    // they are read one by one, so each unreadable record is named and a null keeps the list
    // aligned with the pictures from `first`.
    const auto readMany = [&](int field, const char *what) {
        try {
            return backend.readLongMany(def, field, keys, m_database.readLimit(def, field));
        } catch (const EDatabaseError &) {
            // One at a time, so that the record that cannot be read is named.
            QVariantList values;
            for (int i = first; i < last; ++i) {
                try {
                    values << backend.readLong(def, field, m_pictures[i].rowKey, m_database.readLimit(def, field));
                } catch (const EDatabaseError &e) {
                    m_problems << tr("%1: its %2 cannot be read: %3")
                                      .arg(pictureName(m_pictures[i].id), tr(what), oneLine(e.message()));
                    values << QVariant();
                }
            }
            return values;
        }
    };
    const QVariantList thumbs = readMany(thumbField, QT_TR_NOOP("thumbnail"));
    const QVariantList mediums = readMany(mediumField, QT_TR_NOOP("medium picture"));

    std::vector<Decoding> work;
    QList<std::pair<int, QString>> owners;   // picture index, what it is
    qint64 originalBytes = 0;
    // Originals are read one picture at a time so that the byte limit can end the step partway
    // through the batch.
    const qint64 originalLimit = m_database.readLimit(def, originalField);
    for (int i = first; i < last; ++i) {
        const Picture &picture = m_pictures[i];
        const QString name = pictureName(picture.id);
        // A value larger than the read limit is reported with its size and not decoded. Anything
        // else is queued, and owners records which picture and which kind it was, by the same
        // position in the queue.
        const auto take = [&](const QVariant &stored, const TPictureCodec *codec, QSize maxSize, const QString &what) {
            if (FieldValues::isOversize(stored)) {
                m_problems << tr("%1: its %2 holds %3 MB, more than is read for it")
                                  .arg(name, what, megabytes(FieldValues::oversizeBytes(stored)));
                return;
            }
            Decoding d;
            d.stored = stored;
            d.codec = codec;
            d.options.maxSize = maxSize;
            if (!maxSize.isValid())
                // The original at the smallest scale its decoder offers: every byte of it is
                // still read and checked, and few pixels are made.
                d.options.sizeNeeded = [](QSize) { return QSize(1, 1); };
            work.push_back(std::move(d));
            owners.append({i, what});
        };

        QVariant original;
        try {
            original = backend.readLong(def, originalField, picture.rowKey, originalLimit);
        } catch (const EDatabaseError &e) {
            m_problems << tr("%1: its original cannot be read: %2").arg(name, oneLine(e.message()));
        }
        const QVariant &thumb = thumbs.value(i - first);
        const QVariant &medium = mediums.value(i - first);
        // A picture with nothing stored at all has no missing parts reported; once any of the
        // three is present, each one that is absent is reported.
        const bool anyPicture = !original.isNull() || !thumb.isNull() || !medium.isNull();
        if (anyPicture) {
            if (thumb.isNull())
                m_problems << tr("%1: it has no thumbnail").arg(name);
            else
                take(thumb, &TPictureCodecs::bitmap(), PictureStorage::kThumbReadLimit, tr("thumbnail"));
            if (medium.isNull())
                m_problems << tr("%1: it has no medium picture").arg(name);
            else
                take(medium, &TPictureCodecs::jpeg(), PictureStorage::kMediumReadLimit, tr("medium picture"));
        }
        if (!original.isNull()) {
            // The decoder is chosen by the stored type of the original; a type without a decoder
            // is reported and the original is not decoded.
            if (const TPictureCodec *codec = TPictureCodecs::forType(picture.type))
                take(original, codec, QSize(), tr("original"));
            else
                m_problems << tr("%1: its original is of the type \"%2\", which no decoder reads")
                                  .arg(name, oneLine(picture.type));
            // Oversize originals were never read in full, so they add nothing to the step's byte
            // total.
            if (!FieldValues::isOversize(original))
                originalBytes += original.toByteArray().size();
        } else if (anyPicture) {
            m_problems << tr("%1: it has no original").arg(name);
        }
        // Once the originals reach 64 MB, the step ends after this picture: three 30 MB originals
        // stop after the third, at 90 MB. The thumbnails already read for the later pictures are
        // read again in the next step.
        if (originalBytes >= kOriginalBytesPerStep && i + 1 < last) {
            last = i + 1;
            break;
        }
    }

    // The decoders are independent of one another and of the tables.
    QtConcurrent::blockingMap(work, decode);
    for (size_t k = 0; k < work.size(); ++k) {
        const auto &[index, what] = owners[qsizetype(k)];
        // Successful decodes are counted, and each failure names its picture and which of its
        // stored pictures failed.
        if (work[k].error.isEmpty())
            ++m_counts.storedPictures;
        else
            m_problems << tr("%1: its %2 cannot be decoded: %3")
                              .arg(pictureName(m_pictures[index].id), what, oneLine(work[k].error));
    }
    m_nextPicture = last;
}

// The counts come first, then a verdict: unfinished, sound, or how many problems were found, with
// a singular wording for one.
QString TCatalogueCheck::summary() const
{
    const QString checked = tr("Pictures: %1 (%2 stored pictures decoded), people: %3, events: %4, categories: %5, "
                               "event types: %6; ")
                                .arg(m_counts.pictures)
                                .arg(m_counts.storedPictures)
                                .arg(m_counts.people)
                                .arg(m_counts.events)
                                .arg(m_counts.categories)
                                .arg(m_counts.eventTypes);
    if (!finished())
        return checked + tr("the check was not finished.");
    if (m_problems.isEmpty())
        return checked + tr("the database is sound.");
    if (m_problems.size() == 1)
        return checked + tr("1 problem found.");
    return checked + tr("%1 problems found.").arg(m_problems.size());
}

QString TCatalogueCheck::report() const
{
    // The problem lines come in the order they were found, with the summary as the last line.
    QString text;
    for (const QString &line : m_problems)
        text += line + QLatin1Char('\n');
    return text + summary() + QLatin1Char('\n');
}
