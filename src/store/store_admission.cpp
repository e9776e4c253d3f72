#include "store/store_admission.h"

#include "store/logging.h"
#include "store/store_file.h"
#include "store/store_schema.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora::StoreAdmission {

namespace {

constexpr const char *kCompanions[] = {"-wal", "-shm", "-journal"};

// SQLite's result code of an error (the driver reports extended codes).
int sqliteCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt();
}

// Moves a WAL that does not belong to the file (and its index) aside, before SQLite replays it
// into the file. Returns the WAL's new name, or an empty text when it could not be moved.
QString moveWalAside(const QString &path)
{
    const QString target = StoreFile::asideName(path);
    const QString wal = path + QStringLiteral("-wal");
    if (!QFile::rename(wal, target + QStringLiteral("-wal")))
        return {};
    const QString shm = path + QStringLiteral("-shm");
    if (QFileInfo::exists(shm) && !QFile::rename(shm, target + QStringLiteral("-shm")))
        qCWarning(lcStore) << "could not move" << shm << "aside";
    return target + QStringLiteral("-wal");
}

// The record beside the store of the WAL a command left; not one of SQLite's companions, so
// it is neither moved with them nor taken for a journal.
QString walRecordPath(const QString &path)
{
    return path + QStringLiteral("-wal-left");
}

std::optional<struct stat> statOf(const QByteArray &path)
{
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st;
}

// The file and its WAL as they lie: none when there is no WAL of whole frames to take over.
std::optional<QByteArray> walFingerprint(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const auto main = statOf(file);
    if (!main)
        return std::nullopt;
    const int fd = ::open((file + "-wal").constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> out;
    struct stat wal
    {
    };
    constexpr qint64 kWalHeader = 32;
    constexpr qint64 kFrameHeader = 24;
    char header[kWalHeader];
    char last[kFrameHeader];
    if (::fstat(fd, &wal) == 0 && S_ISREG(wal.st_mode) && wal.st_size > kWalHeader
        && ::pread(fd, header, kWalHeader, 0) == kWalHeader) {
        const quint32 magic = qFromBigEndian<quint32>(header);
        const qint64 pageSize = qFromBigEndian<quint32>(header + 8);
        const qint64 frame = kFrameHeader + pageSize;
        // Whole frames only: a WAL cut inside one was left by a crash.
        if ((magic & 0xfffffffe) == 0x377f0682 && pageSize >= 512
            && (wal.st_size - kWalHeader) % frame == 0
            && ::pread(fd, last, kFrameHeader, wal.st_size - frame) == kFrameHeader) {
            out = QByteArray("quillora-wal 1 ") + QByteArray::number(qulonglong(main->st_dev)) + ' '
                + QByteArray::number(qulonglong(main->st_ino)) + ' '
                + QByteArray::number(qlonglong(main->st_size)) + ' '
                + QByteArray::number(qlonglong(main->st_mtim.tv_sec)) + '.'
                + QByteArray::number(qlonglong(main->st_mtim.tv_nsec)) + ' '
                + QByteArray::number(qlonglong(wal.st_size)) + ' '
                + QByteArray(header, kWalHeader).toHex() + ' '
                + QByteArray(last, kFrameHeader).toHex()
                + ' '
                // Left at this schema: what SQLite reads there is ours, as the header says.
                + QByteArray::number(StoreSchema::kCurrentVersion) + '\n';
        }
    }
    ::close(fd);
    return out;
}

} // namespace

void recordWalLeft(const QString &filePath)
{
    const QString record = walRecordPath(filePath);
    const std::optional<QByteArray> print = walFingerprint(filePath);
    if (!print) {
        QFile::remove(record);
        return;
    }
    // Written over the record the start spent, never removed and made again: freeing a file's
    // block and allocating one costs the file system about half a millisecond each time, a
    // write into it a few microseconds. A record cut short, or with the tail of a longer one
    // still after it, matches nothing: the next start checks the WAL in full.
    const QByteArray path = QFile::encodeName(record);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st
    {
    };
    const bool written = fd >= 0 && ::fstat(fd, &st) == 0
        && ((st.st_mode & 0777) == 0600 || ::fchmod(fd, 0600) == 0)
        && ::pwrite(fd, print->constData(), size_t(print->size()), 0) == print->size()
        && ::ftruncate(fd, print->size()) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        QFile::remove(record);
        qCWarning(lcStore) << "could not note the WAL left beside" << filePath;
    }
}

