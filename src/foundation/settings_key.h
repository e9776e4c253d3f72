#pragma once

#include "foundation/settings_store.h"

#include <QJsonArray>
#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace quillora {

// How a value of one type is kept in a settings suite. A stored value that does not convert
// gives std::nullopt, and the key then answers its default. Records specialise this.
template<class T, class = void> struct SettingsCodec;

template<> struct SettingsCodec<bool>
{
    static QJsonValue toJson(bool v) { return v; }
    static std::optional<bool> fromJson(const QJsonValue &v)
    {
        return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
    }
};

template<class T>
struct SettingsCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static QJsonValue toJson(T v) { return qint64(v); }
    static std::optional<T> fromJson(const QJsonValue &v)
    {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        // A real number under an integer key counts only when it is whole and fits.
        if (d != std::trunc(d) || d < double(std::numeric_limits<T>::min())
            || d > double(std::numeric_limits<T>::max()))
            return std::nullopt;
        return T(v.toInteger());
    }
};

template<> struct SettingsCodec<double>
{
    static QJsonValue toJson(double v) { return v; }
    static std::optional<double> fromJson(const QJsonValue &v)
    {
        return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
    }
};

template<> struct SettingsCodec<QString>
{
    static QJsonValue toJson(const QString &v) { return v; }
    static std::optional<QString> fromJson(const QJsonValue &v)
    {
        return v.isString() ? std::optional(v.toString()) : std::nullopt;
    }
};

template<> struct SettingsCodec<QStringList>
{
    static QJsonValue toJson(const QStringList &v) { return QJsonArray::fromStringList(v); }
    static std::optional<QStringList> fromJson(const QJsonValue &v)
    {
        if (!v.isArray())
            return std::nullopt;
        QStringList out;
        for (const QJsonValue &item : v.toArray()) {
            if (!item.isString())
                return std::nullopt;
            out << item.toString();
        }
        return out;
    }
};

template<class T> struct IsOptional : std::false_type
{
};
template<class T> struct IsOptional<std::optional<T>> : std::true_type
{
};

// A typed key of a settings suite: its literal name, its default and its suite. Reading never
// fails: a missing or unreadable entry answers the default. For std::optional<T> keys, writing
// std::nullopt removes the entry.
template<class T> class SettingsKey
{
public:
    SettingsKey(QString name, T defaultValue, SettingsStore *store = nullptr)
        : m_name(std::move(name))
        , m_default(std::move(defaultValue))
        , m_store(store ? store : &SettingsStore::appGroup())
    {
        if constexpr (IsOptional<T>::value) {
            if (m_default)
                m_store->registerDefault(m_name, Codec::toJson(*m_default));
        } else {
            m_store->registerDefault(m_name, Codec::toJson(m_default));
        }
    }

    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] const T &defaultValue() const { return m_default; }
    [[nodiscard]] SettingsStore &store() const { return *m_store; }

    [[nodiscard]] T value() const
    {
        const QJsonValue stored = m_store->value(m_name);
        if (stored.isUndefined())
            return m_default;
        if constexpr (IsOptional<T>::value) {
            if (auto v = Codec::fromJson(stored))
                return T(std::move(*v));
        } else {
            if (auto v = Codec::fromJson(stored))
                return std::move(*v);
        }
        return m_default;
    }

    void setValue(const T &value) const
    {
        if constexpr (IsOptional<T>::value) {
            if (!value)
                m_store->remove(m_name);
            else
                m_store->setValue(m_name, Codec::toJson(*value));
        } else {
            m_store->setValue(m_name, Codec::toJson(value));
        }
    }

    void reset() const { m_store->remove(m_name); }

private:
    template<class U> struct Inner
    {
        using type = U;
    };
    template<class U> struct Inner<std::optional<U>>
    {
        using type = U;
    };
    using Codec = SettingsCodec<typename Inner<T>::type>;

    QString m_name;
    T m_default;
    SettingsStore *m_store;
};

} // namespace quillora
