/*
 * Checks the settings store, the typed keys over it and the bindings made from keys, against real
 * files in temporary folders. A key reads and writes one named entry and answers its default when
 * the entry is missing or of the wrong type. A write that succeeds is announced by name and
 * refreshes the bindings of that key; one that fails leaves the old value and is announced as a
 * failure instead. A file that cannot be used yields defaults and a stated problem, and a broken
 * one is kept under another name.
 */
#include "foundation/setting_binding.h"
#include "foundation/settings_key.h"
#include "support/hostile_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace quillora;

// Makes the type known to QMetaType, which the table column and QFETCH go through. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(quillora::test::HostileFile)

class TstSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingEntryAnswersDefault();
    void wrongStoredTypeAnswersDefault_data();
    void wrongStoredTypeAnswersDefault();
    void writeNotifiesAndPersists();
    void optionalNothingRemovesEntry();
    void fileIsPrivate();
    void foldersArePrivateWhateverTheUmask();
    void writeIsAtomic();
    void failedWriteChangesNothing();
    void failedRemoveKeepsTheValue();
    void brokenFileIsMovedAsideWhole_data();
    void brokenFileIsMovedAsideWhole();
    void unusableFileIsRefusedAtOnce_data();
    void unusableFileIsRefusedAtOnce();
    void bindingsRefreshEachOther();
    void bindingOfOptionalAndListKeys();

private:
    // Shared by the slots and deleted with its contents along with the test object. Tests that use
    // it need file names of their own, or one would read what another stored.
    QTemporaryDir m_dir;
    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
};

void TstSettings::missingEntryAnswersDefault()
{
    SettingsStore store(file("defaults.json"));
    // Nothing but this key hands 1024 to the store, and still the read by name below answers it.
    SettingsKey<int> maxTokens(QStringLiteral("api_maxTokens"), 1024, &store);
    QCOMPARE(maxTokens.value(), 1024);
    // The default is visible to a direct read, yet nothing is stored.
    QCOMPARE(store.value(QStringLiteral("api_maxTokens")).toInt(), 1024);
    QVERIFY(!store.contains(QStringLiteral("api_maxTokens")));
}

void TstSettings::wrongStoredTypeAnswersDefault_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("text under an integer key") << QJsonValue(QStringLiteral("12")) << 1024;
    QTest::newRow("boolean under an integer key") << QJsonValue(true) << 1024;
    // A fraction is not rounded or cut to 3; the entry counts as unusable and the default answers.
    QTest::newRow("fraction under an integer key") << QJsonValue(3.5) << 1024;
    // JSON has one kind of number, so 12.0 is as good an integer as 12.
    QTest::newRow("whole real number converts") << QJsonValue(12.0) << 12;
}

void TstSettings::wrongStoredTypeAnswersDefault()
{
    QFETCH(QJsonValue, stored);
    QFETCH(int, expected);
    SettingsStore store(file("types.json"));
    SettingsKey<int> key(QStringLiteral("api_maxTokens"), 1024, &store);
    // Written straight to the store, past the key, which would only take an int.
    store.setValue(key.name(), stored);
    QCOMPARE(key.value(), expected);
}

void TstSettings::writeNotifiesAndPersists()
{
    const QString path = file("persist.json");
    {
        // The inner scope ends this store before the file is opened again, so the 0.9 read later
        // can only come from the file.
        SettingsStore store(path);
        SettingsKey<double> temperature(QStringLiteral("api_temperature"), 0.6, &store);
        QSignalSpy spy(&store, &SettingsStore::changed);
        temperature.setValue(0.9);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("api_temperature"));
    }
    SettingsStore reopened(path);
    SettingsKey<double> temperature(QStringLiteral("api_temperature"), 0.6, &reopened);
    QCOMPARE(temperature.value(), 0.9);
}

void TstSettings::optionalNothingRemovesEntry()
{
    SettingsStore store(file("optional.json"));
    SettingsKey<std::optional<QString>> org(QStringLiteral("openaiAppOrg"), std::nullopt, &store);
    QCOMPARE(org.value(), std::nullopt);
    org.setValue(QStringLiteral("org-1"));
    QCOMPARE(org.value(), std::optional<QString>(QStringLiteral("org-1")));
    // Nothing is stored as the absence of the entry, not as a null under its name.
    org.setValue(std::nullopt);
    QVERIFY(!store.contains(org.name()));
    QCOMPARE(org.value(), std::nullopt);
}

void TstSettings::fileIsPrivate()
{
    SettingsStore store(file("mode.json"));
    SettingsKey<bool> speech(QStringLiteral("enableSpeech"), false, &store);
    speech.setValue(true);
    // The comparison is exact, so any right for the group or others fails it. Qt reports the
    // owner's rights a second time as those of the current user, hence the two pairs of flags for
    // mode 0600.
    QCOMPARE(QFile::permissions(store.filePath()),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);
}

