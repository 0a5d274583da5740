/*
 * Edits the thumbnail cell size with two sliders and a live preview, the caption style of the
 * thumbnails, and four stored picture sizes. Each size is a line edit paired with an arrow-only
 * spin box. Each size has a partner: thumbnail width with height, and medium width with height.
 * With the keep-proportions boxes checked, changing one size scales the other from the pair's last
 * values. m_busy is raised while code sets controls, so the change handlers do not re-apply
 * proportions or re-enter each other. The constructor registers each stored setting with a getter
 * and setter, and FormCreate restores them. SaveViewOptions writes them back.
 */
#include "pictures/TViewOptionsForm.h"

#include "ui_TViewOptionsForm.h"

#include "pictures/TPictureListPane.h"
#include "platform/settings/TComponentState.h"
#include "platform/settings/TSettingsStore.h"

#include <QButtonGroup>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

// Rounds to the nearest whole number, a half to the even neighbour.
int roundEven(double value)
{
    // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}

// A small sample photograph for the preview: sky, hills and a sun.
QPixmap samplePicture()
{
    QImage image(120, 90, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 60);
    sky.setColorAt(0, QColor(90, 140, 210));
    sky.setColorAt(1, QColor(200, 220, 240));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(250, 210, 80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(88, 22), 10, 10);
    p.setBrush(QColor(70, 130, 60));
    p.drawEllipse(QRect(-40, 50, 130, 80));
    p.setBrush(QColor(90, 150, 70));
    p.drawEllipse(QRect(40, 60, 120, 70));
    return QPixmap::fromImage(image);
}

} // namespace

