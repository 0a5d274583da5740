#pragma once

// What the fuzz targets share: reporting a broken promise, and reading structured values
// from libFuzzer's bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A broken promise: the process aborts, and libFuzzer keeps the input.
[[noreturn]] inline void finding(const char *target, const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "fuzz_%s: %s\n", target, what);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", qPrintable(detail));
    std::abort();
}

// The input read from the front: numbers, then text; past the end everything is 0 or empty.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    // The next `size` bytes (fewer at the end).
    QByteArray bytes(size_t size)
    {
        size = std::min(size, m_size - std::min(m_pos, m_size));
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(size));
        m_pos += size;
        return out;
    }
    // Text up to the next NUL byte (UTF-8, any bytes); the NUL is passed over.
    QString text()
    {
        const size_t start = std::min(m_pos, m_size);
        const void *nul = std::memchr(m_data + start, 0, m_size - start);
        const size_t end = nul ? size_t(static_cast<const uint8_t *>(nul) - m_data) : m_size;
        m_pos = end + 1;
        return QString::fromUtf8(reinterpret_cast<const char *>(m_data + start), qsizetype(end - start));
    }
    // Every remaining NUL-separated text.
    QStringList texts()
    {
        QStringList out;
        while (!atEnd())
            out << text();
        return out;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Whether `text` holds a character that would hide or reorder what is shown around it: a
// control or format character, a line or paragraph separator, a lone surrogate.
inline bool hasHiddenCharacter(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        } else if (c.isSurrogate()) {
            return true;
        }
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return false;
}
