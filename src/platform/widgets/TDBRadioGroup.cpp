/*
 * Binds a group of radio buttons to an integer field through the link it inherits from
 * TFieldControl. The choices from setItems() become buttons whose button-group ids are their
 * positions, so the checked id is the stored value. showField() turns the field's value into a
 * checked button, and a click goes through chosen(), which writes that id into the field.
 */
#include "platform/widgets/TDBRadioGroup.h"

#include "engine/TField.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>

TDBRadioGroup::TDBRadioGroup(QWidget *parent)
    : QGroupBox(parent), TFieldControl(this), m_group(new QButtonGroup(this))
{
    // The layout is created with this as its parent, which installs it as the group box's layout;
    // setItems() then adds the buttons to it through layout().
    new QHBoxLayout(this);
    connect(m_group, &QButtonGroup::idClicked, this, &TDBRadioGroup::chosen);
}

void TDBRadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    // The old buttons are removed from the group before they are deleted, so the group never holds
    // a dangling button and ids can start again from 0.
    for (QAbstractButton *b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], this);
        b->setObjectName(objectName() + QString::number(i));
        m_group->addButton(b, i);
        layout()->addWidget(b);
        b->setEnabled(link().canModify());
    }
    showField();
}

void TDBRadioGroup::showModifiable(bool modifiable)
{
    for (QAbstractButton *b : m_group->buttons())
        b->setEnabled(modifiable);
}

int TDBRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

QRadioButton *TDBRadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

void TDBRadioGroup::showField()
{
    const TField *f = link().field();
    const int value = f && !f->isNull() ? f->asInteger() : -1;
    // An exclusive group will not uncheck its checked button, so exclusivity is switched off while
    // a null or unmatched value (-1) clears every button.
    m_group->setExclusive(false);
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(m_group->id(b) == value);
    m_group->setExclusive(true);
}

void TDBRadioGroup::chosen(int index)
{
    const bool stored = writeGuarded(this, [&] {
        if (link().editing() || link().edit())
            link().field()->setAsInteger(index);
    });
    // When the write failed, or the data set did not enter edit, the buttons go back to the stored
    // value rather than keeping the refused choice.
    if (!stored || !link().editing())
        showField();
}
