/*
 * Tests the catalogue's picture handling: storing pictures, adding picture files, and the picture
 * and category caches. Every test runs once for each backend row that
 * TestCatalogue::addBackendRows adds. init starts a fresh catalogue in a new temporary directory,
 * and cleanup tears it down. The tests reach the catalogue through m_data: its images, category
 * and link tables, its backend row counts, and its two caches. Messages the catalogue shows go to
 * m_prompter, so a test can check exactly which prompts appeared.
 */
#include "catalogue/TMainData.h"
#include "catalogue/TImageCategoryCache.h"
#include "engine/EDatabaseError.h"
#include "engine/TBackend.h"
#include "catalogue/PictureStorage.h"
#include "catalogue/TImageCache.h"
#include "platform/imaging/EImagingError.h"
#include "support/AddressSpace.h"
#include "support/ExpectError.h"
#include "support/RecordingPrompter.h"
#include "support/SettingsSandbox.h"
#include "platform/settings/TSettingsStore.h"
#include "support/TestCatalogue.h"
#include "support/TestImages.h"

#include <QTemporaryDir>
#include <QTest>

// Storing pictures, adding picture files, and the picture and category caches, on a real
// local database and on a real server database.
class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    // Each row names a backend; init reads it through QFETCH_GLOBAL, so every test below runs once
    // per row.
    void initTestCase_data() { TestCatalogue::addBackendRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        // start fills m_dir and m_data and hands the prompter to the catalogue. A false result
        // fails the test before its body runs.
        QVERIFY(TestCatalogue::start(backend, m_prompter, m_dir, m_data));
        // Prompts shown while starting are cleared, so a test that checks m_prompter.shown sees
        // only what its own steps caused.
        m_prompter.shown.clear();
    }
    void cleanup()
    {
        // m_data is reset before m_dir, so the catalogue ends before the temporary directory that
        // start was given is removed.
        m_data.reset();
        m_dir.reset();
    }

    // Each row writes a source file of a type and size, then gives the expected medium copy (size,
    // JPEG quality, pixel format) and the expected thumbnail (size, pixel format). In the 1100 x
    // 800 rows, a medium width of 1023 gives 1023 * 800 / 1100 = 744 rows. The thumbnail width of
    // 68 is 1100 * 50 / 800 = 68.75, cut to 68.
    void storedFormsFollowTheRules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("source");   // 0 colour, 1 gray, 2 palette
        QTest::addColumn<QSize>("medium");
        QTest::addColumn<int>("mediumQuality");
        QTest::addColumn<TPixelFormat>("mediumFormat");
        QTest::addColumn<QSize>("thumb");
        QTest::addColumn<TPixelFormat>("thumbFormat");
        // Only the JPEG source row expects quality 80; every other type expects 70.
        QTest::newRow("640x480 JPEG: quality 80") << "jpg" << QSize(640, 480) << 0 << QSize(640, 480) << 80
                                                  << TPixelFormat::Rgb24 << QSize(66, 50) << TPixelFormat::Rgb24;
        QTest::newRow("640x480 PNG: quality 70") << "png" << QSize(640, 480) << 0 << QSize(640, 480) << 70
                                                 << TPixelFormat::Rgb24 << QSize(66, 50) << TPixelFormat::Rgb24;
        QTest::newRow("1025x768 is reduced") << "png" << QSize(1025, 768) << 0 << QSize(1023, 767) << 70
                                             << TPixelFormat::Rgb24 << QSize(66, 50) << TPixelFormat::Rgb24;
        QTest::newRow("75x50 thumbnail in colour") << "bmp" << QSize(75, 50) << 2 << QSize(75, 50) << 70
                                                   << TPixelFormat::Rgb24 << QSize(75, 50) << TPixelFormat::Rgb24;
        QTest::newRow("76x50 thumbnail keeps the palette") << "bmp" << QSize(76, 50) << 2 << QSize(76, 50) << 70
                                                           << TPixelFormat::Rgb24 << QSize(74, 49)
                                                           << TPixelFormat::Palette8;
        QTest::newRow("large palette: colour medium") << "bmp" << QSize(1100, 800) << 2 << QSize(1023, 744) << 70
                                                      << TPixelFormat::Rgb24 << QSize(68, 50) << TPixelFormat::Palette8;
        QTest::newRow("large gray: gray medium") << "png" << QSize(1100, 800) << 1 << QSize(1023, 744) << 70
                                                 << TPixelFormat::Gray8 << QSize(68, 50) << TPixelFormat::Gray8;
    }

    void storedFormsFollowTheRules()
    {
        QFETCH(QString, type);
        QFETCH(QSize, size);
        QFETCH(int, source);
        QFETCH(QSize, medium);
        QFETCH(int, mediumQuality);
        QFETCH(TPixelFormat, mediumFormat);
        QFETCH(QSize, thumb);
        QFETCH(TPixelFormat, thumbFormat);

        // The source column picks the generator, so gray and palette pixel formats reach the
        // encoder unchanged.
        const TRaster pixels = source == 0   ? TestImages::colour(size.width(), size.height())
                               : source == 1 ? TestImages::gray(size.width(), size.height())
                                             : TestImages::palette8(size.width(), size.height());
        // The file is encoded with the same codec the catalogue will look up for the type, so its
        // bytes are a valid file of that type.
        const QByteArray file = TPictureCodecs::forType(type)->encode(pixels);
        const QString path = m_dir->filePath(QStringLiteral("picture.") + type);
        QVERIFY(TestImages::write(path, file));

        // An empty category list adds no links. The field reads that follow rely on fftbImages
        // being left on the new record.
        const qint32 id = m_data->AddPictureFromFile(path, {});
        QVERIFY(id > 0);
        TTable *images = m_data->fftbImages;
        QCOMPARE(images->fieldByName(QStringLiteral("Id"))->asInteger(), id);
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("picture.") + type);
        QCOMPARE(images->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString(), QStringLiteral("picture.") + type);
        QCOMPARE(images->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString(), type);
        // The file's own bytes are the full picture.
        QCOMPARE(images->fieldByName(QStringLiteral("Pic_Original"))->asBytes(), file);

        const QByteArray med = images->fieldByName(QStringLiteral("Pic_Med"))->asBytes();
        // The medium copy is decoded as JPEG whatever the source type was.
        const TRaster medPixels = TPictureCodecs::jpeg().decode(med);
        QCOMPARE(QSize(medPixels.width(), medPixels.height()), medium);
        QCOMPARE(medPixels.format(), mediumFormat);
        // The medium picture is exactly the encoder's output at the stated quality.
        const TRaster decoded = TPictureCodecs::forType(type)->decode(file);
        // When the medium kept the source size, the expected bytes are rebuilt from the decoded
        // file: the quality-80 row goes through toJpegEncodable, the others through toRgb24.
        const TRaster encodable = medium == size ? (mediumQuality == 80 ? decoded.toJpegEncodable() : decoded.toRgb24())
                                                 : medPixels;
        // Byte equality is checked only for an unreduced medium; a reduced medium is checked by
        // size and format alone.
        if (medium == size)
            QCOMPARE(med, TPictureCodecs::encodeJpeg(encodable, mediumQuality));

        const QByteArray th = images->fieldByName(QStringLiteral("Pic_Thumb"))->asBytes();
        // A stored thumbnail is a bitmap and starts with the "BM" signature.
        QVERIFY(th.startsWith("BM"));
        const TRaster thPixels = TPictureCodecs::bitmap().decode(th);
        QCOMPARE(QSize(thPixels.width(), thPixels.height()), thumb);
        QCOMPARE(thPixels.format(), thumbFormat);
    }

    void storePictureReencodes()
    {
        // StorePicture writes into the record being inserted; the record is posted only at the
        // end.
        m_data->fftbImages->insert();
        TPicture picture(TPictureCodecs::forType(QStringLiteral("png")), QStringLiteral("png"));
        // A palette source checks that the stored original is converted rather than kept in 8-bit
        // form.
        picture.setRaster(TestImages::palette8(40, 30));
        // The type and file name arguments are what the record is stored with; here they match the
        // codec given to TPicture.
        m_data->StorePicture(picture, QStringLiteral("png"), QStringLiteral("x.png"));
        const TRaster original =
            TPictureCodecs::forType(QStringLiteral("png"))->decode(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes());
        QCOMPARE(original.format(), TPixelFormat::Rgb24);   // converted to 24-bit colour
        QCOMPARE(original, picture.raster().toRgb24());
        // The new record's pictures are cached under 0.
        QCOMPARE(m_data->imageCache().GetMedium(0)->raster().width(), 40);
        // Posting after the store must succeed without any prompt.
        m_data->fftbImages->post();
        QVERIFY(m_prompter.shown.isEmpty());

        // A leading dot and upper case are accepted, while "jpe" gets no picture object.
        QVERIFY(TMainData::CreatePictureForType(QStringLiteral(".JPG")));
        QVERIFY(!TMainData::CreatePictureForType(QStringLiteral("jpe")));
    }

    // Each row gives a type that StorePicture must refuse, and whether the record is in edit state
    // before the call. The mixed case of "PGM" checks that case does not get that type stored.
    void aTypeThatCannotBeStoredChangesNothing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("editing");
        QTest::newRow("no codec, editing") << "gif" << true;
        QTest::newRow("no codec, browsing") << "wmf" << false;
        QTest::newRow("empty type") << "" << true;
        QTest::newRow("read by the viewer only, editing") << "ppm" << true;
        QTest::newRow("read by the viewer only, browsing") << "PGM" << false;
    }
    void aTypeThatCannotBeStoredChangesNothing()
    {
        QFETCH(QString, type);
        QFETCH(bool, editing);
        // A stored picture gives the record real field values, so an unchanged snapshot shows that
        // nothing was overwritten.
        const qint32 id = addPicture(QStringLiteral("kept.png"));
        TTable *images = m_data->fftbImages;
        QVERIFY(images->locate(QStringLiteral("Id"), id));
        // Snapshots every non-calculated field as name=value. Byte fields are shown as hex and
        // nulls as "null", so two snapshots compare as plain string lists.
        auto record = [images] {
            QStringList values;
            for (const TField *f : images->fields()) {
                const QVariant v = f->value();
                if (!f->isCalculated())
                    values << f->name() + QLatin1Char('=')
                                  + (v.isNull() ? QStringLiteral("null")
                                     : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                          : v.toString());
            }
            return values;
        };
        const QStringList before = record();
        // In the browsing rows the record is left as it is, to check that StorePicture does not
        // put it into edit state.
        if (editing)
            images->edit();

        TPicture picture(TPictureCodecs::forType(QStringLiteral("png")), QStringLiteral("png"));
        picture.setRaster(TestImages::colour(40, 30));
        m_data->StorePicture(picture, type, QStringLiteral("replacement.") + type);
        // Exactly one prompt is shown, naming the refused type. For the empty-type row the message
        // ends right after "Type: ".
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Error saving picture. Type: ") + type});
        QCOMPARE(images->state(), editing ? TDataSetState::Edit : TDataSetState::Browse);
        // The type, the file name and the stored bytes still belong together.
        QCOMPARE(record(), before);
    }

    void addingSkipsWhatItCannotReadAndCarriesTheCameraData()
    {
        // A missing file and a text file each give id 0 with no row and no prompt. Only
        // undecodable picture data raises an error.
        QCOMPARE(m_data->AddPictureFromFile(m_dir->filePath(QStringLiteral("absent.jpg")), {}), 0);
        const QString text = m_dir->filePath(QStringLiteral("notes.txt"));
        QVERIFY(TestImages::write(text, "hello"));
        QCOMPARE(m_data->AddPictureFromFile(text, {}), 0);
        QCOMPARE(m_data->fftbImages->recordCount(), 0);
        QVERIFY(m_prompter.shown.isEmpty());

        const QString broken = m_dir->filePath(QStringLiteral("broken.jpg"));
        QVERIFY(TestImages::write(broken, "\xFF\xD8\xFF\xE0 not really"));
        // A .jpg file whose content cannot be decoded throws EImagingError, and the row count
        // check after it shows no record was left half-added.
        QVERIFY_THROWS_EXCEPTION(EImagingError, m_data->AddPictureFromFile(broken, {}));
        QCOMPARE(m_data->fftbImages->recordCount(), 0);

        // A camera picture turned by its EXIF orientation, with its original date.
        const QByteArray jpeg = TPictureCodecs::jpeg().encode(TestImages::colour(64, 32, true));
        const QString camera = m_dir->filePath(QStringLiteral("camera.JPG"));
        // withExif adds an orientation value and a capture date to the JPEG bytes. The date has to
        // reach the Date field as a QDateTime.
        QVERIFY(TestImages::write(camera, TestImages::withExif(jpeg, 6, QStringLiteral("2019:07:14 16:05:30"))));
        const qint32 id = m_data->AddPictureFromFile(camera, {});
        QVERIFY(id > 0);
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Date"))->asDateTime(),
                 QDateTime(QDate(2019, 7, 14), QTime(16, 5, 30)));
        const TRaster med = TPictureCodecs::jpeg().decode(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Med"))->asBytes());
        // The 64 x 32 source comes back as 32 x 64, so width and height were swapped by the
        // orientation before the medium copy was made.
        QCOMPARE(QSize(med.width(), med.height()), QSize(32, 64));
        // Checks pixel content after the turn, beyond the swapped size alone.
        QVERIFY(qRed(med.pixel(16, 4)) > 200);
    }

    void aPictureAndItsCategoriesAreOneUnit()
    {
        const QString path = m_dir->filePath(QStringLiteral("a.png"));
        QVERIFY(TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(20, 10))));
        addCategory(3, QStringLiteral("Family"));
        addCategory(7, QStringLiteral("Vacation"));
        // The categories are passed as 7 then 3, yet CalcCategories lists them as "Family,
        // Vacation".
        const qint32 id = m_data->AddPictureFromFile(path, {TCatRec{7, {}}, TCatRec{3, {}}});
        QVERIFY(m_data->ImageHasCategory(id, 3));
        QVERIFY(m_data->ImageHasCategory(id, 7));
        // Category 5 was never created or linked, so the answer is false.
        QVERIFY(!m_data->ImageHasCategory(id, 5));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("CalcCategories"))->asString(),
                 QStringLiteral("Family, Vacation"));

        // A failure while writing the categories leaves no picture behind.
        const qint64 before = m_data->ffdbMain.backend().countRows(m_data->ffdbMain.tableDef(QStringLiteral("Images")));
        // Closing the link table makes the category write fail after the image row has been
        // written.
        m_data->fftbImageCategory->close();
        QVERIFY_THROWS_EXCEPTION(std::exception, m_data->AddPictureFromFile(path, {TCatRec{3, {}}}));
        // The backend count and the table's record count both stay at the earlier value. No
        // transaction is left open, so the image row was rolled back with the failed links.
        QCOMPARE(m_data->ffdbMain.backend().countRows(m_data->ffdbMain.tableDef(QStringLiteral("Images"))), before);
        QCOMPARE(m_data->fftbImages->recordCount(), int(before));
        QVERIFY(!m_data->ffdbMain.backend().inTransaction());
    }

    void aFailedAssignmentStillRebuildsThePicturesText()
    {
        addCategory(3, QStringLiteral("Family"));
        addCategory(7, QStringLiteral("Vacation"));
        const qint32 id = addPicture(QStringLiteral("a.png"));
        QCOMPARE(m_data->categoryCache().CategoriesText(id), QString());
        // The link table refuses the second link; the first is written.
        m_data->fftbImageCategory->beforePost = [](TDataSet &ds) {
            if (ds.fieldByName(QStringLiteral("CategoryId"))->asInteger() == 7)
                throw EDatabaseError(QStringLiteral("Links to category 7 are refused"));
        };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 m_data->AssignPictureCategories(id, {TCatRec{3, {}}, TCatRec{7, {}}}));
        // After the throw the catalogue is out of edit state; the refused link row was cancelled.
        QVERIFY(!m_data->IsEditing());   // the refused link is not left for save-all
        // The cached text is rebuilt after the failure and shows the one link that was written.
        QCOMPARE(m_data->categoryCache().CategoriesText(id), QStringLiteral("Family"));
        QVERIFY(!m_data->ImageHasCategory(id, 7));
    }

    void categoryCacheTexts()
    {
        addCategory(3, QStringLiteral("Family"));
        addCategory(7, QStringLiteral("Vacation"));
        addCategory(8, QString());
        m_data->AssignCategory(10, 7);
        m_data->AssignCategory(10, 3);
        m_data->AssignCategory(10, 3);   // twice: one row
        m_data->AssignCategory(10, 8);   // an empty description adds nothing
        m_data->AssignCategory(10, 99);  // a category that does not exist
        // Four rows: 7, 3, 8 and 99. The repeated link to 3 adds no second row.
        QCOMPARE(m_data->ffdbMain.backend().countRows(m_data->ffdbMain.tableDef(QStringLiteral("ImageCategory"))), 4);
        TImageCategoryCache &cache = m_data->categoryCache();
        // Category 8's empty description and the missing category 99 add nothing to the text.
        // HasCategory still reports 99, since the link row exists.
        QCOMPARE(cache.CategoriesText(10), QStringLiteral("Family, Vacation"));
        QVERIFY(cache.HasCategory(10, 99));
        // Picture 0 has no links and gets an empty text.
        QCOMPARE(cache.CategoriesText(0), QString());

        // Changes show only after the picture is forgotten.
        m_data->UnassignCategory(10, 3);
        // UnassignCategory removes the row, but the cached entry for 10 is unchanged until
        // ForgetImageCategories drops it.
        QCOMPARE(cache.CategoriesText(10), QStringLiteral("Family, Vacation"));
        m_data->ForgetImageCategories(10);
        QCOMPARE(cache.CategoriesText(10), QStringLiteral("Vacation"));

        // Forty categories make more than 300 characters; the column shows the first 300.
        const QString path = m_dir->filePath(QStringLiteral("many.png"));
        QVERIFY(TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(8, 8))));
        QList<TCatRec> many;
        // Each description, such as "Category number 100", is 19 characters. With ", " between
        // them, forty make 40 * 21 - 2 = 838 characters, well over 300.
        for (int i = 100; i < 140; ++i) {
            addCategory(i, QStringLiteral("Category number %1").arg(i));
            many << TCatRec{i, {}};
        }
        // Adding the picture with categories leaves fftbImages on the new record, whose
        // CalcCategories is read next.
        m_data->AddPictureFromFile(path, many);
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("CalcCategories"))->asString().size(), 300);
        QVERIFY(m_data->fftbImages->fieldByName(QStringLiteral("CalcCategories"))->asString().startsWith(
            QStringLiteral("Category number 100, Category number 101")));
    }

    void loadingCategoriesLeavesBothCursorsAlone()
    {
        addCategory(3, QStringLiteral("Family"));
        addCategory(7, QStringLiteral("Vacation"));
        addCategory(9, QStringLiteral("Work"));
        m_data->AssignCategory(10, 7);
        m_data->AssignCategory(10, 3);
        m_data->AssignCategory(11, 9);
        m_data->AssignCategory(12, 3);
        TImageCategoryCache &cache = m_data->categoryCache();
        TTable *links = m_data->fftbImageCategory, *lookup = m_data->fftbCategoryLookupId;

        // Loading while both cursors are walked does not move them.
        lookup->last();
        const TBookmark lookupAt = lookup->bookmark();
        QStringList texts;
        // The cache is asked while the link table itself is being walked. Any movement of links
        // would break the loop or repeat rows, and the texts list would not match.
        for (links->first(); !links->eof(); links->next()) {
            texts << cache.CategoriesText(links->fieldByName(QStringLiteral("ImageId"))->asInteger());
            QCOMPARE(lookup->bookmark(), lookupAt);
        }
        // One text per link row, in the order the links were added: both rows of picture 10 give
        // the same text.
        QCOMPARE(texts, (QStringList{"Family, Vacation", "Family, Vacation", "Work", "Family"}));

        // A link being typed in stays pending and is no part of any text.
        cache.Clear();
        links->first();
        links->insert();
        links->fieldByName(QStringLiteral("ImageId"))->setAsInteger(12);
        links->fieldByName(QStringLiteral("CategoryId"))->setAsInteger(9);
        // The unposted link 12 -> 9 is left out: picture 12's text is still "Family".
        QCOMPARE(cache.CategoriesText(12), QStringLiteral("Family"));
        QCOMPARE(cache.CategoriesText(10), QStringLiteral("Family, Vacation"));
        // Loading must not post or cancel the insert, and must keep its typed value.
        QCOMPARE(links->state(), TDataSetState::Insert);
        QCOMPARE(links->fieldByName(QStringLiteral("CategoryId"))->asInteger(), 9);
        links->cancel();
        // Cancelling leaves the same four rows, so nothing was written while the cache loaded.
        QCOMPARE(m_data->ffdbMain.backend().countRows(m_data->ffdbMain.tableDef(QStringLiteral("ImageCategory"))), 4);

        // Closed tables are an error, not a picture without categories.
        links->close();
        // With the link table closed the cache throws. The two entries loaded before the close (12
        // and 10) remain, and no entry is kept for 11.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, cache.CategoriesText(11));
        QCOMPARE(cache.size(), 2);
    }

    // Loading every picture at once gives the entries loading each would: texts in id
    // order, a missing category counted but not shown, an empty description adding nothing.
    void loadingEveryPictureAtOnce()
    {
        addCategory(3, QStringLiteral("Family"));
        addCategory(7, QStringLiteral("Vacation"));
        addCategory(9, QString());
        // Six links: picture 10 -> 7 and 3, 11 -> 9, 12 -> 3, 42 and 9. Category 42 does not
        // exist, and 9 has an empty description.
        const std::pair<int, int> links[] = {{10, 7}, {10, 3}, {11, 9}, {12, 3}, {12, 42}, {12, 9}};
        for (auto [picture, category] : links)
            m_data->AssignCategory(picture, category);
        TImageCategoryCache &cache = m_data->categoryCache();
        // One line per picture: its text, then 1 or 0 for HasCategory 42 and HasCategory 9.
        // Picture 13 has no links.
        auto describe = [&cache] {
            QStringList out;
            for (int picture : {10, 11, 12, 13})
                out << QStringLiteral("%1: %2 %3%4").arg(picture).arg(cache.CategoriesText(picture))
                           .arg(cache.HasCategory(picture, 42)).arg(cache.HasCategory(picture, 9));
            return out;
        };
        const QStringList oneByOne = describe();
        // "11:  01" shows an empty text for 11, since category 9 describes nothing, yet
        // HasCategory(11, 9) is true.
        QCOMPARE(oneByOne, (QStringList{"10: Family, Vacation 00", "11:  01",
                                        "12: Family 11", "13:  00"}));
        cache.Clear();
        // LoadAll reads every link at once, as linkCount shows: six rows, duplicates included.
        cache.LoadAll();
        QCOMPARE(cache.linkCount(), 6);
        QCOMPARE(cache.size(), 0);   // no picture needs an entry of its own to answer
        // The size stays 0 after a HasCategory answer, so that answer came from the loaded links
        // and added no picture entry.
        QCOMPARE(cache.HasCategory(12, 9), true);
        QCOMPARE(cache.size(), 0);
        // After LoadAll, every text and answer matches what per-picture loading gave.
        QCOMPARE(describe(), oneByOne);

        // Asking about several categories at once answers as asking about each would: per
        // picture (also one without links, before the first or after the last, and 0) a digit
        // for each set of categories: none, {42}, {9, 3}, {7}, {5}.
        const QList<QList<TCatRec>> sets{
            {}, {TCatRec{42, {}}}, {TCatRec{9, {}}, TCatRec{3, {}}}, {TCatRec{7, {}}}, {TCatRec{5, {}}}};
        // Builds a digit string per picture, one digit for each set. atOnce asks HasAnyCategory;
        // otherwise the answer is an OR of single HasCategory calls, so both paths must agree.
        auto inAny = [&](bool atOnce) {
            QStringList out;
            for (int picture : {0, 9, 10, 11, 12, 13, 14}) {
                QString digits;
                for (const QList<TCatRec> &set : sets) {
                    bool any = false;
                    if (atOnce)
                        any = cache.HasAnyCategory(picture, set);
                    else
                        for (const TCatRec &category : set)
                            any = any || cache.HasCategory(picture, category.id);
                    digits += any ? QLatin1Char('1') : QLatin1Char('0');
                }
                out << QStringLiteral("%1: %2").arg(picture).arg(digits);
            }
            return out;
        };
        // Picture 10 (7, 3) hits {9, 3} and {7}, giving 00110. Picture 12 (3, 42, 9) hits {42} and
        // {9, 3}, giving 01100. Pictures 0, 9, 13 and 14 have no links, giving 00000.
        const QStringList before{"0: 00000", "9: 00000",  "10: 00110", "11: 00100",
                                 "12: 01100", "13: 00000", "14: 00000"};
        QCOMPARE(inAny(true), before);
        QCOMPARE(inAny(false), before);

        // A change shows once the picture is forgotten, also for an answer from the links.
        cache.Clear();
        cache.LoadAll();
        QCOMPARE(inAny(true), before);
        QCOMPARE(cache.size(), 1);   // answered from the links: only picture 0 has an entry of its own
        // These changes go to the table only; the loaded links keep the old answers until each
        // picture is forgotten.
        m_data->UnassignCategory(12, 9);
        m_data->AssignCategory(11, 42);
        m_data->AssignCategory(14, 7);   // past the last picture the links had
        QVERIFY(cache.HasCategory(12, 9));
        QCOMPARE(inAny(true), before);
        m_data->ForgetImageCategories(12);
        m_data->ForgetImageCategories(11);
        m_data->ForgetImageCategories(14);
        // After forgetting, 12 has lost 9 but still has 42 and 3, so its digits stay 01100.
        // Picture 11 now has 42, giving 01100, and picture 14 has 7, giving 00010.
        QVERIFY(!cache.HasCategory(12, 9));
        QVERIFY(cache.HasCategory(11, 42));
        QVERIFY(cache.HasCategory(12, 42));
        const QStringList after{"0: 00000", "9: 00000",  "10: 00110", "11: 01100",
                                "12: 01100", "13: 00000", "14: 00010"};
        QCOMPARE(inAny(true), after);
        QCOMPARE(inAny(false), after);
    }

    void pictureCacheUsesAndTrims()
    {
        const qint32 a = addPicture(QStringLiteral("a.png")), b = addPicture(QStringLiteral("b.png"));
        TImageCache cache(m_data->fftbImages);   // a cache of its own: counters from 0
        // Access order a, b, a with the counter rising on each access: a misses at 1, b misses at
        // 2, a hits at 3. That gives two decodes, a stamped 3 and b stamped 2.
        cache.GetMedium(a);
        cache.GetMedium(b);
        cache.GetMedium(a);
        QCOMPARE(cache.decodes(), 2);
        QCOMPARE(cache.mediumStamp(a), 3);
        QCOMPARE(cache.mediumStamp(b), 2);

        // With the counter at 5, a miss trims every entry, then adds the new one as 6.
        const qint32 c = addPicture(QStringLiteral("c.png")), d = addPicture(QStringLiteral("d.png"));
        // Picture c misses at 4 and b hits at 5, leaving three entries: a, b and c.
        cache.GetMedium(c);
        cache.GetMedium(b);   // hit: counter 5
        QCOMPARE(cache.mediumCounter(), 5);
        QCOMPARE(cache.mediumCount(), 3);
        // The miss on d trims all three entries, so d is stored alone with stamp 6.
        cache.GetMedium(d);
        QCOMPARE(cache.mediumCount(), 1);
        QCOMPARE(cache.mediumStamp(d), 6);

        // A missing id caches nothing; a medium picture that is no JPEG is cached empty.
        QVERIFY(!cache.GetThumbnail(4711));
        QVERIFY(!cache.GetMedium(4711));
        QCOMPARE(cache.thumbnailCount(), 0);
        m_data->fftbImages->locate(QStringLiteral("Id"), a);
        m_data->fftbImages->edit();
        m_data->fftbImages->fieldByName(QStringLiteral("Pic_Med"))->setAsBytes("not a jpeg");
        m_data->fftbImages->post();
        TImageCache fresh(m_data->fftbImages);
        // The second call returns the empty picture without decoding again, so decodes stays 1.
        QVERIFY(fresh.GetMedium(a)->isEmpty());
        QVERIFY(fresh.GetMedium(a)->isEmpty());
        QCOMPARE(fresh.decodes(), 1);

        // Clear keeps the counters; a miss on a multiple of 5 then trims nothing.
        cache.Clear();
        QCOMPARE(cache.mediumCount(), 0);
        // Clear drops entries but keeps the counter at 6, so later stamps continue from there.
        QCOMPARE(cache.mediumCounter(), 6);

        // Puts keep the entry's stamp; a type without a codec is not cached.
        cache.PutMedium(a, TestImages::colour(3, 3));
        const qint32 stamp = cache.mediumStamp(a);
        // Replacing a's picture keeps its stamp, while the picture itself is the new 4 x 4 one.
        cache.PutMedium(a, TestImages::colour(4, 4));
        QCOMPARE(cache.mediumStamp(a), stamp);
        QCOMPARE(cache.GetMedium(a)->raster().width(), 4);
        // PutLarge with the type "gif" stores nothing, so largeCount stays 0.
        cache.PutLarge(a, TestImages::colour(4, 4), QStringLiteral("gif"));
        QCOMPARE(cache.largeCount(), 0);
    }

    void pictureCacheStaysWithinItsBudget()
    {
        QList<qint32> ids;
        for (int i = 0; i < 4; ++i)   // four misses: the cadence does not trim yet
            ids << addPicture(QStringLiteral("p%1.png").arg(i), QSize(200, 100));
        TImageCache cache(m_data->fftbImages);
        // One 200 x 100 medium in 24-bit colour is 60,000 bytes, so the budget of 150,000 holds
        // two mediums and half a third.
        const qint64 one = 200 * 100 * 3;
        cache.setBudget(2 * one + one / 2);
        for (qint32 id : ids) {
            QVERIFY(cache.GetMedium(id));
            // The bound is checked after every fetch, not only at the end.
            QVERIFY(cache.bytesHeld() <= cache.budget());
        }
        QCOMPARE(cache.mediumCount(), 2);
        QCOMPARE(cache.mediumStamp(ids.last()), 4);    // the most recent stay
        // A stamp of -1 goes with a picture the cache no longer holds; the first one was dropped
        // to keep the two newest.
        QCOMPARE(cache.mediumStamp(ids.first()), -1);
        // Thumbnails count too.
        for (qint32 id : ids) {
            QVERIFY(cache.GetThumbnail(id));
            QVERIFY(cache.bytesHeld() <= cache.budget());
        }
        // A picture larger than what is left of the budget is still returned whole: the
        // others make room, and it stays until the next miss.
        QCOMPARE(cache.GetLarge(ids[0])->raster().width(), 200);
        QCOMPARE(cache.largeCount(), 1);
        // The budget falls to 30,000 bytes, less than one medium. GetMedium still returns the
        // whole 200-pixel-wide picture.
        cache.setBudget(one / 2);
        QCOMPARE(cache.GetMedium(ids[1])->raster().width(), 200);
    }

    // Thumbnails are held within the budget with the others: medium pictures make room
    // first, then the least recently used thumbnails.
    void thumbnailsCountInTheBudget()
    {
        QList<qint32> ids;
        for (int i = 0; i < 3; ++i)
            ids << addPicture(QStringLiteral("p%1.png").arg(i), QSize(200, 100));
        TImageCache cache(m_data->fftbImages);
        QVERIFY(cache.GetMedium(ids[0]));
        const qint64 medium = cache.bytesHeld();
        QVERIFY(cache.GetThumbnail(ids[0]));
        const qint64 thumbnail = cache.bytesHeld() - medium;
        // A 200 x 100 picture gives a 75 x 37 thumbnail: 75 * 3 bytes a row * 37 rows = 8,325
        // bytes.
        QCOMPARE(thumbnail, qint64(225 * 37));   // 75 x 37 in colour

        // The budget holds one medium plus two and a half thumbnails.
        cache.setBudget(medium + 2 * thumbnail + thumbnail / 2);
        // One medium and two thumbnails fit, so the medium stays.
        QVERIFY(cache.GetThumbnail(ids[1]));
        QCOMPARE(cache.mediumCount(), 1);
        // A third thumbnail would pass the budget, so the medium is dropped before any thumbnail.
        QVERIFY(cache.GetThumbnail(ids[2]));
        QCOMPARE(cache.mediumCount(), 0);
        QCOMPARE(cache.thumbnailCount(), 3);

        QVERIFY(cache.GetThumbnail(ids[0]));   // a hit is a use: ids[1] is now the least recent
        // The new budget holds two and a half thumbnails. Lowering it drops ids[1], the least
        // recently used.
        cache.setBudget(2 * thumbnail + thumbnail / 2);
        QCOMPARE(cache.thumbnailCount(), 2);
        QVERIFY(cache.bytesHeld() <= cache.budget());
        const int decodes = cache.decodes();
        QVERIFY(cache.GetThumbnail(ids[0]));
        QVERIFY(cache.GetThumbnail(ids[2]));
        // The thumbnails of ids[0] and ids[2] are still held, so fetching them decodes nothing.
        QCOMPARE(cache.decodes(), decodes);
        QVERIFY(cache.GetThumbnail(ids[1]));
        // The thumbnail of ids[1] was dropped and must be decoded again.
        QCOMPARE(cache.decodes(), decodes + 1);
    }

    // A stored thumbnail or medium picture larger than such a copy ever is, or whose header
    // claims so, is damaged: refused before anything large is allocated, and shown as a
    // damaged picture is (a thumbnail's error, nothing cached; an empty medium picture).
    // The record keeps its bytes, and its other pictures read.
    void oversizeStoredCopiesAreDamaged_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("stored");
        // Two rows per slot: one whose header claims a huge size, and one whose actual dimensions
        // are beyond what the catalogue makes for that slot.
        QTest::newRow("run-length thumbnail claiming 10000 x 10000")
            << "Pic_Thumb" << TestImages::rleBitmapClaiming(10000, 10000);
        QTest::newRow("thumbnail of 200 x 150") << "Pic_Thumb"
                                                << TPictureCodecs::bitmap().encode(TestImages::colour(200, 150));
        QTest::newRow("progressive medium claiming 10000 x 10000")
            << "Pic_Med" << TestImages::claimingSize(TestImages::progressiveJpeg(TestImages::colour(320, 240)), 10000, 10000);
        QTest::newRow("medium of 1400 x 1000") << "Pic_Med"
                                               << TPictureCodecs::jpeg().encode(TestImages::colour(1400, 1000));
    }
    void oversizeStoredCopiesAreDamaged()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, stored);
        const qint32 id = addPicture(QStringLiteral("a.png"), QSize(300, 200));
        TTable *images = m_data->fftbImages;
        QVERIFY(images->locate(QStringLiteral("Id"), id));
        images->edit();
        images->fieldByName(field)->setAsBytes(stored);
        images->post();
        const bool thumbnail = field == QLatin1String("Pic_Thumb");

        // A new cache holds nothing, so the first read must decode from the stored bytes.
        TImageCache cache(images);   // as the program starts: nothing decoded yet
        enum { Refused, Decoded, OtherError, Cached, NotByTheLimit };
        QString message;
        // Classifies one read. A thumbnail must throw EImagingError and leave nothing cached. A
        // medium must come back non-null and empty. Refused also requires TImagingLimits::refusals
        // to have risen by exactly one during the read.
        auto read = [&]() -> int {
            const qint64 refusals = TImagingLimits::refusals();
            if (thumbnail) {
                try {
                    cache.GetThumbnail(id);
                    return Decoded;
                } catch (const EImagingError &e) {
                    message = e.message();
                }
                if (cache.thumbnailCount() != 0)
                    return Cached;
            } else {
                const TPicture *medium = cache.GetMedium(id);
                if (!medium || !medium->isEmpty())
                    return Decoded;
            }
            return TImagingLimits::refusals() == refusals + 1 ? Refused : NotByTheLimit;
        };
        // 48 << 20 is 50,331,648 bytes. A 10000 x 10000 picture at three bytes a pixel needs
        // 300,000,000, so Refused here shows the limit stopped the decode before that allocation.
        QCOMPARE(AddressSpace::runLimited(qint64(48) << 20, read), int(Refused));
        // A second read, outside the limit, is refused again, so the first refusal was not cached
        // as a result.
        QCOMPARE(read(), int(Refused));
        if (thumbnail)
            QVERIFY2(message.contains(QLatin1String("damaged")), qPrintable(message));

        QVERIFY(images->locate(QStringLiteral("Id"), id));
        // The stored bytes are unchanged, so reading never rewrote the record.
        QCOMPARE(images->fieldByName(field)->asBytes(), stored);
        // The full 300 x 200 picture and the record's other copy still decode. The thumbnail is 75
        // pixels wide.
        QCOMPARE(cache.GetLarge(id)->raster().width(), 300);
        if (thumbnail)
            QCOMPARE(cache.GetMedium(id)->raster().width(), 300);
        else
            QCOMPARE(cache.GetThumbnail(id)->raster().width(), 75);
    }

    // A stored copy of more bytes than its slot may read is never fetched: the cache says
    // the picture is too large to show instead of decoding it, and the record's other
    // copies still show. The full picture's limit is the person's setting.
    void copiesOverTheirByteBoundAreNotRead_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("bytes");
        // Each row stores one byte more than its slot allows. For the full picture, 2,000,001
        // bytes exceed the 2 MB setting written in the test.
        QTest::newRow("thumbnail") << "Pic_Thumb" << int(PictureStorage::kThumbByteLimit) + 1;
        QTest::newRow("medium") << "Pic_Med" << int(PictureStorage::kMediumByteLimit) + 1;
        QTest::newRow("full picture over the setting") << "Pic_Original" << 2'000'001;
    }
    void copiesOverTheirByteBoundAreNotRead()
    {
        QFETCH_GLOBAL(QString, backend);
        QFETCH(QString, field);
        QFETCH(int, bytes);
        SettingsSandbox sandbox;
        // The sandbox keeps this setting from outliving the test. The catalogue is restarted after
        // the write, so the one used here starts with the setting in place.
        TSettingsStore().writeInteger(QStringLiteral("Pictures"), QStringLiteral("OriginalReadLimitMB"), 2);
        cleanup();
        QVERIFY(TestCatalogue::start(backend, m_prompter, m_dir, m_data));

        const qint32 id = addPicture(QStringLiteral("a.png"), QSize(300, 200));
        TTable *images = m_data->fftbImages;
        QVERIFY(images->locate(QStringLiteral("Id"), id));
        images->edit();
        // Filler bytes are enough: isOversize is set from the byte count, and the cache must
        // refuse without decoding them.
        images->fieldByName(field)->setAsBytes(QByteArray(bytes, 'x'));
        images->post();
        QVERIFY(images->fieldByName(field)->isOversize());

        TImageCache cache(images);
        const auto get = [&](const QString &slot) {
            return slot == QLatin1String("Pic_Thumb") ? cache.GetThumbnail(id)
                   : slot == QLatin1String("Pic_Med") ? cache.GetMedium(id)
                                                      : cache.GetLarge(id);
        };
        // The size is given in millions of bytes with one decimal. 2,000,001 bytes becomes
        // 2.000001, shown as "2.0".
        EXPECT_ERROR_CONTAINING(EImagingError, QStringLiteral("This picture is too large to show: it holds %1 MB")
                                                   .arg(QString::number(bytes / 1e6, 'f', 1)),
                                get(field));
        // No decode took place, so the refusal came from the byte count alone.
        QCOMPARE(cache.decodes(), 0);
        // Every other slot still returns a non-empty picture, so one oversize copy does not block
        // the record's other copies.
        for (const QString &other : {QStringLiteral("Pic_Thumb"), QStringLiteral("Pic_Med"), QStringLiteral("Pic_Original")})
            if (other != field)
                QVERIFY(get(other) && !get(other)->isEmpty());
    }

private:
    // Appends and posts one category row. An empty description is allowed, and some tests use one.
    void addCategory(int id, const QString &description)
    {
        TTable *c = m_data->fftbCategory;
        c->append();
        c->fieldByName(QStringLiteral("Id"))->setAsInteger(id);
        c->fieldByName(QStringLiteral("Description"))->setAsString(description);
        c->post();
    }
    // Writes a 24-bit colour PNG of the given size (30 x 20 by default) into the temporary
    // directory and adds it with no categories. It returns the id AddPictureFromFile gives, which
    // is 0 when nothing was added.
    qint32 addPicture(const QString &name, QSize size = QSize(30, 20))
    {
        const QString path = m_dir->filePath(name);
        TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(size.width(), size.height())));
        return m_data->AddPictureFromFile(path, {});
    }

    // Owns the temporary directory the test files are written to. It is recreated by each start
    // and released in cleanup after m_data.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Records every message the catalogue shows, in order, as text in shown.
    RecordingPrompter m_prompter;
    // The catalogue under test; it is null between cleanup and the next start.
    std::unique_ptr<TMainData> m_data;
};

// Runs every private slot once per backend row, with init before and cleanup after each one.
QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
