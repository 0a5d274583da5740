#pragma once

#include <QString>

// Where the family's first picture database goes when nothing else names one.
//
// A program that runs from a folder of its own, which its user owns and can write and
// which is neither a build tree nor a folder programs are installed into (a copied folder, a folder on a stick), keeps its "Data"
// folder beside itself, so that the folder carries the program and its pictures
// together. Any other program (one installed for all users, one on read-only media, one
// run from the folder it was built in, where a clean rebuild would take the pictures
// with it) keeps it in the user's data location for the program, such as
// ~/.local/share/Kinscope/Data.
namespace DataLocation {

// True when `folder` or a folder above it holds a CMakeCache.txt: the program was built
// there and runs from its build tree.
bool isBuildTree(const QString &folder);

// True when the folder belongs to the user running the program, who can write into it,
// on a mount that takes writes.
bool isOwnWritableFolder(const QString &folder);

// True for a bin or sbin folder and for a folder of the command search path (PATH):
// where installed programs live, even one the user owns (~/.local/bin) or root runs.
bool isInstalledProgramFolder(const QString &folder);

// The user's data location for the program, without a trailing separator.
QString userDataFolder();

// The default "Data" folder for a program in `programFolder`, with a trailing separator.
QString defaultDataFolder(const QString &programFolder);

} // namespace DataLocation
