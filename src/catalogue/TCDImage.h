#pragma once

#include "catalogue/TCatRec.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QString>

// The files of a CD image folder besides its database: the program under the fixed name
// "Kinscope.exe", "autorun.inf" that starts it from the disc on Windows, and "Kinscope.sh"
// that starts it the same way on a Linux desktop, with a note of what that desktop needs.
class TCDImage
{
    Q_DECLARE_TR_FUNCTIONS(TCDImage)

public:
    static constexpr const char *kProgramName = "Kinscope.exe";
    static constexpr const char *kAutorunName = "autorun.inf";
    static constexpr const char *kStartScriptName = "Kinscope.sh";
    static constexpr const char *kLinuxNoteName = "LINUX.txt";

    // What the disc starts with.
    struct Startup
    {
        bool slideshow = true;
        bool fullscreen = true;
        bool selectedCategories = false;   // "Show": the category lists go along
        QList<TCatRec> included;
        QList<TCatRec> excluded;
        QString sortName;                  // "Date", "Title" or "Submitted"
    };

    // The folder proposed for a new image: "Kinscope/CD_Image" in the user's local
    // application-data folder (`localData`; the program's folder when that is empty),
    // else the first of "Kinscope/CD_Image1", "Kinscope/CD_Image2" ... beside it that
    // does not exist. (Numbered folders stay in the same place: a program's own folder
    // is seldom writable here.)
    static QString DefaultFolder(const QString &localData, const QString &programFolder);
    // The local application-data folder of the user (~/.local/share on Linux).
    static QString LocalDataFolder();
    // The names a CD image writes that `folder` holds already (its database, the start
    // files, the program, the web album): an image is only made where none is, so that
    // nothing of the person's is replaced.
    static QStringList TakenNames(const QString &folder);

    // A category list in the switch format, ids only: "3:;5:;". A description is never
    // written: it is text anyone may have typed, and could hold blanks, quotes or text
    // that reads as another switch.
    static QString CategoriesText(const QList<TCatRec> &categories);
    // The switches after the program's name, from fixed words and decimal ids only.
    static QString Switches(const Startup &startup, const QString &openDb);
    // "[autorun]" and the OPEN line, each ended by CR LF.
    static QByteArray AutorunText(const Startup &startup);
    static QByteArray StartScriptText(const Startup &startup);
    static QByteArray LinuxNoteText();

    // Copies the program into `folder` as "Kinscope.exe", replacing one there; returns an
    // empty text, or why it could not.
    static QString CopyProgram(const QString &folder, const QString &programFile);
    // Writes "autorun.inf", the start script and the note into `folder`; a file that
    // cannot be written throws std::runtime_error naming it.
    static void WriteStartFiles(const QString &folder, const Startup &startup);
};
