// The rules attached to the catalogue's records, and the save-all / cancel-all unit of work.

#include "catalogue/TMainData.h"

#include "engine/EDatabaseError.h"
#include "platform/system/Progress.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

bool pending(const TDataSet &ds)
{
    return ds.state() == TDataSetState::Edit || ds.state() == TDataSetState::Insert;
}

const char *const kPictureFields[] = {"Title", "Location", "Date", "DateDesc", "PhotographerId", "SubmittedById", "Notes"};

// "SequenceNum" of ImagePeople is an 8-bit number.
constexpr int kMaxPicturePeople = 127;

// Numbers the rows of one picture's people list 1 .. n in their order, posting each
// changed row at once. With distinct numbers every new one is at most the old one and
// above those before it, so each row keeps its place even if a post fails half-way.
void renumberInOrder(TTable &list)
{
    QList<TBookmark> rows;
    for (int row = 0; row < list.rowCount(); ++row)
        rows << list.bookmarkAt(row);
    TField *number = list.fieldByName(QStringLiteral("SequenceNum"));
    for (int i = 0; i < rows.size(); ++i) {
        if (!list.gotoBookmark(rows[i]))
            continue;
        if (number->asInteger() == i + 1)
            continue;
        list.edit();
        number->setAsInteger(i + 1);
        list.post();
    }
}

// A selected picture that save-all could not change, and why.
struct Unchanged
{
    QString name;
    QString reason;
};

// The picture as the user knows it: its title in quotes, or its Id when it has none.
QString pictureName(const TDataSet &images)
{
    const QString title = images.fieldByName(QStringLiteral("Title"))->asString().trimmed();
    if (!title.isEmpty())
        return QCoreApplication::translate("TMainData", "\"%1\"").arg(title);
    const QString id = images.fieldByName(QStringLiteral("Id"))->asString();
    return QCoreApplication::translate("TMainData", "picture %1").arg(id);
}

// "2 of 5 selected pictures were not changed: "Beach", picture 17. First reason: ..."
QString unchangedSummary(const QList<Unchanged> &unchanged, int selected)
{
    QStringList names;
    for (const Unchanged &u : unchanged)
        names << u.name;
    const QString text =
        unchanged.size() == 1
            ? QCoreApplication::translate("TMainData", "%1 of %2 selected pictures was not changed: %3. Reason: %4")
            : QCoreApplication::translate("TMainData",
                                          "%1 of %2 selected pictures were not changed: %3. First reason: %4");
    return text.arg(QString::number(unchanged.size()), QString::number(selected), names.join(QStringLiteral(", ")),
                    unchanged.first().reason);
}

} // namespace

void TMainData::setUpRules()
{
    fftbImages->onNewRecord = [this](TDataSet &ds) { fftbImagesNewRecord(ds); };
    fftbImageLookupTitle->onNewRecord = [this](TDataSet &ds) { fftbImagesNewRecord(ds); };
    fftbImages->afterPost = [this](TDataSet &ds) { fftbImagesAfterPost(ds); };
    fftbImages->beforeDelete = [this](TDataSet &ds) { fftbImagesBeforeDelete(ds); };
    // The title lookup, the numbering cursor and the person's picture list see every post
    // and delete of their tables at once: no refresh is needed after them.
    fftbImagePeople->onNewRecord = [this](TDataSet &ds) { fftbImagePeopleNewRecord(ds); };
    fftbPeople->beforePost = [this](TDataSet &ds) { fftbPeopleBeforePost(ds); };
    fftbHistory->beforeInsert = [this](TDataSet &) { fftbHistoryBeforeInsert(); };
}

void TMainData::fftbImagesNewRecord(TDataSet &ds)
{
    // Both picture cursors run this; each gets the defaults for the fields it has (the
    // title lookup has no submitter).
    if (TField *date = ds.findField(QStringLiteral("SubmittedDate")))
        date->setAsDateTime(QDateTime::currentDateTime());
    if (TField *submitter = ds.findField(QStringLiteral("SubmittedById")); submitter && LastSubmitterId > 0)
        submitter->setAsInteger(LastSubmitterId);
}

