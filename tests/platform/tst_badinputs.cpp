#include "platform/imaging/EImagingError.h"
#include "platform/imaging/TPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Every file of the hostile-input corpus, loaded as importing would load it: by the codec
// its extension names. Files marked ACCEPT must load; REJECT and LIMIT must be refused
// with an error; EITHER may do either. Nothing may crash, hang or allocate beyond the
// pixel budget (run under the sanitizers in CI).
class TestBadInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QProcess make;
        make.start(QStringLiteral("bash"), {QStringLiteral(MAKE_BAD_INPUTS), m_dir.path(), QStringLiteral("--special")});
        QVERIFY(make.waitForFinished(120000));
        QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    }

    void corpus_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expect");
        QFile manifest(m_dir.filePath(QStringLiteral("MANIFEST.tsv")));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        int rows = 0;
        while (!manifest.atEnd()) {
            const QStringList cols = QString::fromUtf8(manifest.readLine()).split(QLatin1Char('\t'));
            if (cols.size() < 5 || cols[3] == QLatin1String("expect") || cols[0].startsWith(QLatin1String("strings/")))
                continue;
            // The manifest writes a newline or tab in a name as \n or \t.
            QString name = cols[0];
            name.replace(QLatin1String("\\n"), QLatin1String("\n")).replace(QLatin1String("\\t"), QLatin1String("\t"));
            QTest::newRow(qPrintable(cols[0])) << m_dir.filePath(name) << cols[3];
            ++rows;
        }
        QVERIFY(rows > 150);
        for (const char *special : {"special/fifo.jpg", "special/dev-zero.png", "special/directory.tif"})
            QTest::newRow(special) << m_dir.filePath(QLatin1String(special)) << QStringLiteral("REJECT");
    }

    void corpus()
    {
        QFETCH(QString, path);
        QFETCH(QString, expect);
        const QString type = QFileInfo(path).suffix();
        const TPictureCodec *codec = TPictureCodecs::forType(type);
        if (!codec) {
            // Importing skips a file whose type has no codec; nothing is read.
            QVERIFY2(expect != QLatin1String("ACCEPT") || type.isEmpty(), qPrintable(type));
            return;
        }
        TPicture picture(codec, type);
        QString error;
        try {
            picture.loadFromFile(path);
        } catch (const EImagingError &e) {
            error = e.message();
        }
        if (expect == QLatin1String("ACCEPT")) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(!picture.isEmpty());
        } else if (expect == QLatin1String("REJECT") || expect == QLatin1String("LIMIT")) {
            QVERIFY2(!error.isEmpty(), "a hostile file was accepted");
        }
        if (!error.isEmpty())
            QVERIFY(!error.trimmed().isEmpty());
        QVERIFY(picture.raster().byteSize() < 400LL * 1024 * 1024);
    }

    void specialFilesExist()
    {
        // The corpus's special files are what they claim, so the rows above test them.
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("special/directory.tif"))).isDir());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestBadInputs)
#include "tst_badinputs.moc"
