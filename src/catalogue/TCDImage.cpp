/*
 * Builds the files of a CD image folder other than its database. Switches composes the start
 * options once, and both the Windows autorun file and the shell start script use it, so the disc
 * starts the same way on either desktop. WriteStartFiles writes those two files and the note
 * through writeFile, and CopyProgram puts the program beside them. TakenNames and DefaultFolder
 * help choose a folder where nothing already there is replaced. A start file that cannot be
 * written throws std::runtime_error, while CopyProgram returns its failure as text.
 */
#include "catalogue/TCDImage.h"

#include "catalogue/TWebAlbum.h"
#include "engine/TDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves an earlier file of that name as it was. The error text names the path in native
// separators.
void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions extra = {})
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            TCDImage::tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
    // Extra permissions are added to whatever the new file was given (the start script gets its
    // execute bits here); an empty set leaves them as they are.
    if (extra.toInt() != 0)
        QFile::setPermissions(path, QFile::permissions(path) | extra);
}

} // namespace

QString TCDImage::LocalDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString TCDImage::DefaultFolder(const QString &localData, const QString &programFolder)
{
    // The number goes straight onto the name with no separator: if "CD_Image" and "CD_Image1" both
    // exist, the loop returns "CD_Image2".
    const QString base = QDir(localData.isEmpty() ? programFolder : localData).filePath(QStringLiteral("Kinscope/CD_Image"));
    QString candidate = base;
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = base + QString::number(n);
    return QDir::toNativeSeparators(candidate);
}

QString TCDImage::CategoriesText(const QList<TCatRec> &categories)
{
    QString text;
    // An empty list gives empty text, and Switches then leaves that category switch out.
    for (const TCatRec &category : categories)
        text += QString::number(category.id) + QStringLiteral(":;");
    return text;
}

QString TCDImage::Switches(const Startup &startup, const QString &openDb)
{
    QString c;
    if (startup.slideshow)
        c += QStringLiteral(" /slideshow");
    if (startup.fullscreen)
        c += QStringLiteral(" /fullscreen");
    // The database switch is always written; its value is the caller's folder prefix, ".\\" for
    // autorun.inf and "./" for the script.
    c += QStringLiteral(" /OpenDb:") + openDb;
    // Category switches go along only when selectedCategories is set, and each only when its list
    // has at least one id.
    if (startup.selectedCategories) {
        if (const QString included = CategoriesText(startup.included); !included.isEmpty())
            c += QStringLiteral(" /CatInc:") + included;
        if (const QString excluded = CategoriesText(startup.excluded); !excluded.isEmpty())
            c += QStringLiteral(" /CatExc:") + excluded;
    }
    // Only the three sort names are written, whatever the caller holds.
    static const QStringList names{QStringLiteral("Date"), QStringLiteral("Title"), QStringLiteral("Submitted")};
    // Any other sort name, including an empty one, still writes the switch, as "/Sort:" with
    // nothing after it.
    c += QStringLiteral(" /Sort:") + (names.contains(startup.sortName) ? startup.sortName : QString());
    return c;
}

QByteArray TCDImage::AutorunText(const Startup &startup)
{
    const QString open = QStringLiteral("OPEN=Kinscope.EXE") + Switches(startup, QStringLiteral(".\\"));
    return QByteArrayLiteral("[autorun]\r\n") + open.toLatin1() + QByteArrayLiteral("\r\n");
}

