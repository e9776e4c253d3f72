/*
 * Checks SecretStore from load to flush: where secrets end up (keyring or fallback file), how the
 * two are merged, and what happens when either one fails. Most tests build a store with
 * makeStore(), change it, await flush(), then look at the result through a fresh store, the file
 * or the keyring itself. Which behaviour is expected depends on QUILLORA_EXPECT, read once in
 * initTestCase(); tests that need a certain session skip themselves elsewhere. Tests of refusal,
 * merging and timing inside the store use scripted SecretBackend classes instead of a real
 * keyring. init() gives each test its own service name and fallback path and clears the message
 * counters.
 */
#include "foundation/secret_key.h"
#include "foundation/settings_key.h"
#include "platform/bus/secret_service_entry.h"
#include "platform/secret_store.h"
#include "platform/session_bus.h"
#include "support/bus_monitor.h"
#include "support/hostile_files.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <sys/stat.h>

using namespace quillora;

// Lets the kind of hostile file be a column of a data table.
Q_DECLARE_METATYPE(quillora::test::HostileFile)

namespace {

// Counts the warnings of the secrets category, and its notes that the secrets are kept in
// the file, so a test can say "exactly one".
int g_secretWarnings = 0;
int g_fileNotes = 0;
// Set by initTestCase() to the handler that was in place before; countWarnings() hands every
// message on to it.
QtMessageHandler g_previous = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // qstrcmp() accepts a null category, so messages without one just do not match.
    if (qstrcmp(context.category, "quillora.platform.secrets") == 0) {
        if (type == QtWarningMsg)
            ++g_secretWarnings;
        else if (type == QtInfoMsg && message.startsWith(QLatin1String("no keyring answered")))
            ++g_fileNotes;
    }
    // Passed on whether counted or not, so output and expected-message checks keep working.
    g_previous(type, context, message);
}

// Spins an event loop until the task ends, which lets a plain test function wait for bus replies
// and timers.
template<class T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A keyring whose every write is refused (its prompt cancelled), counting what it is asked.
class RefusingKeyring final : public SecretBackend
{
public:
    // Points at a counter in the test, because the store owns this object. It must be set before
    // the first call, as each method writes through it.
    int *asked = nullptr;
    QCoro::Task<ReadResult> read() override
    {
        // Answers Missing, not Unavailable: loading alone is no refusal, so the first write is
        // what meets one.
        ++*asked;
        co_return ReadResult {Status::Missing, {}};
    }
    QCoro::Task<Status> write(QByteArray) override
    {
        ++*asked;
        co_return Status::Unavailable;
    }
    QCoro::Task<Status> remove() override
    {
        ++*asked;
        co_return Status::Unavailable;
    }
};

// A keyring holding `data`, counting its reads.
class HoldingKeyring final : public SecretBackend
{
public:
    // `reads` belongs to the test and must outlive the store that owns this backend.
    explicit HoldingKeyring(QByteArray data, int *reads)
        : m_data(std::move(data))
        , m_reads(reads)
    {
    }
    QCoro::Task<ReadResult> read() override
    {
        ++*m_reads;
        co_return ReadResult {Status::Ok, m_data};
    }
    QCoro::Task<Status> write(QByteArray data) override
    {
        m_data = std::move(data);
        co_return Status::Ok;
    }
    QCoro::Task<Status> remove() override { co_return Status::Ok; }

private:
    QByteArray m_data;
    int *m_reads;
};

// A keyring that answers when the test lets it.
class GatedKeyring final : public QObject, public SecretBackend
{
    Q_OBJECT

public:
    QCoro::Task<ReadResult> read() override
    {
        // Suspends here until answer() emits, which keeps a load running for as long as the test
        // wants.
        co_await qCoro(this, &GatedKeyring::answered);
        co_return ReadResult {Status::Ok, m_data};
    }
    QCoro::Task<Status> write(QByteArray) override { co_return Status::Ok; }
    QCoro::Task<Status> remove() override { co_return Status::Ok; }

    void answer(QByteArray data)
    {
        // Stored before the signal, since the signal is what wakes read(), and read() returns this
        // member.
        m_data = std::move(data);
        Q_EMIT answered();
    }

Q_SIGNALS:
    void answered();

private:
    QByteArray m_data;
};

} // namespace

