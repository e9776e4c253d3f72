#pragma once

#include <QList>
#include <functional>

namespace quillora {

// The history of one conversation. Every change goes through these operations, on the GUI
// thread that owns the conversation, so two changes never interleave inside one list change.
template<class T> class TokenListBox
{
public:
    TokenListBox() = default;
    explicit TokenListBox(QList<T> list)
        : m_list(std::move(list))
    {
    }

    [[nodiscard]] QList<T> list() const { return m_list; }
    [[nodiscard]] qsizetype size() const { return m_list.size(); }

    // Appends, then keeps one of each equal element (the first, in order).
    void append(const QList<T> &elements)
    {
        m_list.append(elements);
        QList<T> distinct;
        distinct.reserve(m_list.size());
        for (const T &element : std::as_const(m_list)) {
            if (!distinct.contains(element))
                distinct.append(element);
        }
        m_list = std::move(distinct);
    }

    // Nothing changes when an equal element is already there.
    bool append(const T &element)
    {
        if (m_list.contains(element))
            return false;
        m_list.append(element);
        return true;
    }

    // The caller makes sure the list is not empty.
    void removeFirst() { m_list.removeFirst(); }
    [[nodiscard]] QList<T> dropFirst() const
    {
        return m_list.size() <= 1 ? QList<T>() : m_list.mid(1);
    }
    void remove(const T &element) { m_list.removeAll(element); }
    void removeAll(const std::function<bool(const T &)> &predicate) { m_list.removeIf(predicate); }
    void removeAll() { m_list.clear(); }
    // Replaces the first element the predicate holds for.
    bool replace(const std::function<bool(const T &)> &predicate, const T &element)
    {
        for (T &item : m_list) {
            if (predicate(item)) {
                item = element;
                return true;
            }
        }
        return false;
    }

private:
    QList<T> m_list;
};

} // namespace quillora
