#include "platform/widgets/TDBIncLookupCombo.h"

#include "engine/TDataSet.h"
#include "engine/TDataSource.h"
#include "engine/TField.h"
#include "platform/widgets/TDataSetModel.h"

#include <QAction>
#include <QKeyEvent>
#include <QListView>
#include <QStyle>
#include <QTimer>

TDBIncLookupCombo::TDBIncLookupCombo(QWidget *parent)
    : QLineEdit(parent), TFieldControl(this), m_listModel(new TDataSetModel(this)), m_list(new QListView)
{
    m_list->setObjectName(QStringLiteral("dropDown"));
    m_list->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setModel(m_listModel);
    m_list->setUniformItemSizes(true);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });

    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, this, [this] { droppedDown() ? hideDropDown() : showDropDown(); });

    connect(this, &QLineEdit::textEdited, this, &TDBIncLookupCombo::typed);
    // Moving past the highlighted completion (End, Right, a click) takes it.
    connect(this, &QLineEdit::selectionChanged, this, [this] {
        if (!m_completing && !hasSelectedText() && hasFocus())
            forgetCompletion();
    });
    // Saving while the picker still holds typed text stores (or offers) that text first.
    link().onUpdateData = [this] {
        if (!m_committing)
            commit();
    };
    setReadOnly(true);
}

TDBIncLookupCombo::~TDBIncLookupCombo()
{
    delete m_list;
}

void TDBIncLookupCombo::setListSource(TDataSource *source)
{
    m_listSource = source;
    m_listModel->setDataSource(source);
    limitLength();
    if (source) {
        connect(source, &TDataSource::dataChanged, this, [this](TField *f) {
            if (!f && !hasFocus())
                showField();
        });
        // A name added or changed elsewhere shows once the work that changed it is done:
        // finding the shown entry reads the list, so many changes in a row cost one read.
        connect(source, &TDataSource::rowsChanged, this, [this] {
            if (m_showQueued)
                return;
            m_showQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_showQueued = false;
                if (!hasFocus())
                    showField();
            });
        });
    }
    showField();
}

void TDBIncLookupCombo::setListField(const QString &name)
{
    m_listField = name;
    m_listModel->setFieldNames({name}, {name});
    limitLength();
}

void TDBIncLookupCombo::limitLength()
{
    TDataSet *ds = m_listModel->dataSet();
    const TField *f = ds && ds->active() ? ds->findField(m_listField) : nullptr;
    setMaxLength(f && f->type() == TFieldType::Text && f->size() > 0 ? f->size() : 32767);
}

void TDBIncLookupCombo::bindSources(const QHash<QString, TDataSource *> &sources, QStringList &unmatched)
{
    TFieldControl::bindSources(sources, unmatched);
    if (m_listSourceName.isEmpty())
        return;
    if (TDataSource *list = sources.value(m_listSourceName))
        setListSource(list);
    else
        unmatched << m_listSourceName;
}

QString TDBIncLookupCombo::entryText(int row) const
{
    TDataSet *ds = m_listModel->dataSet();
    const TField *f = ds ? ds->findField(m_listField) : nullptr;
    return f ? ds->valueAt(row, f->index()).toString() : QString();
}

QVariant TDBIncLookupCombo::entryKey(int row) const
{
    TDataSet *ds = m_listModel->dataSet();
    const TField *f = ds ? ds->findField(m_keyField) : nullptr;
    return f ? ds->valueAt(row, f->index()) : QVariant();
}

