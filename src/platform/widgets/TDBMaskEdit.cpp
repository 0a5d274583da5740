#include "platform/widgets/TDBMaskEdit.h"

#include "engine/TField.h"

namespace {
constexpr QChar kBlank = u'_';

bool isInputPosition(QChar maskChar)
{
    return maskChar == u'9' || maskChar == u'0';
}
} // namespace

TDBMaskEdit::TDBMaskEdit(QWidget *parent) : TDBEdit(parent) {}

void TDBMaskEdit::setEditMask(const QString &mask)
{
    m_mask = mask;
    // Qt's mask language: "9" a required digit would refuse a half-typed number, so each
    // position is an optional digit ("0") shown as a blank.
    QString qtMask;
    for (QChar c : mask) {
        if (isInputPosition(c))
            qtMask += u'0';
        else if (QStringLiteral("AaNnXx90Dd#HhBb<>!\\[]{}").contains(c))
            qtMask += QLatin1Char('\\') + c;
        else
            qtMask += c;
    }
    setInputMask(qtMask + QLatin1Char(';') + kBlank);
    showField();
}

QString TDBMaskEdit::stripLiterals(const QString &mask, const QString &text)
{
    QString out;
    for (int i = 0; i < mask.size() && i < text.size(); ++i) {
        if (isInputPosition(mask[i]) && text[i] != kBlank && text[i] != u' ')
            out += text[i];
    }
    return out;
}

QVariant TDBMaskEdit::valueFromText() const
{
    const QString value = stripLiterals(m_mask, displayText());
    return value.isEmpty() ? QVariant() : QVariant(value);
}

QString TDBMaskEdit::textFromField() const
{
    const QString stored = TDBEdit::textFromField();
    if (m_mask.isEmpty() || stored.isEmpty())
        return stored;
    // Place the stored characters into the input positions.
    QString shown;
    int next = 0;
    for (QChar c : m_mask) {
        if (isInputPosition(c))
            shown += next < stored.size() ? stored[next++] : kBlank;
        else
            shown += c;
    }
    return next < stored.size() ? stored : shown;   // text longer than the mask stays as it is
}
