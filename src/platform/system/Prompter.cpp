/*
 * Gives TPrompter its virtual destructor, defined out of line.
 */
#include "platform/system/Prompter.h"

TPrompter::~TPrompter() = default;