// Runs twice: under a private session bus with an unlocked keyring (QUILLORA_EXPECT=keyring),
// and with a bus address that answers nothing (QUILLORA_EXPECT=file).
class TstSecretStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void secretGoesToItsPlaceNotToSettings();
    void reloadReadsPersistedSecrets();
    void writeBeforeLoadWinsOverStored();
    void deleteRemovesSecret();
    void fallbackFolderIsPrivateWhateverTheUmask();
    void fileSecretsMoveIntoKeyring();
    void unusableFallbackFileIsRefusedAtOnce_data();
    void unusableFallbackFileIsRefusedAtOnce();
    void loadFinishedWaitsOnlyForARunningLoad();
    void keyringClientLoadsOnlyWithABus();
    void keyringAnswerAfterTheTimeout();
    void noDefaultKeyringIsNeverMade();
    void refusedKeyringIsNotAskedAgain();
    void entriesAreReadAsQtKeychainKeepsThem_data();
    void entriesAreReadAsQtKeychainKeepsThem();
    void secretsCrossTheBusOnlyEncrypted();
    void fileSavedAfterTheKeyringWins();
    void fileFirstLeavesTheKeyringAlone_data();
    void fileFirstLeavesTheKeyringAlone();

private:
    // False for "file" and "nodefault" alike: in both, the secrets belong in the file.
    [[nodiscard]] bool expectKeyring() const { return m_expect == "keyring"; }
    // Each call gives a new store over the same service and fallback path, so a second store in a
    // test knows only what the first one persisted.
    std::unique_ptr<SecretStore> makeStore() const
    {
        return std::make_unique<SecretStore>(
            makeKeyringBackend(m_service, QStringLiteral("secrets"), std::chrono::seconds(5)),
            m_fallback);
    }
    [[nodiscard]] QByteArray keyringContents() const;

    QByteArray m_expect;
    QTemporaryDir m_dir;
    QString m_service;
    QString m_fallback;
};

void TstSecretStore::initTestCase()
{
    m_expect = qgetenv("QUILLORA_EXPECT");
    // A failure here makes QtTest skip the test functions, so a wrongly set up run cannot pass by
    // accident.
    QVERIFY2(m_expect == "keyring" || m_expect == "file" || m_expect == "nodefault",
        "QUILLORA_EXPECT must be keyring, file or nodefault");
    g_previous = qInstallMessageHandler(countWarnings);
}

void TstSecretStore::init()
{
    // Each test gets its own keyring entry and fallback file.
    m_service
        = QStringLiteral("QuilloraTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_fallback = m_dir.filePath(m_service + QStringLiteral(".json"));
    // init() runs before each data row as well, so the counts cover a single row.
    g_secretWarnings = 0;
    g_fileNotes = 0;
}

// Returns an empty array if the tool does not finish within ten seconds.
QByteArray TstSecretStore::keyringContents() const
{
    // Asked of the keyring daemon directly, not through our code.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("server"), m_service, QStringLiteral("user"),
            QStringLiteral("secrets")});
    if (!tool.waitForFinished(10000))
        return {};
    QByteArray out = tool.readAllStandardOutput();
    // QtKeychain keeps binary data base64-encoded.
    const QByteArray decoded = QByteArray::fromBase64(out.trimmed());
    // fromBase64() skips characters it does not know rather than failing, so the brace of the
    // store's JSON decides which form is meant: output starting with "eyJv" decodes to {"o and is
    // returned decoded, other output as it came.
    return decoded.contains('{') ? decoded : out;
}

