// The table components of the catalogue module and their calculated fields.

#include "catalogue/TMainData.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/TImageCategoryCache.h"

namespace {

// The value of `field` in the row of `lookup` whose key equals `key`, or null when there
// is no such row.
QVariant lookUp(TDataSet &lookup, const QVariant &key, const char *field)
{
    // findKeyRow gives a negative row when no row has the key, and the function then returns a
    // null QVariant.
    const int row = lookup.findKeyRow({key});
    if (row < 0)
        return {};
    // The named field must exist in the lookup table, since the result of fieldByName is
    // dereferenced directly.
    return lookup.valueAt(row, lookup.fieldByName(QLatin1String(field))->index());
}

// Returns the field's text; callers treat an empty result as an absent name part.
QString present(const TDataSet &ds, const char *field)
{
    return ds.fieldByName(QLatin1String(field))->asString();
}

} // namespace

// Each table gets this object as its Qt parent, the main database and the named physical table.
// Adding it to m_tables lets setUpTables create fields and set labels for every table in one pass.
// Several members share one physical table, each with its own index and field list.
TTable *TMainData::addTable(const char *name, const char *table)
{
    auto *t = new TTable(this);
    t->setObjectName(QLatin1String(name));
    t->setDatabase(&ffdbMain);
    t->setTableName(QLatin1String(table));
    m_tables.append(t);
    return t;
}

