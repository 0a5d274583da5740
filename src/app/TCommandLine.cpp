#include "app/TCommandLine.h"

namespace {

// The argument without its switch character ("/" or "-"), if it has one.
QStringView withoutSwitch(const QString &argument)
{
    QStringView text(argument);
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('-')))
        text = text.mid(1);
    return text;
}

// The text after `keyword` when the argument starts with it.
bool valueAfter(const QString &argument, QLatin1String keyword, QString *value)
{
    const QStringView text = withoutSwitch(argument);
    if (!text.startsWith(keyword, Qt::CaseSensitive))
        return false;
    *value = text.mid(keyword.size()).toString();
    return true;
}

} // namespace

TCommandLine TCommandLine::parse(const QStringList &arguments, const QString &programFolder)
{
    TCommandLine c;
    for (const QString &arg : arguments) {
        const QStringView text = withoutSwitch(arg);
        if (text == QLatin1String("slideshow"))
            c.slideshow = true;
        if (text == QLatin1String("fullscreen"))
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
    // Each item is read on its own, so one that is malformed costs nothing but itself.
    std::vector<std::pair<int, QString>> items;
    for (QStringView item : QStringView(list).split(QLatin1Char(';'))) {
        // Text before the id (a stray word, the rest of a broken item) is passed over up to
        // each colon in turn, until a decimal id stands before one.
        for (qsizetype colon = item.indexOf(QLatin1Char(':')); colon >= 0; colon = item.indexOf(QLatin1Char(':'))) {
            const QStringView idText = item.left(colon).trimmed();
            bool ok = !idText.isEmpty();
            for (QChar c : idText)
                ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            const int id = ok ? idText.toInt(&ok) : 0;
            if (ok) {
                items.emplace_back(id, item.mid(colon + 1).toString());
                break;
            }
            item = item.mid(colon + 1);
        }
    }
    return items;
}
