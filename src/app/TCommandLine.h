#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The program's command line. Each argument is searched for each keyword anywhere in it,
// case-sensitively, so "/slideshow", "-slideshow" and "C:\slideshow\" all set the
// slideshow flag. A keyword with a value takes the rest of the argument after its first
// occurrence; a later argument replaces an earlier value.
struct TCommandLine
{
    bool slideshow = false;
    bool fullscreen = false;
    QString openPath;             // after "OpenDb:"; a leading "." is the program's folder
    QString includedCategories;   // after "CatInc:"
    QString excludedCategories;   // after "CatExc:"
    QString sortName;             // after "Sort:"

    static TCommandLine parse(const QStringList &arguments, const QString &programFolder);

    // The items of a category list "3:Family;5:Trips;" (the last ";" may be missing) as
    // (id, name) pairs; an item whose id is not a decimal number is skipped.
    static std::vector<std::pair<int, QString>> parseCategoryList(const QString &list);
};
