#pragma once

#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <functional>
#include <optional>
#include <utility>

namespace quillora {

// A map any thread may read and write. Reads may overlap one another; a write runs alone, and a
// thread always sees its own earlier writes. Values are handed out as copies.
template<class Key, class Value> class ThreadSafeDictionary
{
public:
    explicit ThreadSafeDictionary(QHash<Key, Value> initial = {})
        : m_map(std::move(initial))
    {
    }

    [[nodiscard]] std::optional<Value> value(const Key &key) const
    {
        QReadLocker lock(&m_lock);
        const auto it = m_map.constFind(key);
        if (it == m_map.constEnd())
            return std::nullopt;
        return *it;
    }

    // std::nullopt removes the key.
    void setValue(const Key &key, std::optional<Value> value)
    {
        QWriteLocker lock(&m_lock);
        if (value)
            m_map.insert(key, std::move(*value));
        else
            m_map.remove(key);
    }

    // Stores the value only when the key is absent; answers whether it did. The check and the
    // store are one step, so two threads can never both win.
    bool insertIfAbsent(const Key &key, Value value)
    {
        QWriteLocker lock(&m_lock);
        if (m_map.contains(key))
            return false;
        m_map.insert(key, std::move(value));
        return true;
    }

    // Reads, changes and stores the value as one step, so concurrent changes are never lost.
    void modify(const Key &key, const std::function<void(std::optional<Value> &)> &change)
    {
        QWriteLocker lock(&m_lock);
        std::optional<Value> current;
        if (auto it = m_map.find(key); it != m_map.end())
            current = *it;
        change(current);
        if (current)
            m_map.insert(key, std::move(*current));
        else
            m_map.remove(key);
    }

    // Removes the key only while it still holds `expected`.
    bool removeIf(const Key &key, const std::function<bool(const Value &)> &expected)
    {
        QWriteLocker lock(&m_lock);
        const auto it = m_map.find(key);
        if (it == m_map.end() || !expected(*it))
            return false;
        m_map.erase(it);
        return true;
    }

    void removeValue(const Key &key)
    {
        QWriteLocker lock(&m_lock);
        m_map.remove(key);
    }

    void removeAll()
    {
        QWriteLocker lock(&m_lock);
        m_map = {};
    }

    // A copy of the whole map; iterate this rather than the live map.
    [[nodiscard]] QHash<Key, Value> snapshot() const
    {
        QReadLocker lock(&m_lock);
        return m_map;
    }

    [[nodiscard]] qsizetype count() const
    {
        QReadLocker lock(&m_lock);
        return m_map.size();
    }

    [[nodiscard]] bool isEmpty() const { return count() == 0; }

    [[nodiscard]] bool contains(const Key &key) const
    {
        QReadLocker lock(&m_lock);
        return m_map.contains(key);
    }

private:
    mutable QReadWriteLock m_lock;
    QHash<Key, Value> m_map;
};

} // namespace quillora
