#pragma once

#include "engine/TDataSet.h"

// A table held in memory: the same cursor contract as a stored table, with one optional
// index on a field (text compared without regard to case). Used for lists the program
// searches as the user types.
class TMemTable : public TDataSet
{
    Q_OBJECT

public:
    explicit TMemTable(QObject *parent = nullptr);

    // The fields; only while inactive.
    void setFieldDefs(const QList<TFieldDef> &defs);
    const QString &indexFieldName() const { return m_indexField; }
    void setIndexFieldName(const QString &fieldName);

    // Replaces the records with a copy of every record of `source` (its calculated values
    // included), taking its fields as data fields when this table has none yet. Opens the
    // table.
    void loadFrom(TDataSet &source);
    void emptyTable();

protected:
    QList<TFieldDef> dataFieldDefs() const override { return m_defs; }
    void loadRecords(std::vector<TRecord> &records) override;
    QVariant readLongValue(const TRecord &record, int field) override { return record.values.value(field); }
    void storeInsert(TRecord &record, const QList<int> &changed) override;
    void storeUpdate(const TRecord &original, TRecord &record, const QList<int> &changed) override;
    void storeDelete(const TRecord &record) override;
    QList<int> keyFields() const override;
    bool keepsLongValues() const override { return true; }

private:
    QList<TFieldDef> m_defs;
    QString m_indexField;
    std::vector<TRecord> m_store;
    qint64 m_nextKey = 0;
};
