#pragma once

#include <QString>

#include <stdexcept>

// A report that cannot be written, printed or read back. The message can be shown to the
// person as it stands.
class EReportError : public std::runtime_error
{
public:
    explicit EReportError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
