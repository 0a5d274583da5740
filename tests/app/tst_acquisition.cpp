/*
 * Drives the main window through the ways a picture enters or leaves the catalogue: new records,
 * the open-file dialog, paste, drag and drop of files and folders, copy and delete, and the
 * highlight in the picture list. Each test builds a three-picture catalogue with
 * openThreePictures. It then acts through actions, key and mouse events or synthetic drag events,
 * and checks the picture titles, the table state, the prompter's records and the status panels.
 * Dialogs are answered by a runner set on the form, and questions by answers queued on the
 * prompter, whose shown list records each message.
 */
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "pictures/TPictureAcquisitionPane.h"
#include "pictures/TViewerPane.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TImageScrollBox.h"
#include "support/CatalogueCheck.h"
#include "support/TestImages.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <fcntl.h>
#include <unistd.h>

// Uses m_dir, m_data, m_form and m_prompter and the helpers createDatabase, openWindow, isEnabled
// and clickButton that WindowTestCase provides.
class TestAcquisition : public WindowTestCase
{
    Q_OBJECT

private:
    // Pictures "A", "B" and "C"; B is the portrait of Ann; A and B are in a category and
    // have Ann in their people lists.
    void openThreePictures()
    {
        // The catalogue is filled before the window opens, so the window starts on a database that
        // already holds the pictures, the category and the person.
        createDatabase([this](TMainData &data) {
            QList<qint32> ids;
            for (const char *name : {"A", "B", "C"}) {
                const QString path = m_dir->filePath(QLatin1String(name) + QStringLiteral(".png"));
                // Each file is a 6 by 4 PNG. On failure QVERIFY returns from the lambda alone,
                // though the failure is still recorded.
                QVERIFY(TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(6, 4))));
                ids << data.AddPictureFromFile(path, {});
                // The title is set to the bare letter after the add, so the lists compare "A", "B"
                // and "C" while the stored file names keep their .png.
                data.fftbImages->edit();
                data.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(name));
                data.fftbImages->post();
            }
            data.fftbCategory->insert();
            data.fftbCategory->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Family"));
            data.fftbCategory->post();
            // Read after post from the category record just saved.
            const qint32 category = data.fftbCategory->fieldByName(QStringLiteral("Id"))->asInteger();
            data.fftbPeople->insert();
            data.fftbPeople->fieldByName(QStringLiteral("FirstName"))->setAsString(QStringLiteral("Ann"));
            // ids[1] is the second picture added, B, so B becomes Ann's portrait and a delete must
            // refuse it.
            data.fftbPeople->fieldByName(QStringLiteral("ImageId"))->setAsInteger(ids[1]);
            data.fftbPeople->post();
            const qint32 ann = data.fftbPeople->fieldByName(QStringLiteral("Id"))->asInteger();
            // Only A and B get a category row and a people row; C has no rows that a delete would
            // have to remove.
            for (qint32 id : {ids[0], ids[1]}) {
                data.AssignCategory(id, category);
                TTable *inPicture = data.fftbImagePeopleUpdate;
                inPicture->append();
                inPicture->fieldByName(QStringLiteral("ImageId"))->setAsInteger(id);
                inPicture->fieldByName(QStringLiteral("SequenceNum"))->setAsInteger(1);
                inPicture->fieldByName(QStringLiteral("PersonId"))->setAsInteger(ann);
                inPicture->post();
            }
        });
        openWindow();
    }
    QStringList titles() { return CatalogueCheck::pictureTitles(*m_data); }
    void select(const QStringList &names)
    {
        TDBGrid *grid = m_form->ui()->dbgPictures;
        // Highlighted where they are: moving to a picture would move the highlight with it.
        TTable *table = m_data->fftbImages;
        const int titleField = table->fieldByName(QStringLiteral("Title"))->index();
        QList<TBookmark> marks;
        for (const QString &name : names) {
            int row = 0;
            // A linear scan by title over the table's rows; the cursor is never moved, as the
            // comment above requires.
            while (row < table->rowCount() && table->valueAt(row, titleField).toString() != name)
                ++row;
            // A title that is absent fails the test and ends this helper before any selection is
            // made.
            QVERIFY(row < table->rowCount());
            marks << table->bookmarkAt(row);
        }
        // The grid is handed bookmarks rather than row numbers and selects those records.
        grid->selectBookmarks(marks);
    }

    // Drops `files` on the picture list pages, then lets the event loop run; whether the
    // drop was accepted. The drop returns to its source before anything is asked or added.
    bool drop(const QStringList &names)
    {
        // Each name becomes a local-file URL inside the temporary folder.
        QList<QUrl> urls;
        for (const QString &name : names)
            urls << QUrl::fromLocalFile(m_dir->filePath(name));
        return dropUrls(urls);
    }
    bool dropUrls(const QList<QUrl> &urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        QWidget *target = m_form->ui()->pagesPicViews;
        const QPoint at = target->rect().center();
        // The enter event is sent first, as a real drag would send it. If the enter is refused,
        // the drop is never sent and the helper returns false.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The titles and the number of prompts are taken just before the drop, so the checks below
        // can prove the drop handler itself changed nothing.
        const QStringList before = titles();
        const qsizetype asked = m_prompter.shown.size();
        QApplication::sendEvent(target, &dropped);
        // The checks run in a lambda because QCOMPARE and QVERIFY return from their function on
        // failure, and this helper returns bool; a failure still marks the test failed. They
        // require that, right after the drop event, no title was added, no question was asked and
        // no progress dialog exists.
        [&] {
            QCOMPARE(titles(), before);
            QCOMPARE(m_prompter.shown.size(), asked);
            QVERIFY(!m_form->findChild<QProgressDialog *>(QStringLiteral("dlgAddingPictures")));
        }();
        // Work queued by the drop runs here, so by the time the helper returns the files are added
        // or the questions asked.
        QCoreApplication::processEvents();   // the window's next turn of its event loop
        // The caller gets the drop event's own accepted flag, not whether anything was added.
        return dropped.isAccepted();
    }
    // Writes a file by its name's bytes, which need not be UTF-8.
    static bool writeNative(const QByteArray &path, const QByteArray &bytes)
    {
        // POSIX open takes the path as raw bytes with no conversion through QString, so names that
        // are not UTF-8 survive; 0644 gives the owner read and write and everyone else read.
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        // A short write counts as failure. close is still called, and both its result and the
        // write must succeed.
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
        return ::close(fd) == 0 && written;
    }
    // A URL as a file manager gives it: the name's bytes, percent-encoded.
    static QUrl nativeUrl(const QByteArray &path) { return QUrl::fromEncoded("file://" + path.toPercentEncoding("/")); }
    // The titles of the highlighted rows, in list order.
    QStringList selectedTitles()
    {
        TTable *images = m_data->fftbImages;
        const int title = images->fieldByName(QStringLiteral("Title"))->index();
        QStringList out;
        // Each selected bookmark is mapped back to its row with rowOf before the title is read;
        // the order is the one selectedBookmarks gives.
        for (TBookmark mark : m_form->ui()->dbgPictures->selectedBookmarks())
            out << images->valueAt(images->rowOf(mark), title).toString();
        return out;
    }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        TDBGrid *grid = m_form->ui()->dbgPictures;
        // Clicks the centre of the column-1 cell of that row inside the grid's viewport, so the
        // grid sees an ordinary click with the given modifiers.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                          grid->visualRect(grid->model()->index(row, 1)).center());
    }
    void writeFiles()
    {
        const QByteArray png = TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(7, 3));
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("first.png")), png));
        // broken.png holds only the first 40 bytes of a valid PNG, so its name marks it as a
        // picture but it cannot be decoded.
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("broken.png")), png.left(40)));
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("third.png")), png));
    }

