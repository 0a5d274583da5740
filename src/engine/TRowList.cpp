/*
 * Keeps a cursor's records in a vector of chunks, with m_tree, a 1-based Fenwick tree over the
 * chunk sizes, and m_keys, a map from row key to chunk that counts only while m_keysValid is set.
 * A single insertion or removal adjusts the tree with addToTree; splitting or removing a chunk
 * rebuilds it. m_keys is kept in step only once indexOf has built it; clear drops it, so the next
 * lookup rebuilds it from scratch.
 */
#include "engine/TRowList.h"

#include <cassert>

TRowList::TRowList() = default;

TRowList::~TRowList() = default;

// -- the Fenwick tree over chunk sizes

void TRowList::rebuildTree()
{
    // Built in O(n): each node adds its total to its parent i + (i & -i). With chunk sizes 3, 5, 2
    // the tree becomes 0, 3, 8, 2, since node 4 lies beyond n.
    const int n = int(m_chunks.size());
    m_tree.assign(size_t(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        m_tree[size_t(i)] += int(m_chunks[size_t(i - 1)]->rows.size());
        const int j = i + (i & -i);
        if (j <= n)
            m_tree[size_t(j)] += m_tree[size_t(i)];
    }
}

void TRowList::addToTree(int chunk, int delta)
{
    const int n = int(m_chunks.size());
    for (int i = chunk + 1; i <= n; i += i & -i)
        m_tree[size_t(i)] += delta;
}

int TRowList::chunkStart(int chunk) const
{
    // Sums the sizes of the chunks before `chunk`: with sizes 3, 5, 2, chunkStart(2) reads node 2
    // (8) and chunkStart(3) reads nodes 3 and 2 (10).
    int sum = 0;
    for (int i = chunk; i > 0; i -= i & -i)
        sum += m_tree[size_t(i)];
    return sum;
}

std::pair<int, int> TRowList::locate(int row) const
{
    const int n = int(m_chunks.size());
    // Descends by powers of two, taking a node whenever its sum still fits in the rest. With sizes
    // 3, 5, 2 and row 9, node 2 (8) fits, leaving 1, and node 3 (2) does not, giving chunk 2,
    // offset 1.
    int step = 1;
    while (step * 2 <= n)
        step *= 2;
    int pos = 0, rest = row;
    for (; step > 0; step /= 2) {
        if (pos + step <= n && m_tree[size_t(pos + step)] <= rest) {
            pos += step;
            rest -= m_tree[size_t(pos)];
        }
    }
    return {pos, rest};
}

// -- access

TRecord &TRowList::operator[](int row)
{
    assert(row >= 0 && row < m_size);
    const auto [chunk, offset] = locate(row);
    return m_chunks[size_t(chunk)]->rows[size_t(offset)];
}

const TRecord &TRowList::operator[](int row) const
{
    assert(row >= 0 && row < m_size);
    const auto [chunk, offset] = locate(row);
    return m_chunks[size_t(chunk)]->rows[size_t(offset)];
}

// -- changes

void TRowList::clear()
{
    m_chunks.clear();
    // One zero node keeps the tree valid for a list with no chunks.
    m_tree.assign(1, 0);
    m_size = 0;
    m_keys.clear();
    m_keys.squeeze();
    m_keysValid = false;
}

void TRowList::assign(std::vector<TRecord> &&records)
{
    clear();
    // Chunks start three quarters full, so insertions split few of them.
    constexpr size_t kFill = size_t(kMaxChunk) * 3 / 4;
    for (size_t start = 0; start < records.size(); start += kFill) {
        auto chunk = std::make_unique<Chunk>();
        const size_t end = std::min(records.size(), start + kFill);
        chunk->rows.reserve(end - start);
        for (size_t i = start; i < end; ++i)
            chunk->rows.push_back(std::move(records[i]));
        chunk->index = int(m_chunks.size());
        m_chunks.push_back(std::move(chunk));
    }
    m_size = int(records.size());
    records.clear();
    rebuildTree();
}

std::vector<TRecord> TRowList::takeAll()
{
    std::vector<TRecord> records;
    records.reserve(size_t(m_size));
    for (auto &chunk : m_chunks)
        for (TRecord &r : chunk->rows)
            records.push_back(std::move(r));
    clear();
    return records;
}

void TRowList::insert(int row, TRecord &&record)
{
    assert(row >= 0 && row <= m_size);
    // An empty list gets one empty chunk first, so there is always a chunk to insert into.
    if (m_chunks.empty()) {
        m_chunks.push_back(std::make_unique<Chunk>());
        rebuildTree();
    }
    int chunk = 0, offset = 0;
    // Appending goes to the end of the last chunk, because locate(m_size) would name a chunk past
    // the last one.
    if (row == m_size) {
        chunk = int(m_chunks.size()) - 1;
        offset = int(m_chunks.back()->rows.size());
    } else {
        std::tie(chunk, offset) = locate(row);
    }
    Chunk &c = *m_chunks[size_t(chunk)];
    // The key index is updated only once built; otherwise it is built later with this record in
    // it.
    if (m_keysValid)
        m_keys.insert(record.key, &c);
    c.rows.insert(c.rows.begin() + offset, std::move(record));
    ++m_size;
    addToTree(chunk, 1);
    if (int(c.rows.size()) > kMaxChunk)
        splitChunk(chunk);
}

void TRowList::erase(int row)
{
    assert(row >= 0 && row < m_size);
    const auto [chunk, offset] = locate(row);
    Chunk &c = *m_chunks[size_t(chunk)];
    if (m_keysValid)
        m_keys.remove(c.rows[size_t(offset)].key);
    c.rows.erase(c.rows.begin() + offset);
    --m_size;
    addToTree(chunk, -1);
    // An emptied chunk is removed so that no chunk is ever empty, which partitionPoint needs when
    // it reads each chunk's last record.
    if (c.rows.empty()) {
        removeChunk(chunk);
        return;
    }
    // A small chunk joins its successor when both fit in half a chunk, so deletions never
    // leave a long tail of tiny chunks.
    if (chunk + 1 < int(m_chunks.size())) {
        Chunk &next = *m_chunks[size_t(chunk) + 1];
        // Both chunks together must fit in 256 records for the merge to happen.
        if (c.rows.size() + next.rows.size() <= size_t(kMaxChunk) / 2) {
            for (TRecord &r : next.rows) {
                if (m_keysValid)
                    m_keys.insert(r.key, &c);
                c.rows.push_back(std::move(r));
            }
            next.rows.clear();
            removeChunk(chunk + 1);
        }
    }
}

void TRowList::splitChunk(int chunk)
{
    Chunk &c = *m_chunks[size_t(chunk)];
    auto tail = std::make_unique<Chunk>();
    // The first half stays and the rest moves to a new chunk after it, so 513 rows become 256 and
    // 257.
    const size_t half = c.rows.size() / 2;
    tail->rows.reserve(c.rows.size() - half);
    for (size_t i = half; i < c.rows.size(); ++i) {
        if (m_keysValid)
            m_keys.insert(c.rows[i].key, tail.get());
        tail->rows.push_back(std::move(c.rows[i]));
    }
    c.rows.resize(half);
    m_chunks.insert(m_chunks.begin() + chunk + 1, std::move(tail));
    // Every later chunk shifts one place, and its index must match, because indexOf passes it to
    // chunkStart.
    for (size_t i = size_t(chunk) + 1; i < m_chunks.size(); ++i)
        m_chunks[i]->index = int(i);
    rebuildTree();
}

void TRowList::removeChunk(int chunk)
{
    m_chunks.erase(m_chunks.begin() + chunk);
    for (size_t i = size_t(chunk); i < m_chunks.size(); ++i)
        m_chunks[i]->index = int(i);
    rebuildTree();
}

// -- keys

void TRowList::buildKeyIndex() const
{
    if (m_keysValid)
        return;
    m_keys.clear();
    m_keys.reserve(m_size);
    for (const auto &chunk : m_chunks)
        for (const TRecord &r : chunk->rows)
            m_keys.insert(r.key, chunk.get());
    m_keysValid = true;
}

int TRowList::indexOf(qint64 key) const
{
    // An empty list answers at once without building the index.
    if (m_size == 0)
        return -1;
    buildKeyIndex();
    const Chunk *c = m_keys.value(key, nullptr);
    if (!c)
        return -1;
    // The hash names only the chunk, so the record is found by scanning at most 512 rows; its
    // position is the chunk's start plus that offset.
    for (size_t i = 0; i < c->rows.size(); ++i)
        if (c->rows[i].key == key)
            return chunkStart(c->index) + int(i);
    return -1;
}