void TstSecretStore::secretGoesToItsPlaceNotToSettings()
{
    auto store = makeStore();
    await(store->load());
    QCOMPARE(
        store->place(), expectKeyring() ? SecretStore::Place::Keyring : SecretStore::Place::File);

    // A settings store next to the secret store, to show that a secret never reaches the settings
    // file.
    SettingsStore settings(m_dir.filePath(m_service + QStringLiteral("-settings.json")));
    SettingsKey<bool> stream(QStringLiteral("api_stream_mode"), true, &settings);
    SecretKey apiKey(QStringLiteral("open_ai_api_key"), store.get());
    // Differs from the default of true, so the settings have a real change to save.
    stream.setValue(false);
    apiKey.setValue(QStringLiteral("sk-test-1234"));
    // Two writes in a row without a flush between them: the later value must win in memory at once
    // and in storage after flush().
    apiKey.setValue(QStringLiteral("sk-test-5678"));
    QCOMPARE(
        apiKey.value(), std::optional<QString>(QStringLiteral("sk-test-5678"))); // answered at once
    await(store->flush());

    QFile settingsFile(settings.filePath());
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    QVERIFY(!settingsFile.readAll().contains("sk-test"));

    if (expectKeyring()) {
        QVERIFY(keyringContents().contains("sk-test-5678"));
        // With a keyring at hand, not even a temporary copy may remain in the fallback file.
        QVERIFY(!QFile::exists(m_fallback));
        QCOMPARE(g_secretWarnings, 0);
        QCOMPARE(g_fileNotes, 0);
    } else {
        QFile file(m_fallback);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("sk-test-5678"));
        // Masks out the owner's bits and compares the rest with nothing: mode 0600 passes, 0640
        // fails on ReadGroup.
        QCOMPARE(file.permissions()
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                    | QFileDevice::WriteOther),
            QFileDevice::Permissions());
        QCOMPARE(g_fileNotes, 1); // said once, not per write
        QCOMPARE(g_secretWarnings, 0); // a note, not an error
    }
}

void TstSecretStore::reloadReadsPersistedSecrets()
{
    {
        // The scope ends this store before the next one is made, so the token can only come back
        // from storage.
        auto store = makeStore();
        await(store->load());
        store->setValue(QStringLiteral("currentQuilloraUserToken"), QStringLiteral("token-1"));
        await(store->flush());
    }
    auto again = makeStore();
    QCOMPARE(
        again->value(QStringLiteral("currentQuilloraUserToken")), std::nullopt); // not loaded yet
    // Attached before load(), or the notice sent during loading would be missed.
    QSignalSpy changed(again.get(), &SecretStore::changed);
    await(again->load());
    QCOMPARE(again->value(QStringLiteral("currentQuilloraUserToken")),
        std::optional<QString>(QStringLiteral("token-1")));
    QCOMPARE(changed.count(), 1); // bound views learn of the loaded value
}

void TstSecretStore::writeBeforeLoadWinsOverStored()
{
    {
        // Leaves two secrets behind: `a` will be overwritten early, `b` shows whether the rest
        // survives.
        auto store = makeStore();
        await(store->load());
        store->setValue(QStringLiteral("a"), QStringLiteral("old"));
        store->setValue(QStringLiteral("b"), QStringLiteral("kept"));
        await(store->flush());
    }
    auto store = makeStore();
    store->setValue(
        QStringLiteral("a"), QStringLiteral("new")); // before load: starts the load itself
    await(store->load());
    await(store->flush());
    QCOMPARE(store->value(QStringLiteral("a")), std::optional<QString>(QStringLiteral("new")));
    // The early write did not wipe secrets it had not read yet.
    QCOMPARE(store->value(QStringLiteral("b")), std::optional<QString>(QStringLiteral("kept")));

    // A third store proves that the merged result was saved, not just held in memory.
    auto fresh = makeStore();
    await(fresh->load());
    QCOMPARE(fresh->value(QStringLiteral("a")), std::optional<QString>(QStringLiteral("new")));
    QCOMPARE(fresh->value(QStringLiteral("b")), std::optional<QString>(QStringLiteral("kept")));
}

