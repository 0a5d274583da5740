// Storing pictures in the picture table and the categories of pictures.

#include "catalogue/TMainData.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/TImageCategoryCache.h"
#include "catalogue/PictureStorage.h"
#include "catalogue/TImageCache.h"
#include "engine/EDatabaseError.h"
#include "platform/imaging/EImagingError.h"
#include "platform/system/FileNames.h"
#include "platform/system/Prompter.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

constexpr int kTypeNameWidth = 5;

// Suspends a table's bound controls and record filter, and puts back its handlers and
// controls however the work ends.
class PictureTableGuard
{
public:
    explicit PictureTableGuard(TTable &table)
        : m_table(table), m_beforePost(table.beforePost), m_filter(table.onFilterRecord())
    {
        m_table.disableControls();
        if (m_filter && m_table.filtered())
            m_table.setOnFilterRecord(nullptr);
    }
    ~PictureTableGuard()
    {
        try {
            m_table.beforePost = m_beforePost;
            if (m_filter && !m_table.onFilterRecord())
                m_table.setOnFilterRecord(m_filter);
        } catch (...) {
        }
        m_table.enableControls();
    }
    PictureTableGuard(const PictureTableGuard &) = delete;
    PictureTableGuard &operator=(const PictureTableGuard &) = delete;

private:
    TTable &m_table;
    TDataSet::Handler m_beforePost;
    TDataSet::FilterHandler m_filter;
};

// A camera's "YYYY:MM:DD HH:MM:SS".
QDateTime cameraDate(const QString &text)
{
    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return dt.isValid() ? QDateTime(dt.date(), dt.time()) : QDateTime();
}

QString typeOf(const QString &fileName)
{
    return QFileInfo(fileName).suffix();
}

} // namespace

std::unique_ptr<TPicture> TMainData::CreatePictureForType(const QString &typeName)
{
    const TPictureCodec *codec = TPictureCodecs::forType(typeName);
    if (!codec)
        return nullptr;
    return std::make_unique<TPicture>(codec, typeName);
}

bool TMainData::StorePicture(const TPicture &picture, const QString &typeName, const QString &fileName)
{
    // A type that cannot be written is refused before anything changes: the record keeps
    // its type, its file name and the pictures stored in that type together.
    if (!PictureStorage::storingCodec(typeName)) {
        m_prompter.inform(tr("Error saving picture. Type: %1").arg(typeName));
        return false;
    }
    const TRaster &pixels = picture.raster();
    const PictureStorage::Prepared prepared =
        PictureStorage::prepare(pixels, QSize(pixels.width(), pixels.height()), typeName);
    StorePrepared(prepared, typeName, fileName);
    m_imageCache->PutLarge(fftbImages->fieldByName(QStringLiteral("Id"))->asInteger(), pixels.toRgb24(), typeName);
    return true;
}

bool TMainData::StorePictureFile(const QString &file, const QString &typeName, const QString &fileName)
{
    if (!PictureStorage::storingCodec(typeName)) {
        m_prompter.inform(tr("Error saving picture. Type: %1").arg(typeName));
        return false;
    }
    QString originalDate;
    const PictureStorage::Prepared prepared = PreparePictureFile(file, &originalDate);
    StorePrepared(prepared, typeName, fileName);
    TField *date = fftbImages->fieldByName(QStringLiteral("Date"));
    if (const QDateTime taken = cameraDate(originalDate); taken.isValid() && date->isNull())
        date->setAsDateTime(taken);
    return true;
}

void TMainData::StorePrepared(const PictureStorage::Prepared &prepared, const QString &typeName,
                              const QString &fileName)
{
    if (fftbImages->state() != TDataSetState::Edit && fftbImages->state() != TDataSetState::Insert)
        fftbImages->edit();
    fftbImages->fieldByName(QStringLiteral("Pic_Original_Ext"))->setAsString(typeName.left(kTypeNameWidth));
    fftbImages->fieldByName(QStringLiteral("Pic_Original_FileName"))->setAsString(fileName);
    fftbImages->fieldByName(QStringLiteral("Pic_Original"))->setAsBytes(prepared.original);
    fftbImages->fieldByName(QStringLiteral("Pic_Med"))->setAsBytes(prepared.medium);
    fftbImages->fieldByName(QStringLiteral("Pic_Thumb"))->setAsBytes(prepared.thumbnail);
    const qint32 id = fftbImages->fieldByName(QStringLiteral("Id"))->asInteger();
    m_imageCache->PutMedium(id, prepared.mediumPixels);
    m_imageCache->PutThumbnail(id, prepared.thumbnailPixels);
}

PictureStorage::Prepared TMainData::PreparePictureFile(const QString &fileName, QString *originalDate)
{
    const QString type = typeOf(fileName);
    const TPictureCodec *codec = TPictureCodecs::forType(type);
    if (!codec)
        throw EImagingError(tr("Error saving picture. Type: %1").arg(type));
    const QByteArray bytes = TPicture::readRegularFile(fileName);
    TDecodeInfo info;
    TDecodeOptions options;
    options.sizeNeeded = [](QSize full) { return PictureStorage::neededSize(full); };
    const TRaster pixels = codec->decode(bytes, options, &info);
    if (pixels.isEmpty())
        throw EImagingError(tr("%1 holds no picture.").arg(FileNames::shown(fileName)));
    if (originalDate)
        *originalDate = info.originalDate;
    // The picture comes unchanged from a file that decodes with its type's codec: the
    // file's own bytes are kept as the full picture.
    const QSize full(info.fullWidth > 0 ? info.fullWidth : pixels.width(),
                     info.fullHeight > 0 ? info.fullHeight : pixels.height());
    return PictureStorage::prepare(pixels, full, type, bytes);
}

