#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one error type of the data layer. Every failure of a backend, a cursor or a
// connection object reaches the caller as an EDatabaseError carrying a message that
// can be shown to the user as it stands.
class EDatabaseError : public std::exception
{
public:
    explicit EDatabaseError(QString message, QString detail = {})
        : m_message(std::move(message)), m_detail(std::move(detail)), m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    // What lies beneath a message that names only the step that failed; may be empty.
    const QString &detail() const noexcept { return m_detail; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_detail;
    QByteArray m_utf8;
};

// A record that someone else changed, in storage, since this program read it: the
// change is not written. `table` names the table.
class ERecordChanged : public EDatabaseError
{
public:
    ERecordChanged(QString message, QString table) : EDatabaseError(std::move(message)), m_table(std::move(table)) {}
    const QString &table() const noexcept { return m_table; }

private:
    QString m_table;
};

// A local database file that a program (another one, or this one on another connection)
// holds open: it cannot be locked for this connection.
class EDatabaseInUse : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// Abandons an operation without a message: a handler that already told the user why
// (or that asked and got No) throws this, and whoever reports errors stays silent.
class EAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation abandoned"; }
};
