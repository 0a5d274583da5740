/*
 * Imports a GEDCOM file's people, families and events into the open catalogue's People, History
 * and EventType tables. run checks that the database can be written, clears the state of any
 * earlier run, reads the file with TGedcomReader and then calls four steps in order. collect turns
 * INDI records into Person entries (m_people, found by cross-reference through m_byXref) with
 * contacts, parents and events. match ties them to catalogue people with the same name parts and
 * birth date. refuseAncestorCycles throws before anything is written if the combined parent links
 * loop. apply writes everything in one transaction. Whatever is left out ends up in
 * m_report.notTaken, sorted by file line.
 */
#include "catalogue/TGedcomImport.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/GedcomDate.h"
#include "catalogue/TGedcomReader.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/TTable.h"

#include <QFile>
#include <QSet>

#include <memory>

namespace {

// The events of a person, and of a family, by their GEDCOM tags; EVEN is named by its TYPE.
const std::pair<const char *, const char *> kPersonEvents[] = {
    {"ADOP", QT_TRANSLATE_NOOP("TGedcomImport", "Adoption")},
    {"BAPM", QT_TRANSLATE_NOOP("TGedcomImport", "Baptism")},
    {"BARM", QT_TRANSLATE_NOOP("TGedcomImport", "Bar Mitzvah")},
    {"BASM", QT_TRANSLATE_NOOP("TGedcomImport", "Bat Mitzvah")},
    {"BLES", QT_TRANSLATE_NOOP("TGedcomImport", "Blessing")},
    {"BURI", QT_TRANSLATE_NOOP("TGedcomImport", "Burial")},
    {"CENS", QT_TRANSLATE_NOOP("TGedcomImport", "Census")},
    {"CHR", QT_TRANSLATE_NOOP("TGedcomImport", "Christening")},
    {"CHRA", QT_TRANSLATE_NOOP("TGedcomImport", "Adult Christening")},
    {"CONF", QT_TRANSLATE_NOOP("TGedcomImport", "Confirmation")},
    {"CREM", QT_TRANSLATE_NOOP("TGedcomImport", "Cremation")},
    {"EMIG", QT_TRANSLATE_NOOP("TGedcomImport", "Emigration")},
    {"FCOM", QT_TRANSLATE_NOOP("TGedcomImport", "First Communion")},
    {"GRAD", QT_TRANSLATE_NOOP("TGedcomImport", "Graduation")},
    {"IMMI", QT_TRANSLATE_NOOP("TGedcomImport", "Immigration")},
    {"NATU", QT_TRANSLATE_NOOP("TGedcomImport", "Naturalization")},
    {"ORDN", QT_TRANSLATE_NOOP("TGedcomImport", "Ordination")},
    {"PROB", QT_TRANSLATE_NOOP("TGedcomImport", "Probate")},
    {"RETI", QT_TRANSLATE_NOOP("TGedcomImport", "Retirement")},
    {"WILL", QT_TRANSLATE_NOOP("TGedcomImport", "Will")},
    {"OCCU", QT_TRANSLATE_NOOP("TGedcomImport", "Occupation")},
    {"EDUC", QT_TRANSLATE_NOOP("TGedcomImport", "Education")},
    {"RELI", QT_TRANSLATE_NOOP("TGedcomImport", "Religion")},
    {"TITL", QT_TRANSLATE_NOOP("TGedcomImport", "Title")}};
// CENS is also in kPersonEvents; found here, it is read as a family event and later given to both
// partners.
const std::pair<const char *, const char *> kFamilyEvents[] = {
    {"MARR", QT_TRANSLATE_NOOP("TGedcomImport", "Marriage")},
    {"DIV", QT_TRANSLATE_NOOP("TGedcomImport", "Divorce")},
    {"ENGA", QT_TRANSLATE_NOOP("TGedcomImport", "Engagement")},
    {"ANUL", QT_TRANSLATE_NOOP("TGedcomImport", "Annulment")},
    {"MARB", QT_TRANSLATE_NOOP("TGedcomImport", "Marriage Banns")},
    {"MARC", QT_TRANSLATE_NOOP("TGedcomImport", "Marriage Contract")},
    {"MARL", QT_TRANSLATE_NOOP("TGedcomImport", "Marriage License")},
    {"MARS", QT_TRANSLATE_NOOP("TGedcomImport", "Marriage Settlement")},
    {"DIVF", QT_TRANSLATE_NOOP("TGedcomImport", "Divorce Filed")},
    {"CENS", QT_TRANSLATE_NOOP("TGedcomImport", "Census")}};

// Tags that say nothing about a person or an event that the catalogue keeps, and are left
// out without a word: record keeping and the links the families already give.
const char *const kQuietTags[] = {"CHAN", "RIN", "REFN", "_UID", "UID", "FAMS", "_PRIM"};

// Linear search over a tag table; returns the untranslated event name, which callers pass through
// tr(), or nullptr for an unknown tag so the call can serve as an else-if condition.
const char *eventName(const std::pair<const char *, const char *> *table, size_t size, const QString &tag)
{
    for (size_t i = 0; i < size; ++i)
        if (tag == QLatin1String(table[i].first))
            return table[i].second;
    return nullptr;
}

// True for a tag in kQuietTags; notTaken drops such tags without counting them.
bool isQuiet(const QString &tag)
{
    for (const char *q : kQuietTags)
        if (tag == QLatin1String(q))
            return true;
    return false;
}

// Equality under FieldValues::compareText, the same comparison used in match and in the History
// duplicate test, rather than QString's operator==.
bool sameText(const QString &a, const QString &b)
{
    return FieldValues::compareText(a, b) == 0;
}

// A person's text as a field of People stores it: cut to the field's size.
QString asStored(const char *field, const QString &text)
{
    // The schema is looked up on each call; a missing field or a non-text field leaves the text as
    // it is. For a 20-character LastName, a 25-character surname is compared by its first 20
    // characters, which is what a stored copy would hold.
    const TFieldDef *def = CatalogueSchema::schema().table(QStringLiteral("People"))->field(QLatin1String(field));
    return def && def->type == TFieldType::Text && text.size() > def->size ? FieldValues::truncateText(text, def->size) : text;
}

// An empty string becomes a null QVariant, so empty GEDCOM values are stored as NULL rather than
// "".
QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The parts of "Given names /Surname/ Suffix".
void splitName(const QString &value, QString &given, QString &surname, QString &suffix)
{
    // "John Paul /Smith/ Jr." gives given "John Paul", surname "Smith", suffix "Jr."; "Ann /Lee"
    // (no closing slash) gives surname "Lee" and an empty suffix. Without any slash only given is
    // set, and surname and suffix keep whatever the caller passed in.
    const qsizetype open = value.indexOf(QLatin1Char('/'));
    if (open < 0) {
        given = value.simplified();
        return;
    }
    const qsizetype close = value.indexOf(QLatin1Char('/'), open + 1);
    given = value.left(open).simplified();
    surname = (close < 0 ? value.mid(open + 1) : value.mid(open + 1, close - open - 1)).simplified();
    suffix = close < 0 ? QString() : value.mid(close + 1).simplified();
}

} // namespace

