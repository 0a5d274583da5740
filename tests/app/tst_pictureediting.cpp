/*
 * Drives picture edits through the main window's Image menu and checks three things: what the
 * viewer shows, what stays pending in the images table, and what ends up stored. Each test builds
 * a fresh database from a small picture, opens the window and triggers menu actions or toolbar
 * buttons as a person would. An edit puts the current record in edit state and leaves the turned
 * or filtered picture pending. Save writes it to Pic_Original and Cancel drops it. Pixel checks go
 * through rowsOf, which lists colours row by row so a rotation or flip can be read as a sequence
 * of the letters A to H.
 */
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "engine/TDatabase.h"
#include "pictures/TViewerPane.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/widgets/TImageScrollBox.h"
#include "support/CatalogueCheck.h"
#include "support/TestImages.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QTest>

namespace {

// Eight distinct colours, one per pixel of the test picture, so after any turn or flip each
// position can still be told apart.
const QRgb A = qRgb(250, 0, 0), B = qRgb(0, 250, 0), C = qRgb(0, 0, 250), D = qRgb(250, 250, 0);
const QRgb E = qRgb(0, 250, 250), F = qRgb(250, 0, 250), G = qRgb(90, 90, 90), H = qRgb(200, 200, 200);

// a b c d / e f g h
TRaster fourByTwo()
{
    const QRgb pixels[2][4] = {{A, B, C, D}, {E, F, G, H}};
    // Rgb24 holds three bytes per pixel, so pixel x of a scan line starts at byte 3 * x, written
    // in red, green, blue order.
    TRaster r(4, 2, TPixelFormat::Rgb24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t *p = r.scanLine(y) + 3 * x;
            p[0] = uint8_t(qRed(pixels[y][x]));
            p[1] = uint8_t(qGreen(pixels[y][x]));
            p[2] = uint8_t(qBlue(pixels[y][x]));
        }
    return r;
}

// Lists pixels left to right, top row first. The alpha byte is forced to opaque so that images
// whose format carries alpha compare equal to plain RGB ones.
QList<QRgb> rowsOf(const QImage &image)
{
    QList<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out << (image.pixel(x, y) | 0xff000000u);
    return out;
}

QList<QRgb> rowsOf(const TRaster &raster)
{
    return rowsOf(raster.toImage());
}

} // namespace

class TestPictureEditing : public WindowTestCase
{
    Q_OBJECT

private:
    // Builds a database holding only the 4x2 picture and opens it. The large view is chosen so
    // that imgMain holds the picture at full size rather than a reduced copy.
    void openOnePicture()
    {
        createDatabase([this](TMainData &data) {
            const QString path = m_dir->filePath(QStringLiteral("Four.png"));
            QVERIFY(TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(fourByTwo())));
            QVERIFY(data.AddPictureFromFile(path, {}) > 0);
        });
        openWindow();
        m_form->ui()->mnuMainViewLarge->trigger();
        QCOMPARE(m_form->ui()->imgMain->image().size(), QSize(4, 2));
    }
    // Decodes the stored original as PNG; rotateIsStoredAtSave checks that the stored extension is
    // png.
    TRaster storedOriginal()
    {
        const QByteArray bytes = m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes();
        return TPictureCodecs::forType(QStringLiteral("png"))->decode(bytes);
    }

