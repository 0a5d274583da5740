// A libFuzzer target: the program's command line (a CD's start command is written by
// whoever made the CD). Each input is a run of NUL-separated arguments. Reading them
// never fails; each category list read from them gives items whose names hold no ";",
// and writing the items back as a list reads back as the same items.
#include "FuzzInput.h"
#include "app/TCommandLine.h"

namespace {

const char *const kTarget = "commandline";

void checkList(const QString &list)
{
    const auto items = TCommandLine::parseCategoryList(list);
    QString written;
    for (const auto &[id, name] : items) {
        if (id < 0)
            finding(kTarget, "a category id is negative", list);
        if (name.contains(QLatin1Char(';')))
            finding(kTarget, "a category name holds the separator", list);
        written += QStringLiteral("%1:%2;").arg(id).arg(name);
    }
    if (TCommandLine::parseCategoryList(written) != items)
        finding(kTarget, "a list written from the items reads back as other items", list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString folder = input.text();
    const QStringList arguments = input.texts();
    const TCommandLine c = TCommandLine::parse(arguments, folder);
    for (const QString &argument : arguments) {
        const QString word = argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1Char('-'))
                                 ? argument.mid(1)
                                 : argument;
        if ((word == QLatin1String("slideshow") && !c.slideshow) || (word == QLatin1String("fullscreen") && !c.fullscreen))
            finding(kTarget, "a flag given as a whole argument was not read", argument);
    }
    checkList(c.includedCategories);
    checkList(c.excludedCategories);
    // Lists straight from the input too, so that the fuzzer works on them directly.
    for (const QString &argument : arguments)
        checkList(argument);
    return 0;
}
