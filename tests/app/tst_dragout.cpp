#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "pictures/TPictureAcquisitionPane.h"
#include "pictures/TPictureDragOut.h"
#include "pictures/TPictureListPane.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/widgets/TDBCtrlGrid.h"
#include "platform/widgets/TDBGrid.h"
#include "support/CatalogueCheck.h"
#include "support/TestImages.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>

// Dragging the selected pictures out of the window as files, with a runner standing in for
// the system's drag: it looks at the files while the drag runs and offers them to the
// window's own picture list.
class TestDragOut : public WindowTestCase
{
    Q_OBJECT

private:
    // One picture per stored file name, titled "P00", "P01" ... in that order, each a picture
    // of its own size; a name of null stores no full picture at all. `payloads` replaces the
    // stored full picture of the pictures it names by number.
    void openPictures(const QStringList &storedNames, const QHash<int, QByteArray> &payloads = {})
    {
        createDatabase([&](TMainData &data) {
            for (qsizetype i = 0; i < storedNames.size(); ++i) {
                TTable *images = data.fftbImages;
                if (storedNames[i].isNull()) {
                    images->insert();
                } else {
                    const QString path = m_dir->filePath(QStringLiteral("source%1.png").arg(i));
                    QVERIFY(TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))
                                                        ->encode(TestImages::colour(5 + int(i), 3))));
                    data.AddPictureFromFile(path, {});
                    images->edit();
                    images->fieldByName(QStringLiteral("Pic_Original_FileName"))->setAsString(storedNames[i]);
                    if (payloads.contains(int(i)))
                        images->fieldByName(QStringLiteral("Pic_Original"))->setAsBytes(payloads.value(int(i)));
                }
                images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
                images->post();
            }
        });
        openWindow(QSize(1000, 700));
        m_form->pictureList().applySortName(QStringLiteral("Title"));
    }

    TPictureDragOut *dragOut() const { return m_form->findChild<TPictureDragOut *>(); }

    // The stored full picture of each title, read from the database itself.
    QHash<QString, QByteArray> storedBytes()
    {
        QHash<QString, QByteArray> bytes;
        for (const QVariantList &row :
             CatalogueCheck::rows(*m_data, QStringLiteral("Images"), {QStringLiteral("Title"), QStringLiteral("Pic_Original")}))
            bytes.insert(row.value(0).toString(), row.value(1).toByteArray());
        return bytes;
    }

    void selectTitles(const QStringList &titles)
    {
        TDBGrid *grid = m_form->ui()->dbgPictures;
        // Highlighted where they are: moving to a picture would move the highlight with it.
        TTable *table = m_data->fftbImages;
        const int titleField = table->fieldByName(QStringLiteral("Title"))->index();
        QList<TBookmark> marks;
        for (const QString &name : titles) {
            int row = 0;
            while (row < table->rowCount() && table->valueAt(row, titleField).toString() != name)
                ++row;
            QVERIFY(row < table->rowCount());
            marks << table->bookmarkAt(row);
        }
        grid->selectBookmarks(marks);
    }

    // The centre of the table row showing `title`.
    QPoint rowCentre(const QString &title)
    {
        TDBGrid *grid = m_form->ui()->dbgPictures;
        TTable *images = m_data->fftbImages;
        const int titleField = images->fieldByName(QStringLiteral("Title"))->index();
        for (int row = 0; row < images->rowCount(); ++row)
            if (images->valueAt(row, titleField).toString() == title)
                return grid->visualRect(grid->model()->index(row, 0)).center();
        return {};
    }

    // Offers `mime` to the picture list as a drop; whether it was taken.
    bool offerToOwnList(const QMimeData *mime)
    {
        QWidget *target = m_form->ui()->pagesPicViews;
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return enter.isAccepted() || dropped.isAccepted();
    }

    // What the runner saw while the drag ran.
    struct Seen
    {
        int drags = 0;
        QList<QUrl> urls;
        QHash<QString, QByteArray> contents;   // file name -> bytes
        QString folder;
        QFile::Permissions folderPermissions;
        bool draggingOut = false;
        bool ownListTookThem = true;
        Qt::DropActions actions;
    };
    // Whether the stand-in for Qt's drag manager deletes the drag object as soon as the
    // drag ends, or keeps it (in `lastDrag`) as X11 does while another program reads.
    bool deleteDragAtOnce = true;
    QPointer<QDrag> lastDrag;
    void installRunner(Seen &seen)
    {
        dragOut()->setRunner([this, &seen](QDrag &drag, Qt::DropActions actions) {
            ++seen.drags;
            seen.urls = drag.mimeData()->urls();
            seen.actions = actions;
            for (const QUrl &url : std::as_const(seen.urls)) {
                QFile file(url.toLocalFile());
                if (file.open(QIODevice::ReadOnly))
                    seen.contents.insert(QFileInfo(file).fileName(), file.readAll());
                seen.folder = QFileInfo(url.toLocalFile()).absolutePath();
            }
            seen.folderPermissions = QFileInfo(seen.folder).permissions();
            seen.draggingOut = m_form->findChild<TPictureAcquisitionPane *>()->DraggingOut;
            seen.ownListTookThem = offerToOwnList(drag.mimeData());
            // Qt's drag manager deletes the drag object once the drop target is done.
            if (deleteDragAtOnce)
                delete &drag;
            else
                lastDrag = &drag;
            return Qt::CopyAction;
        });
    }

    // A real press on `widget` at `at`, then a move of `distance` pixels to the right with
    // the button held, then the release.
    static void pressAndMove(QWidget *widget, QPoint at, int distance)
    {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(widget, at + QPoint(distance / 2, 0));
        QTest::mouseMove(widget, at + QPoint(distance, 0));
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at + QPoint(distance, 0));
    }