void TstSettings::foldersArePrivateWhateverTheUmask()
{
    // With this umask a folder made in the ordinary way would get 0755. The umask belongs to the
    // whole process, so it is put back before the first check: a failing check leaves the function
    // at once and would pass 022 on to later tests.
    const mode_t previous = ::umask(022);
    SettingsStore store(file("config/quillora/settings.json"));
    store.setValue(QStringLiteral("enableSpeech"), true);
    ::umask(previous);
    QVERIFY(store.lastWriteSucceeded());
    // Neither folder existed, so the one made on the way must be as private as the last.
    for (const char *folder : {"config", "config/quillora"}) {
        struct stat st
        {
        };
        QCOMPARE(
            ::stat(QFile::encodeName(m_dir.filePath(QLatin1String(folder))).constData(), &st), 0);
        // st_mode also holds the file type; the mask leaves the permission bits alone.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
}

void TstSettings::writeIsAtomic()
{
    // Each write replaces the file whole: it always parses, and no temporary file is left.
    SettingsStore store(file("atomic/settings.json"));
    SettingsKey<QStringList> stops(QStringLiteral("default_stops_key"), {}, &store);
    for (int i = 0; i < 20; ++i) {
        // The list grows from 1 to 20 entries, so each round has a length of its own and an
        // earlier text left in the file would be noticed.
        stops.setValue(QStringList(i + 1, QStringLiteral("stop")));
        QFile f(store.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value(QStringLiteral("default_stops_key")).toArray().size(), i + 1);
    }
    // Hidden files are listed as well, since a temporary file may have a name starting with a dot.
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("atomic"))).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("settings.json")});
}

void TstSettings::failedWriteChangesNothing()
{
    // The folder of the settings file is taken by a plain file, so no write can succeed.
    const QString blocker = file("blocker");
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    SettingsStore store(blocker + QStringLiteral("/settings.json"));
    SettingsKey<int> context(QStringLiteral("defaultContextNum"), 3, &store);
    // Both signals are watched, because a failed write must give exactly one of them.
    QSignalSpy changed(&store, &SettingsStore::changed);
    QSignalSpy failed(&store, &SettingsStore::writeFailed);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("could not write settings")));
    context.setValue(7);
    QVERIFY(!store.lastWriteSucceeded());
    // Nothing was stored, so nothing is announced as changed; the failure is.
    QCOMPARE(context.value(), 3);
    QVERIFY(!store.contains(QStringLiteral("defaultContextNum")));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("defaultContextNum"));
    // The file in the way must come through untouched, not be replaced by a folder to make room.
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("x"));
}

void TstSettings::failedRemoveKeepsTheValue()
{
    const QString folder = file("removal");
    QVERIFY(QDir().mkpath(folder));
    SettingsStore store(folder + QStringLiteral("/settings.json"));
    store.setValue(QStringLiteral("name"), QStringLiteral("kept"));
    // The value has to be saved once first; without it there would be nothing for the failed
    // removal to keep.
    QVERIFY(store.lastWriteSucceeded());
    // The file's place is taken by a folder: the next write cannot replace it.
    QVERIFY(QFile::remove(store.filePath()));
    // mkpath() makes a folder under the settings file's own name, and a file cannot be renamed
    // over a folder.
    QVERIFY(QDir().mkpath(store.filePath()));
    QSignalSpy changed(&store, &SettingsStore::changed);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("could not write settings")));
    store.remove(QStringLiteral("name"));
    QVERIFY(!store.lastWriteSucceeded());
    // The file itself is gone by now, so this answer comes from the store's memory: a removal that
    // did not reach the disk must not take effect there either.
    QCOMPARE(store.value(QStringLiteral("name")).toString(), QStringLiteral("kept"));
    QCOMPARE(changed.count(), 0);
}

void TstSettings::brokenFileIsMovedAsideWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut off") << QByteArray("{\"api_maxTokens\": 12,");
    // This parses, but the settings must be an object at the top, so it counts as broken too.
    QTest::newRow("an array") << QByteArray("[1, 2, 3]");
    // The length is given because the first byte is a NUL, at which a plain C string would end and
    // leave the content empty. Repeated, it makes 500 bytes.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5).repeated(100);
}