void TMainData::fftbImagesAfterPost(TDataSet &ds)
{
    const TField *submitter = ds.fieldByName(QStringLiteral("SubmittedById"));
    if (!submitter->isNull() && submitter->asInteger() > 0)
        LastSubmitterId = submitter->asInteger();
}

void TMainData::fftbImagesBeforeDelete(TDataSet &ds)
{
    const QVariant id = ds.fieldByName(QStringLiteral("Id"))->value();
    const int row = fftbPeopleLookupPicId->active() ? fftbPeopleLookupPicId->findKeyRow({id}) : -1;
    if (row < 0)
        return;
    const QString name = fftbPeopleLookupPicId
                             ->valueAt(row, fftbPeopleLookupPicId->fieldByName(QStringLiteral("DisplayName"))->index())
                             .toString();
    m_prompter.inform(tr("This image is for %1 and cannot be deleted.").arg(name));
    throw EAbort();
}

void TMainData::fftbImagePeopleNewRecord(TDataSet &ds)
{
    const QVariant imageId = ds.fieldByName(QStringLiteral("ImageId"))->value();
    int last = 0;
    {
        TTable &list = *fftbImagePeopleUpdate;
        TRangeGuard guard(list);
        list.setRange({imageId}, {imageId});
        list.last();
        if (!list.isEmpty())
            last = list.fieldByName(QStringLiteral("SequenceNum"))->asInteger();
        // Deletions leave gaps, so the numbers can reach the top while the list still has
        // room: it is then numbered 1 .. n again in its order.
        if (last >= kMaxPicturePeople && list.recordCount() < kMaxPicturePeople) {
            renumberInOrder(list);
            list.last();
            last = list.isEmpty() ? 0 : list.fieldByName(QStringLiteral("SequenceNum"))->asInteger();
        }
    }
    // "SequenceNum" is a small integer: a picture holds at most 127 people.
    if (last >= kMaxPicturePeople)
        throw EDatabaseError(tr("A picture can list at most 127 people; this one is full."));
    ds.fieldByName(QStringLiteral("SequenceNum"))->setAsInteger(last + 1);
}

QString TMainData::DisplayNameOf(const QString &first, const QString &last, const QString &middle,
                                 const QString &suffix, const QString &nick)
{
    QString name;
    if (!last.isNull())
        name = last + QStringLiteral(", ");
    if (!first.isNull())
        name += first;
    if (!middle.isNull())
        name += QLatin1Char(' ') + middle;
    if (!suffix.isNull())
        name += QLatin1Char(' ') + suffix;
    if (!nick.isNull())
        name += QStringLiteral(" (") + nick + QLatin1Char(')');
    return name;
}

void TMainData::fftbPeopleBeforePost(TDataSet &ds)
{
    auto part = [&ds](const char *field) {
        const TField *f = ds.fieldByName(QLatin1String(field));
        return f->isNull() ? QString() : f->asString();
    };
    ds.fieldByName(QStringLiteral("DisplayName"))
        ->setAsString(DisplayNameOf(part("FirstName"), part("LastName"), part("MiddleName"), part("SuffixName"),
                                    part("NickName")));
}

void TMainData::fftbHistoryBeforeInsert()
{
    // A person typed in but never written gets written first, so that the event belongs
    // to it; the person stays in edit.
    if (fftbPeople->state() != TDataSetState::Insert)
        return;
    fftbPeople->post();
    fftbPeople->edit();
}

