#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace quillora {

// Secrets (the API key, the sign-in token, cookies, outside service keys) live here and never
// in the settings file or the logs. Reads are answered from memory; load() fills that memory
// once at start-up, and every write updates it at once and is persisted in the background.
class SecretStore : public QObject
{
    Q_OBJECT

public:
    static SecretStore &shared();

    [[nodiscard]] std::optional<QString> value(const QString &name) const;
    // std::nullopt deletes the secret.
    void setValue(const QString &name, const std::optional<QString> &value);

Q_SIGNALS:
    void changed(const QString &name);

private:
    QHash<QString, QString> m_values;
};

} // namespace quillora