private slots:
    void rotateIsStoredAtSave()
    {
        openOnePicture();
        Ui::TMainForm &u = *m_form->ui();
        // The panel gives height by width, so the unturned picture, 2 high and 4 wide, reads 2x4.
        QCOMPARE(m_form->statusPanel(2)->text(), QStringLiteral("Four.png (2x4)"));
        u.mnuImageRotate90->trigger();
        // The record waits in edit state with the turned picture shown.
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Edit);
        QVERIFY(m_form->viewer().PendingPicture);
        // A quarter turn clockwise of a b c d / e f g h gives rows e a, f b, g c, h d.
        QCOMPARE(rowsOf(u.imgMain->image()), (QList<QRgb>{E, A, F, B, G, C, H, D}));
        QVERIFY(isEnabled("btnSaveAll"));
        // Edits chain: the flip works on the turned picture.
        u.mnuImageFlipHorizontal->trigger();
        // Mirroring each two-pixel row of the turned picture swaps its pair, so e a becomes a e
        // and so on.
        QCOMPARE(rowsOf(u.imgMain->image()), (QList<QRgb>{A, E, B, F, C, G, D, H}));
        u.btnSaveAll->trigger();
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QVERIFY(!m_form->viewer().PendingPicture);
        // The third status panel follows the saved picture: turned, it is 4 high, 2 wide.
        QCOMPARE(m_form->statusPanel(2)->text(), QStringLiteral("Four.png (4x2)"));
        const TRaster stored = storedOriginal();
        QCOMPARE(stored.width(), 2);
        // The stored picture is 2 wide and holds both edits in order, so Save stores the chained
        // result, not only the last edit.
        QCOMPARE(rowsOf(stored), (QList<QRgb>{A, E, B, F, C, G, D, H}));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString(), QStringLiteral("png"));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString(), QStringLiteral("Four.png"));
        QVERIFY(CatalogueCheck::danglingReferences(*m_data).isEmpty());
    }

    // The viewer shows the medium copy by default; an edit there still works on the stored
    // full picture, so saving never makes the reduced copy the new original.
    void anEditAtMediumResolutionKeepsTheFullPicture()
    {
        createDatabase([this](TMainData &data) {
            const QString path = m_dir->filePath(QStringLiteral("Wide.png"));
            // A picture 1300 wide by 100 high, wide enough that the medium view reduces it, as the
            // next check confirms.
            QVERIFY(TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(1300, 100))));
            QVERIFY(data.AddPictureFromFile(path, {}) > 0);
        });
        openWindow();
        Ui::TMainForm &u = *m_form->ui();
        u.mnuMainViewMedium->trigger();
        QVERIFY(u.imgMain->image().width() < 1300);
        u.mnuImageRotate90->trigger();
        u.btnSaveAll->trigger();
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        const TRaster stored = storedOriginal();
        // 100 wide and 1300 high: the full picture was turned, not the reduced copy shown.
        QCOMPARE(QSize(stored.width(), stored.height()), QSize(100, 1300));
    }

    void cancelBringsBackTheStoredPicture()
    {
        openOnePicture();
        Ui::TMainForm &u = *m_form->ui();
        // The stored bytes are kept so the check after Cancel can prove the field itself was never
        // rewritten.
        const QByteArray before = m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes();
        u.mnuImageConverttoGray->trigger();
        QCOMPARE(u.imgMain->image().pixel(0, 0) | 0xff000000u, qRgb(74, 74, 74));   // 299 x 250 / 1000
        u.btnCancelEditAll->trigger();
        // After Cancel the viewer shows the unedited pixels again and nothing is pending.
        QCOMPARE(rowsOf(u.imgMain->image()), rowsOf(fourByTwo()));
        QVERIFY(!m_form->viewer().PendingPicture);
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes(), before);
    }

    // An edit of a large picture runs while the window goes on with its timers and
    // painting, holds back the person's clicks on the window, and Cancel in its progress
    // dialog leaves the picture as it was.
    void aLongEditCanBeCancelled()
    {
        openOnePicture();
        Ui::TMainForm &u = *m_form->ui();
        // Large enough that the edit shows its progress dialog and lets the watch timer fire while
        // it runs.
        QImage large(8000, 6000, QImage::Format_RGB32);   // an edit of over a second here
        large.fill(qRgb(10, 200, 30));
        for (int x = 0; x < large.width(); x += 2)
            large.setPixel(x, 7, qRgb(255, 255, 255));
        // The picture enters the record by the clipboard and Paste; the check below confirms it
        // replaced the 4x2 one.
        QApplication::clipboard()->setImage(large);
        u.btnPaste->trigger();
        QCOMPARE(u.imgMain->image().size(), large.size());
        const QImage before = u.imgMain->image();

        // The watch is one of the window's timers: it sees the progress dialog only if
        // timers run while the edit goes on.
        bool seenWhileEditing = false;
        bool titleTookFocus = false;
        QTimer watch;
        // Acts only the first time it finds the progress dialog visible. It clicks the title
        // field, which should not take focus while the edit runs, and then clicks the dialog's
        // Cancel button.
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *progress = m_form->findChild<QProgressDialog *>(QStringLiteral("dlgWorkerProgress"));
            if (seenWhileEditing || !progress || !progress->isVisible())
                return;
            seenWhileEditing = true;
            QTest::mouseClick(u.dbeTitle, Qt::LeftButton);
            titleTookFocus = u.dbeTitle->hasFocus();
            QPushButton *cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        // Focus starts on the viewer, so a focus change to dbeTitle can only come from the click.
        u.imgMain->setFocus();
        watch.start(20);
        // Returns only once the edit has finished or been cancelled, so the watch is stopped after
        // the whole edit.
        u.mnuImageSmooth->trigger();
        watch.stop();
        QVERIFY2(seenWhileEditing, "the window's timers ran while the edit went on");
        QVERIFY(!titleTookFocus);
        // Cancel leaves the pasted picture exactly as it was before Smooth.
        QVERIFY(u.imgMain->image() == before);
        QVERIFY(!m_form->statusPanel(0)->text().startsWith(QStringLiteral("Scanning")));
    }

    // Columns: the text typed, whether the dialog is accepted, the picture size expected
    // afterwards, and whether a refusal message is expected. Both 45 and -90 change the 4x2
    // picture, to 4x4 and 2x4. Text that is not a number is refused with one message, and a
    // cancelled dialog changes nothing.
    void rotateByATypedAngle_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("refused");
        QTest::newRow("45") << "45" << true << QSize(4, 4) << false;
        QTest::newRow("-90") << "-90" << true << QSize(2, 4) << false;
        QTest::newRow("not a number") << "ninety" << true << QSize(4, 2) << true;
        QTest::newRow("cancelled") << "45" << false << QSize(4, 2) << false;
    }

    void rotateByATypedAngle()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QSize, size);
        QFETCH(bool, refused);
        openOnePicture();
        QString offered, title, prompt;
        // Answers only the input dialog. It records the default text, title and label it offered,
        // types the row's text and accepts or rejects. Any other dialog is rejected.
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *ask = qobject_cast<QInputDialog *>(&dialog);
            if (!ask)
                return int(QDialog::Rejected);
            offered = ask->textValue();
            title = ask->windowTitle();
            prompt = ask->labelText();
            ask->setTextValue(typed);
            return int(accepted ? QDialog::Accepted : QDialog::Rejected);
        });
        // Cleared so that the count below holds only the messages this rotation showed.
        m_prompter.shown.clear();
        m_form->ui()->mnuImageRotateSpecify->trigger();
        QCOMPARE(offered, QStringLiteral("45"));
        QCOMPARE(title, QStringLiteral("Rotate"));
        QCOMPARE(prompt, QStringLiteral("Rotation Angle"));
        QCOMPARE(m_form->ui()->imgMain->image().size(), size);
        // The record is in edit state however the question ends.
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Edit);
        QCOMPARE(m_prompter.shown.size(), refused ? 1 : 0);
        // A picture is pending exactly when the size changed, that is, when the rotation was
        // carried out.
        QCOMPARE(m_form->viewer().PendingPicture, size != QSize(4, 2));
        if (size == QSize(4, 4))
            QCOMPARE(m_form->ui()->imgMain->image().pixel(0, 0) | 0xff000000u, qRgb(0, 0, 0));
    }

    void editsLeaveAReadOnlyDatabaseAlone()
    {
        openOnePicture();
        closeWindow();
        // The same database opened read-only: no edit state, nothing pending.
        QFile::setPermissions(TDatabase::localFilePath(m_folder), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        openWindow();
        QVERIFY(m_form->readOnlyDb());
        m_form->ui()->mnuMainViewLarge->trigger();
        // An edit tried on a read-only database leaves the record browsing with nothing pending.
        m_form->ui()->mnuImageNegative->trigger();
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QVERIFY(!m_form->viewer().PendingPicture);
    }
};

// Supplies main(); the moc include is needed because the test class with Q_OBJECT is declared in
// this file.
QTEST_MAIN(TestPictureEditing)
#include "tst_pictureediting.moc"
