#pragma once

#include "platform/widgets/TFieldControl.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSet>

#include <functional>

class QListView;
class TDataSetModel;

// A picker that stores the key of a row chosen from a list by its display text, searching
// the list incrementally as the user types: the first entry that starts with the typed
// text (without regard to case) is completed in place and highlighted in the drop-down.
//
// The stored field (dataField) holds the list's keyField; the list (listSourceName) is
// searched by listField. Leaving the picker or pressing Enter stores the key of the entry
// whose text the person gave: the text typed, or an entry chosen in the list, with the
// arrow keys, or by moving past the completion (End, Right, a click behind it). A completion
// still highlighted is no choice: the typed text alone counts, and a text that is only the
// start of an entry matches none. An empty picker stores null. A text that matches no entry is
// offered to onNewValue, which may add an entry for it and return the new entry's key,
// which is then stored; a null answer leaves the stored value as it was.
class TDBIncLookupCombo : public QLineEdit, public TFieldControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString listSourceName READ listSourceName WRITE setListSourceName)
    Q_PROPERTY(QString listField READ listField WRITE setListField)
    Q_PROPERTY(QString keyField READ keyField WRITE setKeyField)

public:
    explicit TDBIncLookupCombo(QWidget *parent = nullptr);
    ~TDBIncLookupCombo() override;

    QString listSourceName() const { return m_listSourceName; }
    void setListSourceName(const QString &name) { m_listSourceName = name; }
    void setListSource(TDataSource *source);
    QString listField() const { return m_listField; }
    void setListField(const QString &name);
    QString keyField() const { return m_keyField; }
    void setKeyField(const QString &name) { m_keyField = name; }
    void bindSources(const QHash<QString, TDataSource *> &sources, QStringList &unmatched) override;

    QListView *dropDown() const { return m_list; }
    bool droppedDown() const;
    void showDropDown();
    void hideDropDown();

    // Stores the entry the text names (see above). Returns whether the field holds it.
    bool commit() override;

    // The list row whose text starts with `text`, or equals it with `exact`; -1 for none.
    int findEntry(const QString &text, bool exact) const;

    std::function<QVariant(const QString &text)> onNewValue;

signals:
    // The user chose another entry or emptied the picker.
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showField() override;
    void showModifiable(bool modifiable) override { setReadOnly(!modifiable); }
    void typed(const QString &typedText);
    void forgetCompletion() { m_completionShown = false; }
    void limitLength();
    void highlight(int row);
    void chooseRow(int row);
    QString entryText(int row) const;
    QVariant entryKey(int row) const;

    QString m_listSourceName;
    QString m_listField;
    QString m_keyField = QStringLiteral("Id");
    QPointer<TDataSource> m_listSource;
    TDataSetModel *m_listModel;
    QListView *m_list;
    bool m_deleting = false;
    // The text typed while a completion of it is shown, highlighted, and not chosen.
    QString m_typed;
    bool m_completionShown = false;
    bool m_completing = false;
    bool m_committing = false;
    bool m_showQueued = false;
    QSet<QObject *> m_watched;   // the picker and what it sits in, while they live   // a redraw after list changes waits for the event loop
};
