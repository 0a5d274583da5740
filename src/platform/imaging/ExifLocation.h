#pragma once

#include <QByteArray>

// Location data in a JPEG file: the GPS directory of its EXIF block and XMP packets that
// name GPS properties. Everything else of the file is kept byte for byte.
namespace ExifLocation {

// The file without its location: the GPS directory's entries and values are overwritten
// with zeros and the pointer to it is taken out of the first directory, in place, so
// the other EXIF data (orientation, camera date, maker notes) stays where it was; an XMP
// packet that holds GPS properties is dropped whole, as is an EXIF block too damaged to
// edit safely. A file that is not a JPEG, or holds no location, comes back unchanged;
// `changed` says which.
QByteArray withoutLocation(const QByteArray &file, bool *changed = nullptr);

// Whether the file holds location data that withoutLocation removes.
bool hasLocation(const QByteArray &file);

} // namespace ExifLocation