private slots:
    void selectedPicturesAreDraggedAsTheirStoredBytes()
    {
        openPictures({"A.png", "B.png", "C.png"});
        Seen seen;
        installRunner(seen);
        selectTitles({"P00", "P02"});
        QWidget *viewport = m_form->ui()->dbgPictures->viewport();
        const int far = QApplication::startDragDistance() + 4;

        // A move within the drag distance drags nothing.
        pressAndMove(viewport, rowCentre(QStringLiteral("P02")), QApplication::startDragDistance() - 1);
        QCOMPARE(seen.drags, 0);

        selectTitles({"P00", "P02"});
        pressAndMove(viewport, rowCentre(QStringLiteral("P02")), far);
        QCOMPARE(seen.drags, 1);
        QCOMPARE(seen.actions, Qt::DropActions(Qt::CopyAction));
        QCOMPARE(seen.urls.size(), 2);
        // In the selection's order, named after the stored file names.
        QCOMPARE(QFileInfo(seen.urls[0].toLocalFile()).fileName(), QStringLiteral("A.png"));
        QCOMPARE(QFileInfo(seen.urls[1].toLocalFile()).fileName(), QStringLiteral("C.png"));
        const QHash<QString, QByteArray> stored = storedBytes();
        QVERIFY(!stored.value(QStringLiteral("P00")).isEmpty());
        QCOMPARE(seen.contents.value(QStringLiteral("A.png")), stored.value(QStringLiteral("P00")));
        QCOMPARE(seen.contents.value(QStringLiteral("C.png")), stored.value(QStringLiteral("P02")));
        // A fresh folder of the drag's own, open to its owner only.
        QVERIFY(seen.folder.startsWith(QDir::tempPath()));
        QCOMPARE(seen.folderPermissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        // The window's own list refuses the pictures while they are dragged out.
        QVERIFY(seen.draggingOut);
        QVERIFY(!seen.ownListTookThem);
        QCOMPARE(storedBytes().size(), 3);

        // Afterwards the files and the folder are gone, the flag is down, and the window's
        // list takes dropped files again.
        for (const QUrl &url : std::as_const(seen.urls))
            QVERIFY(!QFileInfo::exists(url.toLocalFile()));
        QVERIFY(!QFileInfo::exists(seen.folder));
        QVERIFY(!m_form->findChild<TPictureAcquisitionPane *>()->DraggingOut);
        QVERIFY(QFileInfo::exists(QDir::tempPath()));
        // The release that ended the drag changed nothing.
        QCOMPARE(m_form->ui()->dbgPictures->selectedCount(), 2);

        // Each drag has a folder of its own.
        const QString firstFolder = seen.folder;
        pressAndMove(viewport, rowCentre(QStringLiteral("P00")), far);
        QCOMPARE(seen.drags, 2);
        QVERIFY(seen.folder != firstFolder);
        QVERIFY(!QFileInfo::exists(seen.folder));
    }

    void aPressOnAnUnselectedPictureDragsThatPicture()
    {
        openPictures({"A.png", "B.png", "C.png"});
        Seen seen;
        installRunner(seen);
        selectTitles({"P00"});
        pressAndMove(m_form->ui()->dbgPictures->viewport(), rowCentre(QStringLiteral("P01")),
                     QApplication::startDragDistance() + 4);
        QCOMPARE(seen.drags, 1);
        QCOMPARE(seen.urls.size(), 1);
        QCOMPARE(seen.contents.value(QStringLiteral("B.png")), storedBytes().value(QStringLiteral("P01")));
    }

    void hostileStoredNamesStayInTheFolder()
    {
        // P06 has no stored full picture and is left out.
        openPictures({"../../x.jpg", "a/b.jpg", "a\\b.jpg", "", "..", "same.jpg", QString(), "same.jpg",
                      "SAME.jpg", "/etc/passwd", "tab\there.png"});
        Seen seen;
        installRunner(seen);
        QStringList all;
        for (int i = 0; i <= 10; ++i)
            all << QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
        selectTitles(all);
        pressAndMove(m_form->ui()->dbgPictures->viewport(), rowCentre(QStringLiteral("P01")),
                     QApplication::startDragDistance() + 4);
        QCOMPARE(seen.drags, 1);
        QStringList names;
        for (const QUrl &url : std::as_const(seen.urls)) {
            const QFileInfo info(url.toLocalFile());
            QCOMPARE(info.absolutePath(), seen.folder);
            names << info.fileName();
        }
        QCOMPARE(names.size(), 10);
        const QHash<QString, QByteArray> stored = storedBytes();
        QHash<QString, qint32> ids;
        for (const QVariantList &row :
             CatalogueCheck::rows(*m_data, QStringLiteral("Images"), {QStringLiteral("Title"), QStringLiteral("Id")}))
            ids.insert(row.value(0).toString(), row.value(1).toInt());
        // Every file takes the extension of the stored type, here PNG.
        const QStringList expected{"x.png",
                                   "b.png",
                                   "b (2).png",
                                   QStringLiteral("Picture %1.png").arg(ids.value(QStringLiteral("P03"))),
                                   QStringLiteral("Picture %1.png").arg(ids.value(QStringLiteral("P04"))),
                                   "same.png",
                                   "same (2).png",
                                   "SAME (3).png",
                                   "passwd.png",
                                   "tab_here.png"};
        QCOMPARE(names, expected);
        const QStringList withPictures{"P00", "P01", "P02", "P03", "P04", "P05", "P07", "P08", "P09", "P10"};
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(seen.contents.value(expected[i]), stored.value(withPictures[i]));
        QVERIFY(!QFileInfo::exists(seen.folder));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Holiday 1998.jpg" << "jpg" << "Holiday 1998.jpg";
        QTest::newRow("the stored type's extension") << "Ann.JPG" << "png" << "Ann.png";
        QTest::newRow("type with a dot, in capitals") << "Ann" << ".TIF" << "Ann.tif";
        QTest::newRow("only the last extension goes") << "Ann.tar.gz" << "jpg" << "Ann.tar.jpg";
        QTest::newRow("Windows path") << "C:\\Photos\\Ann.jpg" << "jpg" << "Ann.jpg";
        QTest::newRow("trailing separator") << "a/" << "tif" << "Picture 12.tif";
        QTest::newRow("dot dot") << ".." << "" << "Picture 12.jpg";
        QTest::newRow("dot") << "." << "gif" << "Picture 12.gif";
        QTest::newRow("spaces only") << "   " << "png" << "Picture 12.png";
        QTest::newRow("odd type") << "" << "../x" << "Picture 12.jpg";
        QTest::newRow("control characters") << QStringLiteral("a\nb%1c\x7f.jpg").arg(QChar(0)) << "jpg" << "a_b_c_.jpg";
        // A right-to-left override makes "Holiday<RLO>gnp.desktop" look like "Holidaypotksed.png".
        QTest::newRow("right-to-left override") << QStringLiteral("Holiday\u202Egnp.desktop") << "png" << "Holidaygnp.png";
        QTest::newRow("other format characters") << QStringLiteral("a\u200Bb\u2066c\uFEFF.jpg") << "jpg" << "abc.jpg";
        QTest::newRow("next line, line and paragraph separators")
            << QStringLiteral("a\u0085b\u2028c\u2029d.jpg") << "jpg" << "a_b_c_d.jpg";
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b.jpg") << "jpg" << "ab.jpg";
        QTest::newRow("hidden file") << ".xsessionrc" << "jpg" << "xsessionrc.jpg";
        QTest::newRow("hidden picture") << "..  .hidden.png" << "png" << "hidden.png";
        QTest::newRow("nothing but a hidden name's dots") << "..." << "png" << "Picture 12.png";
        QTest::newRow("trailing dots and blanks") << "Ann .. .jpg" << "jpg" << "Ann.jpg";
        QTest::newRow("device name") << "CON" << "jpg" << "_CON.jpg";
        QTest::newRow("device name with an extension") << "con.txt" << "jpg" << "_con.jpg";
        QTest::newRow("device name before a further dot") << "Aux.tar.gz" << "png" << "_Aux.tar.png";
        QTest::newRow("device name with blanks") << "lpt9 .jpg" << "jpg" << "_lpt9.jpg";
        QTest::newRow("com ports") << "COM1.jpg" << "jpg" << "_COM1.jpg";
        QTest::newRow("not a device") << "COM10.jpg" << "jpg" << "COM10.jpg";
        QTest::newRow("device name inside") << "CONCERT.jpg" << "jpg" << "CONCERT.jpg";
        QTest::newRow("long name") << QString(300, QLatin1Char('n')) + QStringLiteral(".jpeg") << "jpg"
                                   << QString(236, QLatin1Char('n')) + QStringLiteral(".jpg");
    }

    void fileNames()
    {
        QFETCH(QString, stored);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        QSet<QString> taken;
        QCOMPARE(TPictureDragOut::FileNameFor(stored, 12, type, taken), expected);
        QVERIFY(taken.contains(expected.toLower()));
    }

    // Bytes that are not a picture of the stored type (a launcher stored as a PNG) are never
    // written: the picture is left out and the person is told which one.
    void aPictureWhoseBytesAreNotItsTypeIsLeftOut()
    {
        const QByteArray launcher("[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/owned'\n");
        const QByteArray jpeg = TPictureCodecs::jpeg().encode(TestImages::colour(4, 4));
        openPictures({"A.png", QStringLiteral("Holiday\u202Egnp.desktop"), "C.png"}, {{1, launcher}, {2, jpeg}});
        Seen seen;
        installRunner(seen);
        selectTitles({"P00", "P01", "P02"});
        m_prompter.shown.clear();
        pressAndMove(m_form->ui()->dbgPictures->viewport(), rowCentre(QStringLiteral("P00")),
                     QApplication::startDragDistance() + 4);
        QCOMPARE(seen.drags, 1);
        QCOMPARE(seen.contents.keys(), QStringList{QStringLiteral("A.png")});
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY2(m_prompter.shown.first().contains(QStringLiteral("Holidaygnp.png, C.png")), qPrintable(m_prompter.shown.first()));
        QVERIFY(!QFileInfo::exists(seen.folder));

        // With nothing left to drag there is no drag, only the message.
        selectTitles({"P01"});
        m_prompter.shown.clear();
        pressAndMove(m_form->ui()->dbgPictures->viewport(), rowCentre(QStringLiteral("P01")),
                     QApplication::startDragDistance() + 4);
        QCOMPARE(seen.drags, 1);
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY2(m_prompter.shown.first().contains(QStringLiteral("Holidaygnp.png")), qPrintable(m_prompter.shown.first()));
    }

    void aFileThatCannotBeWrittenStopsTheDrag()
    {
        openPictures({"A.png", "B.png"});
        Seen seen;
        installRunner(seen);
        selectTitles({"P00", "P01"});
        const QByteArray before = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_dir->filePath(QStringLiteral("missing/folder")).toLocal8Bit());
        m_prompter.shown.clear();
        pressAndMove(m_form->ui()->dbgPictures->viewport(), rowCentre(QStringLiteral("P00")),
                     QApplication::startDragDistance() + 4);
        if (before.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", before);
        QCOMPARE(seen.drags, 0);
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY2(m_prompter.shown.first().contains(QStringLiteral("temporary files")), qPrintable(m_prompter.shown.first()));
        // Nothing went to the current folder instead.
        QVERIFY(QDir::current().entryList({QStringLiteral("kinscope-drag-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
        QVERIFY(!m_form->findChild<TPictureAcquisitionPane *>()->DraggingOut);
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("missing"))));
    }

    void aThumbnailIsDraggedToo()
    {
        openPictures({"A.png", "B.png", "C.png"});
        Seen seen;
        installRunner(seen);
        m_form->pictureList().ShowPictureList(1);
        m_form->pictureList().LayoutThumbnailGrid();
        TDBCtrlGrid *grid = m_form->ui()->dbgCtrlPictures;
        QTRY_VERIFY(grid->viewport()->isVisible());
        selectTitles({});
        // The second panel of the first row.
        const int cell = m_form->pictureList().ThumbCellWidth;
        const QPoint at(cell + cell / 2, 10);
        QCOMPARE(grid->rowAt(at), 1);
        pressAndMove(grid->viewport(), at, QApplication::startDragDistance() + 4);
        QCOMPARE(seen.drags, 1);
        QCOMPARE(seen.urls.size(), 1);
        QCOMPARE(seen.contents.value(QStringLiteral("B.png")), storedBytes().value(QStringLiteral("P01")));
        QVERIFY(!seen.ownListTookThem);
    }
    // Another program may read the file list and the files after the drag has ended, as
    // long as Qt keeps the drag object: the files stay until the drag object goes.
    void theFilesOutliveTheDragUntilQtLetsItGo()
    {
        openPictures({"A.png", "B.png"});
        Seen seen;
        deleteDragAtOnce = false;
        installRunner(seen);
        selectTitles({"P01"});
        pressAndMove(m_form->ui()->dbgPictures->viewport(), rowCentre(QStringLiteral("P01")),
                     QApplication::startDragDistance() + 4);
        QCOMPARE(seen.drags, 1);
        QVERIFY(lastDrag);
        QCOMPARE(lastDrag->mimeData()->urls(), seen.urls);
        QFile file(seen.urls.value(0).toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), storedBytes().value(QStringLiteral("P01")));
        file.close();
        QVERIFY(!m_form->findChild<TPictureAcquisitionPane *>()->DraggingOut);
        delete lastDrag.data();
        deleteDragAtOnce = true;
        QVERIFY(!QFileInfo::exists(seen.urls.value(0).toLocalFile()));
        QVERIFY(!QFileInfo::exists(seen.folder));
    }
};

QTEST_MAIN(TestDragOut)
#include "tst_dragout.moc"
