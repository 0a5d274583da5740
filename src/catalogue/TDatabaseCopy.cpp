#include "catalogue/TDatabaseCopy.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TBackend.h"
#include "engine/TDatabase.h"
#include "engine/TTable.h"
#include "platform/imaging/ExifLocation.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kCopyAlias = QStringLiteral("tempCreateDB");

enum Highest { HImages, HPeople, HHistory, HEventType, HCategory };

// What a person in none of the copied pictures leaves behind unless asked to take it.
const char *const kContactFields[] = {"Address1", "Address2", "City", "State", "Zip",
                                      "Phone1",   "Phone2",   "email", "Notes"};

QVariant value(TDataSet &ds, const char *field)
{
    return ds.fieldByName(QLatin1String(field))->value();
}

qint32 idOf(TDataSet &ds)
{
    return ds.fieldByName(QStringLiteral("Id"))->asInteger();
}

// The row of `copied` (in name order) whose name agrees with the source person's in every
// part, a missing part counting as empty text; -1 when there is none. Namesakes are one
// person, but "John Roe" is not "John Roe Jr." and "Ann Roe" is not "Ann Marie Roe".
int sameNameRow(TTable &copied, TDataSet &source)
{
    static const char *const kParts[] = {"LastName", "FirstName", "MiddleName", "SuffixName"};
    QString wanted[4];
    int field[4];
    for (int i = 0; i < 4; ++i) {
        wanted[i] = value(source, kParts[i]).toString();
        field[i] = copied.fieldByName(QLatin1String(kParts[i]))->index();
    }
    // A missing last name is stored as nothing or as empty text: both are looked for.
    QVariantList starts{wanted[0]};
    if (wanted[0].isEmpty())
        starts.prepend(QVariant());
    for (const QVariant &start : std::as_const(starts)) {
        for (int row = copied.findKeyRow({start}); row >= 0 && row < copied.rowCount(); ++row) {
            if (FieldValues::compareText(copied.valueAt(row, field[0]).toString(), wanted[0]) != 0)
                break;
            bool same = true;
            for (int i = 1; i < 4 && same; ++i)
                same = FieldValues::compareText(copied.valueAt(row, field[i]).toString(), wanted[i]) == 0;
            if (same)
                return row;
        }
    }
    return -1;
}

// Rows of `table` (ordered by a leading field) whose leading field equals `key`.
QList<int> rowsWith(TTable &table, qint32 key, int field)
{
    QList<int> rows;
    int row = table.findKeyRow({key});
    if (row < 0)
        return rows;
    for (; row < table.rowCount(); ++row) {
        const QVariant v = table.valueAt(row, field);
        if (v.isNull() || v.toInt() != key)
            break;
        rows.append(row);
    }
    return rows;
}

} // namespace

TDatabaseCopy::TDatabaseCopy(TMainData &data, const QString &folder, const TCopyOptions &options)
    : m_data(data), m_folder(FileFacts::withTrailingSeparator(folder)), m_options(options)
{
    // The pictures as the list shows them: filtered, in its order.
    TTable *images = m_data.fftbImages;
    if (images->active()) {
        const int idField = images->fieldByName(QStringLiteral("Id"))->index();
        images->forEachValue(idField, [this](int, const QVariant &id) {
            if (!id.isNull())
                m_pictures.append(id.toInt());
        });
    }
}

TDatabaseCopy::~TDatabaseCopy()
{
    if (m_begun && !m_finished)
        abandon();
    else
        closeAll();
}

TTable *TDatabaseCopy::makeCursor(bool source, const char *table, const char *index)
{
    auto cursor = std::make_unique<TTable>();
    cursor->setObjectName(QString::fromLatin1(source ? "copySource" : "copyTarget") + QLatin1String(table));
    cursor->setDatabase(source ? &m_data.ffdbMain : &m_data.ffdbCreate);
    cursor->setTableName(QLatin1String(table));
    if (index)
        cursor->setIndexName(QLatin1String(index));
    cursor->setReadOnly(source);
    cursor->open();
    m_cursors.push_back(std::move(cursor));
    return m_cursors.back().get();
}