TViewOptionsForm::TViewOptionsForm(TSettingsStore &store, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::TViewOptionsForm), m_store(store), m_textOptions(new QButtonGroup(this))
{
    m_ui->setupUi(this);
    Ui::TViewOptionsForm &u = *m_ui;
    // Ids 0, 1 and 2 are the stored ItemIndex values. updatePreview shows no caption for 0, a
    // title for 1 and a file name for 2.
    m_textOptions->addButton(u.rgTextOptions0, 0);
    m_textOptions->addButton(u.rgTextOptions1, 1);
    m_textOptions->addButton(u.rgTextOptions2, 2);
    // Each entry holds the edit, the spin box, the minimum, the maximum, a fallback text and the
    // index of its partner. 0 and 1 are partners, and so are 2 and 3.
    m_storage = {StorageEdit{u.edThumbWidth, u.upThumbWidth, 50, 200, "75", 1},
                 StorageEdit{u.edThumbHeight, u.upThumbHeight, 50, 200, "56", 0},
                 StorageEdit{u.edMedWidth, u.upMedWidth, 320, 1600, "1024", 3},
                 StorageEdit{u.edMedHeight, u.upMedHeight, 245, 1200, "768", 2}};
    u.imgPreview->setPixmap(samplePicture());
    QFont small = u.pnlThumbText->font();
    small.setPixelSize(9);
    u.pnlThumbText->setFont(small);

    connect(u.tbThumbWidth, &QSlider::valueChanged, this, &TViewOptionsForm::tbThumbWidthChange);
    connect(u.tbThumbHeight, &QSlider::valueChanged, this, &TViewOptionsForm::tbThumbHeightChange);
    connect(m_textOptions, &QButtonGroup::idClicked, this, [this] { rgTextOptionsClick(); });
    for (int i = 0; i < 4; ++i) {
        connect(m_storage[size_t(i)].edit, &QLineEdit::editingFinished, this, [this, i] { storageEditExit(i); });
        // Spin-box changes made from code under m_busy, in FormCreate, ratioStep or restore
        // defaults, are not handled as clicks.
        connect(m_storage[size_t(i)].upDown, &QSpinBox::valueChanged, this, [this, i] {
            if (!m_busy)
                storageUpDownClick(i);
        });
    }
    connect(u.btnRestoreDefaults, &QPushButton::clicked, this, &TViewOptionsForm::btnRestoreDefaultsClick);
    connect(u.btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(u.btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The settings the dialog keeps, under their stored names.
    m_csOptions = std::make_unique<TComponentState>(m_store, QStringLiteral("TViewOptionsForm"), false);
    m_csOptions->addInteger(QStringLiteral("tbThumbWidth.Position"), [&u] { return u.tbThumbWidth->value(); },
                            [&u](int v) { u.tbThumbWidth->setValue(v); });
    m_csOptions->addInteger(QStringLiteral("tbThumbHeight.Position"), [&u] { return u.tbThumbHeight->value(); },
                            [&u](int v) { u.tbThumbHeight->setValue(v); });
    m_csOptions->addBoolean(QStringLiteral("cbKeepProportions.Checked"), [&u] { return u.cbKeepProportions->isChecked(); },
                            [&u](bool v) { u.cbKeepProportions->setChecked(v); });
    m_csOptions->addInteger(QStringLiteral("rgTextOptions.ItemIndex"), [this] { return textOption(); },
                            [this](int v) {
                                // An unknown stored id checks no button.
                                if (QAbstractButton *b = m_textOptions->button(v))
                                    b->setChecked(true);
                            });
    m_csOptions->addBoolean(QStringLiteral("cbKeepStorageProportions.Checked"),
                            [&u] { return u.cbKeepStorageProportions->isChecked(); },
                            [&u](bool v) { u.cbKeepStorageProportions->setChecked(v); });
    const char *const upNames[] = {"upThumbWidth.Position", "upThumbHeight.Position", "upMedWidth.Position",
                                   "upMedHeight.Position"};
    for (int i = 0; i < 4; ++i) {
        StorageEdit &e = m_storage[size_t(i)];
        m_csOptions->addInteger(
            QLatin1String(upNames[i]), [&e] { return e.upDown->value(); },
            [&e](int v) {
                // The spin box has its range by then, so an out-of-range stored value is clamped
                // before it is copied to the edit: a stored 10 for thumbnail width shows 50.
                e.upDown->setValue(v);
                e.edit->setText(QString::number(e.upDown->value()));
            });
    }
    FormCreate();
}

TViewOptionsForm::~TViewOptionsForm() = default;

void TViewOptionsForm::FormCreate()
{
    // m_busy stays up through restore, so the restored sliders do not rescale each other.
    m_busy = true;
    for (StorageEdit &e : m_storage) {
        e.upDown->setFixedWidth(18);   // the arrows only: the edit beside it shows the number
        e.upDown->setRange(e.minimum, e.maximum);
        e.upDown->setWrapping(false);
        // An empty or non-numeric edit text gives 0, which the range raises to the minimum.
        e.upDown->setValue(e.edit->text().toInt());
    }
    // A failed restore leaves each control as set so far.
    try {
        m_csOptions->restore();
    } catch (...) {
    }
    // These values become the baseline for the first proportional change.
    m_lastCellWidth = m_ui->tbThumbWidth->value();
    m_lastCellHeight = m_ui->tbThumbHeight->value();
    for (StorageEdit &e : m_storage)
        e.last = e.edit->text().toInt();
    m_busy = false;
    updatePreview();
}

int TViewOptionsForm::textOption() const
{
    // checkedId is -1 when no button is checked, which counts as option 0.
    return std::max(0, m_textOptions->checkedId());
}

void TViewOptionsForm::updatePreview()
{
    Ui::TViewOptionsForm &u = *m_ui;
    const int w = u.tbThumbWidth->value(), h = u.tbThumbHeight->value();
    u.lbWidth->setText(tr("Width: %1").arg(w));
    u.lbHeight->setText(tr("Height: %1").arg(h));
    const int option = textOption();
    const int strip = option == 0 ? 0 : TPictureListPane::kCaptionHeight;
    u.pnlPreview->setFixedSize(w, h + strip);
    u.pnlThumbText->setGeometry(0, h, w, strip);
    u.pnlThumbText->setText(option == 1 ? tr("Mighty Dog") : option == 2 ? QStringLiteral("Tawny.jpg") : QString());
    u.pnlThumbText->setVisible(strip > 0);
    // The picture is inset by 3 px at the left, top and right and by 2 px at the bottom.
    u.imgPreview->setGeometry(3, 3, w - 6, h - 5);
}

void TViewOptionsForm::tbThumbWidthChange(int value)
{
    if (m_ui->cbKeepProportions->isChecked() && !m_busy) {
        m_busy = true;
        // For example, with a last size of 75 by 56, moving the width to 100 gives 100*56/75 =
        // 74.67, so the height becomes 75. That height change runs under m_busy, so it only
        // records the new height.
        m_ui->tbThumbHeight->setValue(roundEven(double(value) * m_lastCellHeight / m_lastCellWidth));
        m_busy = false;
    }
    m_lastCellWidth = value;
    updatePreview();
}

void TViewOptionsForm::tbThumbHeightChange(int value)
{
    if (m_ui->cbKeepProportions->isChecked() && !m_busy) {
        m_busy = true;
        m_ui->tbThumbWidth->setValue(roundEven(double(value) * m_lastCellWidth / m_lastCellHeight));
        m_busy = false;
    }
    m_lastCellHeight = value;
    updatePreview();
}

void TViewOptionsForm::rgTextOptionsClick()
{
    updatePreview();
}

void TViewOptionsForm::storageEditExit(int which)
{
    StorageEdit &e = m_storage[size_t(which)];
    bool ok = false;
    const int n = e.edit->text().trimmed().toInt(&ok);
    // Text that does not parse falls back to the default, and out-of-range numbers are clamped.
    // For example, 500 for thumbnail width becomes 200. In-range text is left as typed.
    if (!ok)
        e.edit->setText(QLatin1String(e.fallback));
    else if (n > e.maximum)
        e.edit->setText(QString::number(e.maximum));
    else if (n < e.minimum)
        e.edit->setText(QString::number(e.minimum));
    ratioStep(which);
}

void TViewOptionsForm::storageUpDownClick(int which)
{
    StorageEdit &e = m_storage[size_t(which)];
    e.edit->setText(QString::number(e.upDown->value()));
    ratioStep(which);
}

void TViewOptionsForm::ratioStep(int which)
{
    StorageEdit &e = m_storage[size_t(which)];
    bool ok = false;
    const int n = e.edit->text().trimmed().toInt(&ok);
    if (m_ui->cbKeepStorageProportions->isChecked() && !m_busy) {
        if (!ok)
            return;
        m_busy = true;
        StorageEdit &p = m_storage[size_t(e.partner)];
        // For example, changing thumbnail width from 75 to 150 with a last height of 56 gives 112,
        // inside 50–200. The partner's last value is updated so that the next step scales from the
        // new pair.
        const int value = std::clamp(roundEven(double(n) * p.last / e.last), p.minimum, p.maximum);
        p.edit->setText(QString::number(value));
        p.upDown->setValue(value);
        p.last = value;
        m_busy = false;
    }
    if (ok) {
        e.last = n;
        m_busy = true;
        // This is set under m_busy, so the spin box's valueChanged does not call
        // storageUpDownClick again.
        e.upDown->setValue(n);
        m_busy = false;
    }
}

void TViewOptionsForm::btnRestoreDefaultsClick()
{
    m_busy = true;
    // These match the fallback texts. m_busy keeps the four settings from rescaling one another.
    const int defaults[] = {75, 56, 1024, 768};
    for (int i = 0; i < 4; ++i) {
        m_storage[size_t(i)].edit->setText(QString::number(defaults[i]));
        m_storage[size_t(i)].upDown->setValue(defaults[i]);
    }
    m_busy = false;
}

void TViewOptionsForm::SaveViewOptions()
{
    // Saves the current control values under the names registered in the constructor.
    m_csOptions->save();
}
