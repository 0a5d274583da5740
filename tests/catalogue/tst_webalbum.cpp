#include "catalogue/TMainData.h"
#include "catalogue/TWebAlbum.h"
#include "engine/TTable.h"
#include "platform/imaging/TPictureCodec.h"
#include "support/CliRunner.h"
#include "support/RecordingPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestImages.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// The web album of a CD folder: its pages and pictures from a catalogue, and the album
// opened from disk in a real browser.
class TestWebAlbum : public QObject
{
    Q_OBJECT

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void add(TMainData &data, const char *table, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        TestCatalogue::addRow(data.ffdbMain, table, values);
    }

    static QByteArray jpeg(int width, int height) { return TPictureCodecs::encodeJpeg(TestImages::colour(width, height), 80); }

    // Pictures whose texts are hostile:
    //   1 "Alpha", June 3, 1962 "summer", at "Loch & Lake", showing Zed Young then Ann Roe;
    //   2 "Bravo" + a script, 1024 x 768, showing Ann;
    //   3 "Charlie", whose medium picture is damaged, showing the person named with markup;
    //   4 "Delta", which is left out of the album.
    static void fill(TMainData &data)
    {
        add(data, "People", {{"Id", 1}, {"LastName", QStringLiteral("Roe")}, {"FirstName", QStringLiteral("Ann")}});
        add(data, "People", {{"Id", 2}, {"LastName", QStringLiteral("Young")}, {"FirstName", QStringLiteral("Zed")}});
        add(data, "People", {{"Id", 3}, {"LastName", QStringLiteral("<img src=x onerror=\"document.title=1\">")},
                             {"FirstName", QStringLiteral("Eve")}});
        add(data, "Images", {{"Id", 1}, {"Title", QStringLiteral("Alpha")},
                             {"Date", QDateTime(QDate(1962, 6, 3), QTime(0, 0))},
                             {"DateDesc", QStringLiteral("summer")}, {"Location", QStringLiteral("Loch & Lake")},
                             {"Pic_Med", jpeg(200, 150)}});
        add(data, "Images", {{"Id", 2}, {"Title", QStringLiteral("Bravo <script>document.title='owned'</script>%1")},
                             {"Pic_Med", jpeg(1024, 768)}});
        add(data, "Images", {{"Id", 3}, {"Title", QStringLiteral("Charlie")}, {"Pic_Med", QByteArray("not a picture")}});
        add(data, "Images", {{"Id", 4}, {"Title", QStringLiteral("Delta")}, {"Pic_Med", jpeg(40, 30)}});
        for (auto [picture, sequence, person] : {std::tuple{1, 1, 2}, {1, 2, 1}, {2, 1, 1}, {3, 1, 3}})
            add(data, "ImagePeople", {{"ImageId", picture}, {"SequenceNum", sequence}, {"PersonId", person}});
        add(data, "Category", {{"Id", 3}, {"Description", QStringLiteral("Album")}});
        for (int picture : {1, 2, 3})
            add(data, "ImageCategory", {{"ImageId", picture}, {"CategoryId", 3}});
    }

    static QString findBrowser()
    {
        for (const char *name : {"chromium", "chromium-browser", "google-chrome"})
            if (const QString path = QStandardPaths::findExecutable(QLatin1String(name)); !path.isEmpty())
                return path;
        return {};
    }