void TstSecretStore::deleteRemovesSecret()
{
    auto store = makeStore();
    await(store->load());
    store->setValue(QStringLiteral("open_ai_api_key"), QStringLiteral("sk-gone"));
    await(store->flush());
    QSignalSpy changed(store.get(), &SecretStore::changed);
    // nullopt means delete. The first call takes a value away and gives notice; the second finds
    // none.
    store->setValue(QStringLiteral("open_ai_api_key"), std::nullopt);
    QCOMPARE(changed.count(), 1);
    store->setValue(
        QStringLiteral("open_ai_api_key"), std::nullopt); // nothing to delete: no notice
    QCOMPARE(changed.count(), 1);
    await(store->flush());

    // Shows the deletion was persisted, whichever place is in use.
    auto fresh = makeStore();
    await(fresh->load());
    QCOMPARE(fresh->value(QStringLiteral("open_ai_api_key")), std::nullopt);
    if (expectKeyring())
        QVERIFY(!keyringContents().contains("sk-gone"));
}

void TstSecretStore::fallbackFolderIsPrivateWhateverTheUmask()
{
    const QString folder = m_dir.filePath(m_service + QStringLiteral("/config"));
    // Under 022 a folder made with default rights gets 0755 (0777 without the write bits of group
    // and others), so finding 0700 below proves the backend sets the mode itself.
    const mode_t previous = ::umask(022);
    const std::unique_ptr<SecretBackend> file
        = makeFileBackend(folder + QStringLiteral("/secrets.json"));
    // The result is kept and checked only after the umask is restored: a failing QCOMPARE returns
    // at once and would leave the changed umask to later tests.
    const SecretBackend::Status written = QCoro::waitFor(file->write(QByteArrayLiteral("{}")));
    ::umask(previous);
    QCOMPARE(written, SecretBackend::Status::Ok);
    // write() has to create both levels, `config` and its parent named after the service, and both
    // must be private.
    for (const QString &path : {folder, QFileInfo(folder).absolutePath()}) {
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type bits, leaving only the permissions.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
}

void TstSecretStore::fileSecretsMoveIntoKeyring()
{
    if (!expectKeyring())
        QSKIP("needs a keyring");
    // A secret saved while no keyring answered.
    {
        QFile file(m_fallback);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"open_ai_api_key":"sk-from-file"})");
    }
    auto store = makeStore();
    await(store->load());
    QCOMPARE(store->value(QStringLiteral("open_ai_api_key")),
        std::optional<QString>(QStringLiteral("sk-from-file")));
    // The move into the keyring is complete only after this; the file may be gone only once the
    // keyring holds the secret.
    await(store->flush());
    QVERIFY(keyringContents().contains("sk-from-file"));
    QVERIFY(!QFile::exists(m_fallback));
}

// Opening a fifo for reading can block until a writer comes, /dev/zero never ends, and the
// oversized file passes the size limit: a plain open and read would hang or fill memory.
void TstSecretStore::unusableFallbackFileIsRefusedAtOnce_data()
{
    QTest::addColumn<test::HostileFile>("kind");
    QTest::newRow("fifo") << test::HostileFile::Fifo;
    QTest::newRow("link to /dev/zero") << test::HostileFile::DevZero;
    QTest::newRow("oversized") << test::HostileFile::Oversized;
}

void TstSecretStore::unusableFallbackFileIsRefusedAtOnce()
{
    QFETCH(test::HostileFile, kind);
    QVERIFY(test::makeHostileFile(kind, m_fallback));
    // Registered before the load that prints it. QtTest also fails the test if the warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("secrets file not read")));
    auto store = makeStore();
    await(store->load());
    // An unusable file still ends the load: the store counts as loaded and simply has no value.
    QVERIFY(store->isLoaded());
    QCOMPARE(store->value(QStringLiteral("open_ai_api_key")), std::nullopt);
    // For the link this removes the link itself, not the device it points to.
    QFile::remove(m_fallback);
}

