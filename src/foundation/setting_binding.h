/*
 * Presents a typed key to QML as one QVariant property by hiding the type inside a read and a
 * write closure. bind() builds both closures around the key and connects the store's change
 * signal, which is what raises valueChanged. A write goes through fromVariant() and convert(), and
 * a value they refuse leaves the store as it was. Nothing is cached here, so each read asks the
 * key again.
 */
#pragma once

#include "foundation/secret_key.h"
#include "foundation/settings_key.h"

#include <QObject>
#include <QVariant>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace quillora {

// One settings (or secret) key as a QML-bindable property. Every binding of the same key
// refreshes when any of them, or any other writer, changes the stored value. An optional key
// without a value reads as an undefined QVariant; writing one removes the entry.
class SettingBinding : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    template<class T>
    static SettingBinding *bind(const SettingsKey<T> &key, QObject *parent = nullptr);
    static SettingBinding *bind(const SecretKey &key, QObject *parent = nullptr);

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QVariant value() const { return m_read(); }
    // Emits nothing itself: valueChanged follows only when the store reports the change.
    void setValue(const QVariant &value) { m_write(value); }

Q_SIGNALS:
    void valueChanged();

private:
    SettingBinding(QString name, std::function<QVariant()> read,
        std::function<void(const QVariant &)> write, QObject *parent)
        : QObject(parent)
        , m_name(std::move(name))
        , m_read(std::move(read))
        , m_write(std::move(write))
    {
    }
    void onChanged(const QString &name)
    {
        // The store's signal names the changed key, and bindings of other keys must stay quiet.
        if (name == m_name)
            Q_EMIT valueChanged();
    }

    template<class T> static QVariant toVariant(const T &v)
    {
        if constexpr (IsOptional<T>::value)
            return v ? QVariant::fromValue(*v) : QVariant();
        else
            return QVariant::fromValue(v);
    }
    // Strict: a text is no number and a number no text, so a mistyped value is dropped rather
    // than stored as 0 or "".
    template<class T> static std::optional<T> convert(const QVariant &v)
    {
        bool ok = false;
        // bool must be tested before the integral branch, since std::is_integral_v is true for it
        // too.
        if constexpr (std::is_same_v<T, bool>) {
            if (v.typeId() == QMetaType::Bool)
                return v.toBool();
        } else if constexpr (std::is_integral_v<T>) {
            const double d = v.toDouble(&ok);
            if (ok && v.typeId() != QMetaType::QString && d == std::trunc(d)
                && d >= double(std::numeric_limits<T>::min())
                && d <= double(std::numeric_limits<T>::max()))
                return T(d);
        } else if constexpr (std::is_floating_point_v<T>) {
            const double d = v.toDouble(&ok);
            if (ok && v.typeId() != QMetaType::QString)
                return T(d);
        } else if constexpr (std::is_same_v<T, QString>) {
            if (v.typeId() == QMetaType::QString)
                return v.toString();
        } else if constexpr (std::is_same_v<T, QStringList>) {
            if (v.typeId() == QMetaType::QStringList)
                return v.toStringList();
            // A list of variants is taken only if each item is a string; "a" followed by 1 drops
            // the whole list rather than just the number.
            if (v.typeId() == QMetaType::QVariantList) {
                QStringList out;
                for (const QVariant &item : v.toList()) {
                    if (item.typeId() != QMetaType::QString)
                        return std::nullopt;
                    out << item.toString();
                }
                return out;
            }
        } else if (v.canConvert<T>()) {
            // Types without a branch of their own rely on Qt's conversions, which may be less
            // strict than those above.
            return v.value<T>();
        }
        return std::nullopt;
    }

    // For an optional key the two levels differ in meaning: an empty outer result says the value
    // was refused, while an outer result holding an empty T asks for the entry to be removed.
    template<class T> static std::optional<T> fromVariant(const QVariant &v)
    {
        if constexpr (IsOptional<T>::value) {
            using Inner = typename T::value_type;
            if (!v.isValid() || v.isNull())
                return T(std::nullopt);
            if (auto inner = convert<Inner>(v))
                return T(std::move(*inner));
            return std::nullopt;
        } else {
            return convert<T>(v);
        }
    }

    QString m_name;
    std::function<QVariant()> m_read;
    std::function<void(const QVariant &)> m_write;
};

template<class T> SettingBinding *SettingBinding::bind(const SettingsKey<T> &key, QObject *parent)
{
    const SettingsKey<T> *k = &key; // keys are process-wide objects that outlive every binding
    auto *b = new SettingBinding(
        key.name(), [k] { return toVariant<T>(k->value()); },
        [k](const QVariant &v) {
            // A value QML cannot convert is dropped rather than stored as something else.
            if (auto converted = fromVariant<T>(v))
                k->setValue(*converted);
        },
        parent);
    QObject::connect(&key.store(), &SettingsStore::changed, b, &SettingBinding::onChanged);
    return b;
}

inline SettingBinding *SettingBinding::bind(const SecretKey &key, QObject *parent)
{
    // The closures keep this address, so the SecretKey must outlive the binding; a temporary would
    // leave them dangling.
    const SecretKey *k = &key;
    auto *b = new SettingBinding(
        key.name(), [k] { return toVariant<std::optional<QString>>(k->value()); },
        [k](const QVariant &v) {
            // Text is stored, undefined or null deletes the secret, and a number is dropped.
            if (auto converted = fromVariant<std::optional<QString>>(v))
                k->setValue(*converted);
        },
        parent);
    QObject::connect(&key.store(), &SecretStore::changed, b, &SettingBinding::onChanged);
    return b;
}

} // namespace quillora