TGedcomImport::TGedcomImport(TMainData &data) : m_data(data) {}

TGedcomImport::~TGedcomImport() = default;

// Only opens the file; the QIODevice overload does the import, and a file that cannot be opened
// throws before the database is checked.
void TGedcomImport::run(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(tr("Cannot open %1: %2").arg(fileName, file.errorString()));
    run(file);
}

void TGedcomImport::run(QIODevice &device)
{
    // These three checks throw before the file is read, so an import that is refused changes
    // neither the database nor the report.
    if (!m_data.ffdbMain.active())
        throw EDatabaseError(tr("No database is open."));
    if (m_data.ffdbMain.isReadOnly())
        throw EDatabaseError(tr("The database is read-only."));
    if (m_data.IsEditing())
        throw EDatabaseError(tr("Save or cancel the changes first."));
    // Clears the per-run state so one TGedcomImport can import several files one after another;
    // m_existing is cleared by match.
    m_report = {};
    m_people.clear();
    m_byXref.clear();
    m_skipped.clear();
    m_pictureLinks = m_pictureLine = 0;
    TGedcomReader gedcom;
    gedcom.read(device);
    // The order matters: match needs the finished m_people, the cycle check needs the ids match
    // assigns, and apply may only run once no cycle was found.
    collect(gedcom);
    match();
    refuseAncestorCycles();
    apply();
    // Each skipped tag gets one line, with the file line where it first appeared and, when it
    // appeared more than once, the count.
    for (auto it = m_skipped.cbegin(); it != m_skipped.cend(); ++it)
        m_report.notTaken << (it->second > 1 ? tr("line %1: %2 (%3 times) was not taken")
                                                   .arg(it->first)
                                                   .arg(it.key())
                                                   .arg(it->second)
                                             : tr("line %1: %2 was not taken").arg(it->first).arg(it.key()));
    // A family event is copied to both partners, so its date message would otherwise be reported
    // twice when apply adds both copies.
    m_report.notTaken.removeDuplicates();   // a family's event is each partner's
    std::stable_sort(m_report.notTaken.begin(), m_report.notTaken.end(), [](const QString &a, const QString &b) {
        return a.section(QLatin1Char(':'), 0, 0).mid(5).toInt() < b.section(QLatin1Char(':'), 0, 0).mid(5).toInt();
    });
}

// Counts a skipped tag under its name, qualified by its parent's tag when the parent is not a
// level-0 record. A SOUR under BIRT is counted as "BIRT.SOUR"; a SOUR directly under INDI is
// counted as "SOUR". The first occurrence's line is kept, and later ones only raise the count.
void TGedcomImport::notTaken(const TGedcomReader &gedcom, int node)
{
    const TGedcomReader::Node &n = gedcom.node(node);
    if (isQuiet(n.tag))
        return;
    const int parent = n.parent;
    const QString name = parent >= 0 && gedcom.node(parent).level > 0 ? gedcom.node(parent).tag + QLatin1Char('.') + n.tag
                                                                       : n.tag;
    auto it = m_skipped.find(name);
    if (it == m_skipped.end())
        m_skipped.insert(name, {n.line, 1});
    else
        ++it->second;
}

// An inline note returns its own value; a pointer note returns the value of the NOTE record it
// names. Any other pointer is reported and gives an empty string, which the callers'
// removeAll(QString()) then drops.
QString TGedcomImport::noteText(const TGedcomReader &gedcom, int node)
{
    const TGedcomReader::Node &n = gedcom.node(node);
    if (!n.pointer)
        return n.value;
    const int record = gedcom.record(n.value);
    if (record < 0 || gedcom.node(record).tag != QLatin1String("NOTE")) {
        m_report.notTaken << tr("line %1: the note %2 is no note record").arg(n.line).arg(n.value);
        return {};
    }
    return gedcom.node(record).value;
}

