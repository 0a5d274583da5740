// The rules for a person as a whole: what refers to them, and deleting them with those
// references.

#include "catalogue/TMainData.h"

#include "catalogue/CatalogueSchema.h"
#include "engine/EDatabaseError.h"

#include <memory>

namespace {

// A cursor of its own over the rows of `ref.table` whose `ref.field` holds `id`: a range
// of an index that starts with the field when there is one, otherwise a filter.
std::unique_ptr<TTable> referringRows(TDatabase &db, const CatalogueSchema::TReference &ref, qint32 id)
{
    auto cursor = std::make_unique<TTable>();
    cursor->setDatabase(&db);
    cursor->setTableName(ref.table);
    QString index;
    for (const TIndexDef &def : CatalogueSchema::schema().table(ref.table)->indexes) {
        if (index.isEmpty() && def.fields.value(0).compare(ref.field, Qt::CaseInsensitive) == 0)
            index = def.name;
    }
    if (!index.isEmpty()) {
        cursor->setIndexName(index);
        cursor->setRange({id}, {id});
    } else {
        const QString field = ref.field;
        cursor->setOnFilterRecord([field, id](TDataSet &ds) {
            const TField *f = ds.fieldByName(field);
            return !f->isNull() && f->asInteger() == id;
        });
        cursor->setFiltered(true);
    }
    cursor->open();
    return cursor;
}

bool refersToPeople(const CatalogueSchema::TReference &ref)
{
    return ref.target == QLatin1String("People");
}

} // namespace

QList<TMainData::PersonReference> TMainData::PersonReferences(qint32 personId)
{
    QList<PersonReference> found;
    for (const CatalogueSchema::TReference &ref : CatalogueSchema::references()) {
        if (!refersToPeople(ref))
            continue;
        const std::unique_ptr<TTable> rows = referringRows(ffdbMain, ref, personId);
        if (rows->rowCount() > 0)
            found.append({ref.table, ref.field, rows->rowCount()});
    }
    return found;
}

void TMainData::DeletePerson(qint32 personId)
{
    // Nothing pending is dropped: a failed delete must leave every edit as it was.
    if (IsEditing())
        throw EDatabaseError(tr("Save or cancel the changes first."));
    const QString id = QStringLiteral("Id");
    if (!fftbPeople->locate(id, personId))
        throw EDatabaseError(tr("The person no longer exists."));

    // Every reference goes with the person, or nothing does: no id is left pointing at
    // nobody, and every cursor hears each change as it is stored.
    ffdbMain.beginTransaction();
    try {
        for (const CatalogueSchema::TReference &ref : CatalogueSchema::references()) {
            if (!refersToPeople(ref))
                continue;
            const std::unique_ptr<TTable> rows = referringRows(ffdbMain, ref, personId);
            QList<TBookmark> marks;
            for (int row = 0; row < rows->rowCount(); ++row)
                marks << rows->bookmarkAt(row);
            for (TBookmark mark : std::as_const(marks)) {
                if (!rows->gotoBookmark(mark))
                    continue;
                if (ref.owned) {
                    rows->deleteRecord();
                } else {
                    rows->edit();
                    rows->fieldByName(ref.field)->clear();
                    rows->post();
                }
            }
        }
        if (!fftbPeople->locate(id, personId))
            throw EDatabaseError(tr("The person no longer exists."));
        fftbPeople->deleteRecord();
        ffdbMain.commitTransaction();
    } catch (...) {
        ffdbMain.rollbackTransaction();
        throw;
    }
    ReloadPeopleLookup();   // the pickers no longer offer the person
    if (LastSubmitterId == personId)
        LastSubmitterId = -1;   // new pictures no longer name them as submitter
}
