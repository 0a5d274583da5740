// The six-per-page photo album of a whole catalogue into a PDF file, against decoding the
// same stored medium pictures alone.
//   bench_print_album FOLDER --make N   a catalogue of N pictures with 1024 x 768 medium copies
//   bench_print_album FOLDER print OUT  the album to OUT: time and peak memory
//   bench_print_album FOLDER decode     every stored medium picture decoded once: time
#include "BenchCatalogue.h"

#include "catalogue/TMainData.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/system/MemoryTuning.h"
#include "platform/system/Prompter.h"
#include "reports/TReportsData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>

namespace {

// A photograph-like 1024 x 768 picture: smooth shading with fine detail, so that its JPEG
// is of a camera picture's size rather than a flat colour's.
TRaster samplePicture()
{
    TRaster picture(1024, 768, TPixelFormat::Rgb24);
    for (int y = 0; y < 768; ++y) {
        uchar *row = picture.scanLine(y);
        for (int x = 0; x < 1024; ++x) {
            row[3 * x] = uchar(128 + 100 * std::sin(x / 37.0) * std::cos(y / 23.0));
            row[3 * x + 1] = uchar((x * 7 + y * 3 + ((x * y) % 17)) & 0xff);
            row[3 * x + 2] = uchar(128 + 90 * std::cos((x + y) / 51.0));
        }
    }
    return picture;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    MemoryTuning::keepFreedPictureMemory();
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_print_album FOLDER --make N | print OUT.pdf | decode\n");
        return 2;
    }
    const QString folder = QDir(args[0]).absolutePath() + QLatin1Char('/');
    if (args[1] == QLatin1String("--make") && args.size() > 2) {
        const TRaster picture = samplePicture();
        BenchCatalogue::make(folder, args[2].toInt(), 0, 0,
                             PictureStorage::prepare(picture, QSize(1024, 768), QStringLiteral("jpg")));
        return 0;
    }
    TSilentPrompter prompter;
    TMainData data(prompter);
    if (!data.OpenDatabase(true, folder, true, false, {}, 0))
        return 1;
    const long before = BenchCatalogue::peakResidentKb();
    QElapsedTimer t;
    if (args[1] == QLatin1String("print") && args.size() > 2) {
        TReportsData reports(data);
        t.start();
        const int pages = reports.exportPdf(TReportsData::Report::PhotoAlbumn4per, args[2]);
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("pictures %d pages %d\n", data.fftbImages->recordCount(), pages);
        std::printf("print ms %.0f\n", ms);
        std::printf("peak growth MB %.1f\n", (BenchCatalogue::peakResidentKb() - before) / 1024.0);
        return 0;
    }
    if (args[1] == QLatin1String("decode")) {
        TTable *images = data.fftbImages;
        const int field = images->fieldByName(QStringLiteral("Pic_Med"))->index();
        t.start();
        for (int row = 0; row < images->rowCount(); ++row)
            TPictureCodecs::jpeg().decode(images->valueAt(row, field).toByteArray());
        std::printf("decode ms %.0f\n", t.nsecsElapsed() / 1e6);
        return 0;
    }
    return 2;
}