// Builds one Event. The type comes from the tag table, or for EVEN from the first TYPE; when the
// type is already known, TYPE text goes to the notes. Value, TYPE, NOTE and PLAC texts become
// newline-joined notes, and an undated text date is added last as "Date: ...". The date message
// stays in e.message, and apply reports it only if the event is actually added.
TGedcomImport::Event TGedcomImport::readEvent(const TGedcomReader &gedcom, int node, const QString &type)
{
    Event e;
    e.line = gedcom.node(node).line;
    e.type = type;
    QStringList notes;
    // "Y" only says that the event took place, so it is not kept as a note.
    const QString value = gedcom.node(node).value.trimmed();
    // "1 OCCU Carpenter", "1 EVEN Moved to Boston": the value says what happened.
    if (!value.isEmpty() && value != QLatin1String("Y"))
        notes << value;
    for (int c : gedcom.node(node).children) {
        const TGedcomReader::Node &n = gedcom.node(c);
        if (n.tag == QLatin1String("TYPE")) {
            if (e.type.isEmpty())
                e.type = n.value.trimmed();
            else
                notes << n.value.trimmed();
        } else if (n.tag == QLatin1String("DATE")) {
            // GedcomDate::toDate gives no value for text that names no single day, such as a
            // range; that text is kept so it is not lost.
            e.date = GedcomDate::toDate(n.value);
            if (!e.date && !n.value.trimmed().isEmpty()) {
                e.dateText = n.value.trimmed();
                e.message = tr("line %1: the date \"%2\" names no single day; it is kept in the event's notes")
                                         .arg(n.line)
                                         .arg(e.dateText);
            }
        } else if (n.tag == QLatin1String("_PARTNER") && n.pointer) {
            // Only a pointer counts as a partner; collect later clears a partner that names no
            // person of the file.
            e.partner = n.value;
        } else if (n.tag == QLatin1String("NOTE")) {
            notes << noteText(gedcom, c);
        } else if (n.tag == QLatin1String("PLAC")) {
            notes << n.value.trimmed();
        } else {
            notTaken(gedcom, c);
        }
    }
    if (!e.dateText.isEmpty())
        notes << tr("Date: %1").arg(e.dateText);
    notes.removeAll(QString());
    e.notes = notes.join(QLatin1Char('\n'));
    return e;
}