QByteArray TCDImage::StartScriptText(const Startup &startup)
{
    // "./" is the program's own folder wherever the disc is mounted. Each switch is quoted:
    // ";" ends a shell command.
    QByteArray words;
    // Every switch starts with a space, so splitting on spaces and skipping empty parts yields one
    // switch per word; "/OpenDb:./" becomes " '/OpenDb:./'". The script changes to its own folder
    // first, so "./" resolves beside it, and "$@" appends the script's own arguments after the
    // built switches.
    for (const QString &word : Switches(startup, QStringLiteral("./")).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words += " '" + word.toLatin1() + '\'';
    return QByteArrayLiteral("#!/bin/sh\n"
                             "# Starts Kinscope from this folder (a disc, a stick or a copy), as autorun.inf does on Windows.\n"
                             "# LINUX.txt says what the computer needs.\n"
                             "cd -- \"$(dirname -- \"$0\")\" || exit 1\n"
                             "exec ./Kinscope.exe") +
           words + QByteArrayLiteral(" \"$@\"\n");
}

QByteArray TCDImage::LinuxNoteText()
{
    // The note is translatable and is written as UTF-8.
    return tr("Kinscope on a Linux desktop\n"
              "==========================\n"
              "\n"
              "Open a terminal in this folder and run:  sh Kinscope.sh\n"
              "(or double-click Kinscope.sh and choose Run).\n"
              "\n"
              "Kinscope.exe is the Kinscope program for 64-bit Linux (x86-64). The computer needs these\n"
              "libraries, which Debian 12, Ubuntu 23.04 and later install with the package names given:\n"
              "\n"
              "  Qt 6 Widgets, Gui, Core, Concurrent, PrintSupport  libqt6widgets6 libqt6gui6 libqt6concurrent6\n"
              "                                                     libqt6printsupport6\n"
              "  SQLite 3                                           libsqlite3-0\n"
              "  PostgreSQL client                                  libpq5\n"
              "  JPEG, PNG, TIFF, EXIF                              libjpeg62-turbo libpng16-16 libtiff6 libexif12\n"
              "  ICU                                                libicu72\n"
              "  SANE scanner access                                libsane1\n"
              "  Passwords in the keyring                           libqt6keychain1\n"
              "\n"
              "On Debian or Ubuntu:\n"
              "  sudo apt install libqt6widgets6 libqt6concurrent6 libqt6printsupport6 libsqlite3-0 libpq5 \\\n"
              "       libjpeg62-turbo libpng16-16 libtiff6 libexif12 libsane1 libqt6keychain1\n"
              "\n"
              "The pictures open read-only from the disc; nothing is written to it.\n")
        .toUtf8();
}

QString TCDImage::CopyProgram(const QString &folder, const QString &programFile)
{
    const QString program = QDir(folder).filePath(QLatin1String(kProgramName));
    // QFile::copy does not overwrite an existing file, so any program already there is removed
    // first; if it cannot be removed, the copy fails and its error is what gets returned.
    if (QFileInfo::exists(program))
        QFile::remove(program);
    QFile source(programFile);
    if (!source.copy(program))
        return tr("The program could not be copied to %1: %2").arg(QDir::toNativeSeparators(program), source.errorString());
    // Execute bits for owner, group and others let the start script's exec run the copied program;
    // an empty return means success.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return QString();
}

void TCDImage::WriteStartFiles(const QString &folder, const Startup &startup)
{
    const QDir dir(folder);
    // Whoever reads the disc may read its database (a new database is its owner's alone).
    const QString database = dir.filePath(QStringLiteral("Images.FFD"));
    // The permissions are only widened when the database is already there; the start files are
    // written either way.
    if (QFileInfo::exists(database))
        QFile::setPermissions(database, QFile::permissions(database) | QFile::ReadGroup | QFile::ReadOther);
    writeFile(dir.filePath(QLatin1String(kAutorunName)), AutorunText(startup));
    writeFile(dir.filePath(QLatin1String(kStartScriptName)), StartScriptText(startup),
              QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    writeFile(dir.filePath(QLatin1String(kLinuxNoteName)), LinuxNoteText());
}

QStringList TCDImage::TakenNames(const QString &folder)
{
    QStringList taken;
    const QDir dir(folder);
    for (const char *name : {TDatabase::kLocalFileName, kAutorunName, kProgramName, kStartScriptName, kLinuxNoteName,
                             TWebAlbum::kIndexName, TWebAlbum::kFolderName}) {
        // QFileInfo::exists follows links and is false for a link whose target is gone, but such a
        // link still holds the name, so links are checked separately.
        if (QFileInfo(dir.filePath(QLatin1String(name))).exists() || QFileInfo(dir.filePath(QLatin1String(name))).isSymLink())
            taken << QLatin1String(name);
    }
    return taken;
}
