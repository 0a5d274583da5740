#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A SANE configuration of the test's own: only SANE's "test" backend, with two virtual
// devices "test:0" and "test:1" whose starting settings are `settings` (lines of
// test.conf, after small defaults: colour, 25 dpi, a 40 x 30 mm area, a colour pattern).
// SANE_CONFIG_DIR points at it while the object lives; SANE reads it when it is
// initialised, so make this before the scanner loads its source manager.
//
// SANE keeps the first configuration folder it was given for the whole process, so there
// is one folder per process: each configuration rewrites its files, which SANE reads
// again at its next initialisation (after every scanner has gone).
class SaneTestConfig
{
public:
    explicit SaneTestConfig(const QStringList &settings = {})
    {
        write(QStringLiteral("dll.conf"), {QStringLiteral("test")});
        QStringList lines{QStringLiteral("number_of_devices 2"),    QStringLiteral("mode Color"),
                          QStringLiteral("depth 8"),                QStringLiteral("resolution_min 1.0"),
                          QStringLiteral("resolution_max 1200.0"),  QStringLiteral("resolution_quant 1.0"),
                          QStringLiteral("resolution 25.0"),        QStringLiteral("test-picture \"Color pattern\""),
                          QStringLiteral("geometry_min 0.0"),       QStringLiteral("geometry_max 200.0"),
                          QStringLiteral("geometry_quant 1.0"),     QStringLiteral("tl_x 0.0"),
                          QStringLiteral("tl_y 0.0"),               QStringLiteral("br_x 40.0"),
                          QStringLiteral("br_y 30.0")};
        write(QStringLiteral("test.conf"), lines + settings);
        qputenv("SANE_CONFIG_DIR", folder().path().toLocal8Bit());
    }
    SaneTestConfig(const SaneTestConfig &) = delete;
    SaneTestConfig &operator=(const SaneTestConfig &) = delete;

    // The size of the test device's picture for an area in millimetres at `dpi`.
    static int pixels(double mm, int dpi) { return int(mm / 25.4 * dpi); }

private:
    void write(const QString &name, const QStringList &lines)
    {
        QFile file(folder().filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    static QTemporaryDir &folder()
    {
        static QTemporaryDir dir;
        return dir;
    }
};