void TstSecretStore::loadFinishedWaitsOnlyForARunningLoad()
{
    // The store takes ownership; the raw pointer is kept to call answer() and is valid only while
    // `store` lives.
    auto *keyring = new GatedKeyring;
    SecretStore store(std::unique_ptr<SecretBackend>(keyring), m_fallback);
    // The coroutine reaches `store` through the lambda object's capture, so the lambda has to be a
    // named local that outlives the suspended coroutine, not a temporary.
    const auto afterLoad = [&store](bool *done, std::optional<QString> *seen) -> QCoro::Task<> {
        co_await store.loadFinished();
        *seen = store.value(QStringLiteral("k"));
        *done = true;
    };
    // No load runs: nothing to wait for.
    bool idle = false;
    std::optional<QString> seenIdle;
    (void)afterLoad(&idle, &seenIdle);
    // A QCoro task runs at once up to its first suspension. With no load running there is none, so
    // the flag is set before the call returns, without an event loop.
    QVERIFY(idle);

    (void)store.load();
    bool done = false;
    std::optional<QString> seen;
    (void)afterLoad(&done, &seen);
    // Gives a waiter that was woken too early the chance to show itself before `done` is checked.
    QCoreApplication::processEvents();
    QVERIFY(!done); // the keyring has not answered
    keyring->answer(R"({"k":"v"})");
    QTRY_VERIFY(done);
    // Read inside the coroutine right after it resumed, so the value was in place before the
    // waiter went on.
    QCOMPARE(seen, std::optional<QString>(QStringLiteral("v")));
    QVERIFY(store.isLoaded());
}

void TstSecretStore::keyringClientLoadsOnlyWithABus()
{
    // Mapped into this process at all: which of the two runs this is decides.
    const auto keyringClientMapped = [] {
        // Lists each library mapped into this process, including those loaded at run time. If it
        // cannot be opened the answer is false.
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsecret-1.so");
    };
    // A full round of load, write, flush and reload comes first, so the library had every occasion
    // to be loaded before the check.
    auto store = makeStore();
    await(store->load());
    store->setValue(QStringLiteral("open_ai_api_key"), QStringLiteral("sk-bus"));
    await(store->flush());
    auto fresh = makeStore();
    await(fresh->load());
    QCOMPARE(fresh->value(QStringLiteral("open_ai_api_key")),
        std::optional<QString>(QStringLiteral("sk-bus")));
    // Looks at the whole process, so earlier tests count too: without a keyring, none of them may
    // have pulled the library in.
    QCOMPARE(keyringClientMapped(), expectKeyring());
}

// A keyring that answers only after the job was given up (a prompt left open past the timeout):
// its late answer must find the job still there. Jobs given up at once are followed by one that
// is waited for; the bus answers in order, so the late answers have all come by its end.
void TstSecretStore::keyringAnswerAfterTheTimeout()
{
    if (!expectKeyring())
        QSKIP("needs the keyring");
    using Status = SecretBackend::Status;
    // A limit of zero gives each job up as soon as it can be, while its request may already be on
    // the bus.
    const auto impatient
        = makeKeyringBackend(m_service, QStringLiteral("secrets"), std::chrono::milliseconds(0));
    const QByteArray late = QByteArrayLiteral("{\"k\":\"late\"}");
    // Counts up to 30 jobs, three per round. Some may still be answered in time, so the test asks
    // only that at least one was given up.
    int givenUp = 0;
    for (int i = 0; i < 10; ++i) {
        givenUp += await(impatient->write(late)) == Status::Unavailable;
        givenUp += await(impatient->read()).status == Status::Unavailable;
        givenUp += await(impatient->remove()) == Status::Unavailable;
    }
    QVERIFY(givenUp > 0);
    const auto patient
        = makeKeyringBackend(m_service, QStringLiteral("secrets"), std::chrono::seconds(5));
    // Sent after all the impatient writes, so what is read back must be this value and not "late".
    QCOMPARE(await(patient->write(QByteArrayLiteral("{\"k\":\"v\"}"))), Status::Ok);
    const SecretBackend::ReadResult read = await(patient->read());
    QCOMPARE(read.status, Status::Ok);
    QCOMPARE(read.data, QByteArrayLiteral("{\"k\":\"v\"}"));
}

