#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "platform/imaging/TPictureCodec.h"
#include "support/RecordingPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestImages.h"

#include <QTemporaryDir>
#include <QTest>

// The catalogue's look-ups follow what the session writes, with no refresh anywhere: the
// portrait guard, the category texts, a person's picture titles, the title picker; and a
// picture whose adding fails leaves nothing in any cursor. On a local and a server database.
class TestLiveData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { TestCatalogue::addBackendRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        QVERIFY(TestCatalogue::start(backend, m_prompter, m_dir, m_data));
        m_prompter.shown.clear();
    }
    void cleanup()
    {
        m_data.reset();
        m_dir.reset();
    }

    // A picture made a portrait after the database opened cannot be deleted; once the
    // portrait is cleared it can.
    void thePortraitGuardSeesTheSession()
    {
        const qint32 picture = addPicture(QStringLiteral("Portrait.png"));
        TTable *people = m_data->fftbPeople, *images = m_data->fftbImages;
        people->append();
        people->fieldByName(QStringLiteral("LastName"))->setAsString(QStringLiteral("Berg"));
        people->fieldByName(QStringLiteral("FirstName"))->setAsString(QStringLiteral("Anna"));
        people->fieldByName(QStringLiteral("ImageId"))->setAsInteger(picture);
        people->post();

        QVERIFY(images->locate(QStringLiteral("Id"), picture));
        QVERIFY_THROWS_EXCEPTION(EAbort, images->deleteRecord());
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("This image is for Berg, Anna and cannot be deleted.")});
        QVERIFY(images->locate(QStringLiteral("Id"), picture));

        people->edit();
        people->fieldByName(QStringLiteral("ImageId"))->clear();
        people->post();
        images->deleteRecord();
        QVERIFY(!images->locate(QStringLiteral("Id"), picture));
        QVERIFY(!m_data->fftbImageLookupTitle->locate(QStringLiteral("Id"), picture));
        QVERIFY(!m_data->fftbImageIdGenerator->locate(QStringLiteral("Id"), picture));
    }

    // A category made in the session has its text in the picture's "Categories".
    void aNewCategoryShowsItsText()
    {
        const qint32 picture = addPicture(QStringLiteral("Beach.png"));
        TTable *categories = m_data->fftbCategory;
        categories->append();
        categories->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Summer"));
        categories->post();
        const qint32 summer = categories->fieldByName(QStringLiteral("Id"))->asInteger();
        m_data->AssignPictureCategories(picture, {TCatRec{summer, QStringLiteral("Summer")}});
        QVERIFY(m_data->fftbImages->locate(QStringLiteral("Id"), picture));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("CalcCategories"))->asString(), QStringLiteral("Summer"));
    }

    // A picture added in the session is named in a person's picture list, not "(??)", and
    // the title picker offers it.
    void aNewPictureIsNamedEverywhere()
    {
        TTable *people = m_data->fftbPeople;
        people->append();
        people->fieldByName(QStringLiteral("LastName"))->setAsString(QStringLiteral("Berg"));
        people->post();
        const qint32 anna = people->fieldByName(QStringLiteral("Id"))->asInteger();
        const qint32 picture = addPicture(QStringLiteral("Wedding.png"));
        QVERIFY(m_data->fftbImageLookupTitle->locate(QStringLiteral("Title"), QStringLiteral("Wedding.png")));

        TTable *writer = m_data->fftbImagePeopleUpdate;
        writer->append();
        writer->fieldByName(QStringLiteral("ImageId"))->setAsInteger(picture);
        writer->fieldByName(QStringLiteral("SequenceNum"))->setAsInteger(2);
        writer->fieldByName(QStringLiteral("PersonId"))->setAsInteger(anna);
        writer->post();
        TTable *list = m_data->fftbPicturesForPerson;
        QCOMPARE(list->recordCount(), 1);
        QCOMPARE(list->fieldByName(QStringLiteral("CalcTitle"))->asString(), QStringLiteral("Wedding.png (2)"));

        // Renamed through the picture list: the person's list shows the new title.
        QVERIFY(m_data->fftbImages->locate(QStringLiteral("Id"), picture));
        m_data->fftbImages->edit();
        m_data->fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Our wedding"));
        m_data->fftbImages->post();
        QCOMPARE(list->valueAt(0, list->fieldByName(QStringLiteral("CalcTitle"))->index()).toString(),
                 QStringLiteral("Our wedding (2)"));
        // A new title typed into the portrait picker is a picture of the list.
        TTable *titles = m_data->fftbImageLookupTitle;
        titles->append();
        titles->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Portrait of Anna"));
        titles->post();
        QVERIFY(m_data->fftbImages->locate(QStringLiteral("Title"), QStringLiteral("Portrait of Anna")));
    }

    // Adding a picture that fails half-way (here: its category row) leaves no trace in the
    // table or in any cursor.
    void aFailedAddLeavesNoTrace()
    {
        addPicture(QStringLiteral("First.png"));
        QList<int> before;
        for (TTable *t : m_data->tables())
            before << t->recordCount();
        const QString path = writePicture(QStringLiteral("Second.png"));
        m_data->fftbImageCategory->beforePost = [](TDataSet &) { throw EDatabaseError(QStringLiteral("disk full")); };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_data->AddPictureFromFile(path, {TCatRec{1, QStringLiteral("One")}}));
        m_data->fftbImageCategory->beforePost = nullptr;
        QList<int> after;
        for (TTable *t : m_data->tables()) {
            after << t->recordCount();
            QCOMPARE(t->state(), TDataSetState::Browse);
            QCOMPARE(t->invariantViolation(), QString());
        }
        QCOMPARE(after, before);
        QVERIFY(!m_data->fftbImageLookupTitle->locate(QStringLiteral("Title"), QStringLiteral("Second.png")));
        // What is stored agrees.
        QCOMPARE(m_data->ffdbMain.backend().countRows(*CatalogueSchemaTable("Images")), qint64(1));
        QCOMPARE(m_data->ffdbMain.backend().countRows(*CatalogueSchemaTable("ImageCategory")), qint64(0));
    }

private:
    const TTableDef *CatalogueSchemaTable(const char *name) { return &m_data->ffdbMain.tableDef(QLatin1String(name)); }

    QString writePicture(const QString &name)
    {
        const QString path = m_dir->filePath(name);
        TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(30, 20)));
        return path;
    }
    qint32 addPicture(const QString &name) { return m_data->AddPictureFromFile(writePicture(name), {}); }

    RecordingPrompter m_prompter;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainData> m_data;
};

QTEST_GUILESS_MAIN(TestLiveData)
#include "tst_livedata.moc"
