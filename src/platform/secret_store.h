#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <memory>
#include <optional>

namespace quillora {

// Where the whole set of secrets is kept between runs, as one JSON text.
class SecretBackend
{
public:
    enum class Status { Ok, Missing, Unavailable };
    struct ReadResult
    {
        Status status = Status::Missing;
        QByteArray data;
    };

    virtual ~SecretBackend() = default;
    virtual QCoro::Task<ReadResult> read() = 0;
    // Ok or Unavailable.
    virtual QCoro::Task<Status> write(QByteArray data) = 0;
    virtual QCoro::Task<Status> remove() = 0;
};

// The system keyring (Secret Service through QtKeychain): one entry of `service` under `key`.
// A job that gets no answer within `timeout` counts as no keyring, so a locked keyring with no
// one to unlock it cannot hang start-up.
std::unique_ptr<SecretBackend> makeKeyringBackend(const QString &service, const QString &key,
    std::chrono::milliseconds timeout = std::chrono::seconds(15));
// A file readable by the owner only, for machines where no keyring answers.
std::unique_ptr<SecretBackend> makeFileBackend(const QString &path);

// Secrets (the API key, the sign-in token, cookies, outside service keys) live here and never
// in the settings file or the logs. Reads are answered from memory; load() fills that memory
// once at start-up, and every write updates it at once and is persisted in the background.
// Where no keyring answers, the secrets go to a 0600 file and the log says so once.
// value() is safe from any thread; writes and load() belong to the GUI thread.
class SecretStore : public QObject
{
    Q_OBJECT

public:
    enum class Place { Unknown, Keyring, File };
    Q_ENUM(Place)

    // The program's store: keyring service "Quillora", fallback file secrets.json in the config
    // folder. Nothing is read until load() (or the first write) runs.
    static SecretStore &shared();

    SecretStore(
        std::unique_ptr<SecretBackend> keyring, QString fallbackFile, QObject *parent = nullptr);
    ~SecretStore() override;

    [[nodiscard]] std::optional<QString> value(const QString &name) const;
    // std::nullopt deletes the secret.
    void setValue(const QString &name, const std::optional<QString> &value);

    // Reads the persisted secrets into memory (once; later calls wait for the first).
    // Values written before the load finished win over the persisted ones.
    QCoro::Task<> load();
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    // Waits for a load() that is running, so what needs a secret at once does not go without
    // it; at once when none runs.
    QCoro::Task<> loadFinished();
    // Waits until every write so far has been persisted.
    QCoro::Task<> flush();
    // For a command's start, before load(): where the fallback file holds secrets, the last
    // save found no keyring (a save to the keyring removes the file), so they are read from it
    // alone and the keyring is neither asked nor its client loaded. The window, which does not
    // ask this, moves them into the keyring once one answers.
    void readFileFirst() { m_fileFirst = true; }
    [[nodiscard]] Place place() const { return m_place; }
    [[nodiscard]] QString fallbackFile() const { return m_fallbackFile; }

Q_SIGNALS:
    void changed(const QString &name);
    void loaded();
    void persisted();

private:
    QCoro::Task<> runLoad();
    QCoro::Task<> runWriter();
    void schedulePersist();
    void useFile(const char *why);
    [[nodiscard]] QByteArray serialise() const;

    // value() may be called from request builders on other threads.
    mutable QReadWriteLock m_lock;
    std::unique_ptr<SecretBackend> m_keyring;
    std::unique_ptr<SecretBackend> m_file;
    QString m_fallbackFile;
    QHash<QString, QString> m_values;
    QHash<QString, std::optional<QString>> m_writtenBeforeLoad;
    Place m_place = Place::Unknown;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_dirty = false;
    bool m_writing = false;
    bool m_migrateFile = false;
    bool m_fileFirst = false;
    bool m_warned = false;
};

} // namespace quillora