void TstSettings::brokenFileIsMovedAsideWhole()
{
    QFETCH(QByteArray, content);
    // A folder for each row, so the search for files set aside finds only what this row produced.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("settings file unreadable")));
    SettingsStore store(path);
    QCOMPARE(SettingsKey<int>(QStringLiteral("api_maxTokens"), 1024, &store).value(), 1024);
    QVERIFY(store.readProblem().contains(QStringLiteral("moved to")));
    const QStringList aside
        = QDir(dir.path()).entryList({QStringLiteral("settings.json.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    // The problem names the very file found in the folder, so what the user is told can be
    // followed.
    QVERIFY(store.readProblem().contains(aside.first()));
    // The user is told in their words where the file went; the window shows it in a banner.
    QCOMPARE(store.notice(),
        QStringLiteral("设置文件 %1 无法读取，已原样移到 %2，现在使用默认设置。")
            .arg(QDir::toNativeSeparators(path),
                QDir::toNativeSeparators(dir.filePath(aside.first()))));
    {
        QFile f(dir.filePath(aside.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content); // byte for byte
    }
    // The next save writes a new file and leaves the old one where it was put.
    store.setValue(QStringLiteral("api_maxTokens"), 12);
    QVERIFY(store.lastWriteSucceeded());
    // A new store reads the file afresh, which shows that the 12 reached the disk.
    QCOMPARE(SettingsStore(path).value(QStringLiteral("api_maxTokens")).toInt(), 12);
    // Comparing the whole list shows that the save neither renamed the old file nor set a second
    // one aside.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("settings.json.unreadable-*")}), aside);
}

void TstSettings::unusableFileIsRefusedAtOnce_data()
{
    QTest::addColumn<test::HostileFile>("kind");
    QTest::addColumn<bool>("keptAside");
    // Opening a fifo to read normally blocks until a writer comes, and /dev/zero never ends, so an
    // ordinary open and read to the end would hang the start. Neither holds settings worth
    // keeping, so only the oversized file is expected to be set aside.
    QTest::newRow("fifo") << test::HostileFile::Fifo << false;
    QTest::newRow("link to /dev/zero") << test::HostileFile::DevZero << false;
    QTest::newRow("oversized") << test::HostileFile::Oversized << true;
}

void TstSettings::unusableFileIsRefusedAtOnce()
{
    QFETCH(test::HostileFile, kind);
    QFETCH(bool, keptAside);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // One byte over the limit tests the size check right at its edge.
    QVERIFY(test::makeHostileFile(kind, path, SettingsStore::kMaxFileBytes + 1));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("settings file unreadable")));
    SettingsStore store(path);
    QCOMPARE(SettingsKey<int>(QStringLiteral("api_maxTokens"), 1024, &store).value(), 1024);
    QVERIFY(!store.readProblem().isEmpty());
    // QDir::System is needed to list fifos and other special files. Without it one that had been
    // moved aside would not be seen, and the expected 0 would prove nothing.
    QCOMPARE(
        QDir(dir.path())
            .entryList({QStringLiteral("settings.json.unreadable-*")}, QDir::Files | QDir::System)
            .size(),
        keptAside ? 1 : 0);
}

void TstSettings::bindingsRefreshEachOther()
{
    SettingsStore store(file("bindings.json"));
    SettingsKey<double> temperature(QStringLiteral("api_temperature"), 0.6, &store);
    SettingsKey<int> other(QStringLiteral("api_maxTokens"), 1024, &store);
    // The caller owns what bind() returns. Two bindings of one key stand for two controls showing
    // the same setting.
    std::unique_ptr<SettingBinding> a(SettingBinding::bind(temperature));
    std::unique_ptr<SettingBinding> b(SettingBinding::bind(temperature));
    QSignalSpy bChanged(b.get(), &SettingBinding::valueChanged);
    QCOMPARE(a->value().toDouble(), 0.6);

    a->setValue(0.2);
    // The write went through a, yet b must signal once and already hold the new value.
    QCOMPARE(bChanged.count(), 1);
    QCOMPARE(b->value().toDouble(), 0.2);
    temperature.setValue(0.3); // a writer outside any binding
    QCOMPARE(bChanged.count(), 2);
    QCOMPARE(b->value().toDouble(), 0.3);
    other.setValue(5); // another key does not disturb this one
    QCOMPARE(bChanged.count(), 2);
    // Stored as text it would make the key fall back to its default of 0.6, so the 0.3 below shows
    // that the old entry is still there.
    a->setValue(QStringLiteral("warm")); // not a number: dropped, nothing stored
    QCOMPARE(temperature.value(), 0.3);
}

void TstSettings::bindingOfOptionalAndListKeys()
{
    SettingsStore store(file("binding-kinds.json"));
    SettingsKey<std::optional<QString>> org(QStringLiteral("openaiAppOrg"), std::nullopt, &store);
    SettingsKey<QStringList> stops(
        QStringLiteral("default_stops_key"), {QStringLiteral("<|im_end|>")}, &store);
    std::unique_ptr<SettingBinding> orgBinding(SettingBinding::bind(org));
    std::unique_ptr<SettingBinding> stopsBinding(SettingBinding::bind(stops));

    // An empty optional appears as an invalid QVariant, and writing an invalid one back, as below,
    // removes the entry.
    QVERIFY(!orgBinding->value().isValid());
    orgBinding->setValue(QStringLiteral("org-9"));
    QCOMPARE(org.value(), std::optional<QString>(QStringLiteral("org-9")));
    orgBinding->setValue(QVariant());
    QVERIFY(!store.contains(org.name()));

    // The list arrives as QVariants and has to be converted to strings before the key can store
    // it; the order is kept.
    stopsBinding->setValue(
        QVariantList {QStringLiteral("a"), QStringLiteral("b")}); // as QML hands an array
    QCOMPARE(stops.value(), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
}

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
