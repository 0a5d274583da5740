#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The program's command line. A keyword counts only at the start of an argument, after at
// most one switch character ("/" or "-"), and case-sensitively: "/slideshow", "-slideshow"
// and "slideshow" set the slideshow flag, "/pics/slideshow/" and "/slideshow/pics" do
// not (a flag is the whole argument). A keyword with a value takes the rest of the
// argument; a later argument with the same keyword replaces the earlier value, and a
// keyword inside another argument's value counts for nothing.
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
    // (id, name) pairs. Items are separated by ";" and read one by one: text without a
    // colon is skipped, and text before a colon that is not a decimal id (digits that fit
    // an integer, blanks around them allowed) is passed over up to that colon, so "x:3:b" gives (3, "b")
    // and "1:a;;2;x:3:b" gives (1, "a") and (3, "b").
    static std::vector<std::pair<int, QString>> parseCategoryList(const QString &list);
};
