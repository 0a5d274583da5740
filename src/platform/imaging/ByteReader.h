#pragma once

#include "platform/imaging/EImagingError.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>

// Reads a byte buffer without ever going past its end: a read beyond it throws
// EImagingError naming the format, so a truncated file is an error, never a crash.
class ByteReader
{
    Q_DECLARE_TR_FUNCTIONS(ByteReader)

public:
    ByteReader(const QByteArray &bytes, const char *format)
        : m_data(reinterpret_cast<const uint8_t *>(bytes.constData())), m_size(size_t(bytes.size())), m_format(format)
    {
    }
    ByteReader(const uint8_t *data, size_t size, const char *format) : m_data(data), m_size(size), m_format(format) {}

    size_t size() const { return m_size; }
    size_t pos() const { return m_pos; }
    size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    void seek(size_t pos)
    {
        if (pos > m_size)
            truncated();
        m_pos = pos;
    }
    void skip(size_t n) { seek(need(n) + n); }

    uint8_t u8()
    {
        const size_t p = need(1);
        ++m_pos;
        return m_data[p];
    }
    uint16_t u16le()
    {
        const size_t p = need(2);
        m_pos += 2;
        return uint16_t(m_data[p] | (m_data[p + 1] << 8));
    }
    uint32_t u32le()
    {
        const size_t p = need(4);
        m_pos += 4;
        return uint32_t(m_data[p]) | (uint32_t(m_data[p + 1]) << 8) | (uint32_t(m_data[p + 2]) << 16) |
               (uint32_t(m_data[p + 3]) << 24);
    }
    int32_t i32le() { return int32_t(u32le()); }
    // A pointer to the next n bytes, which the reader then passes.
    const uint8_t *take(size_t n)
    {
        const size_t p = need(n);
        m_pos += n;
        return m_data + p;
    }
    const uint8_t *data() const { return m_data; }

    [[noreturn]] void truncated() const
    {
        throw EImagingError(tr("The %1 file is truncated or damaged.").arg(tr(m_format)));
    }
    [[noreturn]] void fail(const QString &what) const
    {
        throw EImagingError(tr("Not a valid %1 file: %2").arg(tr(m_format), what));
    }

private:
    size_t need(size_t n) const
    {
        if (n > m_size - m_pos)
            truncated();
        return m_pos;
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    const char *m_format;
};

// Appends little-endian values to a byte array.
namespace ByteWriter {
inline void u8(QByteArray &out, uint8_t v) { out.append(char(v)); }
inline void u16le(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}
inline void u32le(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}
} // namespace ByteWriter