qint32 TMainData::AddPictureFromFile(const QString &fileName, const QList<TCatRec> &categories)
{
    if (!FileNames::exists(fileName) || !TPictureCodecs::forType(typeOf(fileName)))
        return 0;
    QString originalDate;
    const PictureStorage::Prepared prepared = PreparePictureFile(fileName, &originalDate);
    return AddPreparedPicture(fileName, prepared, originalDate, categories);
}

qint32 TMainData::AddPreparedPicture(const QString &fileName, const PictureStorage::Prepared &prepared,
                                     const QString &originalDate, const QList<TCatRec> &categories)
{
    // A name that is not UTF-8 is stored as its bytes read as Latin-1.
    const QString name = FileNames::shown(QFileInfo(fileName).fileName());
    qint32 id = 0;
    PictureTableGuard guard(*fftbImages);
    ffdbMain.beginTransaction();
    try {
        fftbImages->insert();
        fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(name);
        if (const QDateTime taken = cameraDate(originalDate); taken.isValid())
            fftbImages->fieldByName(QStringLiteral("Date"))->setAsDateTime(taken);
        StorePrepared(prepared, typeOf(fileName), name);
        fftbImages->post();
        id = fftbImages->fieldByName(QStringLiteral("Id"))->asInteger();
        for (const TCatRec &category : categories)
            AssignCategory(id, category.id);
        ffdbMain.commitTransaction();
    } catch (...) {
        // Nothing of the picture stays, in the table or in any cursor: the rollback takes
        // the record and its category rows out of every cursor that holds them.
        if (fftbImages->state() == TDataSetState::Insert)
            fftbImages->cancel();
        ffdbMain.rollbackTransaction();
        ForgetImageCategories(id);
        throw;
    }
    // The cache entries were made under 0 before the picture had its Id.
    m_imageCache->PutThumbnail(id, prepared.thumbnailPixels);
    m_imageCache->PutMedium(id, prepared.mediumPixels);
    ForgetImageCategories(fftbImages->fieldByName(QStringLiteral("Id"))->asInteger());
    return id;
}

void TMainData::DeletePicture(qint32 pictureId)
{
    // Nothing pending is dropped: a failed delete must leave every edit as it was.
    if (IsEditing())
        throw EDatabaseError(tr("Save or cancel the changes first."));
    if (!fftbImages->locate(QStringLiteral("Id"), pictureId))
        throw EDatabaseError(tr("The picture no longer exists."));
    // The picture goes with its people and category rows, or nothing goes. A portrait is
    // refused by the table's delete rule before anything is deleted.
    ffdbMain.beginTransaction();
    try {
        fftbImages->deleteRecord();
        for (const CatalogueSchema::TReference &ref : CatalogueSchema::references()) {
            if (ref.target != QLatin1String("Images") || !ref.owned)
                continue;
            TTable rows;
            rows.setDatabase(&ffdbMain);
            rows.setTableName(ref.table);
            const QString field = ref.field;
            rows.setOnFilterRecord([field, pictureId](TDataSet &ds) {
                const TField *f = ds.fieldByName(field);
                return !f->isNull() && f->asInteger() == pictureId;
            });
            rows.setFiltered(true);
            rows.open();
            for (int left = rows.rowCount(); left > 0 && !rows.isEmpty(); --left) {
                rows.first();
                rows.deleteRecord();
            }
        }
        ffdbMain.commitTransaction();
    } catch (...) {
        ffdbMain.rollbackTransaction();
        throw;
    }
    ForgetImageCategories(pictureId);
}

void TMainData::AssignPictureCategories(qint32 pictureId, const QList<TCatRec> &categories)
{
    PictureTableGuard guard(*fftbImages);
    try {
        for (const TCatRec &category : categories)
            AssignCategory(pictureId, category.id);
    } catch (...) {
        // The links written before the failure stay: the text is built again from them.
        ForgetImageCategories(pictureId);
        throw;
    }
    ForgetImageCategories(pictureId);
}

TPicture *TMainData::GetThumbnail(qint32 pictureId)
{
    return m_imageCache->GetThumbnail(pictureId);
}

TPicture *TMainData::GetMedium(qint32 pictureId)
{
    return m_imageCache->GetMedium(pictureId);
}

TPicture *TMainData::GetLarge(qint32 pictureId)
{
    return m_imageCache->GetLarge(pictureId);
}

void TMainData::CopyThumbnailTo(qint32 pictureId, TRaster &destination)
{
    m_imageCache->CopyThumbnailTo(pictureId, destination);
}

bool TMainData::ImageHasCategory(qint32 pictureId, qint32 categoryId)
{
    return m_categoryCache->HasCategory(pictureId, categoryId);
}

void TMainData::AssignCategory(qint32 pictureId, qint32 categoryId)
{
    if (fftbImageCategory->findKey({pictureId, categoryId}))
        return;
    fftbImageCategory->insert();
    try {
        fftbImageCategory->fieldByName(QStringLiteral("ImageId"))->setAsInteger(pictureId);
        fftbImageCategory->fieldByName(QStringLiteral("CategoryId"))->setAsInteger(categoryId);
        fftbImageCategory->post();
    } catch (...) {
        // A link is written at once or not at all; it is never left for save-all.
        if (fftbImageCategory->state() == TDataSetState::Insert)
            fftbImageCategory->cancel();
        throw;
    }
}

void TMainData::UnassignCategory(qint32 pictureId, qint32 categoryId)
{
    if (fftbImageCategory->findKey({pictureId, categoryId}))
        fftbImageCategory->deleteRecord();
}

void TMainData::ForgetImageCategories(qint32 pictureId)
{
    m_categoryCache->Forget(pictureId);
}
