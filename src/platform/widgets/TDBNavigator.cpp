/*
 * Puts a row of tool buttons, one per kButtons entry in Button order, over a data source's data
 * set. Each click runs beforeAction, then the matching move or edit step on the data set, then
 * refreshes which buttons are enabled and emits clicked. The source's row, whole-record and state
 * signals also refresh the buttons, so their enabled state follows the data set however it
 * changes.
 */
#include "platform/widgets/TDBNavigator.h"

#include "engine/TDataSet.h"
#include "engine/TDataSource.h"
#include "platform/widgets/ThemeIcon.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

// One button's object name (also its name in visibleButtons), translatable tooltip, theme icon
// name and text.
struct ButtonInfo
{
    const char *name;
    const char *hint;
    const char *icon;
    const char *text;
};

// Indexed by Button, both in the constructor's Button(i) and in the name lookups, so the order of
// these entries must match the enum's.
constexpr ButtonInfo kButtons[] = {
    {"first", QT_TRANSLATE_NOOP("TDBNavigator", "First record"), "go-first", "|<"},
    {"prior", QT_TRANSLATE_NOOP("TDBNavigator", "Prior record"), "go-previous", "<"},
    {"next", QT_TRANSLATE_NOOP("TDBNavigator", "Next record"), "go-next", ">"},
    {"last", QT_TRANSLATE_NOOP("TDBNavigator", "Last record"), "go-last", ">|"},
    {"insert", QT_TRANSLATE_NOOP("TDBNavigator", "Insert record"), "list-add", "+"},
    {"delete", QT_TRANSLATE_NOOP("TDBNavigator", "Delete record"), "list-remove", "-"},
    {"edit", QT_TRANSLATE_NOOP("TDBNavigator", "Edit record"), "accessories-text-editor", "^"},
    {"post", QT_TRANSLATE_NOOP("TDBNavigator", "Post edit"), "emblem-default", "ok"},
    {"cancel", QT_TRANSLATE_NOOP("TDBNavigator", "Cancel edit"), "edit-undo", "x"},
    {"refresh", QT_TRANSLATE_NOOP("TDBNavigator", "Refresh data"), "view-refresh", "r"},
};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kButtons[i].name));
        b->setToolTip(tr(kButtons[i].hint));
        b->setIcon(themeIcon(QLatin1String(kButtons[i].icon)));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
        layout->addWidget(b);
        m_buttons[size_t(i)] = b;
    }
    layout->addStretch();
    updateButtons();
}

void TDBNavigator::setDataSource(TDataSource *source)
{
    // Drops the connections to any earlier source before connecting the new one, so a replaced
    // source no longer refreshes the buttons.
    disconnect(m_c1);
    disconnect(m_c2);
    disconnect(m_c3);
    m_source = source;
    if (source) {
        m_c3 = connect(source, &TDataSource::rowsChanged, this, &TDBNavigator::updateButtons);
        // Only a change with no field given refreshes the buttons; a single field's change is
        // ignored.
        m_c1 = connect(source, &TDataSource::dataChanged, this, [this](TField *f) {
            if (!f)
                updateButtons();
        });
        m_c2 = connect(source, &TDataSource::stateChanged, this, &TDBNavigator::updateButtons);
    }
    updateButtons();
}

QString TDBNavigator::visibleButtons() const
{
    QStringList names;
    for (int i = 0; i < ButtonCount; ++i) {
        if (!m_buttons[size_t(i)]->isHidden())
            names << QString::fromLatin1(kButtons[i].name);
    }
    return names.join(QLatin1Char(','));
}

void TDBNavigator::setVisibleButtons(const QString &names)
{
    // Names missing from the comma-separated list hide their buttons and unknown names are
    // ignored; for example, "first,next" shows only those two buttons.
    const QStringList wanted = names.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[size_t(i)]->setVisible(wanted.contains(QString::fromLatin1(kButtons[i].name)));
}

void TDBNavigator::click(Button which)
{
    TDataSet *ds = m_source ? m_source->dataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    // beforeAction can veto the click by returning false; nothing then runs, the buttons are not
    // refreshed and clicked is not emitted.
    if (beforeAction && !beforeAction(which))
        return;
    writeGuarded(this, [&] {
        switch (which) {
        case First: ds->first(); break;
        case Prior: ds->prior(); break;
        case Next: ds->next(); break;
        case Last: ds->last(); break;
        case Insert: ds->insert(); break;
        case Delete:
            // Delete while inserting discards the new record instead of deleting one; on an empty
            // data set outside insert it does nothing.
            if (ds->state() == TDataSetState::Insert)
                ds->cancel();
            else if (!ds->isEmpty())
                ds->deleteRecord();
            break;
        case Edit: ds->edit(); break;
        case Post: ds->post(); break;
        case Cancel: ds->cancel(); break;
        case Refresh: ds->refresh(); break;
        case ButtonCount: break;
        }
    });
    updateButtons();
    emit clicked(which);
}

void TDBNavigator::updateButtons()
{
    TDataSet *ds = m_source ? m_source->dataSet() : nullptr;
    const bool active = ds && ds->active() && m_source->enabled();
    const bool editing = active && (ds->state() == TDataSetState::Edit || ds->state() == TDataSetState::Insert);
    const bool canModify = active && ds->canModify();
    // recNo counts from 1: at record 1 of 5, First and Prior are off while Next and Last are on;
    // an empty or inactive set disables all four.
    const bool atFirst = !active || ds->isEmpty() || ds->recNo() <= 1;
    const bool atLast = !active || ds->isEmpty() || ds->recNo() >= ds->recordCount();
    button(First)->setEnabled(active && !atFirst);
    button(Prior)->setEnabled(active && !atFirst);
    button(Next)->setEnabled(active && !atLast);
    button(Last)->setEnabled(active && !atLast);
    button(Insert)->setEnabled(canModify);
    // Delete stays on in an empty set while a record is being inserted, because click then cancels
    // that insert.
    button(Delete)->setEnabled(canModify && (!ds->isEmpty() || editing));
    button(Edit)->setEnabled(canModify && !editing);
    button(Post)->setEnabled(canModify && editing);
    button(Cancel)->setEnabled(canModify && editing);
    button(Refresh)->setEnabled(active);
}
