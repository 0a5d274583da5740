/*
 * Keeps the bookkeeping that every backend shares. Nested transactions are counted in
 * `m_transactionDepth`, and only the outermost begin, commit or rollback reaches the subclass
 * through runTransactionCommand. The rollback-only flag turns a later commit into a rollback.
 * planInsert settles how an AutoInc value is assigned, and readLongMany defaults to one readLong
 * per key.
 */
#include "engine/TBackend.h"

#include "engine/EDatabaseError.h"

TBackend::~TBackend() = default;

TBackend::InsertPlan TBackend::planInsert(const TTableDef &def, const QList<int> &fields,
                                          const QVariantList &values) const
{
    InsertPlan plan{fields, values, def.autoIncField(), -1, false};
    if (plan.autoIncField < 0)
        return plan;
    plan.autoIncPos = int(plan.fields.indexOf(plan.autoIncField));
    const QVariant given = plan.autoIncPos < 0 ? QVariant() : plan.values[plan.autoIncPos];
    // A given 0 counts as "assign": values {"x", 0} with AutoInc at position 1 give assign true.
    plan.assign = given.isNull() || given.toLongLong() == 0;
    // When the AutoInc field is not given, it is appended with a null placeholder, so
    // `values[autoIncPos]` always exists when assigning.
    if (plan.assign && plan.autoIncPos < 0) {
        plan.fields.append(plan.autoIncField);
        plan.values.append(QVariant());
        plan.autoIncPos = int(plan.fields.size()) - 1;
    }
    // A caller's open transaction already covers the counter read and the insert together.
    plan.ownTransaction = plan.assign && !inTransaction();
    return plan;
}

void TBackend::beginTransaction()
{
    // Only the outermost begin starts a database transaction and clears any earlier rollback mark.
    if (m_transactionDepth == 0) {
        runTransactionCommand(TransactionCommand::Begin);
        m_rollbackOnly = false;
    }
    ++m_transactionDepth;
}

void TBackend::commitTransaction()
{
    if (m_transactionDepth == 0)
        return;
    if (m_transactionDepth > 1) {
        --m_transactionDepth;
        return;
    }
    if (m_rollbackOnly) {
        m_transactionDepth = 0;
        m_rollbackOnly = false;
        runTransactionCommand(TransactionCommand::Rollback);
        throw EDatabaseError(tr("The changes were not saved: part of them failed and all were rolled back"));
    }
    // A commit that fails ends the transaction too: what it held is rolled back.
    m_transactionDepth = 0;
    try {
        runTransactionCommand(TransactionCommand::Commit);
    } catch (...) {
        try {
            // A failing rollback is swallowed so that the commit's own error is the one rethrown.
            runTransactionCommand(TransactionCommand::Rollback);
        } catch (...) {
        }
        throw;
    }
}

void TBackend::rollbackTransaction()
{
    if (m_transactionDepth == 0)
        return;
    if (m_transactionDepth > 1) {
        --m_transactionDepth;
        // A nested rollback cannot undo part of a transaction, so it only marks the whole for
        // rollback.
        m_rollbackOnly = true;
        return;
    }
    m_transactionDepth = 0;
    m_rollbackOnly = false;
    runTransactionCommand(TransactionCommand::Rollback);
}

QVariantList TBackend::readLongMany(const TTableDef &def, int field, const QList<qint64> &rowKeys, qint64 limit)
{
    QVariantList values;
    for (qint64 key : rowKeys) {
        try {
            values << readLong(def, field, key, limit);
        } catch (const EDatabaseError &) {
            values << QVariant();
        }
    }
    return values;
}
