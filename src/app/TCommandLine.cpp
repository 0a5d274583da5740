#include "app/TCommandLine.h"

namespace {

// The text after the first occurrence of `keyword`, when the argument holds it.
bool valueAfter(const QString &argument, QLatin1String keyword, QString *value)
{
    const qsizetype at = argument.indexOf(keyword, 0, Qt::CaseSensitive);
    if (at < 0)
        return false;
    *value = argument.mid(at + keyword.size());
    return true;
}

} // namespace

TCommandLine TCommandLine::parse(const QStringList &arguments, const QString &programFolder)
{
    TCommandLine c;
    for (const QString &arg : arguments) {
        if (arg.contains(QLatin1String("slideshow"), Qt::CaseSensitive))
            c.slideshow = true;
        if (arg.contains(QLatin1String("fullscreen"), Qt::CaseSensitive))
            c.fullscreen = true;
        valueAfter(arg, QLatin1String("OpenDb:"), &c.openPath);
        valueAfter(arg, QLatin1String("CatInc:"), &c.includedCategories);
        valueAfter(arg, QLatin1String("CatExc:"), &c.excludedCategories);
        valueAfter(arg, QLatin1String("Sort:"), &c.sortName);
    }
#ifndef Q_OS_WIN
    // Command lines written for the program's CD use "\" between folders.
    c.openPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    if (c.openPath.startsWith(QLatin1Char('.'))) {
        QString folder = programFolder;
        while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
            folder.chop(1);
        c.openPath = folder + c.openPath.mid(1);
    }
    return c;
}

std::vector<std::pair<int, QString>> TCommandLine::parseCategoryList(const QString &list)
{
    std::vector<std::pair<int, QString>> items;
    QString rest = list;
    while (rest.contains(QLatin1Char(':'))) {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        const QString idText = rest.left(colon);
        qsizetype semicolon = rest.indexOf(QLatin1Char(';'), colon + 1);
        if (semicolon < 0)
            semicolon = rest.size();
        const QString name = rest.mid(colon + 1, semicolon - colon - 1);
        bool ok = false;
        const int id = idText.trimmed().toInt(&ok);
        if (ok)
            items.emplace_back(id, name);
        rest = rest.mid(semicolon + 1);
    }
    return items;
}
