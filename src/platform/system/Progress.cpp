/*
 * Gives TProgress its virtual destructor, defined out of line.
 */
#include "platform/system/Progress.h"

TProgress::~TProgress() = default;