    // The page's DOM once loaded (and, with `virtualMs`, after that much time on its timers).
    static QString dumpDom(const QString &browser, const QString &url, int virtualMs = 0)
    {
        QTemporaryDir profile;
        QStringList args{"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                         "--disable-extensions", "--disable-dev-shm-usage", "--user-data-dir=" + profile.path()};
        if (virtualMs > 0)
            args << QStringLiteral("--virtual-time-budget=%1").arg(virtualMs);
        args << QStringLiteral("--dump-dom") << url;
        QProcess p;
        p.start(browser, args);
        if (!p.waitForFinished(90000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    static QString attribute(const QString &dom, const QString &element, const QString &name)
    {
        const QRegularExpression re(QLatin1Char('<') + element + QStringLiteral("\\b[^>]*\\b") + name +
                                    QStringLiteral("=\"([^\"]*)\""));
        return re.match(dom).captured(1);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("script") << "<script>alert('x')</script>" << "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;";
        QTest::newRow("attribute breakout") << "\" onmouseover=\"x" << "&quot; onmouseover=&quot;x";
        QTest::newRow("references stay text") << "&lt; &amp;" << "&amp;lt; &amp;amp;";
        QTest::newRow("control characters") << QStringLiteral("a\x01\x1b[31mb\u0085c\td\ne") << "a[31mbc\td\ne";
        QTest::newRow("letters and marks kept") << QStringLiteral("Zoë’s café ☀ 100%1") << QStringLiteral("Zoë’s café ☀ 100%1");
    }
    void escaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(TWebAlbum::escaped(text), html);
    }

    void dateLine()
    {
        const QDateTime date(QDate(1962, 6, 3), QTime(14, 30));
        QCOMPARE(TWebAlbum::dateText(date, QStringLiteral(" summer ")), QStringLiteral("June 3, 1962 \u2013 summer"));
        QCOMPARE(TWebAlbum::dateText(date, {}), QStringLiteral("June 3, 1962"));
        QCOMPARE(TWebAlbum::dateText({}, QStringLiteral("about 1950")), QStringLiteral("about 1950"));
        QCOMPARE(TWebAlbum::dateText({}, {}), QString());
    }

    void album_data() { TestCatalogue::addBackendRows(); }
    // The album holds the listed pictures in their order with their texts escaped, the
    // people in each picture in order, and each person's pictures on the people page;
    // a damaged picture shows its texts, a vanished one is left out.
    void album()
    {
        QFETCH(QString, backend);
        RecordingPrompter prompter;
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<TMainData> data;
        QVERIFY(TestCatalogue::start(backend, prompter, dir, data));
        fill(*data);
        const QString folder = dir->filePath(QStringLiteral("cd"));
        QDir().mkpath(folder);

        TWebAlbum album(*data, {2, 1, 99, 3});
        album.write(folder);
        QCOMPARE(album.picturesWritten(), 3);
        QCOMPARE(album.picturesUnreadable(), 1);

        const QDir files(QDir(folder).filePath(QStringLiteral("album")));
        QStringList names = files.entryList(QDir::Files, QDir::Name);
        QCOMPARE(names, (QStringList{"album.css", "album.js", "m1.jpg", "m2.jpg", "people.html", "t1.jpg", "t2.jpg"}));
        // The medium picture as stored; the thumbnail made from it within 320 x 240.
        TTable images;
        images.setDatabase(&data->ffdbMain);
        images.setTableName(QStringLiteral("Images"));
        images.setIndexName(QStringLiteral("ByID"));
        images.open();
        QVERIFY(images.findKey({1}));
        QCOMPARE(read(files.filePath(QStringLiteral("m1.jpg"))), images.fieldByName(QStringLiteral("Pic_Med"))->value().toByteArray());
        for (auto [name, width, height] : {std::tuple{"t1.jpg", 200, 150}, {"t2.jpg", 320, 240}}) {
            const TRaster thumb = TPictureCodecs::jpeg().decode(read(files.filePath(QLatin1String(name))));
            QCOMPARE(QSize(thumb.width(), thumb.height()), QSize(width, height));
        }

        const QString index = QString::fromUtf8(read(QDir(folder).filePath(QStringLiteral("index.html"))));
        QStringList order;
        for (const auto &m : QRegularExpression(QStringLiteral("<figure class=\"picture\" id=\"(p\\d+)\"")).globalMatch(index))
            order << m.captured(1);
        QCOMPARE(order, (QStringList{"p2", "p1", "p3"}));
        QVERIFY(!index.contains(QStringLiteral("<script>document")));
        QVERIFY(!index.contains(QStringLiteral("<img src=x")));
        QVERIFY(index.contains(
            QStringLiteral("Bravo &lt;script&gt;document.title=&#39;owned&#39;&lt;/script&gt;%1</span>")));
        QVERIFY(index.contains(QStringLiteral("alt=\"Bravo &lt;script&gt;")));
        QVERIFY(index.contains(QStringLiteral("<span class=\"date\">June 3, 1962 \u2013 summer</span>"
                                              "<span class=\"place\">Loch &amp; Lake</span>")));
        // Zed first: the people in their order in the picture.
        QVERIFY(index.contains(QStringLiteral("<li><a href=\"album/people.html#person2\">Zed Young</a></li>"
                                              "<li><a href=\"album/people.html#person1\">Ann Roe</a></li>")));
        QVERIFY(index.contains(QStringLiteral(">Eve &lt;img src=x onerror=&quot;document.title=1&quot;&gt;</a>")));
        QVERIFY(!index.contains(QStringLiteral("Delta")));
        QVERIFY(index.contains(QStringLiteral("<figure class=\"picture\" id=\"p3\">\n<a class=\"open missing\"")));

        const QString people = QString::fromUtf8(read(files.filePath(QStringLiteral("people.html"))));
        QStringList sections;
        for (const auto &m : QRegularExpression(QStringLiteral("<section class=\"person\" id=\"(person\\d+)\">\n<h2>([^<]*)</h2>"))
                                 .globalMatch(people))
            sections << m.captured(1) + QLatin1Char(' ') + m.captured(2);
        // By the listed name ("<img...", "Roe, Ann", "Young, Zed"), shown as printed.
        QCOMPARE(sections, (QStringList{"person3 Eve &lt;img src=x onerror=&quot;document.title=1&quot;&gt;",
                                        "person1 Ann Roe", "person2 Zed Young"}));
        const qsizetype ann = people.indexOf(QStringLiteral("id=\"person1\""));
        const QString annSection = people.mid(ann, people.indexOf(QStringLiteral("</section>"), ann) - ann);
        QCOMPARE(annSection.count(QStringLiteral("href=\"../index.html#")), 2);
        QVERIFY(annSection.indexOf(QStringLiteral("#p2")) < annSection.indexOf(QStringLiteral("#p1")));
        data->CloseDatabase();
    }

    // A file that cannot be written ends the album with its name; nothing claims an album.
    void unwritableFolder()
    {
        RecordingPrompter prompter;
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<TMainData> data;
        QVERIFY(TestCatalogue::start(QStringLiteral("sqlite"), prompter, dir, data));
        fill(*data);
        const QString folder = dir->filePath(QStringLiteral("cd"));
        QDir().mkpath(folder);
        QFile blocker(QDir(folder).filePath(QStringLiteral("album")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TWebAlbum album(*data, {1, 2});
        try {
            album.write(folder);
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QDir::toNativeSeparators(blocker.fileName())), e.what());
        }
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index.html"))));
        data->CloseDatabase();
    }

    // make-cd writes the album beside the disc's program; opened from disk in headless
    // Chromium it shows the pictures' texts as text, and its slideshow steps by keys,
    // swipes, buttons and the timer, wrapping around at either end.
    void albumInTheBrowser()
    {
        const QString browser = findBrowser();
        if (browser.isEmpty())
            QFAIL("Chromium is not installed (scripts/install-deps.sh installs it): the album is tested in it");

        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source/"));
        QDir().mkpath(source);
        {
            RecordingPrompter prompter;
            TMainData data(prompter);
            data.CreateDatabase(source);
            QVERIFY(data.OpenDatabase(true, source, false, false, {}, 0));
            fill(data);
            data.CloseDatabase();
        }
        const QString cd = dir.filePath(QStringLiteral("cd"));
        const CliRun r = CliRun::run(QStringLiteral(KINSCOPE_CLI),
                                     {"make-cd", source, cd, "--include", "3", "--sort", "Title", "--program",
                                      QStringLiteral(KINSCOPE_CLI)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("index.html with 3 pictures")), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("1 pictures are in the web album without their picture")), qPrintable(r.err));
        const QString index = QUrl::fromLocalFile(QDir(cd).filePath(QStringLiteral("index.html"))).toString();

        // By title: Alpha (p1), Bravo (p2), Charlie (p3). Opened at Alpha, then: Next,
        // Right, Right (around to Alpha), a swipe to the left, Left, Previous (around to
        // Charlie), Esc; opened again at Charlie, Right (around), Right.
        const QString walk = dumpDom(browser, index + QStringLiteral("?test=open:0,next,key:ArrowRight,key:ArrowRight,"
                                                                     "swipe:left,key:ArrowLeft,prev,key:Escape,"
                                                                     "open:2,key:ArrowRight,key:ArrowRight"));
        QVERIFY2(!walk.isEmpty(), "the browser gave no page");
        QCOMPARE(attribute(walk, QStringLiteral("body"), QStringLiteral("data-trail")),
                 QStringLiteral("- p1 p2 p3 p1 p2 p1 p3 - p3 p1 p2"));
        // The texts are text: the title's script did not run, the name's image is no image.
        QVERIFY(walk.contains(QStringLiteral("<title>Pictures</title>")));
        QVERIFY(walk.contains(QStringLiteral("Bravo &lt;script&gt;document.title='owned'&lt;/script&gt;%1")));
        QVERIFY(walk.contains(QStringLiteral("Eve &lt;img src=x onerror=\"document.title=1\"&gt;")));
        QVERIFY(walk.contains(QStringLiteral("Loch &amp; Lake")));
        // Stopped at Bravo, the slideshow shows its medium picture and its caption.
        QCOMPARE(attribute(walk, QStringLiteral("body"), QStringLiteral("data-current")), QStringLiteral("p2"));
        QVERIFY(QRegularExpression(QStringLiteral("<img id=\"show-image\"[^>]* src=\"album/m2.jpg\"")).match(walk).hasMatch());
        QCOMPARE(attribute(walk, QStringLiteral("div"), QStringLiteral("data-shown")), QStringLiteral("1024x768"));
        const QString caption = walk.mid(walk.indexOf(QStringLiteral("id=\"show-caption\"")));
        QVERIFY(caption.startsWith(QStringLiteral(
            "id=\"show-caption\" class=\"caption\"><figcaption><span class=\"title\">Bravo &lt;script&gt;")));
        QVERIFY(caption.contains(QStringLiteral(">Ann Roe</a>")));

        // Played: a step every four seconds, around to the first.
        const QString played = dumpDom(browser, index + QStringLiteral("?test=play"), 13000);
        QCOMPARE(attribute(played, QStringLiteral("body"), QStringLiteral("data-playing")), QStringLiteral("yes"));
        QCOMPARE(attribute(played, QStringLiteral("body"), QStringLiteral("data-trail")), QStringLiteral("- p1 p2 p3 p1"));

        // The people page, everyone with their pictures.
        const QString people =
            dumpDom(browser, QUrl::fromLocalFile(QDir(cd).filePath(QStringLiteral("album/people.html"))).toString());
        QVERIFY(people.contains(QStringLiteral("<title>People</title>")));
        QVERIFY(people.contains(QStringLiteral("<h2>Ann Roe</h2>")));
        QVERIFY(people.contains(QStringLiteral("<h2>Eve &lt;img src=x")));
    }
};

QTEST_GUILESS_MAIN(TestWebAlbum)
#include "tst_webalbum.moc"
