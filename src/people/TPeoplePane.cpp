/*
 * Puts the People page's rules behind its widgets. It wires each picker's new-value callback and
 * the people navigator's hook to the methods here. It keeps the picture table's master link
 * matching what is shown: the person's portrait through dsPeople, the person's picture list when
 * that grid has focus on the Pictures tab, or no link with the list's own sort order off the
 * People page. A relink is held back while edits are pending, and m_relinkWanted records that it
 * is still owed. PeopleAdded marks picker additions until pageChanged reads the people table
 * again.
 */
#include "people/TPeoplePane.h"

#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDataAware.h"
#include "platform/widgets/TDBIncLookupCombo.h"
#include "platform/widgets/TDBNavigator.h"

#include <QEvent>
#include <QTabWidget>

namespace {
// Unsaved changes: the data set is in Edit or Insert state.
bool pending(const TDataSet &ds)
{
    return ds.state() == TDataSetState::Edit || ds.state() == TDataSetState::Insert;
}
} // namespace

TPeoplePane::TPeoplePane(TMainData &data, TPrompter &prompter, const Widgets &widgets, Hooks hooks)
    : QObject(widgets.owner), m_data(data), m_prompter(prompter), m_w(widgets), m_hooks(std::move(hooks))
{
    // Every people picker shares one handler, so a name typed into any of them offers to add that
    // person.
    for (TDBIncLookupCombo *picker : m_w.personPickers)
        picker->onNewValue = [this](const QString &text) { return NewPeopleRecordFromCombo(text); };
    m_w.dbinlkPersonPicture->onNewValue = [this](const QString &text) { return dbinlkPersonPictureNewRecord(text); };
    m_w.dbinlkPersonPicture->setToolTip(tr("Select an existing picture title or enter a new title"));
    m_w.dbincEventType->onNewValue = [this](const QString &text) { return dbincEventTypeNewRecord(text); };
    // Insert still lets the navigator insert after the tab setup; Delete does what
    // dbnavPeopleBeforeDelete returns; any other button goes ahead.
    m_w.dbnavPeople->beforeAction = [this](TDBNavigator::Button b) {
        if (b == TDBNavigator::Insert)
            dbnavPeopleBeforeInsert();
        if (b == TDBNavigator::Delete)
            return dbnavPeopleBeforeDelete();
        return true;
    };

    // The picture table follows the detail tab and the person's picture list.
    connect(m_w.pgsPeopleDetails, &QTabWidget::currentChanged, this, &TPeoplePane::pgsPeopleDetailsChange);
    connect(m_w.dbgPeoplePictures, &TDBGrid::cellClicked, this, &TPeoplePane::dbgPeoplePicturesCellClick);
    connect(m_w.dsPicturesForPerson, &TDataSource::dataChanged, this, &TPeoplePane::dsPicturesForPersonDataChange);
    m_w.dbinlkPersonPicture->installEventFilter(this);
}

bool TPeoplePane::eventFilter(QObject *watched, QEvent *event)
{
    // The focus event is passed on, not consumed.
    if (watched == m_w.dbinlkPersonPicture && event->type() == QEvent::FocusIn)
        dbinlkPersonPictureEnter();
    return QObject::eventFilter(watched, event);
}

void TPeoplePane::dbinlkPersonPictureEnter()
{
    // The viewer shows the portrait again, the picture the picker names.
    LinkPictureTable();
}

QString TPeoplePane::referencesText(const QList<TMainData::PersonReference> &references)
{
    struct Wording
    {
        const char *table, *field, *one, *many;
    };
    // The table's order fixes the order of the lines. A reference with no entry here is left out.
    // For example, count 1 on People/MotherId gives "- one person as mother", and count 3 on
    // Images/PhotographerId gives "- 3 pictures as photographer".
    static const Wording wordings[] = {
        {"People", "MotherId", QT_TR_NOOP("one person as mother"), QT_TR_NOOP("%1 people as mother")},
        {"People", "FatherId", QT_TR_NOOP("one person as father"), QT_TR_NOOP("%1 people as father")},
        {"History", "PersonId", QT_TR_NOOP("one event of their own"), QT_TR_NOOP("%1 events of their own")},
        {"History", "PartnerId", QT_TR_NOOP("one event as partner"), QT_TR_NOOP("%1 events as partner")},
        {"ImagePeople", "PersonId", QT_TR_NOOP("the people of one picture"), QT_TR_NOOP("the people of %1 pictures")},
        {"Images", "PhotographerId", QT_TR_NOOP("one picture as photographer"), QT_TR_NOOP("%1 pictures as photographer")},
        {"Images", "SubmittedById", QT_TR_NOOP("one picture as submitter"), QT_TR_NOOP("%1 pictures as submitter")},
    };
    QStringList parts;
    for (const Wording &w : wordings) {
        for (const TMainData::PersonReference &r : references) {
            // The table and field names must match exactly, with case.
            if (r.table == QLatin1String(w.table) && r.field == QLatin1String(w.field))
                parts << QStringLiteral("- ") + (r.count == 1 ? tr(w.one) : tr(w.many).arg(r.count));
        }
    }
    // An empty list gives an empty string, which the delete question uses to pick its short form.
    return parts.join(QLatin1Char('\n'));
}

