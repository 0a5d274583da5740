#include "platform/system/FileNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// File names by their bytes: every name comes back exactly for opening, reads as UTF-8
// where it is valid and as Latin-1 where it is not, and a folder's walk finds every file.
class TestFileNames : public QObject
{
    Q_OBJECT

    static bool touch(const QByteArray &path)
    {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        return fd >= 0 && ::close(fd) == 0;
    }

private slots:
    void bytesComeBackAndReadAsTheyShould_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("/pics/a b.jpg") << QStringLiteral("/pics/a b.jpg");
        QTest::newRow("UTF-8") << QByteArray("/pics/\xc3\x85se.jpg") << QStringLiteral("/pics/\u00c5se.jpg");
        QTest::newRow("Latin-1") << QByteArray("/pics/\xc5se p\xe5 ferie.jpg") << QStringLiteral("/pics/\u00c5se p\u00e5 ferie.jpg");
        // Only the part that is not UTF-8 reads as Latin-1; the folder above keeps its letters.
        QTest::newRow("UTF-8 folder, Latin-1 file") << QByteArray("/\xc3\xa6/\xe6.jpg") << QStringLiteral("/\u00e6/\u00e6.jpg");
        QTest::newRow("overlong slash") << QByteArray("/a\xc0\xaf" "b") << QStringLiteral("/a\u00c0\u00afb");
        QTest::newRow("encoded surrogate") << QByteArray("/\xed\xa0\x80") << QStringLiteral("/\u00ed\u00a0\u0080");
        QTest::newRow("cut sequence at the end") << QByteArray("/x\xe2\x82") << QStringLiteral("/x\u00e2\u0082");
        QTest::newRow("four bytes") << QByteArray("/\xf0\x9f\x93\xb7.png") << QStringLiteral("/\U0001F4F7.png");
    }
    void bytesComeBackAndReadAsTheyShould()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString path = FileNames::fromNative(bytes);
        QCOMPARE(FileNames::toNative(path), bytes);
        QCOMPARE(FileNames::shown(path), shown);
        QUrl url;
        url.setPath(QString::fromLatin1(bytes.toPercentEncoding("/")), QUrl::TolerantMode);
        url.setScheme(QStringLiteral("file"));
        QCOMPARE(FileNames::toNative(FileNames::fromUrl(url)), bytes);
    }

    // Every entry of a folder is found, whatever its name; what cannot be read or is not
    // there is told, not dropped.
    void theWalkFindsEveryFile()
    {
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        QVERIFY(::mkdir((root + "/sub").constData(), 0755) == 0);
        QVERIFY(::mkdir((root + "/shut").constData(), 0755) == 0);
        for (const char *name : {"/b.jpg", "/\xc5se.jpg", "/.hidden.png", "/sub/\xe6.png", "/shut/x.jpg"})
            QVERIFY(touch(root + name));
        QVERIFY(::symlink("..", (root + "/sub/up").constData()) == 0);   // a loop, not followed
        QVERIFY(::chmod((root + "/shut").constData(), 0) == 0);
        const bool rootCanReadAnything = ::access((root + "/shut").constData(), R_OK) == 0;

        const FileNames::Collected c = FileNames::collect({dir.path(), dir.filePath(QStringLiteral("gone.jpg"))});
        QStringList found;
        for (const QString &file : c.files)
            found << QString::fromLatin1(FileNames::toNative(file).mid(root.size()));
        QStringList expected;
        for (const char *name : {"/.hidden.png", "/b.jpg", "/sub/up", "/sub/\xe6.png", "/\xc5se.jpg"})
            expected << QString::fromLatin1(name);
        if (rootCanReadAnything)
            expected << QStringLiteral("/shut/x.jpg");
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
        QCOMPARE(c.problems.size(), rootCanReadAnything ? 1 : 2);
        QCOMPARE(c.problems.last().first, dir.filePath(QStringLiteral("gone.jpg")));
        QCOMPARE(c.problems.last().second, QStringLiteral("no such file or folder"));
        ::chmod((root + "/shut").constData(), 0755);
        // QTemporaryDir cannot see these names to remove them.
        ::unlink((root + "/\xc5se.jpg").constData());
        ::unlink((root + "/sub/\xe6.png").constData());
    }
};

QTEST_MAIN(TestFileNames)
#include "tst_filenames.moc"
