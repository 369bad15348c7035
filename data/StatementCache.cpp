/*
 * Keeps prepared statements and parameter names under two policies: a counter stamped on each use
 * decides which statement goes, while the table of names is simply emptied when full.
 */
#include "data/StatementCache.h"
#include "data/StatementAdapter.h"

StatementCache::Entry* StatementCache::find(const QString& key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    found->second.lastUse = ++m_clock;
    return &found->second;
}

StatementCache::Entry& StatementCache::insert(const QString& key, Entry entry) {
    if (m_entries.size() >= Capacity) {
        // A linear scan for the smallest lastUse. Erasing destroys that entry, so a pointer or
        // reference handed out for it earlier dies here.
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        m_entries.erase(oldest);
    }
    entry.lastUse = ++m_clock;
    return m_entries.insert_or_assign(key, std::move(entry)).first->second;
}

QStringList StatementCache::parameterNames(const QString& text, const QString& dataDirectory) {
    const auto found = m_names.constFind(text);
    if (found != m_names.constEnd())
        return *found;
    if (m_names.size() >= qsizetype(4 * Capacity))
        m_names.clear();
    const QStringList names = StatementAdapter::parameterNames(text, dataDirectory);
    m_names.insert(text, names);
    return names;
}

void StatementCache::clear() {
    m_entries.clear();
    m_names.clear();
}
