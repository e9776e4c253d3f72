/*
 * Keeps the gallery's apps in one list that readers get through entries(). The constructor fills
 * the built-in apps and lists them at once; refresh() fetches the web templates, and its
 * continuation fills them and hands them to rebuild(), which puts them ahead of the built-in ones
 * and emits entriesChanged. A count of running fetches drives fetchingChanged, so overlapping
 * refreshes show as one stretch of loading.
 */
#include "gallery_apps_cache.h"

#include "bots/gallery_network.h"
#include "catalogue_network.h"
#include "foundation/runtime.h"
#include "ui/theme.h"

#include <QCoroTask>
#include <QPointer>
#include <QUuid>

namespace quillora {

namespace {

bool missing(const std::optional<QString> &text)
{
    return !text || text->isEmpty();
}

QString normalized(const std::optional<QString> &text)
{
    return text ? text->normalized(QString::NormalizationForm_C) : QString();
}

GalleryAppsCache *testCache = nullptr;

} // namespace

GalleryAppsCache &GalleryAppsCache::shared()
{
    if (testCache)
        return *testCache;
    static GalleryAppsCache *cache = new GalleryAppsCache(builtinGalleryApps(), nullptr);
    return *cache;
}

void GalleryAppsCache::setSharedForTesting(GalleryAppsCache *cache)
{
    testCache = cache;
}

GalleryAppsCache::GalleryAppsCache(
    QList<GPTListApp> builtins, GalleryNetworkInteractor *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_builtins(std::move(builtins))
{
    // Filled in place before the first rebuild, so later rebuilds append the same ids and icons
    // again.
    for (GPTListApp &app : m_builtins)
        fill(app);
    rebuild({});
}

void GalleryAppsCache::fill(GPTListApp &app)
{
    if (missing(app.id))
        app.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (missing(app.icon))
        app.icon = randomEmoji();
    if (missing(app.category))
        app.category = QStringLiteral("其他");
}

void GalleryAppsCache::ensureLoaded()
{
    if (!m_loaded && m_running == 0)
        refresh();
}

void GalleryAppsCache::refresh()
{
    GalleryNetworkInteractor &network = m_network ? *m_network : catalogueNetwork();
    if (m_running++ == 0)
        Q_EMIT fetchingChanged();
    // The fetch may finish after the cache is gone, so the continuation checks a guarded pointer
    // first.
    QPointer<GalleryAppsCache> self(this);
    network.fetchOpenGPTList().then([self](QList<GPTListApp> fetched) {
        if (!self)
            return;
        for (GPTListApp &app : fetched)
            fill(app);
        // Set before rebuild() announces the entries, so a listener that calls ensureLoaded()
        // starts no second fetch.
        self->m_loaded = true;
        self->rebuild(std::move(fetched));
        if (--self->m_running == 0)
            Q_EMIT self->fetchingChanged();
    });
}

void GalleryAppsCache::rebuild(QList<GPTListApp> fetched)
{
    // With three fetched apps, the first built-in one lands at index 3 and takes palette colour 3.
    fetched.append(m_builtins);
    QList<GalleryEntry> entries;
    entries.reserve(fetched.size());
    for (qsizetype i = 0; i < fetched.size(); ++i) {
        GPTListApp &app = fetched[i];
        // Colours follow the position: fetched apps come first, so built-in colours move with
        // their number.
        app.bkgcolor = Theme::paletteColor(i);
        entries.append(
            {app, normalized(app.name), normalized(app.prompt), normalized(app.description)});
    }
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

} // namespace quillora
