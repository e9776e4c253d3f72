#pragma once

#include "platform/secret_store.h"

#include <QString>
#include <optional>

namespace quillora {

// A key whose value is a secret: the same value()/setValue() shape as SettingsKey, but kept in
// the secret store (the system keyring), never in the settings file. Reads are answered from the
// store's memory, so they are as cheap as a settings read; writing std::nullopt deletes it.
class SecretKey
{
public:
    explicit SecretKey(QString name, SecretStore *store = nullptr)
        : m_name(std::move(name))
        , m_store(store ? store : &SecretStore::shared())
    {
    }

    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] SecretStore &store() const { return *m_store; }

    [[nodiscard]] std::optional<QString> value() const { return m_store->value(m_name); }
    void setValue(const std::optional<QString> &value) const { m_store->setValue(m_name, value); }
    void reset() const { m_store->setValue(m_name, std::nullopt); }

private:
    QString m_name;
    SecretStore *m_store;
};

} // namespace quillora
