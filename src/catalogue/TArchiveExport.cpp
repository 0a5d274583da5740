/*
 * Exports the open database's pictures into a folder as an archive of four parts: a pictures
 * folder, a CSV and a JSON catalogue, and a GEDCOM family file. begin checks the folder, reads
 * every record needed into memory and makes a hidden work folder inside the target folder. Each
 * step writes one picture's original there. finish writes the rest, then the three text files,
 * syncs, and renames each part into the target folder. Any failure calls abandon, which deletes
 * the work folder; run drives begin, step and finish in that order with progress reports.
 */
#include "catalogue/TArchiveExport.h"

#include "catalogue/GedcomDate.h"
#include "catalogue/TGedcomWriter.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TTable.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Progress.h"
#include "platform/system/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>


#include <algorithm>
#include <map>
#include <numeric>

namespace {

// The parts of an archive, in the order finish moves them. begin and finish both refuse a folder
// where any of them already exists, so nothing is overwritten.
const char *const kArchiveNames[] = {TArchiveExport::kPicturesFolder, TArchiveExport::kCsvFile,
                                     TArchiveExport::kJsonFile, TArchiveExport::kGedcomFile};

// Every row of a table, in the order of `index`, as the values of `fields` (the first is
// the Id). A long value larger than the program reads is left out and named in `problems`.
QList<QVariantList> readRows(TDatabase &db, const char *table, const char *index, const QStringList &fields,
                             QStringList &problems)
{
    TTable cursor;
    cursor.setDatabase(&db);
    cursor.setTableName(QLatin1String(table));
    cursor.setIndexName(QLatin1String(index));
    cursor.setReadOnly(true);
    cursor.open();
    // Row positions 0 to count-1, so valuesAt reads a whole column of every row in one call per
    // field.
    QList<int> rows(cursor.rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    // One list per row, filled column by column: each field appends one value to every row, so
    // r[k] of a result always matches fields[k].
    QList<QVariantList> out(cursor.rowCount());
    for (const QString &name : fields) {
        const QVariantList values = cursor.valuesAt(rows, cursor.fieldByName(name)->index());
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (FieldValues::isOversize(values[i])) {
                // The Id is read first, so by the time a later field proves oversize,
                // out[i].value(0) already holds the row's Id for the message.
                problems << TArchiveExport::tr("%1 %2: its %3 (%4) were left out, being more than the program reads.")
                                .arg(QLatin1String(table), out[i].value(0).toString(), name,
                                     FieldValues::oversizeText(FieldValues::oversizeBytes(values[i])));
                // A null stands in for the left-out value, so the later columns keep their
                // positions.
                out[i].append(QVariant());
            } else {
                out[i].append(values[i]);
            }
        }
    }
    cursor.close();
    return out;
}

QString text(const QVariant &v)
{
    // A null value reads as empty text, so callers can test isEmpty for both null and empty.
    return v.isNull() ? QString() : v.toString();
}

// A stored date as ISO 8601: the day alone when no time of day is stored.
QString isoDate(const QDateTime &when)
{
    // A null or invalid date gives empty text, which jsonText then turns into a JSON null.
    if (!when.isValid())
        return {};
    // Midnight counts as no time of day: 1950-03-04 00:00 gives "1950-03-04", and 14:05 that day
    // gives "1950-03-04T14:05:00".
    if (when.time() == QTime(0, 0))
        return when.date().toString(Qt::ISODate);
    return when.date().toString(Qt::ISODate) + QLatin1Char('T') + when.time().toString(QStringLiteral("HH:mm:ss"));
}

QJsonValue jsonText(const QString &s)
{
    // Empty text becomes a JSON null rather than "", so an absent field looks the same in every
    // entry.
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}

QString personXref(qint32 id)
{
    // Person 42 becomes "@I42@". Records and pointers both go through this, so they match.
    return QStringLiteral("@I%1@").arg(id);
}

QString pictureXref(qint32 id)
{
    // Picture 7 becomes "@M7@". This is a separate prefix from people, so a picture and a person
    // with the same Id never share a reference.
    return QStringLiteral("@M%1@").arg(id);
}

void syncFolder(const QString &folder)
{
    // An fsync on the directory itself makes its new and renamed entries durable. A folder that
    // cannot be opened is not synced, and this is not reported.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

TArchiveExport::TArchiveExport(TMainData &data, const QString &folder)
    : m_data(data), m_folder(FileFacts::withTrailingSeparator(folder))
{
}

TArchiveExport::~TArchiveExport()
{
    // An export that was begun but not finished is abandoned, which deletes its work folder.
    // Otherwise only the Images table is closed.
    if (m_begun && !m_finished)
        abandon();
    else
        closeAll();
}

QString TArchiveExport::csvCell(const QString &value)
{
    QString cell = value;
    // A cell starting with = + - @, a tab or a carriage return gets a leading apostrophe, so a
    // spreadsheet does not read it as a formula.
    if (!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front()))
        cell.prepend(QLatin1Char('\''));
    // Quoting follows the usual CSV rule: the cell is wrapped in quotes and inner quotes are
    // doubled. For example, =1,2 becomes "'=1,2" and say "hi" becomes "say ""hi""".
    if (cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('\n')) ||
        cell.contains(QLatin1Char('\r'))) {
        cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        cell = QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

void TArchiveExport::begin()
{
    if (m_begun)
        throw EDatabaseError(tr("The export has already begun."));
    if (!m_data.ffdbMain.active())
        throw EDatabaseError(tr("No database is open."));
    if (!QFileInfo(m_folder).isDir())
        throw EDatabaseError(tr("The folder %1 does not exist.").arg(QDir::toNativeSeparators(m_folder)));
    // The folder is checked before any work, so a folder that already holds an archive costs no
    // reading. finish checks again just before moving.
    for (const char *name : kArchiveNames)
        if (QFileInfo::exists(m_folder + QLatin1String(name)))
            throw EDatabaseError(tr("%1 already holds an archive: %2 is there.")
                                     .arg(QDir::toNativeSeparators(m_folder), QLatin1String(name)));
    // Records are read before anything is made on disk, so a read failure leaves the folder
    // untouched.
    readRecords();

    // The work folder is a hidden sibling of the archive parts, inside the target folder, so the
    // renames in finish stay within one folder tree.
    QTemporaryDir work(m_folder + QStringLiteral(".kinscope-archive-XXXXXX"));
    if (!work.isValid())
        throw EDatabaseError(tr("Cannot make a folder in %1: %2").arg(QDir::toNativeSeparators(m_folder), work.errorString()));
    // The folder must outlive this local object. From here, abandon or finish removes it.
    work.setAutoRemove(false);
    m_workFolder = FileFacts::withTrailingSeparator(work.path());
    // m_begun is set as soon as the work folder exists, so the destructor abandons and deletes it
    // if the export never finishes.
    m_begun = true;
    if (!QDir(m_workFolder).mkdir(QLatin1String(kPicturesFolder))) {
        abandon();
        throw EDatabaseError(tr("Cannot make a folder in %1.").arg(QDir::toNativeSeparators(m_workFolder)));
    }
}

void TArchiveExport::readRecords()
{
    // Event types and categories become Id-to-description lookups. People are read next, and
    // events and picture links then keep only rows that point at a person read here.
    TDatabase &db = m_data.ffdbMain;
    QHash<qint32, QString> eventTypes, categories;
    for (const QVariantList &r : readRows(db, "EventType", "ById", {QStringLiteral("Id"), QStringLiteral("Description")}, m_problems))
        eventTypes.insert(r[0].toInt(), text(r[1]));
    for (const QVariantList &r : readRows(db, "Category", "ById", {QStringLiteral("Id"), QStringLiteral("Description")}, m_problems))
        categories.insert(r[0].toInt(), text(r[1]));

    const QStringList personFields = {"Id",       "FirstName", "LastName",  "MiddleName", "SuffixName", "NickName",
                                      "MaidenName", "Sex",      "Address1",  "Address2",   "City",       "State",
                                      "Zip",      "Phone1",    "Phone2",    "email",      "BirthDate",  "BirthPlace",
                                      "DeathDate", "CauseOfDeath", "MotherId", "FatherId", "ImageId",   "Notes",
                                      "DisplayName"};
    // m_personIndex maps a person's Id to their position in m_people. nameOf and the GEDCOM writer
    // rely on it.
    for (const QVariantList &r : readRows(db, "People", "ById", personFields, m_problems)) {
        Person p;
        p.id = r[0].toInt();
        p.first = text(r[1]);
        p.last = text(r[2]);
        p.middle = text(r[3]);
        p.suffix = text(r[4]);
        p.nick = text(r[5]);
        p.maiden = text(r[6]);
        p.sex = r[7];
        p.address1 = text(r[8]);
        p.address2 = text(r[9]);
        p.city = text(r[10]);
        p.state = text(r[11]);
        p.zip = text(r[12]);
        p.phone1 = text(r[13]);
        p.phone2 = text(r[14]);
        p.email = text(r[15]);
        p.birth = r[16].toDateTime();
        p.birthPlace = text(r[17]);
        p.death = r[18].toDateTime();
        p.causeOfDeath = text(r[19]);
        p.mother = r[20];
        p.father = r[21];
        p.portrait = r[22];
        p.notes = text(r[23]);
        p.display = text(r[24]);
        // An empty stored DisplayName is built from the name parts instead, so every person has a
        // name to show.
        if (p.display.isEmpty())
            p.display = TMainData::DisplayNameOf(p.first, p.last, p.middle, p.suffix, p.nick);
        m_personIndex.insert(p.id, m_people.size());
        m_people.append(p);
    }

    for (const QVariantList &r :
         readRows(db, "History", "ByPersonIdDatePartnerId",
                  {QStringLiteral("Id"), QStringLiteral("PersonId"), QStringLiteral("Date"), QStringLiteral("PartnerId"),
                   QStringLiteral("EventId"), QStringLiteral("Notes")},
                  m_problems)) {
        // Rows are read in the index's order of person, date and partner, so each person's events
        // keep that order in the GEDCOM.
        if (r[1].isNull() || !m_personIndex.contains(r[1].toInt()))
            continue;   // an event of nobody
        Event e;
        e.id = r[0].toInt();
        e.person = r[1].toInt();
        e.date = r[2].toDateTime();
        // A partner who is not a person record becomes null, so no _PARTNER pointer names a
        // missing INDI.
        e.partner = r[3].isNull() || !m_personIndex.contains(r[3].toInt()) ? QVariant() : r[3];
        // An unknown event type Id gives empty text, the default of QHash::value.
        e.type = r[4].isNull() ? QString() : eventTypes.value(r[4].toInt());
        e.notes = text(r[5]);
        m_events.append(e);
    }

    // The Images table stays open in m_images because writePicture reads each original later, one
    // at a time. All the other columns are read in full here.
    m_images = std::make_unique<TTable>();
    m_images->setDatabase(&db);
    m_images->setTableName(QStringLiteral("Images"));
    m_images->setIndexName(QStringLiteral("ByID"));
    m_images->setFieldNames({"Id", "Title", "Date", "DateDesc", "Location", "PhotographerId", "SubmittedDate",
                             "SubmittedById", "Notes", "Pic_Original_FileName", "Pic_Original_Ext", "Pic_Original"});
    m_images->setReadOnly(true);
    m_images->open();
    m_originalField = m_images->fieldByName(QStringLiteral("Pic_Original"))->index();
    QList<int> rows(m_images->rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    const auto column = [&](const char *field) {
        return m_images->valuesAt(rows, m_images->fieldByName(QLatin1String(field))->index());
    };
    const QVariantList ids = column("Id"), titles = column("Title"), dates = column("Date"),
                       descriptions = column("DateDesc"), locations = column("Location"),
                       photographers = column("PhotographerId"), submitted = column("SubmittedDate"),
                       submitters = column("SubmittedById"), notes = column("Notes"),
                       names = column("Pic_Original_FileName"), types = column("Pic_Original_Ext");
    QHash<qint32, qsizetype> pictureIndex;
    for (int i : rows) {
        Picture p;
        p.id = ids[i].toInt();
        // The row position lets writePicture fetch this picture's original with valueAt.
        p.row = i;
        p.title = text(titles[i]);
        p.date = dates[i].toDateTime();
        p.dateDescription = text(descriptions[i]);
        p.location = text(locations[i]);
        p.photographer = photographers[i];
        p.submitted = submitted[i].toDateTime();
        p.submitter = submitters[i];
        // Oversize notes are left out with a problem recorded. Other oversize Images columns are
        // not checked here.
        if (FieldValues::isOversize(notes[i]))
            m_problems << tr("Images %1: its Notes (%2) were left out, being more than the program reads.")
                              .arg(p.id)
                              .arg(FieldValues::oversizeText(FieldValues::oversizeBytes(notes[i])));
        else
            p.notes = text(notes[i]);
        p.storedName = text(names[i]);
        p.storedType = text(types[i]);
        pictureIndex.insert(p.id, m_pictures.size());
        m_pictures.append(p);
    }
    // A link is kept only when both its picture and its person were read. Categories are matched
    // the same way on the next loop.
    for (const QVariantList &r : readRows(db, "ImagePeople", "ByImageSeqPerson",
                                          {QStringLiteral("ImageId"), QStringLiteral("PersonId")}, m_problems))
        if (const auto it = pictureIndex.constFind(r[0].toInt()); it != pictureIndex.constEnd() && !r[1].isNull() &&
                                                                  m_personIndex.contains(r[1].toInt()))
            m_pictures[*it].people.append(r[1].toInt());
    for (const QVariantList &r : readRows(db, "ImageCategory", "ByImageCategory",
                                          {QStringLiteral("ImageId"), QStringLiteral("CategoryId")}, m_problems))
        if (const auto it = pictureIndex.constFind(r[0].toInt());
            it != pictureIndex.constEnd() && !r[1].isNull() && categories.contains(r[1].toInt()))
            m_pictures[*it].categories.append(categories.value(r[1].toInt()));
    // Each picture's categories are put in FieldValues::compareText order, so the CSV, JSON and
    // GEDCOM all list them alike.
    for (Picture &p : m_pictures)
        std::sort(p.categories.begin(), p.categories.end(),
                  [](const QString &a, const QString &b) { return FieldValues::compareText(a, b) < 0; });
}

bool TArchiveExport::step()
{
    // Returns false before begin, after finish or abandon, and once every picture has been
    // handled. finish and run loop on this.
    if (!m_begun || m_finished || m_next >= m_pictures.size())
        return false;
    try {
        // m_next moves on before the write, so a failed picture is never retried. The export is
        // abandoned anyway.
        writePicture(m_pictures[m_next++]);
    } catch (...) {
        // Any failure deletes the work folder before the exception goes on to the caller.
        abandon();
        throw;
    }
    return true;
}

void TArchiveExport::writePicture(Picture &picture)
{
    const QVariant original = m_images->valueAt(picture.row, m_originalField);
    // No file is written for a record with no original, so its picture.file stays empty.
    if (original.isNull())
        return;   // a record without a picture
    if (FieldValues::isOversize(original)) {
        m_problems << tr("Picture %1 (%2) was left out: its original holds %3, more than the program reads.")
                          .arg(picture.id)
                          .arg(picture.title.isEmpty() ? picture.storedName : picture.title)
                          .arg(FieldValues::oversizeText(FieldValues::oversizeBytes(original)));
        return;
    }
    const QByteArray bytes = original.toByteArray();
    // The file name comes from the stored name and the extension of the stored type, with "Picture
    // <id>" as the fallback. m_takenNames carries over from one picture to the next.
    const QString name = SafeFileName::make(picture.storedName, SafeFileName::extensionOf(picture.storedType),
                                            tr("Picture %1").arg(picture.id), m_takenNames);
    QFile file(m_workFolder + QLatin1String(kPicturesFolder) + QLatin1Char('/') + name);
    // NewOnly fails if the file exists. A short write or a failed flush also throws, and the error
    // is shown with the file's path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw EDatabaseError(tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    file.close();
    // The path relative to the archive is set only after the write succeeds. An empty file marks a
    // picture that has no file in the CSV, the JSON and the GEDCOM.
    picture.file = QLatin1String(kPicturesFolder) + QLatin1Char('/') + name;
    ++m_counts.pictures;
}

QString TArchiveExport::nameOf(const QVariant &personId) const
{
    // A null or unknown Id gives empty text, which leaves the cell empty.
    if (personId.isNull())
        return {};
    const auto it = m_personIndex.constFind(personId.toInt());
    return it == m_personIndex.constEnd() ? QString() : m_people[*it].display;
}

QByteArray TArchiveExport::csv() const
{
    QString out;
    // Each cell goes through csvCell, and every row ends in CRLF.
    const auto row = [&out](const QStringList &cells) {
        QStringList quoted;
        for (const QString &c : cells)
            quoted << csvCell(c);
        out += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    row({QStringLiteral("Id"), QStringLiteral("File"), QStringLiteral("Title"), QStringLiteral("Date"),
         QStringLiteral("Date description"), QStringLiteral("Location"), QStringLiteral("Photographer"),
         QStringLiteral("Submitter"), QStringLiteral("Submitted date"), QStringLiteral("Categories"),
         QStringLiteral("People"), QStringLiteral("Notes")});
    // Every picture gets a row, including those written without a file, whose File cell is empty.
    // Categories and people are joined with "; ".
    for (const Picture &p : m_pictures) {
        QStringList people;
        for (qint32 id : p.people)
            people << nameOf(id);
        row({QString::number(p.id), p.file, p.title, isoDate(p.date), p.dateDescription, p.location,
             nameOf(p.photographer), nameOf(p.submitter), isoDate(p.submitted), p.categories.join(QStringLiteral("; ")),
             people.join(QStringLiteral("; ")), p.notes});
    }
    // A byte order mark, so that spreadsheets read the text as UTF-8.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray TArchiveExport::json() const
{
    const auto person = [this](const QVariant &id) -> QJsonValue {
        // A null or unknown person is a JSON null; anyone else is an object holding their id and
        // name.
        if (id.isNull() || !m_personIndex.contains(id.toInt()))
            return QJsonValue();
        return QJsonObject{{QStringLiteral("id"), id.toInt()}, {QStringLiteral("name"), nameOf(id)}};
    };
    QJsonArray entries;
    for (const Picture &p : m_pictures) {
        QJsonArray people;
        for (qint32 id : p.people)
            people.append(person(id));
        entries.append(QJsonObject{{QStringLiteral("id"), p.id},
                                   {QStringLiteral("file"), jsonText(p.file)},
                                   {QStringLiteral("title"), jsonText(p.title)},
                                   {QStringLiteral("date"), jsonText(isoDate(p.date))},
                                   {QStringLiteral("dateDescription"), jsonText(p.dateDescription)},
                                   {QStringLiteral("location"), jsonText(p.location)},
                                   {QStringLiteral("photographer"), person(p.photographer)},
                                   {QStringLiteral("submitter"), person(p.submitter)},
                                   {QStringLiteral("submittedDate"), jsonText(isoDate(p.submitted))},
                                   {QStringLiteral("categories"), QJsonArray::fromStringList(p.categories)},
                                   {QStringLiteral("people"), people},
                                   {QStringLiteral("notes"), jsonText(p.notes)}});
    }
    // The document is one top-level array with an object for each picture, in the same order as
    // the CSV.
    return QJsonDocument(entries).toJson(QJsonDocument::Indented);
}

QByteArray TArchiveExport::gedcom() const
{
    // The header names a single submitter, @U1@, and its record follows at once, before the
    // people.
    TGedcomWriter g;
    g.line(0, "HEAD");
    g.line(1, "SOUR", QStringLiteral("KINSCOPE"));
    g.line(2, "NAME", QStringLiteral("Kinscope"));
    g.line(1, "DATE", GedcomDate::fromDate(QDate::currentDate()));
    g.pointer(1, "SUBM", QStringLiteral("@U1@"));
    g.line(1, "GEDC");
    g.line(2, "VERS", QStringLiteral("5.5.1"));
    g.line(2, "FORM", QStringLiteral("LINEAGE-LINKED"));
    g.line(1, "CHAR", QStringLiteral("UTF-8"));
    g.record(QStringLiteral("@U1@"), "SUBM");
    g.line(1, "NAME", QStringLiteral("Kinscope"));

    // The families: one for each pair of parents (or single parent) someone has; a
    // parent who is no record is no parent.
    const auto known = [this](const QVariant &id) { return !id.isNull() && m_personIndex.contains(id.toInt()); };
    // The std::map is keyed by (father, mother), so families are numbered by father Id, then
    // mother Id. A person with only mother 5 falls into (0, 5); a person with neither parent falls
    // into no family.
    std::map<std::pair<qint32, qint32>, QList<qint32>> families;   // (father, mother) -> children; 0 for none
    for (const Person &p : m_people) {
        const qint32 father = known(p.father) ? p.father.toInt() : 0;
        const qint32 mother = known(p.mother) ? p.mother.toInt() : 0;
        if (father || mother)
            families[{father, mother}].append(p.id);
    }
    QHash<qint32, QStringList> asChild, asParent;
    QList<std::pair<QString, std::pair<std::pair<qint32, qint32>, QList<qint32>>>> familyRecords;
    int familyNumber = 0;
    for (auto &[parents, children] : families) {
        const QString xref = QStringLiteral("@F%1@").arg(++familyNumber);
        // Children with a birth date come first, by date; ties and undated children go by Id. For
        // example, Id 3 born 1950, Id 2 undated and Id 1 born 1950 give 1, 3, 2.
        std::stable_sort(children.begin(), children.end(), [this](qint32 a, qint32 b) {
            const QDateTime &ba = m_people[m_personIndex.value(a)].birth, &bb = m_people[m_personIndex.value(b)].birth;
            if (ba.isValid() != bb.isValid())
                return ba.isValid();
            return ba.isValid() && ba != bb ? ba < bb : a < b;
        });
        for (qint32 child : children)
            asChild[child] << xref;
        if (parents.first)
            asParent[parents.first] << xref;
        // Someone recorded as both father and mother of the same family gets only one FAMS.
        if (parents.second && parents.second != parents.first)
            asParent[parents.second] << xref;
        familyRecords.append({xref, {parents, children}});
    }
    // The pictures each person is in, with a file to link to.
    QHash<qint32, QList<qint32>> appearsIn;
    // hasFile covers every picture, so the portrait test below can tell an unwritten picture from
    // an unknown one. Both read as false.
    QHash<qint32, bool> hasFile;
    for (const Picture &p : m_pictures) {
        hasFile.insert(p.id, !p.file.isEmpty());
        if (p.file.isEmpty())
            continue;
        for (qint32 person : p.people)
            if (!appearsIn[person].contains(p.id))
                appearsIn[person].append(p.id);
    }
    QHash<qint32, QList<const Event *>> eventsOf;
    for (const Event &e : m_events)
        eventsOf[e.person].append(&e);

    for (const Person &p : m_people) {
        g.record(personXref(p.id), "INDI");
        // simplified drops the gap left by an empty first or middle name.
        const QString given = QStringList{p.first, p.middle}.join(QLatin1Char(' ')).simplified();
        // Slashes become hyphens because GEDCOM marks the surname with slashes. First "Ann",
        // surname "Lee" and suffix "Jr" give "Ann /Lee/ Jr"; with no given name the result trims
        // to "/Lee/".
        const auto nameValue = [&given, &p](const QString &surname) {
            QString surnamePart = surname;
            surnamePart.replace(QLatin1Char('/'), QLatin1Char('-'));
            QString v = given;
            v.replace(QLatin1Char('/'), QLatin1Char('-'));
            v = (v + QStringLiteral(" /") + surnamePart + QLatin1Char('/')).trimmed();
            if (!p.suffix.isEmpty())
                v += QLatin1Char(' ') + QString(p.suffix).replace(QLatin1Char('/'), QLatin1Char('-'));
            return v;
        };
        // A NAME line is written only when some part of the name exists; a nickname alone still
        // gives one, with an empty "//" surname.
        if (!given.isEmpty() || !p.last.isEmpty() || !p.suffix.isEmpty() || !p.nick.isEmpty()) {
            g.line(1, "NAME", nameValue(p.last));
            if (!p.first.isEmpty())
                g.line(2, "GIVN", given);
            if (!p.middle.isEmpty())
                g.line(2, "_MIDDLE", p.middle);
            if (!p.last.isEmpty())
                g.line(2, "SURN", p.last);
            if (!p.suffix.isEmpty())
                g.line(2, "NSFX", p.suffix);
            if (!p.nick.isEmpty())
                g.line(2, "NICK", p.nick);
        }
        // A maiden name gets a second NAME, with the same given name and the maiden name as
        // surname.
        if (!p.maiden.isEmpty()) {
            g.line(1, "NAME", nameValue(p.maiden));
            g.line(2, "TYPE", QStringLiteral("maiden"));
            g.line(2, "SURN", p.maiden);
        }
        if (!p.sex.isNull()) {
            const int sex = p.sex.toInt();
            // A stored 0 gives M, 1 gives F, and any other value gives U; a null writes no SEX
            // line.
            g.line(1, "SEX", sex == 0 ? QStringLiteral("M") : sex == 1 ? QStringLiteral("F") : QStringLiteral("U"));
        }
        if (p.birth.isValid() || !p.birthPlace.isEmpty()) {
            g.line(1, "BIRT");
            if (p.birth.isValid())
                g.line(2, "DATE", GedcomDate::fromDate(p.birth.date()));
            if (!p.birthPlace.isEmpty())
                g.line(2, "PLAC", p.birthPlace);
        }
        if (p.death.isValid() || !p.causeOfDeath.isEmpty()) {
            g.line(1, "DEAT");
            if (p.death.isValid())
                g.line(2, "DATE", GedcomDate::fromDate(p.death.date()));
            if (!p.causeOfDeath.isEmpty())
                g.line(2, "CAUS", p.causeOfDeath);
        }
        const bool hasAddress = !p.address1.isEmpty() || !p.address2.isEmpty() || !p.city.isEmpty() ||
                                !p.state.isEmpty() || !p.zip.isEmpty();
        if (hasAddress || !p.phone1.isEmpty() || !p.phone2.isEmpty() || !p.email.isEmpty()) {
            g.line(1, "RESI");
            if (hasAddress) {
                QStringList lines;
                for (const QString &l : {p.address1, p.address2})
                    if (!l.isEmpty())
                        lines << l;
                QStringList cityState;
                for (const QString &part : {p.city, p.state})
                    if (!part.isEmpty())
                        cityState << part;
                // City and state are joined with ", " and the zip follows after a space. With no
                // city or state, only the zip is left after trimming.
                const QString place = (cityState.join(QStringLiteral(", ")) + QLatin1Char(' ') + p.zip).trimmed();
                if (!place.isEmpty())
                    lines << place;
                // ADDR holds the whole address as lines, and ADR1 to POST repeat each non-empty
                // part beneath it at level 3.
                g.line(2, "ADDR", lines.join(QLatin1Char('\n')));
                const std::pair<const char *, const QString *> parts[] = {{"ADR1", &p.address1}, {"ADR2", &p.address2},
                                                                          {"CITY", &p.city},     {"STAE", &p.state},
                                                                          {"POST", &p.zip}};
                for (const auto &[tag, value] : parts)
                    if (!value->isEmpty())
                        g.line(3, tag, *value);
            }
            for (const QString *phone : {&p.phone1, &p.phone2})
                if (!phone->isEmpty())
                    g.line(2, "PHON", *phone);
            if (!p.email.isEmpty())
                g.line(2, "EMAIL", p.email);
        }
        // eventsOf points into m_events, which does not change while the pointers are used.
        for (const Event *e : eventsOf.value(p.id)) {
            g.line(1, "EVEN");
            if (!e->type.isEmpty())
                g.line(2, "TYPE", e->type);
            if (e->date.isValid())
                g.line(2, "DATE", GedcomDate::fromDate(e->date.date()));
            if (!e->partner.isNull())
                g.pointer(2, "_PARTNER", personXref(e->partner.toInt()));
            if (!e->notes.isEmpty())
                g.line(2, "NOTE", e->notes);
        }
        for (const QString &f : asChild.value(p.id))
            g.pointer(1, "FAMC", f);
        for (const QString &f : asParent.value(p.id))
            g.pointer(1, "FAMS", f);
        // The portrait first, marked as the person's main picture.
        QList<qint32> pictures = appearsIn.value(p.id);
        // The portrait is linked only if its picture was written as a file. It is removed from the
        // list first, so it is not linked twice.
        if (!p.portrait.isNull() && hasFile.value(p.portrait.toInt())) {
            pictures.removeAll(p.portrait.toInt());
            g.pointer(1, "OBJE", pictureXref(p.portrait.toInt()));
            g.line(2, "_PRIM", QStringLiteral("Y"));
        }
        for (qint32 picture : std::as_const(pictures))
            g.pointer(1, "OBJE", pictureXref(picture));
        if (!p.notes.isEmpty())
            g.line(1, "NOTE", p.notes);
    }
    // FAM records follow all the INDI records, in the same numbering as the FAMC and FAMS pointers
    // made above.
    for (const auto &[xref, family] : std::as_const(familyRecords)) {
        g.record(xref, "FAM");
        if (family.first.first)
            g.pointer(1, "HUSB", personXref(family.first.first));
        if (family.first.second)
            g.pointer(1, "WIFE", personXref(family.first.second));
        for (qint32 child : family.second)
            g.pointer(1, "CHIL", personXref(child));
    }
    for (const Picture &p : m_pictures) {
        // Only pictures written as files become OBJE records, matching the OBJE pointers, which
        // also need a file.
        if (p.file.isEmpty())
            continue;
        g.record(pictureXref(p.id), "OBJE");
        g.line(1, "FILE", p.file);
        g.line(2, "FORM", SafeFileName::extensionOf(p.storedType));
        g.line(3, "TYPE", QStringLiteral("photo"));
        if (!p.title.isEmpty())
            g.line(2, "TITL", p.title);
        // The picture's date, and a date held only as a description, as a GEDCOM date.
        if (const QString date = GedcomDate::fromDescription(p.dateDescription, p.date.date()); !date.isEmpty())
            g.line(1, "_DATE", date);
    }
    g.line(0, "TRLR");
    return g.bytes();
}

void TArchiveExport::writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(m_workFolder + name);
    // NewOnly makes sure no earlier file is overwritten. fsync then puts the contents on disk
    // before finish syncs the folders and moves the parts.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw EDatabaseError(tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    ::fsync(file.handle());
    file.close();
}

void TArchiveExport::finish()
{
    // The same message covers never begun, already finished and abandoned, since abandon clears
    // m_begun.
    if (!m_begun || m_finished)
        throw EDatabaseError(tr("The export has not begun."));
    QStringList moved;
    try {
        // Pictures not yet written by step are written now; a failure there has already abandoned
        // the export.
        while (step()) {
        }
        // The originals are no longer needed, so the Images table is closed before the long text
        // writes.
        closeAll();
        m_counts.people = int(m_people.size());
        m_counts.events = int(m_events.size());
        writeFile(QLatin1String(kCsvFile), csv());
        writeFile(QLatin1String(kJsonFile), json());
        const QByteArray family = gedcom();
        // Families are counted as the FAM record lines in the GEDCOM text.
        m_counts.families = int(family.count("\n0 @F"));
        writeFile(QLatin1String(kGedcomFile), family);
        // The pictures folder and the work folder are synced, so every file is durable before any
        // rename.
        syncFolder(m_workFolder + QLatin1String(kPicturesFolder));
        syncFolder(m_workFolder);

        // Into place, every part or none.
        for (const char *name : kArchiveNames)
            if (QFileInfo::exists(m_folder + QLatin1String(name)))
                throw EDatabaseError(tr("%1 already holds an archive: %2 is there.")
                                         .arg(QDir::toNativeSeparators(m_folder), QLatin1String(name)));
        // Each rename is recorded as it happens, so the catch below can undo exactly those.
        for (const char *name : kArchiveNames) {
            if (!QDir().rename(m_workFolder + QLatin1String(name), m_folder + QLatin1String(name)))
                throw EDatabaseError(tr("Cannot move the archive into %1.").arg(QDir::toNativeSeparators(m_folder)));
            moved << QLatin1String(name);
        }
        // After the target folder is synced, the export counts as finished, and abandon no longer
        // deletes anything.
        syncFolder(m_folder);
        m_finished = true;
        // Every part has been moved out, so only the empty work folder is deleted here.
        QDir(m_workFolder).removeRecursively();
    } catch (...) {
        // Parts already moved go back into the work folder, and abandon then deletes them with it,
        // so the target folder keeps none of them.
        for (const QString &name : std::as_const(moved))
            QDir().rename(m_folder + name, m_workFolder + name);
        abandon();
        throw;
    }
}

void TArchiveExport::closeAll() noexcept
{
    // Close errors are swallowed because this runs from the destructor and must not throw. The
    // table is freed either way.
    try {
        if (m_images)
            m_images->close();
    } catch (...) {
    }
    m_images.reset();
}

void TArchiveExport::abandon()
{
    // Does nothing once finished, so a completed archive is never touched. Otherwise it deletes
    // the work folder and marks the export finished and not begun, after which step returns false
    // and finish throws.
    if (m_finished)
        return;
    closeAll();
    if (!m_workFolder.isEmpty())
        QDir(m_workFolder).removeRecursively();
    m_workFolder.clear();
    m_finished = true;
    m_begun = false;
}

void TArchiveExport::run(TProgress *progress)
{
    begin();
    // Progress shows m_next, the count of pictures handled so far, including those left out,
    // against the total taken before the first step.
    const int total = pictureCount();
    while (step())
        if (progress)
            progress->report(tr("Exporting pictures... %1 of %2").arg(m_next).arg(total));
    if (progress)
        progress->report(tr("Writing the catalogue and the family..."));
    finish();
    // A final empty report follows a successful finish. After a failure none is sent, since the
    // exception leaves run first.
    if (progress)
        progress->report(QString());
}