// gnome-keyring without a default keyring: reading and writing secrets never make one (its
// create-a-password prompt would take the user's keystrokes); they stay in the file.
void TstSecretStore::noDefaultKeyringIsNeverMade()
{
    if (m_expect != "nodefault")
        QSKIP("needs a keyring daemon without a keyring");
    // Asks the daemon over the bus, past the store's own code. The path "/" is the Secret
    // Service's answer for an alias that points to no collection.
    const auto defaultAlias = [] {
        QProcess tool;
        tool.start(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.secrets"),
                QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"),
                QStringLiteral("string:default")});
        tool.waitForFinished(10000);
        return tool.readAllStandardOutput();
    };
    QVERIFY(defaultAlias().contains("object path \"/\""));
    auto store = makeStore();
    await(store->load());
    QCOMPARE(store->place(), SecretStore::Place::File);
    // Two separate saves, as when a key is typed bit by bit: each one is an occasion on which a
    // keyring could have been created.
    store->setValue(QStringLiteral("open_ai_api_key"), QStringLiteral("sk-typed"));
    await(store->flush());
    store->setValue(QStringLiteral("open_ai_api_key"), QStringLiteral("sk-typed-more"));
    await(store->flush());
    QVERIFY(QFile::exists(m_fallback));
    // The same question as at the start: after reads and writes, there is still no default
    // keyring.
    QVERIFY(defaultAlias().contains("object path \"/\""));
    auto fresh = makeStore();
    await(fresh->load());
    QCOMPARE(fresh->value(QStringLiteral("open_ai_api_key")),
        std::optional<QString>(QStringLiteral("sk-typed-more")));
}

// Once the keyring refused (the user cancelled its prompt), the run keeps to the file: the
// keyring is not asked again however often the key is typed.
void TstSecretStore::refusedKeyringIsNotAskedAgain()
{
    // Declared before the store, which owns the backend that writes to it.
    int asked = 0;
    auto *keyring = new RefusingKeyring;
    keyring->asked = &asked;
    SecretStore store(std::unique_ptr<SecretBackend>(keyring), m_fallback);
    await(store.load());
    store.setValue(QStringLiteral("open_ai_api_key"), QStringLiteral("s"));
    // The refusal happens in this round: the keyring turns the write down and the secret goes to
    // the file.
    await(store.flush());
    QCOMPARE(store.place(), SecretStore::Place::File);
    // Taken as a baseline, because the test does not care how many calls the first round needs,
    // only that no further one follows.
    const int afterRefusal = asked;
    for (const char *typed : {"sk", "sk-", "sk-1"}) {
        store.setValue(QStringLiteral("open_ai_api_key"), QString::fromLatin1(typed));
        await(store.flush());
    }
    QCOMPARE(asked, afterRefusal);
    // The last typed value is kept although the keyring was left out.
    QCOMPARE(store.value(QStringLiteral("open_ai_api_key")),
        std::optional<QString>(QStringLiteral("sk-1")));
    QVERIFY(QFile::exists(m_fallback));
}

namespace {

// The reference for readEntry(): the same lookup done by QtKeychain, with its errors mapped to the
// backend's statuses so that the two results can be compared directly.
SecretBackend::ReadResult readWithQtKeychain(const QString &service, const QString &key)
{
    QKeychain::ReadPasswordJob job(service);
    // The job lives on the stack; by default it would delete itself when finished.
    job.setAutoDelete(false);
    job.setKey(key);
    // Connected before start(), so that the end of the job cannot be missed.
    QSignalSpy done(&job, &QKeychain::Job::finished);
    job.start();
    if (!done.wait(10000))
        return {SecretBackend::Status::Unavailable, {}};
    // Told apart from the other errors: no entry is a valid answer, while anything else means the
    // keyring could not be used.
    if (job.error() == QKeychain::EntryNotFound)
        return {SecretBackend::Status::Missing, {}};
    if (job.error() != QKeychain::NoError)
        return {SecretBackend::Status::Unavailable, {}};
    return {SecretBackend::Status::Ok, job.binaryData()};
}

} // namespace

