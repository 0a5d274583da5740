#pragma once

#include <QString>

namespace TempFiles {
// The system's temporary folder, ending in a separator.
QString TempFolder();
// The full name of a new, empty file in the temporary folder whose name begins with
// "kns", created by the system so that no other caller gets the same name. Throws
// std::runtime_error when it cannot be created.
QString TempFileName();
} // namespace TempFiles
