#pragma once

#include "engine/TRecord.h"

#include <QHash>

#include <memory>
#include <vector>

// The ordered records of a cursor: positional access, insertion and removal at a
// position, and finding a record by its row key, each in O(log n).
//
// The records lie in chunks of at most kMaxChunk records, in order. A Fenwick tree over
// the chunk sizes turns a position into a chunk and a chunk into the position of its first
// record; a hash from row key to chunk (built on first use, then kept up to date) finds a
// record by key. Inserting or removing shifts the records of one chunk only. A record's
// address stays valid until the next insertion or removal.
class TRowList
{
public:
    TRowList();
    ~TRowList();
    TRowList(const TRowList &) = delete;
    TRowList &operator=(const TRowList &) = delete;

    int size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    TRecord &operator[](int row);
    const TRecord &operator[](int row) const;

    // Replaces every record, keeping the order given.
    void assign(std::vector<TRecord> &&records);
    // Moves every record out, in order, and leaves the list empty.
    std::vector<TRecord> takeAll();
    void clear();
    void insert(int row, TRecord &&record);
    void erase(int row);

    // The position of the record with this key; -1 when there is none.
    int indexOf(qint64 key) const;
    bool containsKey(qint64 key) const { return indexOf(key) >= 0; }

    // The first position whose record does not satisfy `pred`, for a `pred` that holds
    // for a leading run of the records and for none after it (binary search).
    template <typename Pred>
    int partitionPoint(Pred pred) const;

    // Calls `f(record)` for every record in order.
    template <typename F>
    void forEach(F f);

private:
    struct Chunk
    {
        std::vector<TRecord> rows;
        int index = 0;  // position of the chunk in m_chunks
    };
    static constexpr int kMaxChunk = 512;

    // Which chunk holds `row`, and the position of `row` inside it.
    std::pair<int, int> locate(int row) const;
    int chunkStart(int chunk) const;
    void rebuildTree();
    void addToTree(int chunk, int delta);
    void splitChunk(int chunk);
    void removeChunk(int chunk);
    void buildKeyIndex() const;

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<int> m_tree;  // Fenwick tree over the chunk sizes, 1-based
    int m_size = 0;
    mutable QHash<qint64, Chunk *> m_keys;
    mutable bool m_keysValid = false;
};

template <typename Pred>
int TRowList::partitionPoint(Pred pred) const
{
    // The first chunk whose last record fails the predicate holds the answer.
    int lo = 0, hi = int(m_chunks.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (pred(m_chunks[size_t(mid)]->rows.back()))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == int(m_chunks.size()))
        return m_size;
    const std::vector<TRecord> &rows = m_chunks[size_t(lo)]->rows;
    int a = 0, b = int(rows.size());
    while (a < b) {
        const int mid = (a + b) / 2;
        if (pred(rows[size_t(mid)]))
            a = mid + 1;
        else
            b = mid;
    }
    return chunkStart(lo) + a;
}

template <typename F>
void TRowList::forEach(F f)
{
    for (auto &chunk : m_chunks)
        for (TRecord &r : chunk->rows)
            f(r);
}