// Order matters here. Both databases get the schema before any table is added. dsImages and
// dsPeople exist before the detail tables that name them as master sources. Calculated fields and
// their handlers are declared before the loop further down creates the fields.
void TMainData::setUpTables()
{
    ffdbMain.setSchema(&CatalogueSchema::schema());
    ffdbCreate.setSchema(&CatalogueSchema::schema());

    fftbImageCategory = addTable("fftbImageCategory", "ImageCategory");
    // Ordered by the two fields rather than by a named index; with no master, this cursor spans
    // the whole table.
    fftbImageCategory->setIndexFieldNames(QStringLiteral("ImageId;CategoryId"));

    fftbCategoryLookupId = addTable("fftbCategoryLookupId", "Category");
    fftbCategoryLookupId->setIndexFieldNames(QStringLiteral("Id"));

    // Main picture list in ByDate order; fftbImagesCalcFields fills CalcCategories for each row.
    fftbImages = addTable("fftbImages", "Images");
    fftbImages->setIndexName(QStringLiteral("ByDate"));
    fftbImages->addCalcField(QStringLiteral("CalcCategories"), TFieldType::Text, 300);
    fftbImages->onCalcFields = [this](TDataSet &ds) { fftbImagesCalcFields(ds); };

    // A second cursor on Images, ordered by title and limited to five fields.
    fftbImageLookupTitle = addTable("fftbImageLookupTitle", "Images");
    fftbImageLookupTitle->setIndexName(QStringLiteral("ByTitle"));
    fftbImageLookupTitle->setFieldNames({QStringLiteral("Id"), QStringLiteral("Title"), QStringLiteral("Date"),
                                         QStringLiteral("Pic_Thumb"), QStringLiteral("SubmittedDate")});

    fftbPeople = addTable("fftbPeople", "People");
    fftbPeople->setIndexName(QStringLiteral("ByName"));
    fftbPeople->addCalcField(QStringLiteral("PrintDisplayName"), TFieldType::Text, 80);  // never computed here
    // Each post to People refreshes the in-memory name copy through ReloadPeopleLookup.
    fftbPeople->afterPost = [this](TDataSet &ds) { fftbPeopleAfterPost(ds); };

    fftbCategory = addTable("fftbCategory", "Category");
    fftbCategory->setIndexName(QStringLiteral("ByDescription"));

    fftbEventType = addTable("fftbEventType", "EventType");  // in the order stored

    // Separate EventType cursor in ById order, which fftbHistoryCalcFields reads descriptions
    // from, so fftbEventType can keep the stored order.
    fftbLookupEventType = addTable("fftbLookupEventType", "EventType");
    fftbLookupEventType->setIndexName(QStringLiteral("ById"));

    // The two data sources must exist before fftbImagePeople, fftbHistory and
    // fftbPicturesForPerson, which take them as master sources.
    dsImages = new TDataSource(this);
    dsImages->setObjectName(QStringLiteral("dsImages"));
    dsImages->setDataSet(fftbImages);
    dsPeople = new TDataSource(this);
    dsPeople->setObjectName(QStringLiteral("dsPeople"));
    dsPeople->setDataSet(fftbPeople);

    fftbImagePeople = addTable("fftbImagePeople", "ImagePeople");
    fftbImagePeople->setIndexName(QStringLiteral("ByImageSeqPerson"));
    // Detail of the image list: its rows follow the current fftbImages row, matched on that row's
    // Id.
    fftbImagePeople->setMasterSource(dsImages);
    fftbImagePeople->setMasterFields(QStringLiteral("Id"));
    fftbImagePeople->addCalcField(QStringLiteral("DisplayName"), TFieldType::Text, 80);
    fftbImagePeople->onCalcFields = [this](TDataSet &ds) { fftbImagePeopleCalcFields(ds); };

    // Person lookup in ById order, read by lookUp in the ImagePeople and History handlers and
    // copied by ReloadPeopleLookup. PrintDisplayName is built for each row from the name parts
    // listed here.
    fftbPeopleLookupName = addTable("fftbPeopleLookupName", "People");
    fftbPeopleLookupName->setIndexName(QStringLiteral("ById"));
    fftbPeopleLookupName->setFieldNames({QStringLiteral("Id"), QStringLiteral("DisplayName"), QStringLiteral("FirstName"),
                                         QStringLiteral("LastName"), QStringLiteral("ImageId"),
                                         QStringLiteral("MiddleName"), QStringLiteral("SuffixName"),
                                         QStringLiteral("NickName")});
    fftbPeopleLookupName->addCalcField(QStringLiteral("PrintDisplayName"), TFieldType::Text, 80);
    fftbPeopleLookupName->onCalcFields = [this](TDataSet &ds) { fftbPeopleLookupNameCalcFields(ds); };
    // Posts through this cursor also refresh the memory copy, so edits through either People
    // cursor reach it.
    fftbPeopleLookupName->afterPost = [this](TDataSet &ds) { fftbPeopleLookupNameAfterPost(ds); };

    fftbHistory = addTable("fftbHistory", "History");
    fftbHistory->setIndexName(QStringLiteral("ByPersonIdDatePartnerId"));
    // History rows follow the current fftbPeople row, matched on its Id.
    fftbHistory->setMasterSource(dsPeople);
    fftbHistory->setMasterFields(QStringLiteral("Id"));
    fftbHistory->addCalcField(QStringLiteral("CalcEventDesc"), TFieldType::Text, 30);
    fftbHistory->addCalcField(QStringLiteral("CalcPartnerDisplayName"), TFieldType::Text, 40);
    fftbHistory->onCalcFields = [this](TDataSet &ds) { fftbHistoryCalcFields(ds); };
    // Created here, ahead of the loop below, because EventId must exist before it can be marked
    // required and relabelled.
    fftbHistory->createFields();
    TField *event = fftbHistory->fieldByName(QStringLiteral("EventId"));
    event->setRequired(true);
    event->setDisplayLabel(tr("Event"));

    // Another Images cursor, in ByID order with five fields; fftbPicturesForPersonCalcFields reads
    // picture titles from it.
    fftbImageIdGenerator = addTable("fftbImageIdGenerator", "Images");
    fftbImageIdGenerator->setIndexName(QStringLiteral("ByID"));
    fftbImageIdGenerator->setFieldNames({QStringLiteral("Id"), QStringLiteral("SubmittedDate"), QStringLiteral("Title"),
                                         QStringLiteral("Pic_Original_FileName"), QStringLiteral("Pic_Original_Ext")});

    fftbPeopleLookupPicId = addTable("fftbPeopleLookupPicId", "People");
    fftbPeopleLookupPicId->setIndexName(QStringLiteral("ByImageId"));
    fftbPeopleLookupPicId->setFieldNames({QStringLiteral("ImageId"), QStringLiteral("DisplayName")});

    // ImagePeople cursor with no master, so it spans all rows in ByImageSeqPerson order.
    fftbImagePeopleUpdate = addTable("fftbImagePeopleUpdate", "ImagePeople");
    fftbImagePeopleUpdate->setIndexName(QStringLiteral("ByImageSeqPerson"));

    // Pictures of the current person: ordered by PersonId and limited to the current fftbPeople
    // row's Id.
    fftbPicturesForPerson = addTable("fftbPicturesForPerson", "ImagePeople");
    fftbPicturesForPerson->setIndexFieldNames(QStringLiteral("PersonId"));
    fftbPicturesForPerson->setMasterSource(dsPeople);
    fftbPicturesForPerson->setMasterFields(QStringLiteral("Id"));
    fftbPicturesForPerson->addCalcField(QStringLiteral("CalcTitle"), TFieldType::Text, 50);
    fftbPicturesForPerson->onCalcFields = [this](TDataSet &ds) { fftbPicturesForPersonCalcFields(ds); };

    // Fields exist from the start, so their holders never see them replaced.
    for (TTable *t : std::as_const(m_tables))
        t->createFields();
    // A row without the record it belongs to is refused, named as the person knows it.
    for (TTable *t : std::as_const(m_tables)) {
        // Three ImagePeople tables (fftbImagePeople, fftbImagePeopleUpdate, fftbPicturesForPerson)
        // and one History table get labels here; every other table keeps its default labels.
        if (t->tableName() == QLatin1String("ImagePeople"))
            t->fieldByName(QStringLiteral("ImageId"))->setDisplayLabel(tr("The picture of a person in a picture"));
        else if (t->tableName() == QLatin1String("History"))
            t->fieldByName(QStringLiteral("PersonId"))->setDisplayLabel(tr("The person of a history event"));
    }

    // In-memory copy of the person lookup, ordered by DisplayName. It is not in m_tables, so the
    // loops above skip it, and only ReloadPeopleLookup fills it.
    kbmPeopleLookupName = new TMemTable(this);
    kbmPeopleLookupName->setObjectName(QStringLiteral("kbmPeopleLookupName"));
    kbmPeopleLookupName->setIndexFieldName(QStringLiteral("DisplayName"));
}