void TDatabaseCopy::openSources()
{
    if (m_srcImages)
        return;
    if (!m_data.ffdbMain.active())
        throw EDatabaseError(tr("No database is open."));
    m_srcImages = makeCursor(true, "Images", "ByID");
    m_srcImagePeople = makeCursor(true, "ImagePeople", "ByImageSeqPerson");
    m_srcImageCategory = makeCursor(true, "ImageCategory", "ByImageCategory");
    m_srcPeople = makeCursor(true, "People", "ById");
    m_srcHistory = makeCursor(true, "History", "ByPersonIdDatePartnerId");
    m_srcEventType = makeCursor(true, "EventType", "ById");
    m_srcCategory = makeCursor(true, "Category", "ById");
}

void TDatabaseCopy::collectInsiders()
{
    if (m_insiders)
        return;
    openSources();
    QSet<qint32> insiders;
    const int imageField = m_srcImagePeople->fieldByName(QStringLiteral("ImageId"))->index();
    const int personField = m_srcImagePeople->fieldByName(QStringLiteral("PersonId"))->index();
    for (qint32 picture : std::as_const(m_pictures))
        for (int row : rowsWith(*m_srcImagePeople, picture, imageField))
            if (const QVariant person = m_srcImagePeople->valueAt(row, personField); !person.isNull())
                insiders.insert(person.toInt());
    m_insiders = std::move(insiders);
}

int TDatabaseCopy::OutsidersWithContacts()
{
    collectInsiders();
    // Everyone the copy takes along: the people in the pictures, the pictures'
    // photographers and submitters, and from each of them parents and partners.
    QSet<qint32> taken = *m_insiders;
    QList<qint32> work(taken.begin(), taken.end());
    const auto take = [&](const QVariant &id) {
        if (!id.isNull() && !taken.contains(id.toInt())) {
            taken.insert(id.toInt());
            work.append(id.toInt());
        }
    };
    for (qint32 picture : std::as_const(m_pictures)) {
        if (m_srcImages->findKey({picture})) {
            take(value(*m_srcImages, "PhotographerId"));
            take(value(*m_srcImages, "SubmittedById"));
        }
    }
    const int historyPerson = m_srcHistory->fieldByName(QStringLiteral("PersonId"))->index();
    const int historyPartner = m_srcHistory->fieldByName(QStringLiteral("PartnerId"))->index();
    int outsiders = 0;
    while (!work.isEmpty()) {
        const qint32 person = work.takeLast();
        if (!m_srcPeople->findKey({person}))
            continue;
        take(value(*m_srcPeople, "MotherId"));
        take(value(*m_srcPeople, "FatherId"));
        if (!m_insiders->contains(person)) {
            for (const char *field : kContactFields) {
                if (!value(*m_srcPeople, field).toString().trimmed().isEmpty()) {
                    ++outsiders;
                    break;
                }
            }
        }
        for (int row : rowsWith(*m_srcHistory, person, historyPerson))
            take(m_srcHistory->valueAt(row, historyPartner));
    }
    return outsiders;
}

void TDatabaseCopy::openDestinations()
{
    // The pictures by Id (their natural key, the submission date, need not be unique:
    // pictures added together share it; Ids are kept, so the copied pictures are known).
    m_newImages = makeCursor(false, "Images", "ByID");
    m_newPeople = makeCursor(false, "People", "ByName");
    m_newPeopleById = makeCursor(false, "People", "ById");
    m_newImagePeople = makeCursor(false, "ImagePeople", "ByImageSeqPerson");
    m_newHistory = makeCursor(false, "History", "ById");
    m_newEventType = makeCursor(false, "EventType", "ByDescription");
    m_newCategory = makeCursor(false, "Category", "ByDescription");
    m_newImageCategory = makeCursor(false, "ImageCategory", "ByImageCategory");
}

