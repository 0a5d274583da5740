#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QUrl;

// File names as the system holds them: bytes. A name need not be valid UTF-8 (archives
// copied from older systems carry Latin-1 names such as "\xc5se p\xe5 ferie.jpg"), and
// Qt's own file classes decode such a name with replacement characters, so the file can
// neither be listed nor opened through them.
//
// Inside the program a path is a QString in which every byte that is not part of valid
// UTF-8 is kept as one lone surrogate, U+DC80 to U+DCFF, so the exact bytes come back
// for opening (`toNative`). What a person reads and what the catalogue stores is the
// `shown` form: each part of the path as UTF-8 where it is valid, else its bytes read as
// Latin-1.
namespace FileNames {

QString fromNative(const QByteArray &bytes);
QByteArray toNative(const QString &path);
QString shown(const QString &path);
// The path of a local file URL, from its bytes.
QString fromUrl(const QUrl &url);

// Whether something (a file, a folder, a link, even a broken one) has that name.
bool exists(const QString &path);
// Whether the path names a folder, following a link.
bool isFolder(const QString &path);

// The device and inode of the file the path names (following a link), telling two
// names of one file apart from two files; empty when there is no such file.
QByteArray identity(const QString &path);

struct Collected
{
    QStringList files;
    // A path that was named and is not there, or a folder that could not be read, with
    // the reason as a sentence.
    QList<std::pair<QString, QString>> problems;
};
// The files named, and every file under the folders named (recursively, in name order,
// hidden ones too). Anything that is not a folder counts as a file, so that whoever adds
// them accounts for each; links to folders inside a folder are not followed, so a loop
// of links cannot trap the walk.
Collected collect(const QStringList &paths);

} // namespace FileNames
