#pragma once

#include "platform/widgets/TDataAware.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QToolButton;

// A row of buttons that move through and change a data set: first, prior, next, last,
// insert, delete, edit, post, cancel, refresh, of which the form chooses a set. Delete
// asks no confirmation. A button is enabled when its action can be carried out.
class TDBNavigator : public QWidget, public TDataAware
{
    Q_OBJECT
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString visibleButtons READ visibleButtons WRITE setVisibleButtons)

public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit TDBNavigator(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source) override;

    // Button names separated by commas: "first,prior,next,last,insert,delete".
    QString visibleButtons() const;
    void setVisibleButtons(const QString &names);
    QToolButton *button(Button which) const { return m_buttons[size_t(which)]; }

    // Carries out a button's action as a click would.
    void click(Button which);

    // Runs before an action; returning false abandons it.
    std::function<bool(Button)> beforeAction;

signals:
    // After an action was carried out.
    void clicked(TDBNavigator::Button which);

private:
    void updateButtons();

    QPointer<TDataSource> m_source;
    std::array<QToolButton *, ButtonCount> m_buttons{};
    QMetaObject::Connection m_c1, m_c2, m_c3;
};