void TDatabaseCopy::begin()
{
    if (m_begun)
        throw EDatabaseError(tr("The copy has already begun."));
    if (!QFileInfo(m_folder).isDir())
        throw EDatabaseError(tr("The folder %1 does not exist.").arg(QDir::toNativeSeparators(m_folder)));
    if (QFileInfo::exists(TDatabase::localFilePath(m_folder)))
        throw EDatabaseError(tr("Image Database files exist in this folder already."));
    collectInsiders();

    // Built beside its place, on the same file system, so that moving it in is one rename.
    QTemporaryDir work(m_folder + QStringLiteral(".kinscope-copy-XXXXXX"));
    if (!work.isValid())
        throw EDatabaseError(tr("Cannot make a folder in %1: %2").arg(QDir::toNativeSeparators(m_folder), work.errorString()));
    work.setAutoRemove(false);
    m_workFolder = FileFacts::withTrailingSeparator(work.path());
    m_begun = true;
    try {
        m_data.CreateDatabase(m_workFolder);

        // A server database may be open, which stops the embedded server: the copy runs it
        // for its own use and leaves it as it found it.
        if (!m_data.m_server)
            m_data.startEmbeddedServer();
        if (!m_data.m_server->isRunning()) {
            m_data.m_server->start();
            m_stopServer = true;
        }
        TTransport &transport = m_data.ffComEngCreate;
        TSession &session = m_data.ffSessionCreate;
        TDatabase &database = m_data.ffdbCreate;
        try {
            if (transport.active())
                transport.deactivate();
            transport.setEmbeddedServer(m_data.m_server.get());
            transport.setProtocol(TTransport::SingleUser);
            transport.setServerName(QStringLiteral("DEFAULT"));
            transport.activate();
            session.activate();
            if (session.isAlias(kCopyAlias))
                session.deleteAlias(kCopyAlias);
            session.addAlias(kCopyAlias, m_workFolder);
            database.setAliasName(kCopyAlias);
            database.setCreateFiles(false);
            database.activate();
        } catch (const EDatabaseError &e) {
            throw EDatabaseError(tr("Error starting client session for copy."), e.message());
        }
        openSources();
        openDestinations();
        // From a local file the pictures' rows are copied inside SQLite, their pictures
        // never passing through here, unless the originals are to change on the way.
        if (m_data.ffdbMain.isLocal() && !m_options.removeLocation)
            m_rowsInside = database.backend().attachSource(TDatabase::localFilePath(m_data.ffdbMain.folder()));
        // One transaction: the copy is written once, at the end. The open database is
        // read in one read transaction too: one lock on a local file for the whole copy
        // rather than one for each read, and a view no other program changes meanwhile.
        database.beginTransaction();
        // The indexes that allow duplicates are built once, at the end.
        for (const TTableDef &def : CatalogueSchema::schema().tables)
            database.backend().dropPlainIndexes(def);
        m_data.ffdbMain.backend().holdReads();
        m_holdingReads = true;
    } catch (...) {
        abandon();
        throw;
    }
}

bool TDatabaseCopy::step()
{
    if (!m_begun || m_finished)
        return false;
    try {
        if (m_next < m_pictures.size()) {
            copyPicture(m_pictures[m_next++]);
            return true;
        }
        // After the pictures: the histories of the people copied, then each copied
        // person's parents and portrait (which may bring in more people, whose histories
        // and references follow).
        if (!m_historyQueue.isEmpty()) {
            copyHistory(m_historyQueue.takeFirst());
            return true;
        }
        if (!m_referenceQueue.isEmpty()) {
            resolvePersonReferences(m_referenceQueue.takeFirst());
            return true;
        }
    } catch (...) {
        abandon();
        throw;
    }
    return false;
}

