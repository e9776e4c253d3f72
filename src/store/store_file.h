#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace quillora {

// What lies at the store's path, judged before the file is opened for writing: SQLite would
// replay a WAL lying beside the file and change the file's header, so nothing may be opened
// read-write before the file is known to be ours or empty.
namespace StoreFile {

// How long a connection waits for another instance of the program that holds the file.
inline constexpr int kBusyTimeoutMs = 2000;

// The mark in the header of every store file of this program (PRAGMA application_id).
inline constexpr quint32 kApplicationId = 0x5175696C;

enum class Kind {
    Absent, // no file, or an empty one: a new store
    Blank, // an SQLite file without tables (a new store whose first step did not run)
    Ours, // marked, or an unmarked store of an older release
    Newer, // ours, from a newer version of the program
    Foreign, // another program's database
    NotSqlite, // not an SQLite file at all (or a damaged one): left to the opening to judge
    NotRegular, // a FIFO, a device or a folder: neither opened nor moved
};

// Judges the main file's own header bytes (without any WAL beside it). An unmarked file with a
// schema version is taken as ours here; only its tables can tell.
// *marked: the header holds this program's mark.
[[nodiscard]] Kind fromHeader(const QString &path, int currentVersion, bool *marked = nullptr);

// Judges the database as SQLite shows it (the file with its WAL) through a read-only connection,
// which never checkpoints nor writes the file. NotSqlite when it does not open.
[[nodiscard]] Kind fromContent(const QString &path, int currentVersion, QString *problem);

// The store's identity (store_meta's store_id) as the main file alone holds it: opened
// immutable and read-only, so no WAL beside it is read, replayed or made. None when the file
// has no identity or does not open. Only for a file nobody writes (a copy set aside).
[[nodiscard]] std::optional<QString> identity(const QString &path);

// An SQLite URI that reads the file as immutable: no lock, no journal, no WAL looked for.
[[nodiscard]] QString immutableUri(const QString &path);

// A free name beside the file for moving it aside: "<path>.unreadable-<time>[-n]".
[[nodiscard]] QString asideName(const QString &path);

// Makes an empty file readable by the owner only (0600) where none is; SQLite gives the -wal and
// -shm it makes the permissions of the file.
void createForOwner(const QString &path);

// Tightens the file and its -wal and -shm to the owner (0600), where they exist.
void restrictToOwner(const QString &path);

// Creates the folder, and each missing folder above it, readable by the owner only (0700).
bool makeOwnerFolder(const QString &dir);

} // namespace StoreFile

} // namespace quillora
