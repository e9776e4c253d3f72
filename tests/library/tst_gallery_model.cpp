// The gallery's list: one fetch per process, refreshes replacing it, built-in apps at once,
// what a load fills in, colours by position, the search, and opening an app as a bot.
#include "bots/bot_request.h"
#include "bots/gallery_network.h"
#include "held_server.h"
#include "library/gallery_apps_cache.h"
#include "library/gallery_model.h"
#include "ui/theme.h"
#include "window/three_store.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace quillora;
using quillora::test::HeldServer;

namespace {

// Drives the gallery's list against a test server whose answers can be held back, with no view on
// top. Helpers build apps, the server's JSON and search entries; tests that load a list put a
// cache around some built-in apps, a model on that cache, and read names, colours or counts back
// through the model. Answers arrive through the event loop, so those tests wait on the cache's
// loaded flag or the model's loading flag before they compare. Server and network object are made
// anew for each test, while ThreeStore is shared by the whole process and has to be reset by hand.
GPTListApp app(const QString &name, const QString &prompt = QStringLiteral("p"))
{
    GPTListApp a;
    a.id = name + QStringLiteral("-id");
    a.name = name;
    a.prompt = prompt;
    return a;
}

// The served apps carry a name and a prompt but no id, icon or category: "网一" becomes {name "网一",
// prompt "做网一"}.
QJsonArray appList(const QStringList &names)
{
    QJsonArray list;
    for (const QString &name : names)
        list.append(QJsonObject {{"name", name}, {"prompt", "做" + name}});
    return list;
}

// Reads through the model's rows, not the cache, so the result reflects both the order and the
// current search.
QStringList names(const GalleryModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.data(model.index(row), GalleryModel::NameRole).toString();
    return list;
}

// Builds a search entry by hand: the app keeps its texts exactly as given, while the entry's own
// three fields hold the composed (NFC) form that a search can compare. A missing text becomes an
// empty string there.
GalleryEntry entry(
    std::optional<QString> name, std::optional<QString> prompt, std::optional<QString> description)
{
    GalleryEntry e;
    e.app.name = name;
    e.app.prompt = prompt;
    e.app.description = description;
    const auto nfc = [](const std::optional<QString> &t) {
        return t ? t->normalized(QString::NormalizationForm_C) : QString();
    };
    e.name = nfc(name);
    e.prompt = nfc(prompt);
    e.description = nfc(description);
    return e;
}

} // namespace

// Each test function runs between init and cleanup, and a data-driven one does so once per row, so
// request counts start from a new server each time.
class TstGalleryModel : public QObject
{
    Q_OBJECT

private:
    HeldServer *m_server = nullptr;
    GalleryNetworkInteractor *m_network = nullptr;

    // The cache is handed the test object as its parent, so the tests never delete it. m_network
    // must already exist, which init sees to.
    GalleryAppsCache *cache(QList<GPTListApp> builtins)
    {
        auto *made = new GalleryAppsCache(std::move(builtins), m_network, this);
        return made;
    }

private Q_SLOTS:
    void init()
    {
        m_server = new HeldServer(this);
        QVERIFY(m_server->start());
        // The server has to be started first, because the configuration copies its base address.
        // Plain HTTP is allowed for loopback only through the flag set here.
        GalleryNetworkInteractor::Config config;
        config.templateBase = m_server->baseUrl();
        config.allowLoopbackHttp = true;
        config.timeoutMs = 5000;
        m_network = new GalleryNetworkInteractor(config);
    }
    void cleanup()
    {
        delete m_server;
        delete m_network;
    }

