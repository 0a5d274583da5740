/*
 * Overwrites buffers that held secrets before they are released, and turns off core dumps and
 * same-user inspection of the process. The wipe overloads zero the bytes and then empty the
 * string; holdSecrets sets the process limits, and secretsHeld reads them back.
 */
#include "platform/system/SecretText.h"

#include <cstring>

#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif
#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {

// A write the compiler may not drop for the memory being freed right after.
void zero(void *data, size_t size)
{
    // Writing through volatile keeps each store from being dropped as dead.
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    while (size--)
        *p++ = 0;
}

} // namespace

namespace SecretText {

void wipe(QString &text)
{
    // A buffer that is not mutable (static text) or still shared with another string must not be
    // overwritten through this string.
    if (text.data_ptr().isMutable() && !text.data_ptr().isShared() && !text.isEmpty())
        zero(const_cast<QChar *>(text.constData()), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray &bytes)
{
    if (bytes.data_ptr().isMutable() && !bytes.data_ptr().isShared() && !bytes.isEmpty())
        zero(const_cast<char *>(bytes.constData()), size_t(bytes.size()));
    bytes.clear();
}

void wipe(char *text)
{
    if (text)
        zero(text, std::strlen(text));
}

void holdSecrets()
{
#if defined(Q_OS_LINUX)
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
#if defined(Q_OS_UNIX)
    // Setting both the soft and the hard limit to zero means the limit cannot be raised again.
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#endif
}

bool secretsHeld()
{
#if defined(Q_OS_LINUX)
    // A dumpable value of 0 is the state holdSecrets sets.
    return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
#else
    rlimit limit{};
    return ::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0;
#endif
}

} // namespace SecretText