// Fills one Person from an INDI record. The three lambdas share p and notes by reference: dateOf
// keeps an undated text both in a message and in the notes, address splits an ADDR, and contact
// handles ADDR, PHON and EMAIL and returns false for any other tag so the main else-if chain goes
// on. FAMC children are skipped here; readFamily and collect set the parents.
TGedcomImport::Person TGedcomImport::readPerson(const TGedcomReader &gedcom, int record)
{
    Person p;
    p.line = gedcom.node(record).line;
    p.xref = gedcom.node(record).xref;
    bool named = false;
    QStringList notes;
    const auto dateOf = [&](int node, std::optional<QDate> &date, QString &text, const QString &what) {
        const TGedcomReader::Node &n = gedcom.node(node);
        date = GedcomDate::toDate(n.value);
        if (!date && !n.value.trimmed().isEmpty()) {
            text = n.value.trimmed();
            p.messages << tr("line %1: the date \"%2\" names no single day; it is kept in the notes")
                                     .arg(n.line)
                                     .arg(text);
            notes << tr("%1: %2").arg(what, text);
        }
    };
    const auto address = [&](int node) {
        const TGedcomReader::Node &a = gedcom.node(node);
        // The address value's own lines; they are used only when no ADR1 or ADR2 part is given.
        const QStringList lines = a.value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        bool parts = false;
        for (int c : a.children) {
            const TGedcomReader::Node &n = gedcom.node(c);
            // Maps a structured address part to its Person field; a later part of the same kind
            // replaces an earlier one.
            QString *into = n.tag == QLatin1String("ADR1")   ? &p.address1
                            : n.tag == QLatin1String("ADR2") ? &p.address2
                            : n.tag == QLatin1String("CITY") ? &p.city
                            : n.tag == QLatin1String("STAE") ? &p.state
                            : n.tag == QLatin1String("POST") ? &p.zip
                                                             : nullptr;
            if (into) {
                *into = n.value.trimmed();
                parts = true;
            } else if (n.tag != QLatin1String("CONT")) {
                notTaken(gedcom, c);
            }
        }
        // Without ADR1 and ADR2 the street lines are the address's own lines, less the
        // one that only repeats the city, state and postal code.
        if (p.address1.isEmpty() && p.address2.isEmpty()) {
            // Example: value "12 Main St\nSpringfield, IL 62701" with CITY Springfield, STAE IL
            // and POST 62701 gives place "Springfield, IL 62701". The second line equals place and
            // is dropped, so address1 is "12 Main St". Without any part (parts false) every
            // non-empty line is kept.
            QStringList cityState;
            for (const QString &part : {p.city, p.state})
                if (!part.isEmpty())
                    cityState << part;
            const QString place = (cityState.join(QStringLiteral(", ")) + QLatin1Char(' ') + p.zip).trimmed();
            QStringList street;
            for (const QString &line : lines)
                if (const QString l = line.trimmed(); !l.isEmpty() && (!parts || l != place))
                    street << l;
            p.address1 = street.value(0);
            // Lines after the first are joined with ", " into address2.
            p.address2 = street.mid(1).join(QStringLiteral(", "));
        }
    };
    const auto contact = [&](int c) {
        const TGedcomReader::Node &n = gedcom.node(c);
        if (n.tag == QLatin1String("ADDR")) {
            address(c);
        } else if (n.tag == QLatin1String("PHON")) {
            // Two telephone fields: a third PHON is counted as not taken.
            if (p.phone1.isEmpty())
                p.phone1 = n.value.trimmed();
            else if (p.phone2.isEmpty())
                p.phone2 = n.value.trimmed();
            else
                notTaken(gedcom, c);
        } else if (n.tag == QLatin1String("EMAIL")) {
            // A later EMAIL replaces an earlier one.
            p.email = n.value.trimmed();
        } else {
            return false;
        }
        return true;
    };

    for (int c : gedcom.node(record).children) {
        const TGedcomReader::Node &n = gedcom.node(c);
        if (n.tag == QLatin1String("NAME")) {
            QString given, surname, suffix;
            splitName(n.value, given, surname, suffix);
            const int type = gedcom.child(c, "TYPE");
            // A name of TYPE maiden sets only the maiden name, from its SURN or else from the
            // slashed surname, and does not count as the person's name.
            const bool maiden = type >= 0 && gedcom.node(type).value.trimmed().compare(QLatin1String("maiden"), Qt::CaseInsensitive) == 0;
            if (maiden) {
                const int surn = gedcom.child(c, "SURN");
                p.maiden = surn >= 0 ? gedcom.node(surn).value.trimmed() : surname;
                continue;
            }
            // Only the first other NAME is taken; later ones are reported with their text.
            if (named) {
                m_report.notTaken << tr("line %1: a further name, \"%2\", was not taken").arg(n.line).arg(n.value.trimmed());
                continue;
            }
            named = true;
            // Kept so that apply reports cuts to the name fields against the NAME line rather than
            // the INDI line.
            p.nameLine = n.line;
            QString middle;
            for (int part : n.children) {
                const TGedcomReader::Node &m = gedcom.node(part);
                if (m.tag == QLatin1String("GIVN"))
                    given = m.value.simplified();
                else if (m.tag == QLatin1String("SURN"))
                    surname = m.value.trimmed();
                else if (m.tag == QLatin1String("NSFX"))
                    suffix = m.value.trimmed();
                else if (m.tag == QLatin1String("NICK"))
                    p.nick = m.value.trimmed();
                else if (m.tag == QLatin1String("_MIDDLE"))
                    middle = m.value.simplified();
                else if (m.tag != QLatin1String("TYPE"))
                    notTaken(gedcom, part);
            }
            // The middle name is the end of the given names.
            if (!middle.isEmpty() && given.endsWith(QLatin1Char(' ') + middle))
                given.chop(middle.size() + 1);
            else if (!middle.isEmpty() && given == middle)
                given.clear();
            // Example: "John Paul /Smith/" with _MIDDLE Paul gives first "John", middle "Paul",
            // last "Smith"; a given name equal to the middle name leaves first empty.
            p.first = given;
            p.last = surname;
            p.middle = middle;
            p.suffix = suffix;
        } else if (n.tag == QLatin1String("SEX")) {
            // M, F and U or X are stored as 0, 1 and 2; any other value leaves Sex null and is
            // reported.
            const QString sex = n.value.trimmed().toUpper();
            if (sex == QLatin1String("M"))
                p.sex = 0;
            else if (sex == QLatin1String("F"))
                p.sex = 1;
            else if (sex == QLatin1String("U") || sex == QLatin1String("X"))
                p.sex = 2;
            else
                m_report.notTaken << tr("line %1: the sex \"%2\" was not taken").arg(n.line).arg(sex);
        } else if (n.tag == QLatin1String("BIRT") || n.tag == QLatin1String("DEAT")) {
            // Birth and death dates go through dateOf; the birth place and the cause of death have
            // their own fields, while a death place has none and goes into the notes.
            const bool birth = n.tag == QLatin1String("BIRT");
            for (int d : n.children) {
                const TGedcomReader::Node &m = gedcom.node(d);
                if (m.tag == QLatin1String("DATE"))
                    birth ? dateOf(d, p.birth, p.birthText, tr("Born")) : dateOf(d, p.death, p.deathText, tr("Died"));
                else if (m.tag == QLatin1String("PLAC") && birth)
                    p.birthPlace = m.value.trimmed();
                else if (m.tag == QLatin1String("CAUS") && !birth)
                    p.causeOfDeath = m.value.trimmed();
                else if (m.tag == QLatin1String("PLAC"))
                    notes << tr("Died in %1").arg(m.value.trimmed());
                else if (m.tag == QLatin1String("NOTE"))
                    notes << noteText(gedcom, d);
                else
                    notTaken(gedcom, d);
            }
        } else if (n.tag == QLatin1String("RESI")) {
            // A residence is read for its contact parts; its DATE is dropped without a report, and
            // other children count as not taken.
            for (int d : n.children)
                if (!contact(d) && gedcom.node(d).tag != QLatin1String("DATE"))
                    notTaken(gedcom, d);
        } else if (contact(c)) {
        } else if (n.tag == QLatin1String("NOTE")) {
            notes << noteText(gedcom, c);
        } else if (n.tag == QLatin1String("EVEN")) {
            p.events << readEvent(gedcom, c, QString());
        } else if (const char *name = eventName(kPersonEvents, std::size(kPersonEvents), n.tag)) {
            p.events << readEvent(gedcom, c, tr(name));
        } else if (n.tag == QLatin1String("OBJE")) {
            // Only counted; the first link's line is reported in the message that collect adds.
            if (!m_pictureLinks++)
                m_pictureLine = n.line;
        } else if (n.tag != QLatin1String("FAMC")) {
            notTaken(gedcom, c);
        }
    }
    notes.removeAll(QString());
    p.notes = notes.join(QLatin1Char('\n'));
    return p;
}

