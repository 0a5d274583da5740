#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the command-line companion as a script would and collects what it said.
struct CliRun
{
    int code;
    QString out, err;

    static CliRun run(const QString &program, const QStringList &args, int timeoutMs = 120000)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(timeoutMs))
            return {-1, {}, QStringLiteral("timed out")};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
    }
};