bool TPeoplePane::dbnavPeopleBeforeDelete()
{
    TTable *people = m_data.fftbPeople;
    if (people->state() == TDataSetState::Insert || people->isEmpty())
        return true;   // the navigator drops the new person, or has nothing to do
    const qint32 id = people->fieldByName(QStringLiteral("Id"))->asInteger();
    const QString name = people->fieldByName(QStringLiteral("DisplayName"))->asString();
    writeGuarded(m_w.dbnavPeople, [&] {
        // Refused while any edit is pending: the error is thrown inside the guarded block.
        if (m_data.IsEditing())
            throw EDatabaseError(tr("Save or cancel the changes first."));
        const QString references = referencesText(m_data.PersonReferences(id));
        const QString question =
            references.isEmpty()
                ? tr("Delete %1?").arg(name)
                : tr("Delete %1?\n\nThis person is named in:\n%2\n\nTheir own events and their places in "
                     "pictures are deleted with them; the other references are cleared.")
                      .arg(name, references);
        if (m_prompter.confirmDestructive(tr("Confirm delete"), question))
            m_data.DeletePerson(id);
    });
    // Whether or not the person confirms, the navigator never deletes a saved person itself.
    return false;
}

void TPeoplePane::pgsPeopleDetailsChange()
{
    LinkPictureTable();
}

void TPeoplePane::dbgPeoplePicturesCellClick()
{
    LinkPictureTable();
}

void TPeoplePane::dsPicturesForPersonDataChange(TField *field)
{
    // Relinks only for a change that names no field, and only while the grid has focus, so the
    // viewer follows a row change in the list.
    if (!field && m_w.dbgPeoplePictures->hasFocus())
        LinkPictureTable();
}

void TPeoplePane::pageChanged()
{
    if (PeopleAdded) {
        m_data.fftbPeople->refresh();
        PeopleAdded = false;
    }
    LinkPictureTable();
}

// "Smith, John" gives last "Smith" and first "John". "Smith" gives first empty. "a, b, c" splits
// at the first comma, so first is "b, c".
void TPeoplePane::splitName(const QString &typed, QString *last, QString *first)
{
    const qsizetype comma = typed.indexOf(QLatin1Char(','));
    if (comma < 0) {
        *last = typed.trimmed();
        first->clear();
        return;
    }
    *last = typed.left(comma).trimmed();
    *first = typed.mid(comma + 1).trimmed();
}

QVariant TPeoplePane::NewPeopleRecordFromCombo(const QString &typed)
{
    // A nested call made while a person is being added returns null and adds nothing.
    if (AddingPerson)
        return {};
    QString last, first;
    splitName(typed, &last, &first);
    if (!m_prompter.confirm(tr("Add new person with Last Name: %1, First Name: %2?").arg(last, first)))
        return {};
    AddingPerson = true;
    QVariant id;
    try {
        TTable *people = m_data.fftbPeopleLookupName;
        people->append();
        people->fieldByName(QStringLiteral("FirstName"))->setAsString(first);
        people->fieldByName(QStringLiteral("LastName"))->setAsString(last);
        // The display name is "Smith, John", or just "Smith" when no first name was typed.
        people->fieldByName(QStringLiteral("DisplayName"))
            ->setAsString(first.isEmpty() ? last : last + QStringLiteral(", ") + first);
        people->post();   // rebuilds the people list
        id = people->fieldByName(QStringLiteral("Id"))->value();
    } catch (...) {
        PeopleAdded = true;
        AddingPerson = false;
        throw;
    }
    PeopleAdded = true;
    AddingPerson = false;
    return id;
}

// Unlike the other handlers, this one asks nothing. PrepareTargetPicture also calls it to make a
// placeholder portrait.
QVariant TPeoplePane::dbinlkPersonPictureNewRecord(const QString &typed)
{
    TTable *titles = m_data.fftbImageLookupTitle;
    titles->append();   // the submission defaults apply
    titles->fieldByName(QStringLiteral("Title"))->setAsString(typed);
    titles->post();
    return titles->fieldByName(QStringLiteral("Id"))->value();
}

QVariant TPeoplePane::dbincEventTypeNewRecord(const QString &typed)
{
    if (!m_prompter.confirm(tr("Add new Event Type: %1?").arg(typed)))
        return {};
    TTable *types = m_data.fftbLookupEventType;
    types->append();
    types->fieldByName(QStringLiteral("Description"))->setAsString(typed);
    types->post();
    const QVariant id = types->fieldByName(QStringLiteral("Id"))->value();
    // The event-type table is read again after the new entry is posted.
    m_data.fftbEventType->refresh();
    return id;
}