void TMainData::MovePicturePerson(bool up)
{
    TTable *list = fftbImagePeople;
    if (!list->active() || list->isEmpty())
        return;
    list->checkBrowseMode();
    const qint32 s = list->fieldByName(QStringLiteral("SequenceNum"))->asInteger();
    if (up && s < 2)
        return;
    const QVariant imageId = list->fieldByName(QStringLiteral("ImageId"))->value();
    const QVariant personId = list->fieldByName(QStringLiteral("PersonId"))->value();

    TTable *other = fftbImagePeopleUpdate;
    TRangeGuard guard(*other);
    other->setRange({imageId}, {imageId});
    if (!other->findKey({imageId, s, personId}))
        return;
    if (up)
        other->prior();
    else
        other->next();
    if ((up && other->bof()) || (!up && other->eof()))
        return;
    const qint32 neighbour = other->fieldByName(QStringLiteral("SequenceNum"))->asInteger();
    const TBookmark neighbourMark = other->bookmark();

    list->edit();
    list->fieldByName(QStringLiteral("SequenceNum"))->setAsInteger(neighbour);
    list->post();
    if (other->gotoBookmark(neighbourMark)) {
        other->edit();
        other->fieldByName(QStringLiteral("SequenceNum"))->setAsInteger(s);
        other->post();
    }
}

void TMainData::SaveAllChanges(const QList<TBookmark> *selected, std::array<bool, 7> changed,
                               TProgress *progress)
{
    QString summary;   // the selected pictures that were not changed
    if (selected && selected->size() > 1 && fftbImages->state() == TDataSetState::Edit) {
        fftbImages->post();
        // The changed fields of the current picture; an empty one is written as empty.
        QList<std::pair<QString, QVariant>> values;
        for (int i = 0; i < 7; ++i) {
            if (changed[size_t(i)])
                values.append({QLatin1String(kPictureFields[i]),
                               fftbImages->fieldByName(QLatin1String(kPictureFields[i]))->value()});
        }
        const int n = int(selected->size());
        QList<Unchanged> unchanged;
        // The controls stay on the current picture while the others are written, and it is
        // current again afterwards: its editors never show, nor write into, another picture.
        const TBookmark position = fftbImages->bookmark();
        struct Return
        {
            TTable &images;
            TBookmark position;
            ~Return()
            {
                try {
                    if (images.state() == TDataSetState::Browse && images.bookmarkValid(position))
                        images.gotoBookmark(position);
                } catch (...) {
                }
                images.enableControls();
            }
        } back{*fftbImages, position};
        fftbImages->disableControls();
        for (int i = 0; i < n; ++i) {
            if (progress)
                progress->report(tr("%1 of %2").arg(i + 1).arg(n));
            // One picture that cannot take the values does not stop the others; it is
            // named when the run ends.
            QString name = tr("a picture");
            QString reason;
            try {
                if (!fftbImages->gotoBookmark((*selected)[i])) {
                    unchanged.append({name, tr("it no longer exists")});
                    continue;
                }
                name = pictureName(*fftbImages);
                fftbImages->edit();
                for (const auto &[field, value] : std::as_const(values))
                    fftbImages->fieldByName(field)->setValue(value);
                fftbImages->post();
                continue;
            } catch (const std::exception &e) {
                reason = QString::fromUtf8(e.what());
            } catch (...) {
                reason = tr("an unknown error");
            }
            if (pending(*fftbImages))
                fftbImages->cancel();
            unchanged.append({name, reason});
        }
        if (!unchanged.isEmpty())
            summary = unchangedSummary(unchanged, n);
    }
    try {
        for (TTable *t : std::as_const(m_tables)) {
            if (pending(*t))
                t->post();
        }
    } catch (const EAbort &) {
        // The rule that abandoned the post has told the user why.
        if (summary.isEmpty())
            throw;
        throw EDatabaseError(summary);
    } catch (const std::exception &e) {
        if (summary.isEmpty())
            throw;
        throw EDatabaseError(QString::fromUtf8(e.what()) + QLatin1Char('\n') + summary);
    }
    if (!summary.isEmpty())
        throw EDatabaseError(summary);
}

void TMainData::ReloadTable(const QString &tableName)
{
    for (TTable *t : std::as_const(m_tables)) {
        if (t->tableName().compare(tableName, Qt::CaseInsensitive) == 0 && pending(*t))
            t->cancel();
    }
    for (TTable *t : std::as_const(m_tables)) {
        if (t->tableName().compare(tableName, Qt::CaseInsensitive) == 0 && t->active())
            t->refresh();
    }
}

void TMainData::CancelAllChanges()
{
    for (TTable *t : std::as_const(m_tables)) {
        if (pending(*t))
            t->cancel();
    }
}
