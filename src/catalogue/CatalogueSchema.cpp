/*
 * Builds, once per run, the definitions of the catalogue's seven tables and the list of references
 * between them. Small helpers make the field and index definitions. build() appends the tables in
 * creation order, and schema() keeps the result in a function-local static, so every caller shares
 * one read-only copy. references() builds its list the same way. Its owned entries mark rows
 * (events, picture links) that belong to the row they point to.
 */
#include "catalogue/CatalogueSchema.h"

#include "catalogue/PictureStorage.h"

namespace CatalogueSchema {

namespace {

// Only text() gives a size as the third member; every other helper passes 0.
TFieldDef autoInc(const char *name) { return {QLatin1String(name), TFieldType::AutoInc, 0}; }
TFieldDef int32(const char *name) { return {QLatin1String(name), TFieldType::Int32, 0}; }
TFieldDef int8(const char *name) { return {QLatin1String(name), TFieldType::Int8, 0}; }
TFieldDef text(const char *name, int size) { return {QLatin1String(name), TFieldType::Text, size}; }
TFieldDef dateTime(const char *name) { return {QLatin1String(name), TFieldType::DateTime, 0}; }
// Every memo is notes, read up to their limit.
TFieldDef memo(const char *name) { return {QLatin1String(name), TFieldType::Memo, 0, PictureStorage::kNotesByteLimit}; }
// The fourth member is the most bytes a read fetches for the field.
TFieldDef blob(const char *name, qint64 readLimit) { return {QLatin1String(name), TFieldType::Blob, 0, readLimit}; }
// The key of the record a row belongs to: a row without it belongs to nothing.
TFieldDef ownerKey(const char *name) { return {QLatin1String(name), TFieldType::Int32, 0, -1, true}; }

// Every index built here passes true as its fifth member. Unique and descending are off unless
// given.
TIndexDef index(const char *name, QStringList fields, bool unique = false, bool descending = false)
{
    return {QLatin1String(name), std::move(fields), unique, descending, true};
}

TSchema build()
{
    TSchema s;

    TTableDef images;
    images.name = QStringLiteral("Images");
    // The original's limit is computed in 64 bits: 301 MB by default is 301 × 1,000,000 =
    // 301,000,000 bytes. The medium's limit is 1280 × 960 × 3 + 65536 = 3,751,936 bytes, and the
    // thumbnail's is 256 << 10 = 262,144 bytes.
    images.fields = {autoInc("Id"),        text("Title", 50),        dateTime("Date"),
                     text("DateDesc", 50), text("Location", 50),     int32("PhotographerId"),
                     dateTime("SubmittedDate"), int32("SubmittedById"), memo("Notes"),
                     text("Pic_Original_FileName", 100), text("Pic_Original_Ext", 5),
                     blob("Pic_Original", qint64(PictureStorage::kDefaultOriginalReadLimitMB) * 1'000'000),
                     blob("Pic_Med", PictureStorage::kMediumByteLimit),
                     blob("Pic_Thumb", PictureStorage::kThumbByteLimit)};
    // On disk the pictures come after every small field, smallest first: reading a
    // thumbnail then never walks past a full picture.
    images.storageOrder = {QStringLiteral("Notes"), QStringLiteral("Pic_Thumb"), QStringLiteral("Pic_Med"),
                           QStringLiteral("Pic_Original")};
    // On Images only the "ByID" index is unique. The submitted-date index is the only descending
    // one in the schema.
    images.indexes = {index("ByID", {"Id"}, true),
                      index("ByTitle", {"Title", "Date"}),
                      index("ByDate", {"Date", "Title"}),
                      index("ByLocation", {"Location"}),
                      index("ByPhotographerId", {"PhotographerId"}),
                      index("BySubmittedById", {"SubmittedById"}),
                      index("BySubmittedDateSubmId", {"SubmittedDate", "SubmittedById"}, false, true)};
    s.tables.append(images);

    TTableDef people;
    people.name = QStringLiteral("People");
    // Field names are kept exactly as written, including the lower-case "email".
    people.fields = {autoInc("Id"),          text("FirstName", 30),   text("LastName", 50),
                     text("MiddleName", 30), text("SuffixName", 10),  text("NickName", 30),
                     text("MaidenName", 50), int8("Sex"),             text("Address1", 40),
                     text("Address2", 40),   text("City", 50),        text("State", 30),
                     text("Zip", 10),        text("Phone1", 10),      text("Phone2", 10),
                     text("email", 50),      dateTime("BirthDate"),   text("BirthPlace", 100),
                     dateTime("DeathDate"),  text("CauseOfDeath", 100), int32("MotherId"),
                     int32("FatherId"),      int32("ImageId"),        memo("Notes"),
                     text("DisplayName", 80)};
    // The People "ById" index is not marked unique.
    people.indexes = {index("ByName", {"LastName", "FirstName", "MiddleName", "SuffixName"}),
                      index("ByMother", {"MotherId"}),
                      index("ByFather", {"FatherId"}),
                      index("ByBirthDate", {"BirthDate"}),
                      index("ById", {"Id"}),
                      index("ByDisplayName", {"DisplayName"}),
                      index("ByImageId", {"ImageId"})};
    s.tables.append(people);

    TTableDef category;
    category.name = QStringLiteral("Category");
    // Category and EventType are plain lookup tables of an Id and a description, indexed by both.
    category.fields = {autoInc("Id"), text("Description", 50)};
    category.indexes = {index("ById", {"Id"}), index("ByDescription", {"Description"})};
    s.tables.append(category);

    TTableDef eventType;
    eventType.name = QStringLiteral("EventType");
    eventType.fields = {autoInc("Id"), text("Description", 30)};
    eventType.indexes = {index("ById", {"Id"}), index("ByDescription", {"Description"})};
    s.tables.append(eventType);

    TTableDef history;
    history.name = QStringLiteral("History");
    // PersonId is an owner key: an event row belongs to its person. PartnerId and EventId are
    // ordinary integers here.
    history.fields = {autoInc("Id"), ownerKey("PersonId"), dateTime("Date"), int32("PartnerId"), int32("EventId"),
                      memo("Notes")};
    // The unique History index is led by Id. The index led by PersonId lists a person's events by
    // date.
    history.indexes = {index("ByIdDatePartnerId", {"Id", "Date", "PartnerId"}, true),
                       index("ByDateEvent", {"Date", "EventId"}),
                       index("ById", {"Id"}),
                       index("ByEventId", {"EventId"}),
                       index("ByPersonIdDatePartnerId", {"PersonId", "Date", "PartnerId"})};
    s.tables.append(history);

    TTableDef imageCategory;
    imageCategory.name = QStringLiteral("ImageCategory");
    // ImageCategory has no Id of its own. Its two unique indexes cover the same pair in both
    // orders, so a picture-category pair occurs at most once and either side can be searched by a
    // leading key.
    imageCategory.fields = {int32("ImageId"), int32("CategoryId")};
    imageCategory.indexes = {index("ByImageCategory", {"ImageId", "CategoryId"}, true),
                             index("ByCategoryImage", {"CategoryId", "ImageId"}, true)};
    s.tables.append(imageCategory);

    TTableDef imagePeople;
    imagePeople.name = QStringLiteral("ImagePeople");
    // In ImagePeople only ImageId is an owner key. Neither index is unique, so the same person may
    // appear twice in a picture under different sequence numbers.
    imagePeople.fields = {ownerKey("ImageId"), int8("SequenceNum"), int32("PersonId")};
    imagePeople.indexes = {index("ByImageSeqPerson", {"ImageId", "SequenceNum", "PersonId"}),
                           index("ByPersonImage", {"PersonId", "ImageId"})};
    s.tables.append(imagePeople);

    return s;
}

} // namespace

const TSchema &schema()
{
    // The static is initialised on the first call, once and thread-safely, as the language
    // guarantees. Later calls return the same object.
    static const TSchema s = build();
    return s;
}

const QList<TReference> &references()
{
    // An immediately invoked lambda, so the list is built once and then only read.
    static const QList<TReference> list = [] {
        QList<TReference> r;
        const auto add = [&r](const char *table, const char *field, const char *target, bool owned = false) {
            r.append({QLatin1String(table), QLatin1String(field), QLatin1String(target), owned});
        };
        add("Images", "PhotographerId", "People");
        add("Images", "SubmittedById", "People");
        // People refer to People for mother and father. Such references are cleared, not followed,
        // when the parent goes.
        add("People", "MotherId", "People");
        add("People", "FatherId", "People");
        add("People", "ImageId", "Images");
        // Five entries are owned: History.PersonId and both links of ImageCategory and
        // ImagePeople. The other seven are references that are cleared.
        add("History", "PersonId", "People", true);
        add("History", "PartnerId", "People");
        add("History", "EventId", "EventType");
        add("ImageCategory", "ImageId", "Images", true);
        add("ImageCategory", "CategoryId", "Category", true);
        add("ImagePeople", "ImageId", "Images", true);
        add("ImagePeople", "PersonId", "People", true);
        return r;
    }();
    return list;
}

} // namespace CatalogueSchema