void TDatabaseCopy::copyFields(TDataSet &from, TDataSet &to)
{
    to.append();
    for (TField *source : from.fields()) {
        if (source->isCalculated())
            continue;
        TField *target = to.findField(source->name());
        if (!target)
            continue;
        if (m_options.removeLocation && source->name() == QLatin1String("Pic_Original"))
            target->setValue(originalBytes(from));
        else
            target->setValue(source->value());
    }
}

QVariant TDatabaseCopy::originalBytes(TDataSet &images)
{
    const QVariant original = value(images, "Pic_Original");
    const QString type = value(images, "Pic_Original_Ext").toString().trimmed().toLower();
    const bool jpeg = type == QLatin1String("jpg") || type == QLatin1String("jpeg") ||
                      type == QLatin1String(".jpg") || type == QLatin1String(".jpeg");
    if (original.isNull() || !jpeg)
        return original;
    return ExifLocation::withoutLocation(original.toByteArray());
}

void TDatabaseCopy::copyPicture(qint32 sourceId)
{
    // A picture deleted since the list was read is not copied.
    if (!m_srcImages->findKey({sourceId}))
        return;
    const std::optional<qint32> photographer = resolvePerson(value(*m_srcImages, "PhotographerId"));
    const std::optional<qint32> submitter = resolvePerson(value(*m_srcImages, "SubmittedById"));
    const QVariant photographerId = photographer ? QVariant(*photographer) : QVariant();
    const QVariant submitterId = submitter ? QVariant(*submitter) : QVariant();
    qint32 newId = 0;
    if (m_rowsInside && idOf(*m_srcImages) > 0 && copyPictureRowInside(photographerId, submitterId)) {
        newId = idOf(*m_srcImages);   // kept
    } else {
        copyFields(*m_srcImages, *m_newImages);
        m_newImages->fieldByName(QStringLiteral("PhotographerId"))->setValue(photographerId);
        m_newImages->fieldByName(QStringLiteral("SubmittedById"))->setValue(submitterId);
        m_newImages->post();
        newId = idOf(*m_newImages);
    }
    m_pictureMap.insert(sourceId, newId);
    m_highest[HImages] = std::max(m_highest[HImages], newId);
    ++m_counts.pictures;

    // The people in the picture, in their order; a row naming no person is not copied.
    const int personField = m_srcImagePeople->fieldByName(QStringLiteral("PersonId"))->index();
    const int sequenceField = m_srcImagePeople->fieldByName(QStringLiteral("SequenceNum"))->index();
    const QList<int> peopleRows =
        rowsWith(*m_srcImagePeople, sourceId, m_srcImagePeople->fieldByName(QStringLiteral("ImageId"))->index());
    QList<std::pair<qint32, QVariant>> people;
    for (int row : peopleRows)
        if (const auto person = resolvePerson(m_srcImagePeople->valueAt(row, personField)))
            people.append({*person, m_srcImagePeople->valueAt(row, sequenceField)});
    for (const auto &[person, sequence] : std::as_const(people)) {
        insertLink(*m_newImagePeople, {"ImageId", "PersonId", "SequenceNum"}, {newId, person, sequence});
    }

    // Its categories; two of one description are one category in the copy, and the
    // picture is in it once.
    const int categoryField = m_srcImageCategory->fieldByName(QStringLiteral("CategoryId"))->index();
    const QList<int> categoryRows =
        rowsWith(*m_srcImageCategory, sourceId, m_srcImageCategory->fieldByName(QStringLiteral("ImageId"))->index());
    QList<qint32> categories;
    for (int row : categoryRows)
        if (const auto category = resolveCategory(m_srcImageCategory->valueAt(row, categoryField));
            category && !categories.contains(*category))
            categories.append(*category);
    for (qint32 category : std::as_const(categories)) {
        insertLink(*m_newImageCategory, {"ImageId", "CategoryId"}, {newId, category});
    }
}