// `writtenKey` is where the entry is put; the lookup asks for "secrets" in each row.
void TstSecretStore::entriesAreReadAsQtKeychainKeepsThem_data()
{
    QTest::addColumn<QString>("writtenKey");
    QTest::addColumn<QByteArray>("text"); // null: not written
    QTest::addColumn<QByteArray>("binary"); // null: not written
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("expected");

    // The length is given because of the zero byte inside: 9 characters of JSON and 3 raw bytes
    // make 12. Without it the array would end at the zero.
    const QByteArray binary("{\"k\":\"v\"}\0\xff\x01", 12);
    // Characters beyond ASCII show that text comes back as its UTF-8 bytes.
    const QByteArray text = QStringLiteral("sk-文本-1234").toUtf8();
    QTest::newRow("binary data") << "secrets" << QByteArray() << binary << true << binary;
    QTest::newRow("text") << "secrets" << text << QByteArray() << true << text;
    // Both forms are stored under one key, and the lookup must settle on the text.
    QTest::newRow("text and binary: the text") << "secrets" << text << binary << true << text;
    // An entry of the same service under a different key must not be taken for the one asked for.
    QTest::newRow("another key's entry") << "other" << text << binary << false << QByteArray();
    QTest::newRow("no entry") << "" << QByteArray() << QByteArray() << false << QByteArray();
}

// Read without QtKeychain, an entry must still be the one QtKeychain's own lookup finds.
void TstSecretStore::entriesAreReadAsQtKeychainKeepsThem()
{
    if (!expectKeyring())
        QSKIP("needs the keyring");
    QFETCH(QString, writtenKey);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, binary);
    QFETCH(bool, found);
    QFETCH(QByteArray, expected);
    // Null, not empty, means "do not write". With both columns set, the text is written first and
    // the binary data second.
    if (!text.isNull())
        QVERIFY(test::writeKeychainEntry(m_service, writtenKey, text, {}));
    if (!binary.isNull())
        QVERIFY(test::writeKeychainEntry(m_service, writtenKey, {}, binary));

    const std::optional<SecretBackend::ReadResult> read
        = secret_service::readEntry(m_service, QStringLiteral("secrets"), std::chrono::seconds(5));
    // The optional has to be filled even when there is no entry: that case is a result with status
    // Missing.
    QVERIFY(read.has_value());
    const SecretBackend::ReadResult theirs
        = readWithQtKeychain(m_service, QStringLiteral("secrets"));
    // First compared with what QtKeychain finds, then with the table, so a change on either side
    // is noticed.
    QCOMPARE(read->status, theirs.status);
    QCOMPARE(read->data, theirs.data);
    QCOMPARE(read->status, found ? SecretBackend::Status::Ok : SecretBackend::Status::Missing);
    QCOMPARE(read->data, expected);
    // The store's own read takes the same way.
    auto store = makeStore();
    await(store->load());
    // Holds for the rows without an entry too: Missing is still an answer from the keyring, so the
    // store stays with it.
    QCOMPARE(store->place(), SecretStore::Place::Keyring);
}

// Everything a keyring read says on the bus, as another client of the bus sees it: the secret
// travels only in an encrypted session, never in the clear.
void TstSecretStore::secretsCrossTheBusOnlyEncrypted()
{
    if (!expectKeyring())
        QSKIP("needs the keyring");
    const QByteArray secret = "{\"open_ai_api_key\":\"sk-seen-by-none-7781\"}";
    // Both entries are written before the monitor starts, so the recording covers the reads and
    // not these writes. One is kept as binary data, the other as text.
    QVERIFY(test::writeKeychainEntry(m_service, QStringLiteral("secrets"), {}, secret));
    QVERIFY(test::writeKeychainEntry(m_service, QStringLiteral("text"), secret, {}));

    test::BusMonitor monitor;
    QVERIFY(monitor.start());

    for (const char *key : {"secrets", "text"}) {
        const auto read = secret_service::readEntry(
            m_service, QString::fromLatin1(key), std::chrono::seconds(5));
        QVERIFY(read.has_value());
        QCOMPARE(read->data, secret);
    }
    // The store's own load goes through the recording as well, not just the direct reads.
    auto store = makeStore();
    await(store->load());
    QCOMPARE(store->value(QStringLiteral("open_ai_api_key")),
        std::optional<QString>(QStringLiteral("sk-seen-by-none-7781")));
    const QByteArray seen = monitor.stop();

    // These positive checks give the negative ones their worth: an empty recording would hold no
    // secret either.
    QVERIFY2(seen.contains("member=OpenSession"), seen.constData());
    // The algorithm the session must be opened with; the next check rules out the unencrypted
    // "plain" one.
    QVERIFY(seen.contains("dh-ietf1024-sha256-aes128-cbc-pkcs7"));
    QVERIFY(!seen.contains("string \"plain\""));
    QVERIFY(seen.contains("member=GetSecret"));
    // Spaces between the bytes, as in a dump of a byte array: the secret starts with 7b 22 6f.
    const QByteArray hex = secret.toHex(' ');
    // The secret in the forms it could show up in: clear text, base64 and hex. The shorter
    // prefixes, 24 base64 characters (18 bytes) and 12 hex bytes at 3 characters each, also match
    // where a long value is broken up.
    for (const QByteArray &form : {QByteArray("sk-seen-by-none-7781"), secret.toBase64(),
             secret.toBase64().left(24), hex.left(3 * 12)})
        QVERIFY2(!seen.contains(form), form.constData());
}

