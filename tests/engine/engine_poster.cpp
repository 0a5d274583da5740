// Posts picture records into a local database until it is killed, printing the id of each
// record once Post has returned. The storage test kills it with SIGKILL at random moments.

#include "support/TestDb.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_poster FOLDER [KB]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int kb = argc > 2 ? std::atoi(argv[2]) : 64;
    const bool fresh = !QFileInfo::exists(TDatabase::localFilePath(folder));
    auto db = TestDb::openFolder(folder, false, fresh);
    TTable *images = db->table(QStringLiteral("Images"), QStringLiteral("ByID"));
    QByteArray picture(kb * 1024, 'x');
    for (int n = 0;; ++n) {
        picture[n % picture.size()] = char(n);
        images->append();
        images->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("post %1").arg(n));
        images->fieldByName(QStringLiteral("Pic_Original"))->setAsBytes(picture);
        images->post();
        std::printf("posted %d\n", images->fieldByName(QStringLiteral("Id"))->asInteger());
        std::fflush(stdout);
    }
}
