#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "catalogue/PictureStorage.h"
#include "catalogue/TImageCache.h"
#include "pictures/TPictureListPane.h"
#include "pictures/TViewOptionsForm.h"
#include "pictures/TViewerPane.h"
#include "platform/widgets/TDBCtrlGrid.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TImageScrollBox.h"
#include "support/ScrollAreaSize.h"
#include "support/TestImages.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"
#include "ui_TViewOptionsForm.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Browsing: sort orders, the thumbnail grid, the viewer and the view options, on the
// real window over a database of a few pictures.
class TestBrowsing : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        WindowTestCase::init();
        createDatabase([this](TMainData &data) {
            // Titles and dates in different orders; submission dates one day apart.
            const struct { const char *title; int day; int w, h; } pictures[] = {
                {"Beach", 3, 1000, 100}, {"Attic", 1, 200, 300}, {"Garden", 2, 640, 480}};
            int submitted = 0;
            for (const auto &p : pictures) {
                const QString path = m_dir->filePath(QLatin1String(p.title) + QStringLiteral(".png"));
                TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(p.w, p.h, true)));
                data.AddPictureFromFile(path, {});
                data.fftbImages->edit();
                data.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(p.title));
                data.fftbImages->fieldByName(QStringLiteral("Date"))->setAsDateTime(QDateTime(QDate(2000, 1, p.day), QTime()));
                data.fftbImages->fieldByName(QStringLiteral("SubmittedDate"))->setAsDateTime(QDateTime(QDate(2020, 1, ++submitted), QTime()));
                data.fftbImages->post();
            }
        });
        openWindow(QSize(900, 640));
    }

    void sortOrders()
    {
        TTable *images = m_data->fftbImages;
        QCOMPARE(m_data->GetSortOrder(), QStringLiteral("Date"));
        QCOMPARE(titles(), (QStringList{"Attic", "Garden", "Beach"}));
        QCOMPARE(m_data->SetSortOrder(QStringLiteral("date")), QString());   // names have case
        QCOMPARE(images->indexName(), QStringLiteral("ByDate"));

        QHeaderView *header = m_form->ui()->dbgPictures->horizontalHeader();
        QSignalSpy reopened(images, &TDataSet::opened);
        header->sectionClicked(3);   // "Submitted": newest first, descending mark
        QCOMPARE(titles(), (QStringList{"Garden", "Attic", "Beach"}));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 3);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(m_form->pictureList().CurrentSortName, QStringLiteral("Submitted"));

        header->sectionClicked(1);   // "Title"
        QCOMPARE(titles(), (QStringList{"Attic", "Beach", "Garden"}));
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        const int opens = int(reopened.size());
        header->sectionClicked(1);   // again: not reopened, still marked
        QCOMPARE(int(reopened.size()), opens);
        QCOMPARE(header->sortIndicatorSection(), 1);
        header->sectionClicked(2);   // "Categories" is no sort order
        QCOMPARE(m_data->GetSortOrder(), QStringLiteral("Title"));
        QCOMPARE(header->sortIndicatorSection(), 1);
    }

    void thumbnailGridLayoutAndPanels()
    {
        TDBCtrlGrid *grid = m_form->ui()->dbgCtrlPictures;
        m_form->pictureList().ShowPictureList(1);
        QVERIFY(setViewportSize(grid, QSize(333, 387)));
        // Nothing stored: 75 x 50 cells; captions on: 333 div 75, 387 div 65.
        writeView({{"rgTextOptions.ItemIndex", "1"}});
        m_form->pictureList().ApplyViewOptions();
        m_form->pictureList().LayoutThumbnailGrid();
        QCOMPARE(grid->colCount(), 4);
        QCOMPARE(grid->rowCount(), 5);
        writeView({{"rgTextOptions.ItemIndex", "0"}});
        m_form->pictureList().ApplyViewOptions();
        m_form->pictureList().LayoutThumbnailGrid();
        QCOMPARE(grid->rowCount(), 387 / 50);

        // A portrait thumbnail ("Attic", 33 x 50) fills its panel's width: red on the left
        // edge, blue on the right, inside the 3-pixel margin.
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect panel = grid->panelRect(0);
        QVERIFY(qRed(shot.pixel(panel.left() + 4, panel.center().y())) > 200);
        QVERIFY(qBlue(shot.pixel(panel.right() - 4, panel.center().y())) > 200);
        // The grid read the thumbnails of the visible records only.
        QCOMPARE(m_data->imageCache().thumbnailCount(), 3);
    }

    // While an edit is pending the thumbnail grid, like the table grid, does not move to
    // another picture (moving would write the edit without Save).
    void thumbnailGridKeepsThePictureWhileEditing()
    {
        TDBCtrlGrid *grid = m_form->ui()->dbgCtrlPictures;
        m_form->pictureList().ShowPictureList(1);
        QVERIFY(setViewportSize(grid, QSize(333, 387)));
        m_form->pictureList().LayoutThumbnailGrid();
        TTable *images = m_data->fftbImages;
        images->first();
        const TBookmark first = images->bookmark();
        QLineEdit *title = m_form->ui()->dbeTitle;
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Renamed"));
        QCOMPARE(images->state(), TDataSetState::Edit);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->panelRect(2).center());
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(images->state(), TDataSetState::Edit);
        QCOMPARE(images->bookmark(), first);
        QCOMPARE(title->text(), QStringLiteral("Renamed"));
        // Once saved, the grid moves again.
        m_form->ui()->btnSaveAll->trigger();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->panelRect(2).center());
        QCOMPARE(images->recNo(), 3);
    }

    void viewerResolutionsAndAutoLoad()
    {
        TViewerPane &viewer = m_form->viewer();
        TImageCache &cache = m_data->imageCache();
        m_data->fftbImages->first();
        QVERIFY(viewer.ShownPictureId > 0);
        QCOMPARE(m_form->statusPanel(2)->text(), QStringLiteral("Attic.png (300x200)"));   // height x width
        m_data->fftbImages->next();
        const int decodes = cache.decodes();
        m_data->fftbImages->prior();   // back to the first: a cache hit
        QCOMPARE(cache.decodes(), decodes);
        QCOMPARE(m_form->statusPanel(2)->text(), QStringLiteral("Attic.png (300x200)"));

        // Choosing the current resolution again reloads; "small" shows the thumbnail.
        const qint32 shown = viewer.ShownPictureId;
        m_form->ui()->mnuMainViewSmall->trigger();
        QCOMPARE(viewer.resolution(), QStringLiteral("small"));
        QVERIFY(m_form->findChild<QAction *>(QStringLiteral("mnuImageSmall"))->isChecked());
        QCOMPARE(m_form->ui()->imgMain->image().height(), 49);   // 200 x 300 reduces to 33 x 49
        QCOMPARE(viewer.ShownPictureId, shown);

        // Auto load off: moving empties the view and the third panel; Ctrl+L loads.
        m_form->ui()->mnuMainImageAutoLoad->trigger();
        QVERIFY(!m_form->findChild<QAction *>(QStringLiteral("mnuImageAutoLoad"))->isChecked());
        m_data->fftbImages->next();
        QVERIFY(!m_form->ui()->imgMain->hasPicture());
        QCOMPARE(m_form->statusPanel(2)->text(), QString());
        QVERIFY(m_form->ui()->mnuMainLoadImage->isEnabled());
        QCOMPARE(m_form->ui()->mnuMainLoadImage->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        m_form->ui()->mnuMainLoadImage->trigger();
        QVERIFY(m_form->ui()->imgMain->hasPicture());

        // A new record being inserted does not reload the view.
        m_form->ui()->mnuMainImageAutoLoad->trigger();
        const qint32 before = viewer.ShownPictureId;
        m_data->fftbImages->insert();
        QCOMPARE(viewer.ShownPictureId, before);
        m_data->fftbImages->cancel();
    }

    void zoomCommands()
    {
        // A view 400 x 300 showing "Beach", 1000 x 100, at full size.
        TImageScrollBox *view = m_form->ui()->imgMain;
        m_data->fftbImages->last();
        m_form->ui()->mnuMainViewLarge->trigger();
        QCOMPARE(view->image().width(), 1000);
        QVERIFY(setViewportSize(view, QSize(400, 300)));
        m_form->ui()->mnuMainFullSize->trigger();
        QCOMPARE(view->zoomPercent(), 100.0);
        QStringList texts;
        for (int i = 0; i < 6; ++i) {
            m_form->ui()->btnZoomOut->trigger();
            texts << m_form->statusPanel(1)->text();
        }
        QCOMPARE(texts, (QStringList{"80%", "64%", "51.2000007629395%", "40.9599990844727%", "40%", "40%"}));
        QVERIFY(m_form->ui()->btnZoomOut->isEnabled());
        m_form->ui()->mnuMainAutoSize->trigger();
        QCOMPARE(m_form->statusPanel(1)->text(), QStringLiteral("Auto zoom"));
        QVERIFY(!m_form->ui()->btnZoomOut->isEnabled());

        // Rubber bands in the 400 x 300 view at 100 %: 100 x 50 -> 400 (the limit), 200 x 150 -> 200.
        m_data->fftbImages->first();   // "Attic" 200 x 300 ... large enough at full size? use Garden
        m_data->fftbImages->next();
        QCOMPARE(view->image().width(), 640);
        m_form->ui()->mnuMainFullSize->trigger();
        m_form->ui()->btnZoomIn->trigger();
        QVERIFY(m_form->ui()->btnZoomIn->isChecked());
        QVERIFY(!m_form->ui()->mnuMainAutoSize->isChecked());
        drawBand(view, QPoint(10, 20), QPoint(110, 70));
        QCOMPARE(view->zoomPercent(), 400.0);
        QCOMPARE(view->horizontalPosition(), 40);
        m_form->ui()->mnuMainFullSize->trigger();
        m_form->ui()->btnZoomIn->trigger();
        drawBand(view, QPoint(1, 1), QPoint(201, 151));
        QCOMPARE(view->zoomPercent(), 200.0);
        // Not in zoom-in mode: the drag pans, the zoom stays.
        m_form->ui()->btnPan->trigger();
        drawBand(view, QPoint(1, 1), QPoint(21, 16));
        QCOMPARE(view->zoomPercent(), 200.0);
        QCOMPARE(TViewerPane::percentText(64.0f), QStringLiteral("64%"));
    }

    void viewOptionsDialog()
    {
        TDBCtrlGrid *grid = m_form->ui()->dbgCtrlPictures;
        m_form->pictureList().ShowPictureList(1);
        QCOMPARE(m_form->pictureList().ThumbCellHeight, 50);   // nothing stored yet

        // Cancel after changes: nothing saved, nothing applied.
        m_form->setDialogRunner([](QDialog &d) {
            auto &dialog = static_cast<TViewOptionsForm &>(d);
            dialog.ui()->tbThumbWidth->setValue(150);
            return int(QDialog::Rejected);
        });
        m_form->ui()->mnuViewOptions->trigger();
        QVERIFY(!QSettings(m_sandbox->iniFile(), QSettings::IniFormat).childGroups().contains(QStringLiteral("TViewOptionsForm")));
        QCOMPARE(m_form->pictureList().ThumbCellWidth, 75);

        // OK without changes: the dialog's design size 75 x 56 takes over.
        m_form->setDialogRunner([](QDialog &) { return int(QDialog::Accepted); });
        m_form->ui()->mnuViewOptions->trigger();
        QCOMPARE(m_form->pictureList().ThumbCellHeight, 56);
        Q_UNUSED(grid)

        TSettingsStore store;
        TViewOptionsForm dialog(store);
        Ui::TViewOptionsForm &u = *dialog.ui();
        // Keeping the cell's ratio: 75 -> 150 wide moves the height 56 -> 112.
        u.tbThumbWidth->setValue(150);
        QCOMPARE(u.tbThumbHeight->value(), 112);
        QCOMPARE(u.lbWidth->text(), QStringLiteral("Width: 150"));
        // Storage sizes: 5000 becomes 1600 and the height follows to 1200.
        u.edMedWidth->setText(QStringLiteral("5000"));
        dialog.storageEditExit(2);
        QCOMPARE(u.edMedWidth->text(), QStringLiteral("1600"));
        QCOMPARE(u.edMedHeight->text(), QStringLiteral("1200"));
        // Letters in the thumbnail height put back 56; the width stays 75.
        u.edThumbHeight->setText(QStringLiteral("abc"));
        dialog.storageEditExit(1);
        QCOMPARE(u.edThumbHeight->text(), QStringLiteral("56"));
        QCOMPARE(u.edThumbWidth->text(), QStringLiteral("75"));
        // Restore Defaults resets the four storage sizes only.
        u.rgTextOptions2->click();
        dialog.btnRestoreDefaultsClick();
        QCOMPARE(u.edMedWidth->text(), QStringLiteral("1024"));
        QCOMPARE(u.edMedHeight->text(), QStringLiteral("768"));
        QCOMPARE(u.tbThumbWidth->value(), 150);
        QCOMPARE(dialog.textOption(), 2);
        QCOMPARE(u.pnlThumbText->text(), QStringLiteral("Tawny.jpg"));
        dialog.SaveViewOptions();
        m_form->pictureList().ApplyViewOptions();
        QCOMPARE(m_form->pictureList().captionField(), QStringLiteral("Pic_Original_FileName"));
        QCOMPARE(m_form->pictureList().ThumbCellWidth, 150);
    }

private:
    QStringList titles() const
    {
        TTable *images = m_data->fftbImages;
        const int title = images->fieldByName(QStringLiteral("Title"))->index();
        QStringList out;
        for (int row = 0; row < images->rowCount(); ++row)
            out << images->valueAt(row, title).toString();
        return out;
    }
    // A left-button drag across the viewer, as the mouse draws a rubber band (QTest takes
    // the point (0, 0) for the widget's centre).
    static void drawBand(TImageScrollBox *view, QPoint from, QPoint to)
    {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    }
    void writeView(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        writeSettings(QStringLiteral("TViewOptionsForm"), values);
    }
};

QTEST_MAIN(TestBrowsing)
#include "tst_browsing.moc"