QList<TCatRec> TDatabaseCopy::copiedCategories(const QList<TCatRec> &categories) const
{
    QList<TCatRec> copied;
    for (const TCatRec &category : categories) {
        const auto it = m_categoryMap.constFind(category.id);
        if (it == m_categoryMap.constEnd())
            continue;
        if (std::none_of(copied.cbegin(), copied.cend(), [&](const TCatRec &c) { return c.id == *it; }))
            copied.append(TCatRec{*it, category.description});
    }
    return copied;
}

void TDatabaseCopy::insertLink(TTable &table, std::initializer_list<const char *> fields, const QVariantList &values)
{
    // Straight into the table: the copy never reads these rows back, so no cursor needs to
    // hold them (tens of thousands of rows for a large catalogue).
    const TTableDef &def = table.tableDef();
    QList<int> positions;
    for (const char *field : fields)
        positions << def.fieldIndex(QLatin1String(field));
    m_data.ffdbCreate.backend().insertRow(def, positions, values, nullptr);
}

bool TDatabaseCopy::copyPictureRowInside(const QVariant &photographerId, const QVariant &submitterId)
{
    // The same row as the field-by-field copy makes, with the same bounds on what is read:
    // a picture larger than the open database reads is copied field by field instead.
    TDatabase &source = m_data.ffdbMain;
    const TTableDef &def = source.tableDef(QStringLiteral("Images"));
    QList<qint64> limits;
    for (int i = 0; i < def.fields.size(); ++i)
        limits << source.readLimit(def, i);
    const QList<int> fields{def.fieldIndex(QStringLiteral("PhotographerId")), def.fieldIndex(QStringLiteral("SubmittedById"))};
    return m_data.ffdbCreate.backend()
        .copyRowFromSource(def, m_srcImages->bookmark(), fields, {photographerId, submitterId}, limits)
        .has_value();
}

std::optional<qint32> TDatabaseCopy::resolvePerson(const QVariant &sourceId)
{
    if (sourceId.isNull())
        return std::nullopt;
    const qint32 id = sourceId.toInt();
    if (const auto it = m_personMap.constFind(id); it != m_personMap.constEnd())
        return *it;
    if (!m_srcPeople->findKey({id}))
        return std::nullopt;
    if (const int row = sameNameRow(*m_newPeople, *m_srcPeople); row >= 0) {
        const qint32 found = m_newPeople->valueAt(row, m_newPeople->fieldByName(QStringLiteral("Id"))->index()).toInt();
        m_personMap.insert(id, found);
        return found;
    }
    copyFields(*m_srcPeople, *m_newPeople);
    if (!m_options.outsidersWithContacts && !m_insiders->contains(id))
        for (const char *field : kContactFields)
            m_newPeople->fieldByName(QLatin1String(field))->clear();
    m_newPeople->post();
    const qint32 newId = idOf(*m_newPeople);
    m_personMap.insert(id, newId);
    m_highest[HPeople] = std::max(m_highest[HPeople], newId);
    ++m_counts.people;
    m_historyQueue.append(id);
    m_referenceQueue.append(newId);
    return newId;
}

std::optional<qint32> TDatabaseCopy::resolveCategory(const QVariant &sourceId)
{
    if (sourceId.isNull())
        return std::nullopt;
    const qint32 id = sourceId.toInt();
    if (const auto it = m_categoryMap.constFind(id); it != m_categoryMap.constEnd())
        return *it;
    if (!m_srcCategory->findKey({id}))
        return std::nullopt;
    qint32 newId;
    if (m_newCategory->findKey({value(*m_srcCategory, "Description")})) {
        newId = idOf(*m_newCategory);
    } else {
        copyFields(*m_srcCategory, *m_newCategory);
        m_newCategory->post();
        newId = idOf(*m_newCategory);
        m_highest[HCategory] = std::max(m_highest[HCategory], newId);
        ++m_counts.categories;
    }
    m_categoryMap.insert(id, newId);
    return newId;
}