void TPeoplePane::dbnavPeopleBeforeInsert()
{
    m_w.pgsPeopleDetails->setEnabled(true);
    m_w.pgsPeopleDetails->setCurrentIndex(0);
    m_w.dbeFirstName->setFocus();
}

void TPeoplePane::linkPictureTableTo(TDataSource *master, bool now)
{
    TTable *images = m_data.fftbImages;
    // Already linked to this master: nothing to do, and no relink is owed.
    if (images->masterSource() == master) {
        m_relinkWanted = false;
        return;
    }
    // Reopening the picture table would post or drop its own edits and those of the people
    // in the picture; other edits go on untouched, so a relink asked for `now` waits only
    // for those.
    const bool waits = now ? pending(*images) || pending(*m_data.fftbImagePeople) : m_data.IsEditing();
    if (waits) {
        if (now)
            throw EDatabaseError(tr("Save or cancel the changes to the picture shown first."));
        m_relinkWanted = true;
        return;
    }
    m_relinkWanted = false;
    // A bookmark of 0 means there is no position; it is restored only if it is still valid after
    // reopening.
    const TBookmark position = images->active() ? images->bookmark() : 0;
    images->close();
    images->setMasterSource(master);
    images->setMasterFields(master ? QStringLiteral("ImageId") : QString());
    if (master) {
        images->setIndexName(QStringLiteral("ByID"));
    } else {
        // The list's own order again; the date order when no sort name is known.
        const QString name = m_hooks.currentSortName ? m_hooks.currentSortName() : QString();
        // An empty result from SetSortOrder falls back to the ByDate index.
        if (m_data.SetSortOrder(name).isEmpty())
            images->setIndexName(QStringLiteral("ByDate"));
    }
    images->open();
    if (position && images->bookmarkValid(position))
        images->gotoBookmark(position);
}

void TPeoplePane::LinkPictureTable()
{
    // The viewer forgets its picture on every call, even when no database is open.
    if (m_hooks.forgetShownPicture)
        m_hooks.forgetShownPicture();
    if (!m_hooks.dbOpen || !m_hooks.dbOpen())
        return;
    const bool people = m_hooks.peoplePageShown && m_hooks.peoplePageShown();
    if (!people) {
        if (m_data.fftbImages->masterSource())
            linkPictureTableTo(nullptr);
        return;
    }
    // Both conditions are needed: the Pictures tab alone, without focus on its grid, still links
    // to the portrait.
    const bool pictureList = m_w.pgsPeopleDetails->currentWidget() == m_w.tsPeoplePictures &&
                             m_w.dbgPeoplePictures->hasFocus();
    linkPictureTableTo(pictureList ? m_w.dsPicturesForPerson : m_data.dsPeople);
}

void TPeoplePane::PrepareTargetPicture()
{
    TTable *images = m_data.fftbImages;
    TTable *person = m_data.fftbPeople;
    const bool people = m_hooks.peoplePageShown && m_hooks.peoplePageShown();
    if (people) {
        // Whatever the viewer showed before (a picture of the person's list), the picture
        // added goes to the portrait the picker names.
        if (!person->active() || (person->isEmpty() && person->state() != TDataSetState::Insert))
            throw EDatabaseError(tr("There is no person to give the picture to."));
        if (images->masterSource() != m_data.dsPeople) {
            if (m_hooks.forgetShownPicture)
                m_hooks.forgetShownPicture();
            // Forced at once; this throws if the picture or its people have pending edits.
            linkPictureTableTo(m_data.dsPeople, true);
        }
        // No picture record under the person: one titled "Portrait of John Smith" is made, and its
        // Id goes into the person's ImageId, with the person put into edit if not already.
        if (images->isEmpty()) {
            const QString title = tr("Portrait of %1 %2")
                                      .arg(person->fieldByName(QStringLiteral("FirstName"))->asString(),
                                           person->fieldByName(QStringLiteral("LastName"))->asString());
            const QVariant id = dbinlkPersonPictureNewRecord(title);
            if (!pending(*person))
                person->edit();
            person->fieldByName(QStringLiteral("ImageId"))->setValue(id);
        }
        if (!pending(*images))
            images->edit();
        return;
    }
    // Off the People page, a picture already being edited or inserted takes the image. Otherwise a
    // new record is inserted, titled with the viewer's shown file name, or empty when there is no
    // hook.
    if (pending(*images))
        return;
    images->insert();
    images->fieldByName(QStringLiteral("Title"))->setAsString(m_hooks.shownFileName ? m_hooks.shownFileName() : QString());
}
