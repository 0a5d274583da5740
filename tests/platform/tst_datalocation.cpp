/*
 * Checks the folder DataLocation::defaultDataFolder picks for six program folders built inside a
 * temporary folder. Each row creates its folder and applies one mark: placing it on PATH, putting
 * a CMakeCache.txt above it, or making it unwritable. It then expects Data/ either beside the
 * program or under the redirected data home.
 */
#include "platform/system/DataLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where the first picture database goes: beside a program that runs from a folder of its
// own, else in the user's data location, never among installed programs or in a build tree.
class TestDataLocation : public QObject
{
    Q_OBJECT

private slots:
    void theDataFolderGoesBesideOnlyAProgramsOwnFolder_data()
    {
        QTest::addColumn<QString>("programFolder");   // below the test's folder
        QTest::addColumn<QString>("mark");            // what makes the folder what it is
        QTest::addColumn<bool>("beside");

        QTest::newRow("a copied folder of its own") << "Family photos" << "" << true;
        QTest::newRow("a bin folder the user owns (~/.local/bin)") << "home/.local/bin" << "" << false;
        QTest::newRow("an sbin folder") << "opt/sbin" << "" << false;
        QTest::newRow("a folder of the command search path") << "tools" << "path" << false;
        QTest::newRow("a build tree") << "build/src/app" << "cmake" << false;
        QTest::newRow("a folder the user cannot write") << "locked" << "readonly" << false;
    }

    void theDataFolderGoesBesideOnlyAProgramsOwnFolder()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, mark);
        QFETCH(bool, beside);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(programFolder);
        QVERIFY(QDir().mkpath(program));
        // Redirecting the data home into the temporary folder lets the expected fallback path be
        // known exactly.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("share")).toUtf8());
        const QByteArray path = qgetenv("PATH");
        if (mark == QLatin1String("path"))
            qputenv("PATH", "/nonexistent:" + QFile::encodeName(program) + ":" + path);
        if (mark == QLatin1String("cmake"))
            QVERIFY(QFile(dir.filePath(QStringLiteral("build/CMakeCache.txt"))).open(QIODevice::WriteOnly));
        if (mark == QLatin1String("readonly"))
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

        const QString chosen = DataLocation::defaultDataFolder(program);

        // PATH and the permissions are restored before comparing, so a failed row leaves neither
        // changed.
        qputenv("PATH", path);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both expected paths end in a slash.
        const QString expected = beside ? QDir(program).filePath(QStringLiteral("Data/"))
                                        : dir.filePath(QStringLiteral("share/Kinscope/Data/"));
        QCOMPARE(chosen, expected);
    }
};

QTEST_MAIN(TestDataLocation)
#include "tst_datalocation.moc"