int TDBIncLookupCombo::findEntry(const QString &text, bool exact) const
{
    TDataSet *ds = m_listModel->dataSet();
    if (!ds || text.isEmpty())
        return -1;
    for (int row = 0; row < ds->rowCount(); ++row) {
        const QString entry = entryText(row);
        if (exact ? entry.compare(text, Qt::CaseInsensitive) == 0
                  : entry.startsWith(text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

void TDBIncLookupCombo::showField()
{
    if (m_committing)
        return;
    if (!link().isModified())
        hideDropDown();   // another record, or the typing was undone
    limitLength();
    const TField *f = link().field();
    QString shown;
    if (f && !f->isNull()) {
        if (TDataSet *ds = m_listModel->dataSet()) {
            const TField *key = ds->findField(m_keyField);
            for (int row = 0; key && row < ds->rowCount(); ++row) {
                if (ds->valueAt(row, key->index()) == f->value()) {
                    shown = entryText(row);
                    break;
                }
            }
        }
    }
    forgetCompletion();
    if (shown != text())
        setText(shown);
}

void TDBIncLookupCombo::typed(const QString &typedText)
{
    if (!acceptUserChange())
        return;
    // One line, no longer than the list's entries: pasted line breaks become spaces.
    QString text = DisplayText::oneLine(typedText);
    if (text != typedText) {
        setText(text);
        text = this->text();
    }
    const int row = findEntry(text, false);
    forgetCompletion();
    if (row >= 0 && !m_deleting) {
        const QString entry = entryText(row);
        // Complete in place with the entry's own text; the completed part stays selected
        // so typing goes on.
        m_completing = true;
        setText(entry);
        setSelection(int(text.size()), int(entry.size() - text.size()));
        m_completing = false;
        m_typed = text;
        m_completionShown = entry.size() > text.size();
    }
    highlight(row);
    if (!text.isEmpty())
        showDropDown();
}

void TDBIncLookupCombo::highlight(int row)
{
    if (row < 0) {
        // No entry stays current behind a text that matches none: Enter must not take it.
        m_list->setCurrentIndex(QModelIndex());
        m_list->clearSelection();
        return;
    }
    const QModelIndex index = m_listModel->index(row, 0);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void TDBIncLookupCombo::chooseRow(int row)
{
    if (row < 0)
        return;
    forgetCompletion();
    setText(entryText(row));
    if (!acceptUserChange())
        return;
    hideDropDown();
    commit();
}

bool TDBIncLookupCombo::commit()
{
    // A question asked while committing takes the focus away; that must not commit again.
    if (m_committing)
        return false;
    hideDropDown();
    TField *f = link().field();
    if (!link().isModified() || !f) {
        showField();
        return f && !f->isNull();
    }
    if (m_completionShown) {
        // What the person typed is what they gave: the completion goes, and the typed
        // text is stored, or asked about, as it stands.
        forgetCompletion();
        setText(m_typed);
    }
    const QString typedText = text().trimmed();
    QVariant key;
    if (!typedText.isEmpty()) {
        const int row = findEntry(typedText, true);
        if (row >= 0) {
            key = entryKey(row);
        } else if (onNewValue) {
            m_committing = true;
            writeGuarded(this, [&] { key = onNewValue(typedText); });
            m_committing = false;
        }
        if (key.isNull()) {
            link().reset();
            showField();
            return false;
        }
    }
    link().reset();
    const QVariant before = f->value();
    bool stored = false;
    writeGuarded(this, [&] {
        if (link().editing() || link().edit()) {
            f->setValue(key);
            stored = true;
        }
    });
    showField();
    if (stored && before != f->value())
        emit changed();
    return stored && !key.isNull();
}

bool TDBIncLookupCombo::droppedDown() const
{
    return m_list->isVisible();
}

void TDBIncLookupCombo::showDropDown()
{
    if (isReadOnly() || !m_listModel->dataSet())
        return;
    const int rows = std::min(m_listModel->rowCount(), 8);
    const int rowHeight = m_list->sizeHintForRow(0) > 0 ? m_list->sizeHintForRow(0) : fontMetrics().height() + 2;
    m_list->resize(width(), rowHeight * std::max(rows, 1) + 4);
    m_list->move(mapToGlobal(QPoint(0, height())));
    for (QWidget *w = this; w; w = w->parentWidget()) {
        if (!m_watched.contains(w)) {
            w->installEventFilter(this);
            m_watched.insert(w);
            if (w != this)
                connect(w, &QObject::destroyed, this, [this, w] { m_watched.remove(w); });
        }
    }
    m_list->show();
}

void TDBIncLookupCombo::hideDropDown()
{
    m_list->hide();
}

void TDBIncLookupCombo::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // What is stored is what the picker shows: a typed text (asked about when new), or
        // the entry chosen with the arrow keys, which put its text in.
        commit();
        selectAll();
        return;
    case Qt::Key_Escape:
        hideDropDown();
        link().reset();
        showField();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        if (!droppedDown()) {
            showDropDown();
            return;
        }
        const int current = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
        const int row = std::clamp(current + (event->key() == Qt::Key_Down ? 1 : -1), 0,
                                   std::max(0, m_listModel->rowCount() - 1));
        if (!acceptUserChange())
            return;
        forgetCompletion();
        highlight(row);
        if (row < m_listModel->rowCount()) {
            setText(entryText(row));
            selectAll();
        }
        return;
    }
    default:
        break;
    }
    m_deleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    QLineEdit::keyPressEvent(event);
    m_deleting = false;
}

void TDBIncLookupCombo::focusOutEvent(QFocusEvent *event)
{
    hideDropDown();
    // A question or message box taking the focus for a moment is not leaving the picker.
    if (DisplayText::leavingControl(event->reason()) && link().isModified() && !m_committing)
        commit();
    QLineEdit::focusOutEvent(event);
}

void TDBIncLookupCombo::hideEvent(QHideEvent *event)
{
    hideDropDown();
    QLineEdit::hideEvent(event);
}

bool TDBIncLookupCombo::eventFilter(QObject *watched, QEvent *event)
{
    // The drop-down is a window of its own: it goes when the picker or anything it sits in
    // moves, is resized or hidden, or the window is left.
    if (m_watched.contains(watched)) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            hideDropDown();
            break;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}
