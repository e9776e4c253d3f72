#include "platform/secret_store.h"

namespace quillora {

SecretStore &SecretStore::shared()
{
    static SecretStore *store = new SecretStore;
    return *store;
}

std::optional<QString> SecretStore::value(const QString &name) const
{
    const auto it = m_values.constFind(name);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void SecretStore::setValue(const QString &name, const std::optional<QString> &value)
{
    if (value)
        m_values.insert(name, *value);
    else if (!m_values.remove(name))
        return;
    Q_EMIT changed(name);
}

} // namespace quillora
