#pragma once

#include <QString>
#include <QTest>

#include <concepts>
#include <exception>

// Checks that a call fails with the error the user is meant to see:
//
//     EXPECT_ERROR(EDatabaseError, QStringLiteral("Field 'EventId' must have a value"), history->post());
//     EXPECT_ERROR_CONTAINING(EDatabaseError, QLatin1String("read-only"), images->edit());
//
// The last argument is the call (it may be several statements). The test fails, at the
// line of the check, when the call returns normally or the error's message is not the one
// expected (is the expected text, or contains it); the test function then returns, as
// after QVERIFY. An error of another type escapes to QTest, which fails the test.
#define EXPECT_ERROR(ErrorType, message, ...)                                                                   \
    EXPECT_ERROR_MATCHING_(ErrorType, Whole, message, #__VA_ARGS__, __VA_ARGS__)
#define EXPECT_ERROR_CONTAINING(ErrorType, part, ...)                                                           \
    EXPECT_ERROR_MATCHING_(ErrorType, Part, part, #__VA_ARGS__, __VA_ARGS__)

#define EXPECT_ERROR_MATCHING_(ErrorType, match, expected, callText, ...)                                       \
    do {                                                                                                        \
        if (!ExpectError::check<ErrorType>([&] { __VA_ARGS__; }, callText, ExpectError::Match::match, expected, \
                                           __FILE__, __LINE__))                                                 \
            return;                                                                                             \
    } while (false)

namespace ExpectError {

enum class Match { Whole, Part };

template <typename E>
QString messageOf(const E &error)
{
    if constexpr (requires { { error.message() } -> std::convertible_to<QString>; })
        return error.message();
    else
        return QString::fromUtf8(error.what());
}

// Runs `call` and reports to QTest, at file:line, whether it threw E with the expected
// message. Returns whether it did.
template <typename E, typename Call>
bool check(Call &&call, const char *callText, Match match, const QString &expected, const char *file, int line)
{
    try {
        call();
    } catch (const E &error) {
        const QString message = messageOf(error);
        if (match == Match::Whole)
            return QTest::qCompare(message, expected, "error message", "expected message", file, line);
        const QString description =
            QStringLiteral("\"%1\" is not part of the error message \"%2\"").arg(expected, message);
        return QTest::qVerify(message.contains(expected), "error message contains the expected text",
                              qPrintable(description), file, line);
    }
    QTest::qFail(qPrintable(QStringLiteral("%1 gave no error").arg(QLatin1String(callText))), file, line);
    return false;
}

} // namespace ExpectError
