/*
 * Judges what lies at a path before the store opens it for writing, and sets the names and
 * permissions of the store's files. fromHeader() looks at raw bytes without SQLite, so it sees
 * neither a WAL nor table names; fromContent() asks SQLite over a read-only connection and can
 * tell by the tables. Each SQLite look uses a short-lived connection of its own, named from one
 * shared counter and removed before the function returns.
 */
#include "store/store_file.h"

#include "platform/regular_file.h"
#include "store/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {

namespace {

// The caller makes sure that four bytes lie at the offset. Read as signed char, a byte of 0x80 or
// more would spread its sign over the higher bits.
quint32 bigEndian32(const QByteArray &bytes, int offset)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + offset);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

constexpr int kHeaderBytes = 108; // the file header and page 1's b-tree header

// The tables every release of the store has had; together they say an unmarked file is ours.
const QStringList &ourTables()
{
    // fromContent() binds one name per placeholder and compares the count it finds with this size,
    // so its six question marks must change together with the list.
    static const QStringList tables = {
        QStringLiteral("bot"),
        QStringLiteral("bot_group"),
        QStringLiteral("chat_pair"),
        QStringLiteral("chat_usage"),
        QStringLiteral("common_word"),
        QStringLiteral("store_meta"),
    };
    return tables;
}

int s_inspections = 0;

} // namespace

StoreFile::Kind StoreFile::fromHeader(const QString &path, int currentVersion, bool *marked)
{
    const RegularFileRead read = readRegularFile(path, kHeaderBytes, Overflow::Truncate);
    if (read.status == RegularFileRead::Status::Missing || (read.ok() && read.data.isEmpty()))
        return Kind::Absent;
    if (read.status == RegularFileRead::Status::NotRegular)
        return Kind::NotRegular;
    const QByteArray &h = read.data;
    // The literal counts its own zero byte, so 16 bytes are compared. A file of 1 to 107 bytes
    // ends here too, which keeps the fixed offsets below inside the data.
    if (!read.ok() || h.size() < kHeaderBytes
        || !h.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return Kind::NotSqlite;
    const quint32 applicationId = bigEndian32(h, 68);
    const int version = int(bigEndian32(h, 60));
    if (applicationId != 0 && applicationId != kApplicationId)
        return Kind::Foreign;
    // Set only on this path: after an earlier return the caller's value is as it was.
    if (marked)
        *marked = applicationId == kApplicationId;
    // Page 1 holds the schema table: a leaf without cells is a database without tables.
    const bool noTables = uchar(h[100]) == 0x0D && h[103] == 0 && h[104] == 0;
    if (applicationId == 0 && version == 0)
        return noTables ? Kind::Blank : Kind::Foreign;
    // With currentVersion 7, a version of 8 is Newer and 7 is Ours; a marked file still at version
    // 0 is Ours too.
    return version > currentVersion ? Kind::Newer : Kind::Ours;
}

StoreFile::Kind StoreFile::fromContent(const QString &path, int currentVersion, QString *problem)
{
    const QString connection = QStringLiteral("quillora.store.inspect.%1").arg(++s_inspections);
    Kind kind = Kind::NotSqlite;
    {
        // The block ends the lives of the query and the database handle before removeDatabase(),
        // which needs the connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            // One read transaction, so all the answers come from one snapshot: another instance
            // making the store commits its tables and version between separate reads, and a
            // half-seen store would look like another program's and be moved aside.
            db.transaction();
            QSqlQuery q(db);
            auto number = [&](const QString &sql) -> std::optional<qint64> {
                if (!q.exec(sql) || !q.next())
                    return std::nullopt;
                const qint64 n = q.value(0).toLongLong();
                q.finish();
                return n;
            };
            const auto applicationId = number(QStringLiteral("PRAGMA application_id"));
            const auto version = number(QStringLiteral("PRAGMA user_version"));
            const auto tables = number(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            std::optional<qint64> ours;
            if (tables) {
                // Bound names, and a count of the ones found among them.
                q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                                         " AND name IN (?, ?, ?, ?, ?, ?)"));
                for (const QString &name : ourTables())
                    q.addBindValue(name);
                if (q.exec() && q.next())
                    ours = q.value(0).toLongLong();
                q.finish();
            }
            if (!applicationId || !version || !tables || !ours) {
                *problem = q.lastError().text();
            } else if (quint32(*applicationId) == kApplicationId) {
                kind = *version > currentVersion ? Kind::Newer : Kind::Ours;
            } else if (*applicationId != 0) {
                kind = Kind::Foreign;
            } else if (*tables == 0) {
                // A version without tables is Foreign here, although fromHeader() does not call
                // the same file so.
                kind = *version == 0 ? Kind::Blank : Kind::Foreign;
            } else if (*version >= 1 && *ours == ourTables().size()) {
                // All six names must be there: five of them make the file Foreign, while further
                // tables beside the six change nothing.
                kind = *version > currentVersion ? Kind::Newer : Kind::Ours;
            } else {
                kind = Kind::Foreign;
            }
            q.finish();
            db.rollback();
        } else {
            *problem = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return kind;
}

std::optional<QString> StoreFile::identity(const QString &path)
{
    const QString connection = QStringLiteral("quillora.store.identity.%1").arg(++s_inspections);
    std::optional<QString> id;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(immutableUri(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT value FROM store_meta WHERE key = 'store_id'"))
                && q.next() && !q.value(0).toString().isEmpty())
                id = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return id;
}

QString StoreFile::immutableUri(const QString &path)
{
    // Full encoding keeps a question mark in a folder name from starting the query early: the one
    // in /a?b becomes %3F.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setQuery(QStringLiteral("immutable=1"));
    return uri.toString(QUrl::FullyEncoded);
}

QString StoreFile::asideName(const QString &path)
{
    return quillora::asideName(path, {"-wal", "-shm", "-journal"});
}

void StoreFile::createForOwner(const QString &path)
{
    // O_EXCL leaves whatever already lies there untouched, and the mode holds from the moment the
    // file exists. A failure is not reported to the caller.
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void StoreFile::restrictToOwner(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QString file = path + QLatin1String(suffix);
        struct stat st
        {
        };
        // lstat() does not follow links, so a symbolic link is skipped like a missing file and its
        // target keeps its permissions.
        if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // 0077 picks the group and other bits: 0644 leaves 0044 and is tightened, 0600 leaves 0
        // and is not touched.
        if ((st.st_mode & 0077) != 0 && ::chmod(QFile::encodeName(file).constData(), 0600) != 0)
            qCWarning(lcStore) << "could not restrict" << file << "to its owner";
    }
}

bool StoreFile::makeOwnerFolder(const QString &dir)
{
    // The leading :: picks the function of the outer namespace; without it this one would call
    // itself without end.
    return ::quillora::makeOwnerFolder(dir);
}

} // namespace quillora