void TMainData::fftbImagesCalcFields(TDataSet &ds)
{
    // The field cuts the text to its 300 characters.
    const qint32 id = ds.fieldByName(QStringLiteral("Id"))->asInteger();
    // The text comes from m_categoryCache, looked up by this row's Id.
    ds.fieldByName(QStringLiteral("CalcCategories"))->setAsString(m_categoryCache->CategoriesText(id));
}

void TMainData::fftbImagePeopleCalcFields(TDataSet &ds)
{
    // While the person lookup is closed, DisplayName is left unset rather than shown as unknown.
    if (!fftbPeopleLookupName->active())
        return;
    const QVariant name = lookUp(*fftbPeopleLookupName, ds.fieldByName(QStringLiteral("PersonId"))->value(), "DisplayName");
    // A PersonId with no matching lookup row, or a matched row whose DisplayName is null, shows
    // the translated text (unknown).
    ds.fieldByName(QStringLiteral("DisplayName"))->setValue(name.isNull() ? tr("(unknown)") : name);
}

void TMainData::fftbPeopleLookupNameCalcFields(TDataSet &ds)
{
    // First, middle, last and suffix name, each present one after a blank, then the
    // nickname in brackets.
    QString name = present(ds, "FirstName");
    // Example: FirstName Ann, empty MiddleName, LastName Roe, SuffixName Jr and NickName Annie
    // give "Ann Roe Jr (Annie)". An empty part adds no blank.
    for (const char *part : {"MiddleName", "LastName", "SuffixName"})
        if (const QString p = present(ds, part); !p.isEmpty())
            name += QLatin1Char(' ') + p;
    if (const QString nick = present(ds, "NickName"); !nick.isEmpty())
        name += QStringLiteral(" (") + nick + QLatin1Char(')');
    ds.fieldByName(QStringLiteral("PrintDisplayName"))->setValue(name);
}

void TMainData::fftbHistoryCalcFields(TDataSet &ds)
{
    // Each calculated field is set only while its lookup table is open, and otherwise keeps its
    // old value. An EventId or PartnerId with no matching row gives null.
    if (fftbLookupEventType->active())
        ds.fieldByName(QStringLiteral("CalcEventDesc"))
            ->setValue(lookUp(*fftbLookupEventType, ds.fieldByName(QStringLiteral("EventId"))->value(), "Description"));
    if (fftbPeopleLookupName->active())
        ds.fieldByName(QStringLiteral("CalcPartnerDisplayName"))
            ->setValue(lookUp(*fftbPeopleLookupName, ds.fieldByName(QStringLiteral("PartnerId"))->value(), "DisplayName"));
}

void TMainData::fftbPicturesForPersonCalcFields(TDataSet &ds)
{
    // With the title cursor closed, CalcTitle is left unset.
    if (!fftbImageIdGenerator->active())
        return;
    const int row = fftbImageIdGenerator->findKeyRow({ds.fieldByName(QStringLiteral("ImageId"))->value()});
    // Placeholder for a picture that is not found. The literal is split in two so the question
    // marks and bracket are never read as a trigraph.
    QString title = QStringLiteral("(?" "?)");
    // A found picture gives its title, then the sequence number in brackets: title Beach with
    // SequenceNum 2 gives "Beach (2)".
    if (row >= 0)
        title = fftbImageIdGenerator->valueAt(row, fftbImageIdGenerator->fieldByName(QStringLiteral("Title"))->index()).toString()
                + QStringLiteral(" (") + ds.fieldByName(QStringLiteral("SequenceNum"))->asString() + QLatin1Char(')');
    ds.fieldByName(QStringLiteral("CalcTitle"))->setValue(title);
}

// Both post handlers reload the same memory table, whichever People cursor posted.
void TMainData::fftbPeopleAfterPost(TDataSet &)
{
    ReloadPeopleLookup();
}

void TMainData::fftbPeopleLookupNameAfterPost(TDataSet &)
{
    ReloadPeopleLookup();
}

void TMainData::ReloadPeopleLookup()
{
    // Rebuilds kbmPeopleLookupName from the current rows of fftbPeopleLookupName.
    kbmPeopleLookupName->loadFrom(*fftbPeopleLookupName);
}
