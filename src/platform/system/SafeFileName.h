#pragma once

#include <QSet>
#include <QString>

// Names for files the program writes from stored text (a picture dragged out of the window
// is a file named after the picture's stored file name). The stored text may come from
// anyone who can write into the database, and the file lands where the person drops it, so
// the name says honestly what the file is and cannot hide, run or replace anything:
//
// - the base is the last part of the stored name (either slash separates), before its
//   last dot;
// - Unicode format characters are dropped (with a right-to-left override, "Holiday<RLO>
//   gpj.desktop" shows as "Holidaypotksed.jpg" in a file manager); control characters
//   and line or paragraph separators become "_"; lone surrogates are dropped;
// - leading dots (a hidden file such as ".xsessionrc"), surrounding blanks and trailing
//   dots go;
// - a base that Windows keeps for a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, also
//   before a further dot and in any case) gets a leading "_";
// - the extension is always the given one: the stored picture's own type.
namespace SafeFileName {

// The cleaned base of `storedName`, perhaps empty.
QString cleanBase(const QString &storedName);

// Whether Windows reads `base` as a device name.
bool isDeviceName(const QString &base);

// The extension of a stored picture type ("JPG", ".png"): letters and digits only, at most
// 10, in lower case; "jpg" for anything else.
QString extensionOf(const QString &storedType);

// `cleanBase(storedName)` (or `fallbackBase` when nothing is left of it) + "." +
// `extension`, cut to fit 240 bytes of UTF-8, and made distinct from the names in `taken`
// (compared without case) as "x (2).jpg"; the name is added to `taken`. `extension` is
// letters and digits; `fallbackBase` is a clean base.
QString make(const QString &storedName, const QString &extension, const QString &fallbackBase,
             QSet<QString> &taken);

} // namespace SafeFileName
