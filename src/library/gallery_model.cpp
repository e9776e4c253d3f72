/*
 * Presents the app cache as a searchable grid. The model holds no apps of its own: m_rows lists
 * indexes into the cache's entries, so a change of the entries or of the search text goes through
 * refilter(), which works the indexes out again inside a model reset. The cache is held by a
 * guarded pointer; once it is gone, data() gives nothing and refresh() and open() do nothing.
 */
#include "gallery_model.h"

#include "bots/catalogue_bots.h"
#include "catalogue_search.h"
#include "gallery_apps_cache.h"
#include "screens/logging.h"
#include "window/three_store.h"

namespace quillora {

GalleryModel::GalleryModel(QObject *parent)
    : GalleryModel(&GalleryAppsCache::shared(), parent)
{
}

GalleryModel::GalleryModel(GalleryAppsCache *cache, QObject *parent)
    : QAbstractListModel(parent)
    , m_cache(cache)
{
    connect(cache, &GalleryAppsCache::entriesChanged, this, [this] {
        refilter();
        Q_EMIT totalCountChanged();
    });
    connect(cache, &GalleryAppsCache::fetchingChanged, this, &GalleryModel::loadingChanged);
    refilter();
    // Asked for last, when both signals are connected and the apps already cached are shown, so
    // the start and the result of a fetch reach this model.
    cache->ensureLoaded();
}

int GalleryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GalleryModel::data(const QModelIndex &index, int role) const
{
    if (!m_cache
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A grid row counts within m_rows, not within the entries: when the search keeps entries 1 and
    // 4, grid row 1 shows entry 4.
    const GPTListApp &app = m_cache->entries().at(m_rows.at(index.row())).app;
    switch (role) {
    case AppIdRole:
        return app.id.value_or(QString());
    case Qt::DisplayRole:
    case NameRole:
        return app.name.value_or(QString());
    case DescriptionRole:
        return app.description.value_or(QString());
    case HasDescriptionRole:
        // DescriptionRole gives empty text for an absent description, so this role is what tells
        // absent from empty.
        return app.description.has_value();
    case PromptRole:
        return app.prompt.value_or(QString());
    case HasPromptRole:
        return app.prompt.has_value();
    case IconRole:
        return app.icon.value_or(QString());
    case ColorRole:
        return app.bkgcolor.value_or(QColor());
    default:
        return {};
    }
}

QHash<int, QByteArray> GalleryModel::roleNames() const
{
    return {{AppIdRole, "appId"}, {NameRole, "name"}, {DescriptionRole, "description"},
        {HasDescriptionRole, "hasDescription"}, {PromptRole, "prompt"},
        {HasPromptRole, "hasPrompt"}, {IconRole, "icon"}, {ColorRole, "tint"}};
}

void GalleryModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    refilter();
    Q_EMIT searchTextChanged();
}

int GalleryModel::totalCount() const
{
    return m_cache ? int(m_cache->entries().size()) : 0;
}

bool GalleryModel::loading() const
{
    return m_cache && m_cache->fetching();
}

void GalleryModel::refresh()
{
    if (m_cache)
        m_cache->refresh();
}

void GalleryModel::open(int row)
{
    if (!m_cache || row < 0 || row >= m_rows.size())
        return;
    const GPTListApp &app = m_cache->entries().at(m_rows.at(row)).app;
    if (!app.prompt)
        return;
    qCDebug(lcScreens).noquote() << "[关键]核心机密：" << *app.prompt;
    ThreeStore::shared().setDetailID(Page::galleryDetail(makeBot(app)));
}

QList<int> GalleryModel::filter(const QList<GalleryEntry> &entries, const QString &searchText)
{
    QList<int> rows;
    rows.reserve(entries.size());
    // The entries' searched fields are in NFC, so the typed text is composed as well: "e" with a
    // combining accent becomes "é" before it is compared.
    const QStringList keywords
        = searchKeywords(searchText.normalized(QString::NormalizationForm_C));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const GalleryEntry &entry = entries.at(i);
        // An absent field reads as empty text, which holds no keyword.
        if (matchesAllKeywords(keywords, {&entry.name, &entry.prompt, &entry.description}))
            rows.append(int(i));
    }
    return rows;
}

void GalleryModel::refilter()
{
    // The view is reset each time, but countChanged goes out only for a different number: going
    // from entries 1 and 4 to entries 2 and 3 leaves the count at 2.
    const int before = int(m_rows.size());
    beginResetModel();
    m_rows = m_cache ? filter(m_cache->entries(), m_searchText) : QList<int>();
    endResetModel();
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

} // namespace quillora