private slots:
    void aNewPictureIsTitledAndSaved()
    {
        openThreePictures();
        Ui::TMainForm &u = *m_form->ui();
        // The New command is on before the insert and off during it, in the button and the menu
        // alike.
        QVERIFY(isEnabled("btnNewPicture"));
        u.btnNewPicture->trigger();
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Insert);
        QVERIFY(!isEnabled("btnNewPicture"));
        QVERIFY(!isEnabled("mnuNewPicture"));
        // Starting a new record clears the highlight in the picture list.
        QCOMPARE(u.dbgPictures->selectedCount(), 0);
        // Retries until the title editor takes the focus.
        QTRY_VERIFY(u.dbeTitle->hasFocus());
        QTest::keyClicks(u.dbeTitle, QStringLiteral("Grandma's garden"));
        u.btnSaveAll->trigger();
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        // The saved record follows the three existing titles, and the table is back in browse.
        QCOMPARE(titles(), (QStringList{"A", "B", "C", "Grandma's garden"}));
    }

    // A new picture has no picture of its own: a paste or an edit never takes the picture,
    // the type or the name of the one shown before.
    void aNewPictureTakesNothingFromThePictureShownBefore()
    {
        openThreePictures();
        Ui::TMainForm &u = *m_form->ui();
        // B is made current first, so the viewer has a picture that a new record must not carry
        // over.
        QVERIFY(m_data->fftbImages->locate(QStringLiteral("Title"), QStringLiteral("B")));
        QVERIFY(u.imgMain->hasPicture());
        u.btnNewPicture->trigger();
        QVERIFY(!u.imgMain->hasPicture());
        // Rotating with no picture must leave nothing pending in the viewer.
        u.mnuImageRotate90->trigger();   // nothing to turn
        QVERIFY(!m_form->viewer().PendingPicture);

        QImage pasted(5, 3, QImage::Format_RGB32);
        pasted.fill(qRgb(200, 10, 30));
        QApplication::clipboard()->setImage(pasted);
        // The paste button follows the clipboard through the event loop, hence the retry.
        QTRY_VERIFY(isEnabled("btnPaste"));
        u.btnPaste->trigger();
        u.btnSaveAll->trigger();
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString(), QStringLiteral("png"));
        // The pasted picture gets a generated file name and title, both starting with "Pasted ",
        // and not B's.
        QVERIFY(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString().startsWith(QStringLiteral("Pasted ")));
        QVERIFY(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString().startsWith(QStringLiteral("Pasted ")));
        const TRaster stored = TPictureCodecs::forType(QStringLiteral("png"))->decode(
            m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes());
        // The stored bytes are decoded back and compared as RGB32, so only the pixels, not the
        // stored format, must match the 5 by 3 pasted image.
        QCOMPARE(stored.toImage().convertToFormat(QImage::Format_RGB32), pasted);
    }

    // A picture of a type that is shown but never stored stops the save: the record is not
    // saved without it, and it stays pending until the edit is cancelled.
    void aPictureThatCannotBeStoredStopsTheSave()
    {
        openThreePictures();
        const QString path = m_dir->filePath(QStringLiteral("Pix.ppm"));
        // A binary PPM header for 2 by 2 pixels at 255 levels, followed by 2 x 2 x 3 = 12 bytes of
        // pixel data.
        QVERIFY(TestImages::write(path, QByteArray("P6\n2 2\n255\n") + QByteArray(12, char(200))));
        // The runner answers only the file dialog; any other dialog is rejected without being
        // shown.
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->setDirectory(m_dir->path());
            files->selectFile(QStringLiteral("Pix.ppm"));
            return int(QDialog::Accepted);
        });
        m_form->ui()->btnOpenFile->trigger();
        // The viewer shows the 2 by 2 picture, so the file could be read even though it cannot be
        // stored.
        QCOMPARE(m_form->ui()->imgMain->image().size(), QSize(2, 2));
        m_prompter.shown.clear();
        m_form->ui()->btnSaveAll->trigger();
        // The save reports the failure with the file's type, and the record stays in insert with
        // its picture pending; titles() still lists only the three saved pictures.
        QCOMPARE(m_prompter.shown.value(0), QStringLiteral("Error saving picture. Type: ppm"));
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Insert);
        QVERIFY(m_form->viewer().PendingPicture);
        QCOMPARE(titles(), (QStringList{"A", "B", "C"}));
        // Cancelling the edit drops the unsaved record and returns the table to browse.
        m_form->ui()->btnCancelEditAll->trigger();
        QCOMPARE(titles(), (QStringList{"A", "B", "C"}));
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
    }

    void deleteStopsAtAPortrait()
    {
        openThreePictures();
        // One answer is queued: Yes to the delete question.
        m_prompter.answers = QStringList{QStringLiteral("Yes")};
        m_prompter.shown.clear();
        select({"A", "B", "C"});
        m_form->ui()->btnDeleteImage->trigger();
        // The question lists all three highlighted titles in list order.
        QCOMPARE(m_prompter.shown.value(0), QStringLiteral("Delete selected images?\n\n3 pictures: \"A\", \"B\", \"C\""));
        // The second message names Ann, whose portrait B is.
        QVERIFY(m_prompter.shown.value(1).contains(QStringLiteral("Ann")));
        // A went with its people and category rows; B is Ann's portrait and stays with
        // its rows; C, after the refusal, is never reached.
        QCOMPARE(titles(), (QStringList{"B", "C"}));
        // Only B's rows remain: A's people and category rows went with A, and C had none.
        QCOMPARE(CatalogueCheck::rows(*m_data, QStringLiteral("ImagePeople"), {QStringLiteral("ImageId")}).size(), 1);
        QCOMPARE(CatalogueCheck::rows(*m_data, QStringLiteral("ImageCategory"), {QStringLiteral("ImageId")}).size(), 1);
        QVERIFY(CatalogueCheck::danglingReferences(*m_data).isEmpty());
        // After the delete stops, one highlighted row remains: the current picture.
        QCOMPARE(m_form->ui()->dbgPictures->selectedCount(), 1);   // the current picture
        QCOMPARE(m_data->fftbImages->recordCount(), 2);
    }

    // A row highlighted by a click, then files dropped: what is highlighted is what was
    // added, so Delete deletes that and keeps the row clicked before. The question names
    // the pictures, and Enter answers No.
    void deleteAfterAnAddDeletesWhatWasAdded_data()
    {
        // Each row gives the files to drop and the exact question the delete must then ask.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("question");
        QTest::newRow("one") << QStringList{"first.png"}
                             << QStringLiteral("Delete selected images?\n\n1 picture: \"first.png\"");
        QTest::newRow("two") << QStringList{"first.png", "third.png"}
                             << QStringLiteral("Delete selected images?\n\n2 pictures: \"first.png\", \"third.png\"");
    }
    void deleteAfterAnAddDeletesWhatWasAdded()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, question);
        openThreePictures();
        writeFiles();
        // A plain click highlights A alone before the drop.
        clickRow(0);
        QCOMPARE(selectedTitles(), QStringList{"A"});
        QVERIFY(drop(files));
        QCOMPARE(titles().size(), 3 + files.size());
        // After the drop the highlight holds exactly the added files, in drop order, and no longer
        // A.
        QCOMPARE(selectedTitles(), files);

        m_prompter.shown.clear();
        m_prompter.answers = {QStringLiteral("Yes")};
        clickButton(m_form->ui()->btnDeleteImage);
        QCOMPARE(m_prompter.shown.value(0), question);
        // The one question asked offered No as its default answer.
        QCOMPARE(m_prompter.defaults, QStringList{QStringLiteral("No")});
        // Yes deletes only the added pictures; A, clicked before the drop, stays.
        QCOMPARE(titles(), (QStringList{"A", "B", "C"}));
    }

    // Beyond five pictures the question says how many and names the first five.
    void theDeleteQuestionNamesAtMostFive()
    {
        openThreePictures();
        const QByteArray png = TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(3, 3));
        for (const char *name : {"D", "E", "F", "G"})
            QVERIFY(TestImages::write(m_dir->filePath(QLatin1String(name) + QStringLiteral(".png")), png));
        // Four more files make seven pictures, more than the five the question names.
        QVERIFY(drop({"D.png", "E.png", "F.png", "G.png"}));
        m_form->ui()->mnuSelectAll->trigger();
        m_form->ui()->btnDeleteImage->trigger();   // unanswered: No
        // The count of seven comes first, then the first five titles in list order and an
        // ellipsis.
        QCOMPARE(m_prompter.shown.last(),
                 QStringLiteral("Delete selected images?\n\n7 pictures, among them \"A\", \"B\", \"C\", "
                                "\"D.png\", \"E.png\" ..."));
        // The unanswered question counted as No, so nothing was deleted.
        QCOMPARE(titles().size(), 7);
    }

    // Whenever the current picture moves by anything but a gesture in the list, the
    // highlight follows it: a key in the thumbnail view, a new picture and its save.
    void theHighlightFollowsTheCurrentPicture()
    {
        openThreePictures();
        Ui::TMainForm &u = *m_form->ui();
        clickRow(0);
        // Ctrl adds C to the highlight, so two rows are selected and C is current.
        clickRow(2, Qt::ControlModifier);
        QCOMPARE(selectedTitles(), (QStringList{"A", "C"}));
        QTest::mouseClick(u.btnThumbView, Qt::LeftButton);
        u.dbgCtrlPictures->setFocus();
        // Left in the thumbnail view moves the current picture from C to B, and the highlight
        // drops A and C to hold B alone.
        QTest::keyClick(u.dbgCtrlPictures, Qt::Key_Left);
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("B"));
        QCOMPARE(selectedTitles(), QStringList{"B"});
        QTest::mouseClick(u.btnTableView, Qt::LeftButton);

        clickButton(u.btnNewPicture);
        QCOMPARE(u.dbgPictures->selectedCount(), 0);
        QTRY_VERIFY(u.dbeTitle->hasFocus());
        QTest::keyClicks(u.dbeTitle, QStringLiteral("Attic"));
        clickButton(u.btnSaveAll);
        // After the save the new record is both highlighted and the grid's current row.
        QCOMPARE(selectedTitles(), QStringList{"Attic"});
        // The row is found through titles(), so the grid's row order must match that list.
        QCOMPARE(u.dbgPictures->currentIndex().row(), titles().indexOf(QStringLiteral("Attic")));
    }

    void deleteAsksOnlyWithASelectionAndNoKeepsAll()
    {
        openThreePictures();
        // With nothing highlighted, Delete asks nothing and deletes nothing.
        m_form->ui()->dbgPictures->clearRowSelection();
        m_prompter.shown.clear();
        m_form->ui()->btnDeleteImage->trigger();
        QVERIFY(m_prompter.shown.isEmpty());

        select({"A", "C"});
        // No keeps every picture, after exactly one question with its caption.
        m_prompter.answers = QStringList{QStringLiteral("No")};
        m_form->ui()->btnDeleteImage->trigger();
        QCOMPARE(m_prompter.shown,
                 QStringList{QStringLiteral("Delete selected images?\n\n2 pictures: \"A\", \"C\"")});
        QCOMPARE(m_prompter.captions, QStringList{QStringLiteral("Confirm delete")});
        QCOMPARE(titles(), (QStringList{"A", "B", "C"}));

        m_prompter.answers = QStringList{QStringLiteral("Yes")};
        m_form->ui()->btnDeleteImage->trigger();
        // Yes deletes both highlighted pictures; neither is a portrait, so nothing stops the
        // delete and no references are left behind.
        QCOMPARE(titles(), (QStringList{"B"}));
        QVERIFY(CatalogueCheck::danglingReferences(*m_data).isEmpty());
    }

    void copyPutsTheShownPictureOnTheClipboard()
    {
        openThreePictures();
        // The clipboard is emptied first, so the image read back can only come from the copy.
        QApplication::clipboard()->clear();
        QVERIFY(m_form->ui()->imgMain->hasPicture());
        m_form->ui()->btnCopy->trigger();
        const QImage copied = QApplication::clipboard()->image();
        QCOMPARE(copied.size(), m_form->ui()->imgMain->image().size());
        // Both sides are converted to RGB32, so the clipboard's pixel format does not matter.
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), m_form->ui()->imgMain->image().convertToFormat(QImage::Format_RGB32));
    }

    // The open dialog previews the highlighted file, reduced, and says when it cannot.
    void theOpenDialogPreviewsTheHighlightedFile()
    {
        openThreePictures();
        // A 400 by 200 picture, larger than the preview, so the reduction can be checked.
        const QByteArray png = TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(400, 200));
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("wide.png")), png));
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("broken.png")), png.left(40)));
        QSize shownWide;
        QString shownBroken;
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            // The file dialog and its preview label named imgPreview must both exist, or the
            // dialog is rejected at once and the comparisons below fail.
            auto *preview = dialog.findChild<QLabel *>(QStringLiteral("imgPreview"));
            if (!files || !preview)
                return int(QDialog::Rejected);
            files->setDirectory(m_dir->path());
            // The dialog is shown so that its views become visible and can be clicked.
            dialog.show();
            QAbstractItemView *list = nullptr;
            // Takes the visible view named listView or treeView; when both match, the last one
            // found wins.
            for (auto *view : dialog.findChildren<QAbstractItemView *>())
                if (view->isVisible() && (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView")))
                    list = view;
            if (!list)
                return int(QDialog::Rejected);
            // Clicks a file once the dialog has listed the folder, as a person would.
            auto highlight = [&](const QString &name) {
                QModelIndex item;
                (void)QTest::qWaitFor([&] {
                    const QModelIndexList found = list->model()->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole, name, 1, Qt::MatchExactly);
                    item = found.value(0);
                    return item.isValid();
                });
                if (item.isValid())
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
            };
            // Each settled signal marks the preview finishing one file; wait returns on the next
            // one or after five seconds.
            QSignalSpy settled(preview, SIGNAL(settled()));
            highlight(QStringLiteral("wide.png"));
            if (settled.wait(5000))
                shownWide = preview->pixmap().size();
            highlight(QStringLiteral("broken.png"));
            if (settled.wait(5000))
                shownBroken = preview->text();
            dialog.hide();
            return int(QDialog::Rejected);
        });
        m_form->ui()->btnOpenFile->trigger();
        // 400 by 200 reduced to 160 by 80 keeps its 2:1 ratio.
        QCOMPARE(shownWide, QSize(160, 80));
        QCOMPARE(shownBroken, QStringLiteral("(not a readable picture)"));
        // The dialog was rejected, so nothing was added.
        QCOMPARE(titles(), (QStringList{"A", "B", "C"}));
    }

    void oneFileFromTheDialogIsANewPictureSavedWithTheRecord()
    {
        openThreePictures();
        const QString path = m_dir->filePath(QStringLiteral("One.png"));
        QVERIFY(TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(9, 5))));
        QStringList filters;
        // Starts at AnyFile, so the comparison below proves the dialog's mode was set.
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            filters = files->nameFilters();
            mode = files->fileMode();
            files->setDirectory(m_dir->path());
            files->selectFile(QStringLiteral("One.png"));
            return int(QDialog::Accepted);
        });
        m_form->ui()->btnOpenFile->trigger();
        // Outside an edit the dialog accepts several existing files.
        QCOMPARE(mode, QFileDialog::ExistingFiles);
        QVERIFY(filters.value(0).startsWith(QStringLiteral("All (*.jpg *.jpeg ")));
        QVERIFY(filters.contains(QStringLiteral("Portable Network Graphic (*.png)")));
        // One file opens a new record in insert, titled by its file name and shown at its 9 by 5
        // size, and not yet saved.
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Insert);
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("One.png"));
        QCOMPARE(m_form->ui()->imgMain->image().size(), QSize(9, 5));
        m_form->ui()->btnSaveAll->trigger();
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QCOMPARE(titles(), (QStringList{"A", "B", "C", "One.png"}));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString(), QStringLiteral("One.png"));
        // Stored unchanged, the file keeps its own bytes.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes(), file.readAll());

        // While a picture is edited the dialog takes one file, which replaces its picture.
        m_data->fftbImages->edit();
        // UpdateCommands is called by hand after the table is edited directly, so the commands see
        // the edit state.
        m_form->UpdateCommands();
        m_form->ui()->btnOpenFile->trigger();
        QCOMPARE(mode, QFileDialog::ExistingFile);
        // The accepted file replaced the edited picture instead of adding a record.
        QCOMPARE(titles().size(), 4);
    }

    void severalFilesAreAddedAndTheBrokenOnesListedOnce()
    {
        openThreePictures();
        const QByteArray png = TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(7, 3));
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("first.png")), png));
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("broken.png")), png.left(40)));
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("third.png")), png));
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->setDirectory(m_dir->path());
            // Several names are given quoted and separated by blanks, as in the dialog's file name
            // field.
            files->selectFile(QStringLiteral("\"first.png\" \"broken.png\" \"third.png\""));
            return int(QDialog::Accepted);
        });
        m_prompter.shown.clear();
        m_form->ui()->btnOpenFile->trigger();
        // The broken file is left out, the other two are added in order, and the table ends in
        // browse.
        QCOMPARE(titles(), (QStringList{"A", "B", "C", "first.png", "third.png"}));
        // Exactly one message, and it names only the file that failed.
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY(m_prompter.shown.first().contains(QStringLiteral("broken.png")));
        QVERIFY(!m_prompter.shown.first().contains(QStringLiteral("third.png")));
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QVERIFY(CatalogueCheck::danglingReferences(*m_data).isEmpty());
    }

    void pasteMakesAPngPictureOrReplacesTheEditedOne()
    {
        openThreePictures();
        QApplication::clipboard()->clear();
        // With an empty clipboard the paste button turns off.
        QTRY_VERIFY(!isEnabled("btnPaste"));
        QImage pasted(5, 3, QImage::Format_RGB32);
        pasted.fill(qRgb(10, 200, 30));
        QApplication::clipboard()->setImage(pasted);
        // The button follows the clipboard.
        QTRY_VERIFY(isEnabled("btnPaste"));
        // Pictures highlighted before are no part of the new one: a location typed for it
        // is saved with it alone.
        select({"A", "B"});
        // Highlighting moves nothing: the panel still names the picture shown.
        QCOMPARE(m_form->statusPanel(2)->text(), QStringLiteral("A.png (4x6)"));
        m_form->ui()->btnPaste->trigger();
        // With no edit in progress, the paste starts a new record.
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Insert);
        QVERIFY(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString().startsWith(QStringLiteral("Pasted 20")));
        // The third status panel names the pasted picture and its size (height first).
        QCOMPARE(m_form->statusPanel(2)->text(), m_form->viewer().ShownFileName + QStringLiteral(" (3x5)"));
        QVERIFY(m_form->viewer().ShownFileName.startsWith(QStringLiteral("Pasted ")));
        // The paste clears the highlight, so A and B take no part in the save.
        QCOMPARE(m_form->ui()->dbgPictures->selectedCount(), 0);
        auto *location = m_form->findChild<QLineEdit *>(QStringLiteral("dbePicLocation"));
        QVERIFY(location);
        // The location is typed into the editor found by the object name dbePicLocation.
        QTest::mouseClick(location, Qt::LeftButton);
        QTest::keyClicks(location, QStringLiteral("Oslo"));
        m_form->ui()->btnSaveAll->trigger();
        const QList<QVariantList> places = CatalogueCheck::rows(*m_data, QStringLiteral("Images"), {QStringLiteral("Title"), QStringLiteral("Location")});
        // In every stored row the location is Oslo exactly when the title starts with Pasted, so
        // only the new record took it.
        for (const QVariantList &row : places)
            QCOMPARE(row.value(1).toString() == QLatin1String("Oslo"), row.value(0).toString().startsWith(QLatin1String("Pasted")));
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_Ext"))->asString(), QStringLiteral("png"));
        const TRaster stored = TPictureCodecs::forType(QStringLiteral("png"))->decode(
            m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes());
        QCOMPARE(stored.toImage().convertToFormat(QImage::Format_RGB32), pasted);
        QCOMPARE(titles().size(), 4);

        // Into an edited picture: the same record, its own name kept.
        QVERIFY(m_data->fftbImages->locate(QStringLiteral("Title"), QStringLiteral("C")));
        m_data->fftbImages->edit();
        m_form->UpdateCommands();
        QCOMPARE(m_form->ui()->btnPaste->toolTip(), QStringLiteral("Update current picture from the clipboard"));
        QCOMPARE(m_form->statusPanel(2)->text(), QStringLiteral("C.png (4x6)"));
        m_form->ui()->btnPaste->trigger();
        // Only the size changes in the status panel; the name stays C.png.
        QCOMPARE(m_form->statusPanel(2)->text(), QStringLiteral("C.png (3x5)"));
        m_form->ui()->btnSaveAll->trigger();
        // The count stays at four: the paste replaced C's picture in place.
        QCOMPARE(titles().size(), 4);
        QVERIFY(m_data->fftbImages->locate(QStringLiteral("Title"), QStringLiteral("C")));
        // C keeps its original file name while its stored pixels become the pasted ones.
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString(), QStringLiteral("C.png"));
        QCOMPARE(TPictureCodecs::forType(QStringLiteral("png"))
                     ->decode(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes())
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32),
                 pasted);
    }

    void droppedFilesAreAddedInOrder()
    {
        openThreePictures();
        writeFiles();
        m_prompter.shown.clear();
        // broken.png, in the middle, is reported once and skipped; the other two are added in drop
        // order.
        QVERIFY(drop({"first.png", "broken.png", "third.png"}));
        QCOMPARE(titles(), (QStringList{"A", "B", "C", "first.png", "third.png"}));
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY(m_prompter.shown.first().contains(QStringLiteral("broken.png")));
        // The program's own drag is not taken back.
        m_form->findChild<TPictureAcquisitionPane *>()->DraggingOut = true;
        QVERIFY(!drop({"first.png"}));
        QCOMPARE(titles().size(), 5);
    }

    void oneFileDroppedWhileEditingAsks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("editing");
        // Each row gives the answer to the question, the titles expected after it, and whether the
        // table is still in edit.
        QTest::newRow("Cancel") << "Cancel" << QStringList{"A", "B", "C"} << true;
        QTest::newRow("Yes updates") << "Yes" << QStringList{"A", "B", "C"} << true;
        QTest::newRow("No saves, then adds") << "No" << QStringList{"A", "B", "Changed", "first.png"} << false;
    }

    void oneFileDroppedWhileEditingAsks()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, titles);
        QFETCH(bool, editing);
        openThreePictures();
        writeFiles();
        QVERIFY(m_data->fftbImages->locate(QStringLiteral("Title"), QStringLiteral("C")));
        m_data->fftbImages->edit();
        // C is renamed but not posted, so No has an unsaved change to save before the file is
        // added.
        m_data->fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Changed"));
        m_form->UpdateCommands();
        // The shown picture's size is kept to prove that Cancel leaves the viewer alone.
        const QSize before = m_form->ui()->imgMain->image().size();
        m_prompter.answers = QStringList{answer};
        m_prompter.shown.clear();
        QVERIFY(drop({"first.png"}));
        QVERIFY(m_prompter.shown.value(0).startsWith(QStringLiteral("You are currently editing a picture.")));
        // this-> is needed because the fetched titles list hides the member function.
        QCOMPARE(this->titles(), titles);
        QCOMPARE(m_data->fftbImages->state() == TDataSetState::Edit, editing);
        if (answer == QLatin1String("Yes")) {
            // Yes puts the dropped 7 by 3 file into the viewer as the edited picture, pending
            // until a save.
            QCOMPARE(m_form->ui()->imgMain->image().size(), QSize(7, 3));
            QVERIFY(m_form->viewer().PendingPicture);
        } else if (answer == QLatin1String("Cancel")) {
            QCOMPARE(m_form->ui()->imgMain->image().size(), before);
        }
        QVERIFY(CatalogueCheck::danglingReferences(*m_data).isEmpty());
    }
    // Cancel in the progress dialog stops before the next file; the pictures added so far
    // stay, and nothing is reported as failed.
    void cancelWhileAddingKeepsWhatWasAdded()
    {
        openThreePictures();
        const QByteArray png = TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(7, 3));
        // Five files, so the cancel can come in the middle of the run.
        const QStringList names{"f1.png", "f2.png", "f3.png", "f4.png", "f5.png"};
        for (const QString &name : names)
            QVERIFY(TestImages::write(m_dir->filePath(name), png));
        QString statusWhenCancelled;
        bool clicked = false;
        // A zero-interval timer fires on each turn of the event loop while the files are added, so
        // it can act inside the progress dialog.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *progress = m_form->findChild<QProgressDialog *>(QStringLiteral("dlgAddingPictures"));
            // Acts once, and only when the progress label has reached the third file.
            if (clicked || !progress || !progress->labelText().startsWith(QStringLiteral("Adding 3 of 5: f3.png")))
                return;
            clicked = true;
            // The first status panel is read at that moment, to check that it names the file being
            // added.
            statusWhenCancelled = m_form->statusPanel(0)->text();
            // The push button found in the progress dialog is clicked as its cancel button.
            QPushButton *cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        watch.start(0);
        m_prompter.shown.clear();
        QVERIFY(drop(names));
        watch.stop();
        QVERIFY(clicked);
        QCOMPARE(statusWhenCancelled, QStringLiteral("Adding %1...").arg(QDir::toNativeSeparators(m_dir->filePath("f3.png"))));
        // f3 was being added when cancel was clicked and is not kept; f1 and f2 stay.
        QCOMPARE(titles(), (QStringList{"A", "B", "C", "f1.png", "f2.png"}));
        QVERIFY(m_prompter.shown.isEmpty());
        // The status then counts the five pictures in the catalogue.
        QCOMPARE(m_form->statusPanel(0)->text(), QStringLiteral("5 pictures"));
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Browse);
    }

    // A folder dropped on the list brings every file it holds, whatever the bytes of its
    // names: a Latin-1 name is read by its bytes and stored readable, and each file that
    // is not added is named in the summary with why.
    void aDroppedFolderAccountsForEveryFile()
    {
        openThreePictures();
        // encodeName gives the folder path in the local 8-bit file name encoding, so the raw names
        // below can be appended as bytes.
        const QByteArray folder = QFile::encodeName(m_dir->filePath(QStringLiteral("archive")));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("archive/1998"))));
        const QByteArray jpeg = TPictureCodecs::jpeg().encode(TestImages::colour(8, 6));
        // The name's bytes are Latin-1 and not valid UTF-8; writeNative creates the file without
        // going through QString.
        QVERIFY(writeNative(folder + "/\xc5se p\xe5 ferie.jpg", jpeg));
        QVERIFY(writeNative(folder + "/1998/cabin.png", TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(5, 5))));
        // A file with no picture type is skipped, and a JPEG cut to 30 bytes fails to decode,
        // which gives the counts in the summary.
        QVERIFY(writeNative(folder + "/notes.txt", "not a picture"));
        QVERIFY(writeNative(folder + "/1998/torn.jpg", jpeg.left(30)));
        m_prompter.shown.clear();
        // The folder is dropped as one percent-encoded URL of its bytes.
        QVERIFY(dropUrls({nativeUrl(folder)}));
        const QString latin1Name = QStringLiteral("\u00c5se p\u00e5 ferie.jpg");
        // cabin.png comes from the subfolder, so the walk goes into subfolders, and the Latin-1
        // file is titled with its readable Unicode name.
        QCOMPARE(titles(), (QStringList{"A", "B", "C", "cabin.png", latin1Name}));
        QVERIFY(m_data->fftbImages->locate(QStringLiteral("Title"), latin1Name));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original_FileName"))->asString(), latin1Name);
        // The JPEG is stored byte for byte as it was written.
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Pic_Original"))->asBytes(), jpeg);
        QCOMPARE(m_prompter.shown.size(), 1);
        const QString summary = m_prompter.shown.first();
        // The single summary counts two added, one skipped and one failed, then names each file
        // not added; QVERIFY2 prints the summary on failure.
        QVERIFY2(summary.startsWith(QStringLiteral("2 added, 1 skipped, 1 failed.")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("notes.txt: no picture type for \".txt\"")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("torn.jpg")), qPrintable(summary));

        // The file itself, dropped alone, is a picture of its own; its name was not UTF-8.
        m_prompter.shown.clear();
        QVERIFY(dropUrls({nativeUrl(folder + "/\xc5se p\xe5 ferie.jpg")}));
        QVERIFY(m_prompter.shown.isEmpty());
        // The same file is added again as a second picture with the same title.
        QCOMPARE(titles().count(latin1Name), 2);
        ::unlink((folder + "/\xc5se p\xe5 ferie.jpg").constData());   // QTemporaryDir cannot see the name
    }

    // The window goes on painting and running its timers while the first file of a drop or
    // of the open dialog is decoded: a 24-megapixel photo is read on a worker.
    void theWindowStaysLiveWhileALargeFileDecodes()
    {
        openThreePictures();
        const QString path = m_dir->filePath(QStringLiteral("large.jpg"));
        // 6000 by 4000 is the 24 megapixels the comment above names.
        QVERIFY(TestImages::write(path, TPictureCodecs::jpeg().encode(TestImages::colour(6000, 4000))));
        int ticks = 0;
        std::function<bool()> decoding;
        QTimer timer;
        // The timer counts a tick only while the current decoding predicate says the read is in
        // progress.
        connect(&timer, &QTimer::timeout, this, [&] {
            if (decoding && decoding())
                ++ticks;
        });
        timer.start(0);

        // The open dialog's one file goes into the viewer.
        bool accepted = false;
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->setDirectory(m_dir->path());
            files->selectFile(QStringLiteral("large.jpg"));
            accepted = true;
            return int(QDialog::Accepted);
        });
        // Decoding lasts from the dialog's acceptance until the viewer shows the full 6000 by 4000
        // image.
        decoding = [&] { return accepted && m_form->ui()->imgMain->image().size() != QSize(6000, 4000); };
        m_form->ui()->btnOpenFile->trigger();
        QCOMPARE(m_form->ui()->imgMain->image().size(), QSize(6000, 4000));
        QVERIFY2(ticks > 0, "the window's timer stood still while the file was read");
        // The new record is cancelled, so the drop below starts with the table in browse.
        m_form->ui()->btnCancelEditAll->trigger();

        // A drop's one file is added through the progress dialog.
        ticks = 0;
        decoding = [&] {
            auto *progress = m_form->findChild<QProgressDialog *>(QStringLiteral("dlgAddingPictures"));
            // Here a tick counts while the progress dialog is visible and the first status panel
            // does not yet start with Adding.
            return progress && progress->isVisible() && !m_form->statusPanel(0)->text().startsWith(QStringLiteral("Adding"));
        };
        QVERIFY(drop({"large.jpg"}));
        QCOMPARE(titles(), (QStringList{"A", "B", "C", "large.jpg"}));
        // The turn of the event loop that shows the progress fires the timer once or twice;
        // reading the file on a worker while the loop runs fires it many times.
        QVERIFY2(ticks > 10, qPrintable(QStringLiteral("the window's timer fired %1 times while the dropped file was read").arg(ticks)));
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test; the moc include
// is needed because the Q_OBJECT class is declared in this source.
QTEST_MAIN(TestAcquisition)
#include "tst_acquisition.moc"