// Must run after every INDI has been read, because person() accepts only cross-references already
// in m_byXref. A later HUSB or WIFE after a resolved one falls through to notTaken.
void TGedcomImport::readFamily(const TGedcomReader &gedcom, int record)
{
    QString husband, wife;
    QList<std::pair<QString, int>> children;
    QList<Event> events;
    // Returns the cross-reference when it names a person of the file; otherwise it reports the
    // line and returns empty, so the partner or child is left out.
    const auto person = [&](int c) -> QString {
        const TGedcomReader::Node &n = gedcom.node(c);
        if (n.pointer && m_byXref.contains(n.value))
            return n.value;
        m_report.notTaken << tr("line %1: %2 names no person of the file").arg(n.line).arg(n.value);
        return {};
    };
    for (int c : gedcom.node(record).children) {
        const TGedcomReader::Node &n = gedcom.node(c);
        if (n.tag == QLatin1String("HUSB") && husband.isEmpty())
            husband = person(c);
        else if (n.tag == QLatin1String("WIFE") && wife.isEmpty())
            wife = person(c);
        else if (n.tag == QLatin1String("CHIL")) {
            if (const QString child = person(c); !child.isEmpty())
                children.append({child, n.line});
        } else if (n.tag == QLatin1String("EVEN"))
            events << readEvent(gedcom, c, QString());
        else if (const char *name = eventName(kFamilyEvents, std::size(kFamilyEvents), n.tag))
            events << readEvent(gedcom, c, tr(name));
        else
            notTaken(gedcom, c);
    }
    // A child keeps the parents of the first family that lists it; a later family with other
    // parents is reported, and one with the same parents is passed over without a word.
    for (const auto &[child, line] : std::as_const(children)) {
        Person &p = m_people[m_byXref.value(child)];
        if (!p.father.isEmpty() || !p.mother.isEmpty()) {
            if (p.father != husband || p.mother != wife)
                m_report.notTaken << tr("line %1: %2 is a child of a second family; the first one's parents were taken")
                                         .arg(line)
                                         .arg(child);
            continue;
        }
        p.father = husband;
        p.mother = wife;
    }
    // A family's events belong to both partners.
    for (Event e : std::as_const(events)) {
        if (!husband.isEmpty()) {
            e.partner = wife;
            m_people[m_byXref.value(husband)].events << e;
        }
        if (!wife.isEmpty()) {
            e.partner = husband;
            m_people[m_byXref.value(wife)].events << e;
        }
        if (husband.isEmpty() && wife.isEmpty())
            m_report.notTaken << tr("line %1: an event of a family without partners was not taken").arg(e.line);
    }
}

// Reads all INDI records first, so families can name people that appear later in the file. Then it
// reads families and counts pictures, fills parents from FAMC links no family's CHIL gave, and
// clears partners that are unknown.
void TGedcomImport::collect(const TGedcomReader &gedcom)
{
    for (int r : gedcom.records()) {
        const TGedcomReader::Node &n = gedcom.node(r);
        if (n.tag == QLatin1String("INDI") && !n.xref.isEmpty()) {
            // The index in m_people that the new Person is about to take.
            m_byXref.insert(n.xref, m_people.size());
            m_people.append(readPerson(gedcom, r));
        }
    }
    int pictures = 0;
    for (int r : gedcom.records()) {
        const TGedcomReader::Node &n = gedcom.node(r);
        if (n.tag == QLatin1String("FAM"))
            readFamily(gedcom, r);
        else if (n.tag == QLatin1String("OBJE")) {
            // The reported line is the first person's picture link when there is one, otherwise
            // the first OBJE record.
            if (!pictures++ && !m_pictureLinks)
                m_pictureLine = n.line;
        } else if (n.tag == QLatin1String("INDI") && n.xref.isEmpty())
            m_report.notTaken << tr("line %1: a person without a cross-reference was not taken").arg(n.line);
        else if (n.tag != QLatin1String("HEAD") && n.tag != QLatin1String("TRLR") && n.tag != QLatin1String("SUBM") &&
                 n.tag != QLatin1String("INDI") && n.tag != QLatin1String("NOTE") && n.tag != QLatin1String("SUBN"))
            notTaken(gedcom, r);
    }
    if (pictures || m_pictureLinks)
        m_report.notTaken << tr("line %1: pictures are not imported (%2 links to pictures, %3 picture records); add the "
                                "pictures themselves")
                                 .arg(m_pictureLine)
                                 .arg(m_pictureLinks)
                                 .arg(pictures);
    // Families named only by the child (FAMC without CHIL).
    for (int r : gedcom.records()) {
        const TGedcomReader::Node &n = gedcom.node(r);
        if (n.tag != QLatin1String("INDI") || n.xref.isEmpty())
            continue;
        Person &p = m_people[m_byXref.value(n.xref)];
        for (int c : n.children) {
            const TGedcomReader::Node &f = gedcom.node(c);
            if (f.tag != QLatin1String("FAMC"))
                continue;
            const int family = f.pointer ? gedcom.record(f.value) : -1;
            if (family < 0 || gedcom.node(family).tag != QLatin1String("FAM")) {
                m_report.notTaken << tr("line %1: %2 names no family of the file").arg(f.line).arg(f.value);
                continue;
            }
            // Parents already set, by a family's CHIL or an earlier FAMC, are kept; a later FAMC
            // is skipped without a report.
            if (!p.father.isEmpty() || !p.mother.isEmpty())
                continue;
            // Each role is taken only when the family's first HUSB or WIFE names a person of the
            // file; an unknown one leaves that parent empty.
            for (const char *role : {"HUSB", "WIFE"}) {
                const int link = gedcom.child(family, role);
                if (link >= 0 && m_byXref.contains(gedcom.node(link).value))
                    (QLatin1String(role) == QLatin1String("HUSB") ? p.father : p.mother) = gedcom.node(link).value;
            }
        }
    }
    // Partners that are nobody of the file.
    for (Person &p : m_people)
        for (Event &e : p.events)
            if (!e.partner.isEmpty() && !m_byXref.contains(e.partner)) {
                m_report.notTaken << tr("line %1: the partner %2 is no person of the file").arg(e.line).arg(e.partner);
                e.partner.clear();
            }
}

