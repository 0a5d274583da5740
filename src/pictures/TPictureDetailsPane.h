#pragma once

#include <QObject>

#include <array>

class QAbstractButton;
class QWidget;
class TDBEdit;
class TDBIncLookupCombo;
class TDBMemo;
class TMainData;

// The main window's picture details: the header of six editors that lays itself out as
// the panel narrows, the notes, which of the details the user changed (save-all writes
// those to every selected picture), and the buttons that move a person in the picture.
class TPictureDetailsPane : public QObject
{
    Q_OBJECT

public:
    enum Detail { Title, Location, Date, DateDescription, Photographer, Submitter, Notes, DetailCount };

    struct Widgets
    {
        QWidget *pnlRHSBotHeader;
        QWidget *lbTitle, *lbDate, *lbPhotographer, *lbLocation, *lbDateDesc, *lbSubmitter;
        TDBEdit *dbeTitle, *dbePicLocation, *dbdepPicDate, *dbeDateDescription;
        TDBIncLookupCombo *dbincsPicPhotographer, *dbincsPicSubmitter;
        TDBMemo *dbmPicNotes;
        QAbstractButton *btnMovePicPersonUp, *btnMovePicPersonDown;
    };

    TPictureDetailsPane(QObject *owner, TMainData &data, const Widgets &widgets);

    // Which details the user changed since the edits were last saved or dropped, in the
    // order of Detail.
    const std::array<bool, DetailCount> &ChangedPictureFields() const { return m_changed; }
    void forgetChanges() { m_changed.fill(false); }
    // Enables the header and the notes when a picture is there to describe.
    void setDetailsEnabled(bool enabled);
    // Places the header's labels and editors for the header's width: two columns, one
    // column without labels, or nothing when even that does not fit.
    void pnlRHSBotHeaderResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btnMovePicPersonUpClick();
    void btnMovePicPersonDownClick();

    TMainData &m_data;
    Widgets m_w;
    std::array<bool, DetailCount> m_changed{};
};
