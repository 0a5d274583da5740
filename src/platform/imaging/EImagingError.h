#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// A picture that cannot be decoded or encoded: malformed or truncated data, a header that
// lies, dimensions over the pixel budget, an unsupported variant. The message can be
// shown to the user as it stands.
class EImagingError : public std::runtime_error
{
public:
    explicit EImagingError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