std::optional<qint32> TDatabaseCopy::resolveEventType(const QVariant &sourceId)
{
    if (sourceId.isNull())
        return std::nullopt;
    const qint32 id = sourceId.toInt();
    if (const auto it = m_eventTypeMap.constFind(id); it != m_eventTypeMap.constEnd())
        return *it;
    if (!m_srcEventType->findKey({id}))
        return std::nullopt;
    qint32 newId;
    if (m_newEventType->findKey({value(*m_srcEventType, "Description")})) {
        newId = idOf(*m_newEventType);
    } else {
        copyFields(*m_srcEventType, *m_newEventType);
        m_newEventType->post();
        newId = idOf(*m_newEventType);
        m_highest[HEventType] = std::max(m_highest[HEventType], newId);
        ++m_counts.eventTypes;
    }
    m_eventTypeMap.insert(id, newId);
    return newId;
}

void TDatabaseCopy::copyHistory(qint32 sourcePersonId)
{
    // The person's events in date order, read before any is copied: a partner copied in
    // on the way brings his or her own events later, from the queue.
    const int personField = m_srcHistory->fieldByName(QStringLiteral("PersonId"))->index();
    QList<TBookmark> events;
    for (int row : rowsWith(*m_srcHistory, sourcePersonId, personField))
        events.append(m_srcHistory->bookmarkAt(row));
    for (TBookmark event : std::as_const(events)) {
        if (!m_srcHistory->gotoBookmark(event))
            continue;
        const std::optional<qint32> person = resolvePerson(value(*m_srcHistory, "PersonId"));
        const std::optional<qint32> partner = resolvePerson(value(*m_srcHistory, "PartnerId"));
        const std::optional<qint32> type = resolveEventType(value(*m_srcHistory, "EventId"));
        copyFields(*m_srcHistory, *m_newHistory);
        m_newHistory->fieldByName(QStringLiteral("PersonId"))->setValue(person ? QVariant(*person) : QVariant());
        m_newHistory->fieldByName(QStringLiteral("PartnerId"))->setValue(partner ? QVariant(*partner) : QVariant());
        m_newHistory->fieldByName(QStringLiteral("EventId"))->setValue(type ? QVariant(*type) : QVariant());
        m_newHistory->post();
        m_highest[HHistory] = std::max(m_highest[HHistory], idOf(*m_newHistory));
        ++m_counts.events;
    }
}

void TDatabaseCopy::resolvePersonReferences(qint32 newPersonId)
{
    if (!m_newPeopleById->findKey({newPersonId}))
        return;
    const QVariant mother = value(*m_newPeopleById, "MotherId");
    const QVariant father = value(*m_newPeopleById, "FatherId");
    const QVariant portrait = value(*m_newPeopleById, "ImageId");
    // Resolving may copy people in, which moves no cursor but this one's neighbours.
    const std::optional<qint32> newMother = resolvePerson(mother);
    const std::optional<qint32> newFather = resolvePerson(father);
    std::optional<qint32> newPortrait;
    if (!portrait.isNull())
        if (const auto it = m_pictureMap.constFind(portrait.toInt()); it != m_pictureMap.constEnd())
            newPortrait = *it;
    const auto asValue = [](const std::optional<qint32> &id) { return id ? QVariant(*id) : QVariant(); };
    if (asValue(newMother) == mother && asValue(newFather) == father && asValue(newPortrait) == portrait)
        return;
    if (!m_newPeopleById->findKey({newPersonId}))
        return;
    m_newPeopleById->edit();
    m_newPeopleById->fieldByName(QStringLiteral("MotherId"))->setValue(asValue(newMother));
    m_newPeopleById->fieldByName(QStringLiteral("FatherId"))->setValue(asValue(newFather));
    m_newPeopleById->fieldByName(QStringLiteral("ImageId"))->setValue(asValue(newPortrait));
    m_newPeopleById->post();
}