// Loads every catalogue person into m_existing, which the cycle check uses too, and then ties each
// file person to the first catalogue person in ById order with the same birth date and equal name
// parts. The file's parts are compared as they would be stored. A person without a birth date
// matches only a catalogue person without one, because both give an invalid QDate. taken keeps
// each catalogue person to one file person: of two undated "Ann Lee" entries in the file, one is
// matched and the other is added.
void TGedcomImport::match()
{
    m_existing.clear();
    TTable people;
    people.setDatabase(&m_data.ffdbMain);
    people.setTableName(QStringLiteral("People"));
    people.setIndexName(QStringLiteral("ById"));
    people.setFieldNames({"Id", "FirstName", "LastName", "MiddleName", "SuffixName", "BirthDate", "MotherId", "FatherId"});
    people.setReadOnly(true);
    people.open();
    for (int row = 0; row < people.rowCount(); ++row) {
        const auto v = [&](int field) { return people.valueAt(row, field); };
        // A null MotherId or FatherId becomes 0, which the cycle check reads as no parent.
        m_existing.append({v(0).toInt(), v(1).toString(), v(2).toString(), v(3).toString(), v(4).toString(),
                           v(5).toDateTime().date(), v(6).toInt(), v(7).toInt()});
    }
    people.close();
    QSet<qint32> taken;
    for (Person &p : m_people) {
        const QDate birth = p.birth.value_or(QDate());
        for (const Existing &e : std::as_const(m_existing)) {
            if (taken.contains(e.id) || e.birth != birth || !sameText(e.last, asStored("LastName", p.last)) ||
                !sameText(e.first, asStored("FirstName", p.first)) ||
                !sameText(e.middle, asStored("MiddleName", p.middle)) ||
                !sameText(e.suffix, asStored("SuffixName", p.suffix)))
                continue;
            p.id = e.id;
            p.matched = true;
            taken.insert(e.id);
            break;
        }
    }
}

// Treats catalogue people and unmatched file people as one graph, each node with a mother and a
// father, and throws if any person would become their own ancestor. It runs before apply, so a
// refused file writes nothing.
void TGedcomImport::refuseAncestorCycles()
{
    // Everyone as a node: the catalogue's people by Id, the file's new people after them.
    QHash<qint32, qsizetype> existingIndex;
    for (qsizetype i = 0; i < m_existing.size(); ++i)
        existingIndex.insert(m_existing[i].id, i);
    const qsizetype count = m_existing.size() + m_people.size();
    const auto nodeOfFile = [&](const QString &xref) -> qsizetype {
        const Person &p = m_people[m_byXref.value(xref)];
        // A matched person is the node of the catalogue person it matched; an unmatched one is
        // numbered after all catalogue people.
        return p.matched ? existingIndex.value(p.id) : m_existing.size() + m_byXref.value(xref);
    };
    QList<std::array<qsizetype, 2>> parents(count, {-1, -1});
    for (qsizetype i = 0; i < m_existing.size(); ++i) {
        const Existing &e = m_existing[i];
        // A parent id that is no catalogue person gives -1, no edge.
        parents[i] = {e.mother ? existingIndex.value(e.mother, -1) : -1, e.father ? existingIndex.value(e.father, -1) : -1};
    }
    for (qsizetype i = 0; i < m_people.size(); ++i) {
        const Person &p = m_people[i];
        const qsizetype node = p.matched ? existingIndex.value(p.id) : m_existing.size() + i;
        // A matched person keeps the parents the catalogue has.
        if (!p.mother.isEmpty() && parents[node][0] < 0)
            parents[node][0] = nodeOfFile(p.mother);
        if (!p.father.isEmpty() && parents[node][1] < 0)
            parents[node][1] = nodeOfFile(p.father);
    }
    // Depth first without recursion: 0 unseen, 1 on the path, 2 done.
    QList<char> state(count, 0);
    for (qsizetype start = 0; start < count; ++start) {
        if (state[start])
            continue;
        QList<std::pair<qsizetype, int>> stack{{start, 0}};
        state[start] = 1;
        while (!stack.isEmpty()) {
            auto &[node, next] = stack.last();
            if (next == 2) {
                state[node] = 2;
                stack.removeLast();
                continue;
            }
            const qsizetype parent = parents[node][next++];
            if (parent < 0 || state[parent] == 2)
                continue;
            // A parent still on the path closes a loop. If the file makes A father of B and B
            // father of A, the walk goes from A to B and from B back to A, and A is named.
            if (state[parent] == 1) {
                const QString who = parent >= m_existing.size()
                                        ? tr("%1 (line %2)").arg(m_people[parent - m_existing.size()].xref).arg(m_people[parent - m_existing.size()].line)
                                        : tr("person %1 of the catalogue").arg(m_existing[parent].id);
                throw EDatabaseError(tr("The GEDCOM file cannot be imported: it makes %1 an ancestor of themselves.").arg(who));
            }
            state[parent] = 1;
            stack.append({parent, 0});
        }
    }
}