    // Expected rows are indexes into the four entries built in filter(). Words are split at white
    // space and each must occur somewhere in the entry, not all in one field: "翻译 英文" finds row 0
    // by its name and its prompt, while "翻译 法语" finds nothing.
    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("empty: everything") << "" << QList<int> {0, 1, 2, 3};
        // The last character is the full-width space U+3000, which has to count as white space
        // like the others.
        QTest::newRow("spaces and line breaks: everything") << " \n\t　" << QList<int> {0, 1, 2, 3};
        QTest::newRow("name") << "翻译" << QList<int> {0};
        QTest::newRow("two words in different fields") << "翻译 英文" << QList<int> {0};
        QTest::newRow("both words must occur") << "翻译 法语" << QList<int> {};
        QTest::newRow("description") << "润色" << QList<int> {1};
        QTest::newRow("lower case misses capitals") << "seo" << QList<int> {};
        QTest::newRow("case kept") << "SEO" << QList<int> {1};
        QTest::newRow("no folding: strasse is not Straße") << "strasse" << QList<int> {};
        QTest::newRow("Straße") << "Straße" << QList<int> {2};
        // Composed and decomposed letters are tried in both directions: this row needs the entry
        // normalised, the next one needs the typed text normalised as well.
        QTest::newRow("a composed é finds a decomposed one")
            << QStringLiteral("caf\u00e9") << QList<int> {2};
        QTest::newRow("a decomposed é finds a composed one")
            << QStringLiteral("re\u0301sume\u0301") << QList<int> {3};
        QTest::newRow("a word of a request path") << "/v1/chat" << QList<int> {3};
        QTest::newRow("a miss") << "厨师" << QList<int> {};
    }
    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, rows);
        // The entries mix absent texts, an empty one and decomposed letters, so a search must get
        // past a missing prompt or description without losing the match in another field.
        const QList<GalleryEntry> entries {
            entry(QStringLiteral("翻译官"), QStringLiteral("把中文译成英文"), std::nullopt),
            entry(QStringLiteral("写手"), std::nullopt, QStringLiteral("润色 SEO 文章")),
            entry(QStringLiteral("Straße"), QStringLiteral("cafe\u0301 guide"), std::nullopt),
            entry(QStringLiteral("简历"),
                QStringLiteral("r\u00e9sum\u00e9 for POST /v1/chat/completions"), QString()),
        };
        QCOMPARE(GalleryModel::filter(entries, text), rows);
    }

    void loadFillsWhatAnAppLacks()
    {
        GPTListApp bare;
        bare.name = QStringLiteral("无名");
        // An id or icon that is present but empty must be filled just like one that is absent; the
        // category below is left absent.
        bare.id = QString();
        bare.icon = QString();
        GPTListApp complete = app(QStringLiteral("全"));
        complete.icon = QStringLiteral("🦊");
        complete.category = QStringLiteral("写作");
        GalleryAppsCache::fill(bare);
        GalleryAppsCache::fill(complete);
        // fromString gives a null UUID for text it cannot parse, so this checks the form of the
        // generated id; the next line checks that it is in upper case.
        QVERIFY(!QUuid::fromString(*bare.id).isNull());
        QCOMPARE(*bare.id, bare.id->toUpper());
        // The emoji lies beyond U+FFFF and takes two QChars, so it is read as one code point. An
        // empty icon would give 0 and fail the range check.
        const char32_t emoji = bare.icon->toUcs4().value(0);
        QVERIFY(emoji >= 0x1F300 && emoji <= 0x1F3F0);
        QCOMPARE(bare.category, std::optional<QString>(QStringLiteral("其他")));
        // "全-id" is no UUID, yet it stays: filling replaces missing values and does not judge
        // those already there.
        QCOMPARE(complete.id, std::optional<QString>(QStringLiteral("全-id")));
        QCOMPARE(complete.icon, std::optional<QString>(QStringLiteral("🦊")));
        QCOMPARE(complete.category, std::optional<QString>(QStringLiteral("写作")));
    }

    // The built-in apps show while the server is slow; the fetched ones come in front of them.
    void builtInAppsShowAtOnceFetchedOnesJoin()
    {
        m_server->serveApps(appList({"网一", "网二"}));
        // Held before the model exists, so the answer cannot arrive ahead of the checks on the
        // loading state and the built-in list.
        m_server->hold(true);
        GalleryAppsCache *apps = cache({app("内置")});
        GalleryModel model(apps);
        // Watches the model's signals from here on and fails the test if rows change without
        // matching announcements.
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.loading());
        QCOMPARE(names(model), QStringList {"内置"});
        QTRY_COMPARE(m_server->waiting(), 1);
        m_server->hold(false);
        QTRY_VERIFY(!model.loading());
        QCOMPARE(names(model), (QStringList {"网一", "网二", "内置"}));
        QCOMPARE(model.totalCount(), 3);
    }

    // Later screens of the process show the list without asking again; a refresh asks and
    // replaces it, and never loses the built-in apps' filled fields.
    void oneFetchPerProcessRefreshReplaces()
    {
        m_server->serveApps(appList({"网一"}));
        GPTListApp builtin = app("内置");
        // Without an id of its own the app gets a generated one, which makes it visible below
        // whether a refresh generates another.
        builtin.id.reset();
        GalleryAppsCache *apps = cache({builtin});
        {
            // This model goes at the end of the block, but the cache lives on and still holds the
            // loaded list for the second model.
            GalleryModel first(apps);
            QTRY_VERIFY(apps->loaded());
        }
        // Built-in apps come after fetched ones, so the last entry is the built-in one both here
        // and after the refresh.
        const QString builtinId = apps->entries().last().app.id.value();
        GalleryModel second(apps);
        QVERIFY(!second.loading());
        QCOMPARE(names(second), (QStringList {"网一", "内置"}));
        // Lets pending events run, so that a second request, if one were queued, could reach the
        // count.
        QTest::qWait(0);
        QCOMPARE(m_server->requests(), 1);

        m_server->serveApps(appList({"新一", "新二"}));
        QSignalSpy loading(&second, &GalleryModel::loadingChanged);
        second.refresh();
        QVERIFY(second.loading());
        // The old list stays up while the refresh is under way; it is exchanged only when the
        // answer is in.
        QCOMPARE(names(second), (QStringList {"网一", "内置"}));
        QTRY_VERIFY(!second.loading());
        QCOMPARE(m_server->requests(), 2);
        QCOMPARE(names(second), (QStringList {"新一", "新二", "内置"}));
        QCOMPARE(apps->entries().last().app.id.value(), builtinId);
        // One signal for loading turning on and one for it turning off.
        QCOMPARE(loading.count(), 2);
    }

    void colourByPosition_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fetched");
        QTest::newRow("failure: built-in colours start at 0") << 500 << 0;
        QTest::newRow("three fetched apps in front") << 200 << 3;
    }
    // The cache counts as loaded after a failed fetch too, so both rows can wait on the same flag;
    // after status 500 only the 20 built-in apps remain.
    void colourByPosition()
    {
        QFETCH(int, status);
        QFETCH(int, fetched);
        QStringList fetchedNames;
        for (int i = 0; i < fetched; ++i)
            fetchedNames << QStringLiteral("网%1").arg(i);
        if (status == 200)
            m_server->serveApps(appList(fetchedNames));
        else
            m_server->setDocument(status, "{}");
        QList<GPTListApp> builtins;
        // Twenty apps reach rows 18 and 19 even with nothing fetched, which the repeat checks
        // below need: row 18 has the colour of row 0, and row 19 that of row 1.
        for (int i = 0; i < 20; ++i)
            builtins << app(QStringLiteral("内置%1").arg(i));
        GalleryAppsCache *apps = cache(builtins);
        GalleryModel model(apps);
        QTRY_VERIFY(apps->loaded());
        QCOMPARE(model.rowCount(), 20 + fetched);
        const auto colour = [&model](int row) {
            return model.data(model.index(row), GalleryModel::ColorRole).value<QColor>();
        };
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(colour(row), Theme::paletteColor(row));
        QCOMPARE(colour(0), colour(18));
        QCOMPARE(colour(1), colour(19));
        QVERIFY(colour(0) != colour(1));
        // The first built-in app's colour moved with the number of fetched apps.
        QCOMPARE(colour(fetched), Theme::paletteColor(fetched));
    }

    void aSearchWithoutMatchesKeepsTheTotal()
    {
        GalleryAppsCache *apps = cache({app("甲"), app("乙")});
        GalleryModel model(apps);
        QTRY_VERIFY(apps->loaded());
        // The spy starts after loading, so it counts only the signal caused by the search.
        QSignalSpy counted(&model, &GalleryModel::countChanged);
        model.setSearchText(QStringLiteral("丙"));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.totalCount(), 2);
        QCOMPARE(counted.count(), 1);
        model.setSearchText(QString());
        QCOMPARE(names(model), (QStringList {"甲", "乙"}));
    }

    // The columns are QVariants so that an invalid one can stand for an absent value, which
    // differs from an empty string.
    void openingAnAppShowsANewBot_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("prompt");
        QTest::newRow("with name and prompt") << QVariant("雅思考官") << QVariant("你是雅思考官");
        QTest::newRow("without a name: no title") << QVariant() << QVariant("你是雅思考官");
        QTest::newRow("without a prompt: nothing") << QVariant("雅思考官") << QVariant();
    }
    void openingAnAppShowsANewBot()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, prompt);
        GPTListApp shown;
        if (name.isValid())
            shown.name = name.toString();
        if (prompt.isValid())
            shown.prompt = prompt.toString();
        // A phrase without a display name; the bot made from it must carry an empty name instead
        // of an absent one.
        shown.commonWords = QList<GPTListApp::AppWords> {{std::nullopt, QStringLiteral("继续")}};
        GalleryAppsCache *apps = cache({shown});
        GalleryModel model(apps);
        QTRY_VERIFY(apps->loaded());
        // The store outlives each row, so a detail left by the row before would spoil the check
        // that an app without a prompt opens nothing.
        ThreeStore::shared().setDetailID(std::nullopt);
        model.open(0);
        if (!prompt.isValid()) {
            QVERIFY(!ThreeStore::shared().detailID());
            return;
        }
        // Kept as a copy, because the second open further down replaces the store's detail while
        // the first bot's id is still needed.
        const std::optional<Page> page = ThreeStore::shared().detailID();
        QVERIFY(page);
        QCOMPARE(page->kind(), Page::Kind::GalleryDetail);
        const Bot &bot = *page->bot();
        QCOMPARE(bot.title, name.isValid() ? std::optional(name.toString()) : std::nullopt);
        QVERIFY(basePromptMessages(bot)->first().text()->contains(prompt.toString()));
        QCOMPARE(bot.commonWords->first().displayName, QString());
        QCOMPARE(bot.commonWords->first().content, QStringLiteral("继续"));
        // Every tap builds a new bot.
        QTest::qWait(2);
        model.open(0);
        QVERIFY(ThreeStore::shared().detailID()->bot()->id != bot.id);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TstGalleryModel)
#include "tst_gallery_model.moc"