// A key typed while the keyring refused went to the file: when the keyring answers again, the
// file's value is the newer one and moves into it.
void TstSecretStore::fileSavedAfterTheKeyringWins()
{
    {
        // Written directly, in place of a store that had to fall back to the file.
        QFile file(m_fallback);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"open_ai_api_key":"sk-typed-later"})");
    }
    int reads = 0;
    // The keyring holds an older value of the same key and a second secret that the file lacks.
    SecretStore store(std::make_unique<HoldingKeyring>(
                          R"({"open_ai_api_key":"sk-before","cookies":"kept"})", &reads),
        m_fallback);
    await(store.load());
    QCOMPARE(store.place(), SecretStore::Place::Keyring);
    // The merge goes key by key: the file wins where both have a value, and what only the keyring
    // has stays.
    QCOMPARE(store.value(QStringLiteral("open_ai_api_key")),
        std::optional<QString>(QStringLiteral("sk-typed-later")));
    QCOMPARE(
        store.value(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("kept")));
    await(store.flush());
    // Once its contents are in the keyring the file has to go, or it would win again at the next
    // load.
    QVERIFY(!QFile::exists(m_fallback));
}

void TstSecretStore::fileFirstLeavesTheKeyringAlone_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<int>("keyringReads");
    QTest::addColumn<QString>("key");
    QTest::addColumn<SecretStore::Place>("place");

    // The file answers alone, so the keyring is not read even once.
    QTest::newRow("the file holds the secrets") << QByteArray(R"({"open_ai_api_key":"sk-file"})")
                                                << 0 << "sk-file" << SecretStore::Place::File;
    QTest::newRow("no file") << QByteArray() << 1 << "sk-keyring" << SecretStore::Place::Keyring;
    // 2 MiB of `x` is present but unusable: the store must turn to the keyring, as if there were
    // no file.
    QTest::newRow("a file that is not the secrets'")
        << QByteArray(2 * 1024 * 1024, 'x') << 1 << "sk-keyring" << SecretStore::Place::Keyring;
}

void TstSecretStore::fileFirstLeavesTheKeyringAlone()
{
    QFETCH(QByteArray, file);
    QFETCH(int, keyringReads);
    QFETCH(QString, key);
    QFETCH(SecretStore::Place, place);
    // A null column leaves the path empty; an empty but existing file would be a different case.
    if (!file.isNull()) {
        QFile out(m_fallback);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    int reads = 0;
    SecretStore store(
        std::make_unique<HoldingKeyring>(R"({"open_ai_api_key":"sk-keyring"})", &reads),
        m_fallback);
    // Has to come before load(), which is where the order of the two places matters.
    store.readFileFirst();
    await(store.load());
    // The exact number of reads: none if the file served, one if the keyring had to.
    QCOMPARE(reads, keyringReads);
    QCOMPARE(store.place(), place);
    QCOMPARE(store.value(QStringLiteral("open_ai_api_key")), std::optional<QString>(key));
    // Only the 2 MiB row is over 1 MiB and must warn, exactly once; a missing file or a usable one
    // is no reason for a warning.
    QCOMPARE(g_secretWarnings, file.size() > 1024 * 1024 ? 1 : 0);
}

// A QCoreApplication is enough: the tests need an event loop for the bus and the coroutines, but
// no display.
QTEST_GUILESS_MAIN(TstSecretStore)
#include "tst_secret_store.moc"