void TDatabaseCopy::finish()
{
    if (!m_begun || m_finished)
        throw EDatabaseError(tr("The copy has not begun."));
    try {
        while (step()) {
        }
        // Records added to the copy later get fresh ids.
        const std::pair<TTable *, int> counters[] = {{m_newImages, HImages},
                                                     {m_newPeople, HPeople},
                                                     {m_newHistory, HHistory},
                                                     {m_newEventType, HEventType},
                                                     {m_newCategory, HCategory}};
        for (const auto &[table, which] : counters)
            if (m_highest[which] > 0)
                table->raiseAutoInc(m_highest[which]);
        for (const TTableDef &def : CatalogueSchema::schema().tables)
            m_data.ffdbCreate.backend().makePlainIndexes(def);
        m_data.ffdbCreate.commitTransaction();
        closeAll();

        const QString built = TDatabase::localFilePath(m_workFolder);
        const QString target = TDatabase::localFilePath(m_folder);
        if (QFileInfo::exists(built + QStringLiteral("-journal")))
            throw EDatabaseError(tr("The copy was not stored completely."));
        if (QFileInfo::exists(target))
            throw EDatabaseError(tr("Image Database files exist in this folder already."));
        if (!QFile::rename(built, target))
            throw EDatabaseError(tr("Cannot move the copy into %1.").arg(QDir::toNativeSeparators(m_folder)));
        // The new name is on disk before the copy is reported done.
        const int dir = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        m_finished = true;
        QDir(m_workFolder).removeRecursively();
    } catch (...) {
        abandon();
        throw;
    }
}

void TDatabaseCopy::closeAll() noexcept
{
    if (m_holdingReads) {
        m_holdingReads = false;
        try {
            m_data.ffdbMain.backend().releaseReads();
        } catch (...) {
        }
    }
    for (auto &cursor : m_cursors) {
        try {
            if (cursor->state() == TDataSetState::Edit || cursor->state() == TDataSetState::Insert)
                cursor->cancel();
            cursor->close();
        } catch (...) {
        }
    }
    m_cursors.clear();
    m_srcImages = m_srcImagePeople = m_srcImageCategory = m_srcPeople = m_srcHistory = m_srcEventType = m_srcCategory =
        nullptr;
    m_newImages = m_newPeople = m_newPeopleById = m_newImagePeople = m_newHistory = m_newEventType = m_newCategory =
        m_newImageCategory = nullptr;
    if (!m_begun)
        return;
    try {
        if (m_rowsInside && m_data.ffdbCreate.active())
            m_data.ffdbCreate.backend().detachSource();
    } catch (...) {
    }
    m_rowsInside = false;
    try {
        m_data.ffdbCreate.closeDataSets();
        if (m_data.ffdbCreate.active())
            m_data.ffdbCreate.deactivate();
        m_data.ffSessionCreate.deactivate();
        m_data.ffComEngCreate.deactivate();
        if (m_stopServer && m_data.m_server)
            m_data.m_server->stop();
        m_stopServer = false;
    } catch (...) {
    }
}

void TDatabaseCopy::abandon()
{
    if (m_finished)
        return;
    try {
        if (m_begun && m_data.ffdbCreate.active() && m_data.ffdbCreate.backend().inTransaction())
            m_data.ffdbCreate.rollbackTransaction();
    } catch (...) {
    }
    closeAll();
    if (!m_workFolder.isEmpty())
        QDir(m_workFolder).removeRecursively();
    m_workFolder.clear();
    m_finished = true;   // nothing more to do, nor to undo
    m_begun = false;
}

void TDatabaseCopy::run(TProgress *progress)
{
    begin();
    const int total = int(m_pictures.size());
    while (step()) {
        if (progress && m_next <= total)
            progress->report(tr("Exporting... %1 of %2").arg(m_next).arg(total));
    }
    finish();
    if (progress)
        progress->report(QString());
}