// Cuts text to a People or other text field's size and reports the cut with the line, so stored
// values fit. A 40-character description in a 30-character field is stored as its first 30
// characters. Non-text or unknown fields come back as they are.
QString TGedcomImport::fit(const char *table, const char *field, const QString &text, int line)
{
    const TFieldDef *def = CatalogueSchema::schema().table(QLatin1String(table))->field(QLatin1String(field));
    if (!def || def->type != TFieldType::Text || text.size() <= def->size)
        return text;
    const QString cut = FieldValues::truncateText(text, def->size);
    m_report.notTaken << tr("line %1: \"%2\" was cut to %3 characters to fit %4").arg(line).arg(text).arg(def->size).arg(QLatin1String(field));
    return cut;
}

// Writes people, then parents, then event types and events, all in one transaction: any exception
// rolls back everything written in this run and is rethrown. The people lookup is reloaded only
// after a commit.
void TGedcomImport::apply()
{
    TDatabase &db = m_data.ffdbMain;
    const auto cursor = [&db](const char *table, const char *index) {
        auto t = std::make_unique<TTable>();
        t->setDatabase(&db);
        t->setTableName(QLatin1String(table));
        t->setIndexName(QLatin1String(index));
        t->open();
        return t;
    };
    db.beginTransaction();
    try {
        const std::unique_ptr<TTable> people = cursor("People", "ById");
        const auto set = [&people](const char *field, const QVariant &value) {
            people->fieldByName(QLatin1String(field))->setValue(value);
        };
        // Matched people are not written here; their parents and events are merged below.
        for (Person &p : m_people) {
            if (p.matched) {
                ++m_report.peopleMatched;
                continue;
            }
            const auto text = [&](const char *field, const QString &value, bool name = false) {
                set(field, orNull(fit("People", field, value, name && p.nameLine ? p.nameLine : p.line)));
            };
            // Name fields report cuts against the NAME line when there was one.
            people->append();
            text("FirstName", p.first, true);
            text("LastName", p.last, true);
            text("MiddleName", p.middle, true);
            text("SuffixName", p.suffix, true);
            text("NickName", p.nick, true);
            text("MaidenName", p.maiden);
            set("Sex", p.sex ? QVariant(*p.sex) : QVariant());
            text("Address1", p.address1);
            text("Address2", p.address2);
            text("City", p.city);
            text("State", p.state);
            text("Zip", p.zip);
            text("Phone1", p.phone1);
            text("Phone2", p.phone2);
            text("email", p.email);
            set("BirthDate", p.birth ? QVariant(QDateTime(*p.birth, QTime(0, 0))) : QVariant());
            text("BirthPlace", p.birthPlace);
            set("DeathDate", p.death ? QVariant(QDateTime(*p.death, QTime(0, 0))) : QVariant());
            text("CauseOfDeath", p.causeOfDeath);
            set("Notes", orNull(p.notes));
            // DisplayName is built from the values just set, so it uses the name parts after they
            // were cut.
            const auto part = [&people](const char *field) { return people->fieldByName(QLatin1String(field))->asString(); };
            set("DisplayName", fit("People", "DisplayName",
                                   TMainData::DisplayNameOf(part("FirstName"), part("LastName"), part("MiddleName"),
                                                            part("SuffixName"), part("NickName")),
                                   p.line));
            people->post();
            // The Id the table gave the new row, read after post; parents and events below need
            // it.
            p.id = people->fieldByName(QStringLiteral("Id"))->asInteger();
            ++m_report.peopleAdded;
            // Date messages are reported only for people who are added; a matched person's
            // messages are dropped with it.
            m_report.notTaken << p.messages;
        }
        // Parents, once everyone has an Id; a matched person keeps the parents it has.
        for (const Person &p : std::as_const(m_people)) {
            if (p.mother.isEmpty() && p.father.isEmpty())
                continue;
            // Both new and matched people are found again by Id; a missing row aborts the whole
            // import through the rollback.
            if (!people->findKey({p.id}))
                throw EDatabaseError(tr("The person %1 vanished during the import.").arg(p.id));
            bool changed = false;
            people->edit();
            for (const auto &[field, xref] : {std::pair{"MotherId", p.mother}, std::pair{"FatherId", p.father}}) {
                if (xref.isEmpty())
                    continue;
                TField *f = people->fieldByName(QLatin1String(field));
                const qint32 parent = m_people[m_byXref.value(xref)].id;
                // Only an empty parent field is set. A different catalogue parent stays and is
                // reported, the same one is left without a word, and a row with no change is
                // cancelled rather than posted.
                if (f->isNull()) {
                    f->setValue(parent);
                    changed = true;
                    ++m_report.parentsSet;
                } else if (f->asInteger() != parent) {
                    m_report.notTaken << tr("line %1: %2 keeps the %3 the catalogue has")
                                             .arg(p.line)
                                             .arg(p.xref, QLatin1String(field) == QLatin1String("MotherId") ? tr("mother") : tr("father"));
                }
            }
            if (changed)
                people->post();
            else
                people->cancel();
        }

        // Existing types by Id give the type names for comparing a matched person's events.
        // typeIds caches each case-folded, cut description, so each description is looked up or
        // added once per run. An empty description gives a null EventId.
        const std::unique_ptr<TTable> types = cursor("EventType", "ByDescription");
        QHash<QString, qint32> typeIds;
        QHash<qint32, QString> typeNames;
        for (int row = 0; row < types->rowCount(); ++row)
            typeNames.insert(types->valueAt(row, types->fieldByName(QStringLiteral("Id"))->index()).toInt(),
                             types->valueAt(row, types->fieldByName(QStringLiteral("Description"))->index()).toString());
        const auto typeId = [&](const QString &description, int line) -> QVariant {
            if (description.isEmpty())
                return {};
            const QString fitted = fit("EventType", "Description", description, line);
            const QString key = fitted.toCaseFolded();
            if (const auto it = typeIds.constFind(key); it != typeIds.constEnd())
                return *it;
            qint32 id;
            // Reuses a type the EventType table already has under this description; otherwise it
            // adds one and records its new Id.
            if (types->findKey({fitted})) {
                id = types->fieldByName(QStringLiteral("Id"))->asInteger();
            } else {
                types->append();
                types->fieldByName(QStringLiteral("Description"))->setValue(fitted);
                types->post();
                id = types->fieldByName(QStringLiteral("Id"))->asInteger();
                typeNames.insert(id, fitted);
            }
            typeIds.insert(key, id);
            return id;
        };

        const std::unique_ptr<TTable> history = cursor("History", "ByPersonIdDatePartnerId");
        const int personField = history->fieldByName(QStringLiteral("PersonId"))->index();
        const int dateField = history->fieldByName(QStringLiteral("Date"))->index();
        const int partnerField = history->fieldByName(QStringLiteral("PartnerId"))->index();
        const int typeField = history->fieldByName(QStringLiteral("EventId"))->index();
        for (const Person &p : std::as_const(m_people)) {
            // The events a matched person has already: type, date and partner.
            QList<std::tuple<QString, QDate, qint32>> had;
            if (p.matched) {
                // The rows run from the person's first row on the ById-ordered history index while
                // PersonId stays the same. Null EventId and PartnerId become an empty type and
                // partner 0.
                for (int row = history->findKeyRow({p.id}); row >= 0 && row < history->rowCount(); ++row) {
                    const QVariant person = history->valueAt(row, personField);
                    if (person.isNull() || person.toInt() != p.id)
                        break;
                    const QVariant type = history->valueAt(row, typeField);
                    had.append({type.isNull() ? QString() : typeNames.value(type.toInt()),
                                history->valueAt(row, dateField).toDateTime().date(),
                                history->valueAt(row, partnerField).toInt()});
                }
            }
            for (const Event &e : p.events) {
                const qint32 partner = e.partner.isEmpty() ? 0 : m_people[m_byXref.value(e.partner)].id;
                const QDate date = e.date.value_or(QDate());
                // An event is skipped when an earlier row has the same type text, date (both
                // missing counts as equal) and partner (0 for none). A catalogue Marriage on the
                // same day with the same matched partner is counted as matched, not added. had is
                // read before the person's own events are added, so two identical events in the
                // file are both added.
                const bool known = std::any_of(had.cbegin(), had.cend(), [&](const auto &h) {
                    return sameText(std::get<0>(h), e.type) && std::get<1>(h) == date && std::get<2>(h) == partner;
                });
                if (known) {
                    ++m_report.eventsMatched;
                    continue;
                }
                const QVariant type = typeId(e.type, e.line);
                history->append();
                history->fieldByName(QStringLiteral("PersonId"))->setValue(p.id);
                history->fieldByName(QStringLiteral("Date"))->setValue(e.date ? QVariant(QDateTime(*e.date, QTime(0, 0))) : QVariant());
                // No partner, partner 0, is stored as NULL, the same as the value had reads as 0.
                history->fieldByName(QStringLiteral("PartnerId"))->setValue(partner ? QVariant(partner) : QVariant());
                history->fieldByName(QStringLiteral("EventId"))->setValue(type);
                history->fieldByName(QStringLiteral("Notes"))->setValue(orNull(e.notes));
                history->post();
                ++m_report.eventsAdded;
                if (!e.message.isEmpty())
                    m_report.notTaken << e.message;
            }
        }
        db.commitTransaction();
    } catch (...) {
        db.rollbackTransaction();
        throw;
    }
    // Runs only after a commit, so a failed import leaves the lookup as it was.
    m_data.ReloadPeopleLookup();
}
