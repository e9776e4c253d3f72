#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

namespace quillora {

// One settings suite: a JSON object in a file of the config folder. JSON keeps the value types
// apart (a boolean stays a boolean), which INI files would not. Every change is written at once
// through QSaveFile (mode 0600) and announced with changed(), so every bound view refreshes.
//
// Safe to use from any thread; changed() is emitted on the writing thread.
//
// Registered defaults are kept in memory only, as a suite's registration domain would be: they
// answer value() while nothing is stored, and are never written to the file.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    // The app-group suite: everything the user sets and the signed-in user's data.
    static SettingsStore &appGroup();
    // The application's standard settings: only the environment switch and developer mode.
    static SettingsStore &standard();

    // The config folder of the program (settings, deployment overrides, the secrets fallback).
    static QString configFolder();

    explicit SettingsStore(QString filePath, QObject *parent = nullptr);

    [[nodiscard]] QString filePath() const { return m_filePath; }

    // The stored value, else the registered default, else undefined.
    [[nodiscard]] QJsonValue value(const QString &name) const;
    [[nodiscard]] bool contains(const QString &name) const;
    void setValue(const QString &name, const QJsonValue &value);
    void remove(const QString &name);
    void registerDefault(const QString &name, const QJsonValue &value);

    // Reads the file again (another process of the app may have written it). A file that does
    // not parse is moved aside byte for byte (never overwritten by the next save) and the suite
    // starts from its defaults; readProblem() says so.
    void reload();
    // The last write's outcome. A failed write changes nothing: the value stays as it was
    // stored, changed() is not emitted, writeFailed() is.
    [[nodiscard]] bool lastWriteSucceeded() const;
    // Why the last read found no usable file (and where a broken one was moved); empty when it
    // read the file or there was none.
    [[nodiscard]] QString readProblem() const;
    // The same for the user, in their words: empty when the file was read or there was none.
    [[nodiscard]] QString notice() const;

    // The largest settings file that is read.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

Q_SIGNALS:
    void changed(const QString &name);
    void writeFailed(const QString &name);

private:
    // Called with m_lock held for writing.
    bool save();
    // Sets (or, with an undefined value, removes) one value and writes the file; on a failed
    // write the value is put back. Emits the outcome's signal.
    void change(const QString &name, const QJsonValue &value);

    // Readers on other threads (request builders) read while the GUI thread writes.
    mutable QReadWriteLock m_lock;
    QString m_filePath;
    QJsonObject m_values;
    QHash<QString, QJsonValue> m_defaults;
    bool m_lastWriteOk = true;
    QString m_readProblem;
    QString m_notice;
};

} // namespace quillora
