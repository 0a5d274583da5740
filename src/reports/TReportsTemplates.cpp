// The four report templates, laid out in millimetres on US Letter paper.

#include "reports/TReportsData.h"

namespace {

TReportBox text(double x, double y, double w, double h, const char *tag, double size,
                Qt::Alignment alignment = Qt::AlignLeft, bool grows = true, bool bold = false)
{
    TReportBox box;
    box.kind = TReportBoxKind::Text;
    box.rect = QRectF(x, y, w, h);
    box.lines = QStringList{QLatin1String(tag)};
    box.fontFamily = QStringLiteral("Arial");
    box.fontSize = size;
    box.alignment = alignment;
    box.wordWrap = true;
    box.grows = grows;
    box.bold = bold;
    return box;
}

TReportBox picture(double x, double y, double w, double h, const char *tag)
{
    TReportBox box;
    box.kind = TReportBoxKind::Picture;
    box.rect = QRectF(x, y, w, h);
    box.lines = QStringList{QLatin1String(tag)};
    return box;
}

TReportBand emptyChild(double height)
{
    TReportBand band;
    band.kind = TReportBandKind::Child;
    band.height = height;
    band.stretch = true;
    return band;
}

TReportBand footer(double height)
{
    TReportBand band;
    band.kind = TReportBandKind::PageFooter;
    band.height = height;
    return band;
}

// "[PeopleInPic]" names a variable whose value is the user function of the album hook.
const QString kPeopleInPic = QStringLiteral("PeopleInPic");
const QString kPeopleInPicCall = QStringLiteral("PEOPLEINPICSTRING('', '', '')");

} // namespace

void TReportsData::setUpTemplates()
{
    // Two pictures a page, each with its title and date beside each other under it, then
    // who is in it and the notes.
    TReportTemplate &album = rptPhotoAlbumn;
    album.title = tr("Photo Album");
    album.page.margins = QMarginsF(11.1, 12.8, 11.1, 8.9);
    album.master.height = 111.7;
    album.master.stretch = true;
    album.master.boxes = {picture(31.9, 1.1, 152.5, 93.3, "[Pic_Med]"),
                          text(31.9, 94.7, 90.0, 4.4, "[PicTitle]", 10),
                          text(124.7, 94.7, 52.2, 4.4, "[DateLocation]", 10, Qt::AlignRight),
                          text(31.9, 99.7, 164.4, 5.0, "[PeopleInPic]", 10),
                          text(31.9, 107.5, 164.4, 5.0, "[Description]", 10)};
    album.children = {emptyChild(5.6), emptyChild(7.2)};
    album.footer = footer(5.0);
    album.variables.insert(kPeopleInPic, kPeopleInPicCall);

    // Six pictures a page: three down the left column, then three down the right.
    TReportTemplate &six = rptPhotoAlbumn4per;
    six.title = tr("Photo Album");
    six.page.margins = QMarginsF(11.1, 12.8, 11.1, 10.3);
    six.page.columns = 2;
    six.page.columnWidth = 96.8;
    six.page.columnGap = 0;
    six.master.height = 71.7;
    six.master.stretch = true;
    six.master.boxes = {picture(16.7, 1.1, 76.1, 50.8, "[Pic_Med]"),
                        text(16.7, 52.2, 74.4, 3.9, "[PicTitle]", 8),
                        text(16.7, 56.4, 74.4, 3.9, "[DateLocation]", 8),
                        text(16.7, 61.1, 84.4, 3.9, "[PeopleInPic]", 8),
                        text(16.7, 68.6, 84.4, 3.9, "[Description]", 8)};
    six.children = {emptyChild(5.6), emptyChild(5.6)};
    six.footer = footer(5.6);
    six.variables.insert(kPeopleInPic, kPeopleInPicCall);

    // 45 thumbnails a page, 9 rows of 5, each with its title. The engine fills both boxes
    // from the current picture record: the stored thumbnail and the title.
    TReportTemplate &thumbs = rptImageThumbs;
    thumbs.title = tr("Thumbnails");
    thumbs.page.margins = QMarginsF(11.1, 11.1, 11.1, 12.8);
    thumbs.master.height = 26.1;
    thumbs.master.stretch = false;
    thumbs.master.columns = 5;
    // Columns 32.8 mm wide, each 38.3 mm to the right of the one before.
    thumbs.master.columnWidth = 32.8;
    thumbs.master.columnGap = 5.5;
    thumbs.master.boxes = {picture(16.7, 1.1, 22.2, 17.8, "[Pic_Thumb]"),
                           text(12.2, 18.9, 30.0, 4.4, "[PicTitle]", 8, Qt::AlignHCenter, false)};
    thumbs.footer = footer(6.1);
    thumbs.variables.insert(QStringLiteral("PicTitle"), QStringLiteral("[Title]"));

    // Seven people a page when nobody's history is long: a rule, the name and address on
    // the left, dates, parents and history in the middle, the portrait on the right.
    TReportTemplate &people = rptPeople;
    people.title = QString();
    people.page.margins = QMarginsF(12.8, 25.3, 12.8, 6.4);
    people.master.height = 30.6;
    people.master.stretch = true;
    TReportBox rule;
    rule.kind = TReportBoxKind::Line;
    rule.rect = QRectF(13.3, 0.0, 187.8, 0.0);
    rule.lineWidth = 0.2;
    people.master.boxes = {rule,
                           text(13.3, 1.1, 71.1, 4.4, "[DisplayName]", 10, Qt::AlignLeft, true, true),
                           text(13.3, 5.6, 71.1, 4.4, "[Address]", 10),
                           text(13.3, 10.0, 71.1, 4.4, "[CityStateZip]", 10),
                           text(13.3, 15.6, 57.8, 4.4, "[Telephone]", 10),
                           text(13.3, 20.0, 71.1, 5.6, "[EMail]", 10),
                           text(86.7, 1.1, 72.2, 4.4, "[BirthDates]", 10),
                           text(86.7, 6.1, 72.2, 4.4, "[Mother]", 10),
                           text(86.7, 11.1, 72.2, 4.4, "[Father]", 10),
                           text(86.7, 17.8, 72.2, 5.0, "[History]", 10),
                           picture(161.1, 1.1, 40.0, 28.9, "[Pic_Med]")};
    people.footer = footer(7.2);
}
