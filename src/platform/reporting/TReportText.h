#pragma once

#include <QString>
#include <QStringList>

// The text lines of a box as the before-print hook sees them: the template's lines (the
// tag first) until the hook clears them or adds its own. What the hook puts here is
// printed as it stands, as plain text; only text the hook left alone is read for tags.
class TReportText
{
public:
    explicit TReportText(QStringList lines) : m_lines(std::move(lines)) {}

    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    QString first() const { return m_lines.isEmpty() ? QString() : m_lines.first(); }

    void clear()
    {
        m_lines.clear();
        m_set = true;
    }
    // Adds a line; a text with line breaks adds one line for each.
    void add(const QString &text)
    {
        QString plain = text;
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        m_lines << plain.split(QLatin1Char('\n'));
        m_set = true;
    }
    // Whether the hook gave the box its content.
    bool contentSet() const { return m_set; }

private:
    QStringList m_lines;
    bool m_set = false;
};
