#pragma once

#include "bots/gpt_list.h"

#include <QObject>

namespace quillora {

class GalleryNetworkInteractor;

// One gallery app as the gallery shows and searches it: its fields filled, its colour by its
// position in the list, and the searched fields in NFC, so that canonically equivalent texts
// ("é" as one character or as "e" and an accent) find each other.
struct GalleryEntry
{
    GPTListApp app;
    QString name;
    QString prompt;
    QString description;
};

// The gallery's one list for the whole process: the fetched apps followed by the built-in ones.
// The built-in apps are there from the start; the web templates are fetched once (the first
// gallery shown asks) and join in front when they arrive; a refresh fetches again and replaces
// them. Ids, icons and "其他" are filled once per app, so they stay across screens and
// refreshes. GUI thread only.
class GalleryAppsCache : public QObject
{
    Q_OBJECT

public:
    static GalleryAppsCache &shared();
    // Puts a cache of the test's in the place of the process's one (null gives it back).
    static void setSharedForTesting(GalleryAppsCache *cache);
    // Over given built-in apps and a runner (tests); the runner must outlive the cache.
    GalleryAppsCache(
        QList<GPTListApp> builtins, GalleryNetworkInteractor *network, QObject *parent = nullptr);

    [[nodiscard]] const QList<GalleryEntry> &entries() const { return m_entries; }
    // Whether a fetch has finished (successfully or not).
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool fetching() const { return m_running > 0; }

    // A gallery comes into view: fetches unless a fetch finished or runs.
    void ensureLoaded();
    // Fetches again; when several fetches overlap, the last to finish decides the list.
    void refresh();

    // Fills what an app lacks: a new upper-case UUID, a random emoji, the category "其他".
    static void fill(GPTListApp &app);

Q_SIGNALS:
    void entriesChanged();
    void fetchingChanged();

private:
    void rebuild(QList<GPTListApp> fetched);

    GalleryNetworkInteractor *m_network;
    QList<GPTListApp> m_builtins;
    QList<GalleryEntry> m_entries;
    bool m_loaded = false;
    int m_running = 0;
};

} // namespace quillora