bool takeWalLeft(const QString &filePath)
{
    const QString record = walRecordPath(filePath);
    const int fd = ::open(QFile::encodeName(record).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char buffer[1024];
    const ssize_t read = ::pread(fd, buffer, sizeof buffer, 0);
    // Used once: whatever happens next to the WAL, a later start does not trust it on this. Its
    // first byte is overwritten, as no record begins so, rather than the file removed (see
    // recordWalLeft()); one that cannot be overwritten goes.
    const bool spent = read > 0 && ::pwrite(fd, "-", 1, 0) == 1;
    ::close(fd);
    if (!spent) {
        QFile::remove(record);
        return false;
    }
    if (QFileInfo::exists(filePath + QStringLiteral("-journal")))
        return false;
    const std::optional<QByteArray> print = walFingerprint(filePath);
    return print && *print == QByteArray(buffer, read);
}

bool hasWal(const QString &path)
{
    return QFileInfo(path + QStringLiteral("-wal")).size() > 0;
}

QString moveAside(const QString &path)
{
    const QString target = StoreFile::asideName(path);
    if (!QFile::rename(path, target))
        return {};
    for (const char *suffix : kCompanions) {
        const QString from = path + QLatin1String(suffix);
        if (QFileInfo::exists(from) && !QFile::rename(from, target + QLatin1String(suffix)))
            qCWarning(lcStore) << "could not move" << from << "aside";
    }
    return target;
}

bool isEnvironmentFault(const QSqlError &error)
{
    switch (sqliteCode(error) & 0xff) {
    case 3: // SQLITE_PERM
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
    case 7: // SQLITE_NOMEM
    case 8: // SQLITE_READONLY
    case 10: // SQLITE_IOERR
    case 13: // SQLITE_FULL
    case 14: // SQLITE_CANTOPEN
    case 23: // SQLITE_AUTH
        return true;
    default:
        return false;
    }
}

Verdict admit(const QString &filePath, StoreOpenReport &report, bool cleanEnd, bool walLeft)
{
    const int current = StoreSchema::kCurrentVersion;
    bool marked = false;
    const StoreFile::Kind header = StoreFile::fromHeader(filePath, current, &marked);
    auto foreign = [&](const QString &why) {
        report.problem = why;
        report.movedTo = moveAside(filePath);
        if (report.movedTo.isEmpty()) {
            // Neither opened nor overwritten: the session runs in memory.
            report.problem += QStringLiteral("; it could not be moved aside");
            return Verdict::Refused;
        }
        qCWarning(lcStore).noquote() << "store file moved to" << report.movedTo << "-" << why;
        report.outcome = StoreOpenReport::Outcome::MovedAside;
        return Verdict::Open;
    };
    auto strayWal = [&]() {
        report.movedTo = moveWalAside(filePath);
        if (report.movedTo.isEmpty()) {
            report.problem = QStringLiteral(
                "a WAL that is not the store's lies beside it and could not be moved");
            return false;
        }
        qCWarning(lcStore).noquote()
            << "a WAL that is not the store's was moved to" << report.movedTo;
        report.problem = QStringLiteral("a WAL that is not the store's lay beside it");
        report.outcome = StoreOpenReport::Outcome::StrayFilesMovedAside;
        return true;
    };

    switch (header) {
    case StoreFile::Kind::Absent:
        // A WAL beside an empty file may be another instance's that is making the store this
        // moment; SQLite itself drops a stray one, so it is left alone.
        return Verdict::Open;
    case StoreFile::Kind::NotSqlite:
        return Verdict::Open; // opening finds what is wrong and moves it aside
    case StoreFile::Kind::NotRegular:
        report.problem = QStringLiteral("the store's path is not a regular file");
        return Verdict::Refused;
    case StoreFile::Kind::Foreign:
        return foreign(QStringLiteral("the file is another program's database"));
    case StoreFile::Kind::Blank:
    case StoreFile::Kind::Ours:
    case StoreFile::Kind::Newer:
        break;
    }

    // A look inside would find what is known already: the file alone as its header shows it
    // after a clean end, or the file and the WAL this version left.
    if ((cleanEnd && marked && header == StoreFile::Kind::Ours)
        || (walLeft && header != StoreFile::Kind::Newer))
        return Verdict::Open;
    QString problem;
    StoreFile::Kind content = StoreFile::fromContent(filePath, current, &problem);
    if (content == StoreFile::Kind::Foreign && hasWal(filePath)) {
        // The file alone looked like ours: the WAL is the stranger, unless the file alone is
        // foreign too (then it goes aside, and its WAL lies beside it again).
        if (!strayWal())
            return Verdict::Refused;
        content = StoreFile::fromContent(filePath, current, &problem);
        // A file without tables under a foreign WAL holds nothing of ours: the two are one
        // database of another program and stay together.
        if (content == StoreFile::Kind::Foreign || content == StoreFile::Kind::Blank) {
            const QString wal = report.movedTo;
            if (!QFile::rename(filePath, wal.chopped(4))) {
                report.problem = QStringLiteral(
                    "the file is another program's database; it could not be moved aside");
                return Verdict::Refused;
            }
            report.movedTo = wal.chopped(4);
            report.problem = QStringLiteral("the file is another program's database");
            const QString shm = filePath + QStringLiteral("-shm");
            if (QFileInfo::exists(shm))
                QFile::rename(shm, report.movedTo + QStringLiteral("-shm"));
            report.outcome = StoreOpenReport::Outcome::MovedAside;
            qCWarning(lcStore).noquote()
                << "store file moved to" << report.movedTo << "-" << report.problem;
            return Verdict::Open;
        }
    }
    switch (content) {
    case StoreFile::Kind::Foreign:
        return foreign(QStringLiteral("the file is another program's database"));
    case StoreFile::Kind::Newer:
        report.problem = QStringLiteral(
            "the store was made by a newer version (this program knows schema %1); "
            "it is read and never written")
                             .arg(current);
        qCWarning(lcStore).noquote() << filePath << report.problem;
        return Verdict::ReadOnly;
    default:
        return Verdict::Open;
    }
}

bool endedCleanly(const QString &filePath)
{
    return std::none_of(std::begin(kCompanions), std::end(kCompanions),
        [&](const char *suffix) { return QFileInfo::exists(filePath + QLatin1String(suffix)); });
}

bool onReadOnlyMedium(const QString &filePath)
{
    const QFileInfo file(filePath);
    if (!file.exists() || file.size() == 0)
        return false;
    // access(2) answers for the file system too: a read-only mount refuses even root.
    return !file.isWritable() || !QFileInfo(file.absolutePath()).isWritable();
}

QString copyBeforeReplay(const QString &path, std::optional<QString> *identity)
{
    const QString target = StoreFile::asideName(path);
    if (QFile::copy(path, target)) {
        StoreFile::restrictToOwner(target);
        *identity = StoreFile::identity(target);
        if (QFile::copy(path + QStringLiteral("-wal"), target + QStringLiteral("-wal"))) {
            StoreFile::restrictToOwner(target);
            return target;
        }
    }
    *identity = std::nullopt;
    QFile::remove(target);
    QFile::remove(target + QStringLiteral("-wal"));
    return {};
}

void removeCopy(const QString &copy)
{
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-wal"));
}

bool putBackCopy(const QString &filePath, const QString &copy)
{
    // The failed open's connection has written the WAL into the file and removed it: the copy
    // is the file as it was, and its WAL is the one that did not belong.
    QFile::remove(filePath + QStringLiteral("-shm"));
    QFile::remove(filePath + QStringLiteral("-wal"));
    return QFile::remove(filePath) && QFile::rename(copy, filePath);
}

} // namespace quillora::StoreAdmission
