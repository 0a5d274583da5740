#include "platform/system/SafeFileName.h"

namespace {

// Room for " (NNN)" in a name of at most 255 bytes, the usual file system limit.
constexpr qsizetype kMaxNameBytes = 240;

bool isBlank(char32_t c)
{
    return c == U' ' || QChar::category(c) == QChar::Separator_Space;
}

// Drops format characters and lone surrogates; control characters, line and paragraph
// separators and the slashes become '_'.
QString withoutHiddenCharacters(const QString &name)
{
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, name.at(i + 1));
            ++i;
        } else if (c.isSurrogate()) {
            continue;
        }
        switch (QChar::category(code)) {
        case QChar::Other_Format:
            continue;
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            clean += QLatin1Char('_');
            continue;
        default:
            break;
        }
        if (code == U'/' || code == U'\\')
            clean += QLatin1Char('_');
        else
            clean += QString::fromUcs4(&code, 1);
    }
    return clean;
}

// Cuts `base` until base + "." + extension fits the limit; never splits a character.
QString bounded(QString base, const QString &extension)
{
    const qsizetype extensionBytes = extension.toUtf8().size() + 1;
    while (!base.isEmpty() && base.toUtf8().size() + extensionBytes > kMaxNameBytes)
        base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    // A cut may leave blanks or dots at the end.
    while (!base.isEmpty() && (base.back() == QLatin1Char('.') || isBlank(base.back().unicode())))
        base.chop(1);
    return base;
}

} // namespace

namespace SafeFileName {

QString extensionOf(const QString &storedType)
{
    QString ext = storedType.trimmed();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    bool plain = !ext.isEmpty() && ext.size() <= 10;
    for (QChar c : std::as_const(ext))
        plain = plain && c.unicode() < 0x80 && c.isLetterOrNumber();
    return plain ? ext.toLower() : QStringLiteral("jpg");
}

QString cleanBase(const QString &storedName)
{
    // The names come from any system: a Windows path's backslashes separate too.
    QString name = storedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = withoutHiddenCharacters(name.section(QLatin1Char('/'), -1));
    // No hidden file, and nothing around the name that a file manager would not show.
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || isBlank(name.at(start).unicode())))
        ++start;
    name = name.mid(start);
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || isBlank(name.back().unicode())))
        name.chop(1);
    if (isDeviceName(name))
        name.prepend(QLatin1Char('_'));
    return name;
}

bool isDeviceName(const QString &base)
{
    // "CON.tar" and "con " name the device too.
    QString stem = base.section(QLatin1Char('.'), 0, 0).toUpper();
    while (!stem.isEmpty() && isBlank(stem.back().unicode()))
        stem.chop(1);
    static const QSet<QString> devices = [] {
        QSet<QString> names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                            QStringLiteral("NUL")};
        for (int n = 1; n <= 9; ++n) {
            names.insert(QStringLiteral("COM%1").arg(n));
            names.insert(QStringLiteral("LPT%1").arg(n));
        }
        return names;
    }();
    return devices.contains(stem);
}

QString make(const QString &storedName, const QString &extension, const QString &fallbackBase, QSet<QString> &taken)
{
    QString base = bounded(cleanBase(storedName), extension);
    if (base.isEmpty())
        base = fallbackBase;
    const QString suffix = QLatin1Char('.') + extension;
    QString unique = base + suffix;
    for (int n = 2; taken.contains(unique.toLower()); ++n)
        unique = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    taken.insert(unique.toLower());
    return unique;
}

} // namespace SafeFileName
