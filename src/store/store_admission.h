#pragma once

#include <QSqlError>
#include <QString>
#include <optional>

namespace quillora {

// What happened while the store file was opened. Only an empty file or one of ours is opened:
// a file that would not open, or another program's database, is moved aside with its journal
// files (never overwritten or deleted) and a fresh store is made in its place; when even that
// fails the store runs in memory for this session. A WAL beside the file that is not its own
// is moved aside before it can be replayed into the file. A store of a newer version is left
// as it is and read without writing. The caller tells the user (notice()).
struct StoreOpenReport
{
    enum class Outcome { Opened, MovedAside, StrayFilesMovedAside, InMemoryFallback, ReadOnly };

    Outcome outcome = Outcome::Opened;
    QString filePath;
    QString
        movedTo; // where the file now lies (MovedAside), or the stray WAL (StrayFilesMovedAside)
    QString problem; // why it would not open
    int migratedFrom = -1; // the schema version the file had, when it was migrated
};

// Whether and how a store file may be opened, and the moves that keep what is found there:
// nothing is opened for writing before it is known to be ours, and nothing is overwritten.
namespace StoreAdmission {

enum class Verdict { Open, ReadOnly, Refused };

// Decides whether the file may be opened, moving aside what is not ours (the report says what
// was moved and why). What is known already is not looked into again: after a clean end
// (`cleanEnd`, nothing beside the file) a file marked as ours shows itself in its header, and a
// WAL this version left (`walLeft`, takeWalLeft()) holds our store whatever the header says.
[[nodiscard]] Verdict admit(
    const QString &filePath, StoreOpenReport &report, bool cleanEnd = false, bool walLeft = false);

// SQLite removes its journal files when the last connection closes: without them the last
// session ended cleanly and nobody has the file open.
[[nodiscard]] bool endedCleanly(const QString &filePath);

// A command closes the store without writing its WAL into the file (the next start takes it
// over): recordWalLeft() notes the file and the WAL as they were left, and takeWalLeft()
// tells whether both lie there exactly so (the WAL's salts, size and last checksum, the file's
// inode, size and time), using the record once. Another store's WAL, one written since or
// cut, and a file replaced under it, never match.
void recordWalLeft(const QString &filePath);
[[nodiscard]] bool takeWalLeft(const QString &filePath);

// Whether the store exists but neither it nor its folder can be written.
[[nodiscard]] bool onReadOnlyMedium(const QString &filePath);

[[nodiscard]] bool hasWal(const QString &path);

// Errors that say nothing against the file itself: it is locked by another program, read-only,
// the disk is full or failing, or memory ran out. Such a file is left where it is.
[[nodiscard]] bool isEnvironmentFault(const QSqlError &error);

// Moves the file and the journal files written for it to one free name beside it. Returns the
// new name of the file, or an empty text when the file could not be moved.
[[nodiscard]] QString moveAside(const QString &path);

// Copies the file and its WAL to one free name beside it before SQLite replays the WAL, which
// it writes into the file when the connection closes. Returns the copy's name, or an empty
// text when no copy could be made. *identity gets the identity the file holds without its WAL.
[[nodiscard]] QString copyBeforeReplay(const QString &path, std::optional<QString> *identity);

// Removes a copy that is no longer needed.
void removeCopy(const QString &copy);

// Puts the copy back in the file's place after its WAL was replayed into the file; the copy's
// WAL stays where it lies. False when it could not.
[[nodiscard]] bool putBackCopy(const QString &filePath, const QString &copy);

} // namespace StoreAdmission

} // namespace quillora
