/*
 * Converts system file names, which are byte strings, to QStrings and back, without losing any
 * bytes. Valid UTF-8 is decoded as usual, and each other byte is kept as the lone surrogate U+DC00
 * plus that byte, which toNative turns back into the same byte. The existence checks and the
 * recursive walk behind collect pass the byte form to the POSIX stat and directory calls, so names
 * that are not UTF-8 can still be listed and opened. The shown form exists only for display.
 */
#include "platform/system/FileNames.h"

#include <QCoreApplication>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace FileNames {

namespace {

// Only bytes 0x80 to 0xFF are ever escaped, because any byte below 0x80 decodes as ASCII, so
// escapes fall in U+DC80 to U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00;

// A byte kept as a lone surrogate: one of U+DC80 to U+DCFF not preceded by a high
// surrogate (a character past U+FFFF ends in such a low surrogate too).
bool isEscapeAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    // A preceding high surrogate makes this half of a real character beyond U+FFFF, not an escape.
    return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

bool hasEscape(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isEscapeAt(text, i))
            return true;
    return false;
}

// The length of the well-formed UTF-8 sequence at `at` (overlong forms, surrogates and
// code points past U+10FFFF are not), or 0; the code point goes to `codePoint`.
int sequenceAt(const QByteArray &bytes, qsizetype at, char32_t *codePoint)
{
    // The cast keeps bytes of 0x80 and above from comparing as negative.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t value = 0, least = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the name is not valid.
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, below 0x800, and is overlong; ED A0 80 decodes to
    // U+D800, a surrogate; both give 0.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

QString problemText(int error)
{
    // Missing names get their own wording; any other error number uses strerror, decoded from the
    // locale's encoding.
    if (error == ENOENT || error == ENOTDIR)
        return QCoreApplication::translate("FileNames", "no such file or folder");
    return QString::fromLocal8Bit(std::strerror(error));
}

void walk(const QString &folder, QStringList &files, QList<std::pair<QString, QString>> &problems)
{
    DIR *dir = ::opendir(toNative(folder).constData());
    if (!dir) {
        problems.append({folder, QCoreApplication::translate("FileNames", "the folder cannot be read: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)))});
        return;
    }
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString path = prefix + fromNative(QByteArray(entry->d_name));
        // A link reports DT_LNK, so a link to a folder lands in the file list and is not descended
        // into.
        bool folderEntry = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st{};
            // Some file systems leave d_type unknown; lstat, not stat, keeps links unfollowed here
            // too.
            folderEntry = ::lstat(toNative(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (folderEntry)
            walk(path, files, problems);
        else
            files << path;
    }
    ::closedir(dir);
}

} // namespace

QString fromNative(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        if (const int length = sequenceAt(bytes, at, &codePoint)) {
            text += QString::fromUcs4(&codePoint, 1);
            at += length;
        } else {
            // Every byte that starts no valid sequence is escaped alone, so byte 0xE5 becomes
            // U+DCE5 and decoding resumes at the next byte.
            text += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
        }
    }
    return text;
}

QByteArray toNative(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    // Text between escapes is encoded to UTF-8 in runs, and each escape writes back its single
    // byte: U+DCE5 gives 0xE5.
    qsizetype run = 0;   // where the text not yet written begins
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isEscapeAt(path, i))
            continue;
        bytes += QStringView(path).mid(run, i - run).toUtf8();
        bytes += char(path[i].unicode() - kEscapeBase);
        run = i + 1;
    }
    bytes += QStringView(path).mid(run).toUtf8();
    return bytes;
}

QString shown(const QString &path)
{
    if (!hasEscape(path))
        return path;
    // Each part is handled alone so that parts without escapes stay as decoded; in a part with an
    // escape, valid non-ASCII characters also appear as their UTF-8 bytes read as Latin-1.
    QStringList parts = path.split(QLatin1Char('/'));
    for (QString &part : parts)
        if (hasEscape(part))
            part = QString::fromLatin1(toNative(part));
    return parts.join(QLatin1Char('/'));
}

QString fromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString decoded = url.toLocalFile();
    // Without replacement characters the decoding lost nothing, so the URL's percent-decoded bytes
    // are only needed otherwise.
    if (!decoded.contains(QChar::ReplacementCharacter))
        return decoded;
    // The URL's path holds the name's bytes percent-encoded; toLocalFile decodes a name
    // that is not UTF-8 with replacement characters.
    return fromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool exists(const QString &path)
{
    struct stat st{};
    return ::lstat(toNative(path).constData(), &st) == 0;
}

bool isFolder(const QString &path)
{
    struct stat st{};
    return ::stat(toNative(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray identity(const QString &path)
{
    struct stat st{};
    if (::stat(toNative(path).constData(), &st) != 0)
        return {};
    // For example "2049:131073"; two paths with equal results name one file.
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

Collected collect(const QStringList &paths)
{
    Collected c;
    for (const QString &path : paths) {
        struct stat st{};
        const QByteArray native = toNative(path);
        // stat follows a link, so a link that was named directly and points to a folder is walked.
        if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            QStringList found;
            walk(path, found, c.problems);
            // Sorting happens per named folder, so the named paths keep their given order.
            found.sort();
            c.files << found;
        } else if (::lstat(native.constData(), &st) == 0) {
            c.files << path;
        } else {
            // errno still holds the reason from the failed lstat.
            c.problems.append({path, problemText(errno)});
        }
    }
    return c;
}

} // namespace FileNames
