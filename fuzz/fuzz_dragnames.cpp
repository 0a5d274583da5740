// A libFuzzer target: the names of files dragged out of the window, made from stored file
// names anyone with write access to the database chooses. Each input is a run of stored
// names (NUL-separated) named into one drag; every name must be one a file manager shows
// as it is and a file system takes: no hidden or separating characters, no leading dot, no
// device name, the given extension, at most 255 bytes, distinct from the others.
#include "FuzzInput.h"
#include "platform/system/SafeFileName.h"

#include <QSet>

namespace {

const char *const kTarget = "dragnames";

void check(const QString &name, const QString &stored, const QString &extension, const QSet<QString> &before)
{
    const auto fail = [&](const char *what) { finding(kTarget, what, stored + QStringLiteral(" -> ") + name); };
    if (name.isEmpty() || name.toUtf8().size() > 255)
        fail("a name is empty or longer than 255 bytes");
    if (hasHiddenCharacter(name))
        fail("a name holds a control, format or separator character or a lone surrogate");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        fail("a name holds a slash");
    if (name.startsWith(QLatin1Char('.')) || name.front().isSpace())
        fail("a name starts with a dot or a blank");
    if (!name.endsWith(QLatin1Char('.') + extension))
        fail("a name does not end in the stored type's extension");
    const QString base = name.chopped(extension.size() + 1);
    if (base.isEmpty() || base.endsWith(QLatin1Char('.')) || base.back().isSpace())
        fail("a name's base is empty or ends in a dot or a blank");
    if (SafeFileName::isDeviceName(base))
        fail("a name is a Windows device name");
    if (before.contains(name.toLower()))
        fail("a name is not distinct from an earlier one");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    static const QString extensions[] = {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("tiff"),
                                         QStringLiteral("bmp")};
    const QString &extension = extensions[input.byte() % 4];
    QSet<QString> taken;
    int n = 0;
    for (const QString &stored : input.texts()) {
        const QSet<QString> before = taken;
        const QString name = SafeFileName::make(stored, extension, QStringLiteral("Picture %1").arg(++n), taken);
        check(name, stored, extension, before);
        if (!taken.contains(name.toLower()) || taken.size() != before.size() + 1)
            finding(kTarget, "a name was not added to the names taken", name);
        // Cleaning is stable: a clean base comes back as it is.
        const QString base = SafeFileName::cleanBase(stored);
        if (!base.isEmpty() && SafeFileName::cleanBase(base + QStringLiteral(".x")) != base)
            finding(kTarget, "a clean base is cleaned again into something else", stored + QStringLiteral(" -> ") + base);
    }
    return 0;
}
