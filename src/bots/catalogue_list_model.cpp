/*
 * Serves robots or gallery apps to views through one set of roles; the two sit in separate lists,
 * and the kind decides which is read. Built-in entries fill the list at construction or on a
 * change of kind. load() then starts a single fetch, and addWebTemplates() converts the answer
 * where needed and inserts it as new rows. Requesting the fetch also freezes the kind, so the
 * answer lands in the list it was requested for.
 */
#include "bots/catalogue_list_model.h"

#include "bots/gallery_network.h"

#include <QCoroTask>

namespace quillora {

CatalogueListModel::CatalogueListModel(QObject *parent)
    : CatalogueListModel(Kind::Gallery, nullptr, parent)
{
}

CatalogueListModel::CatalogueListModel(
    Kind kind, GalleryNetworkInteractor *network, QObject *parent)
    : CatalogueListModel(kind, kind == Kind::Robots ? builtinRobots() : QList<GPTRobot>(),
        kind == Kind::Gallery ? builtinGalleryApps() : QList<GPTListApp>(), network, parent)
{
}

CatalogueListModel::CatalogueListModel(Kind kind, QList<GPTRobot> robots, QList<GPTListApp> apps,
    GalleryNetworkInteractor *network, QObject *parent)
    : QAbstractListModel(parent)
    , m_kind(kind)
    , m_network(network)
    , m_robots(std::move(robots))
    , m_apps(std::move(apps))
{
}

CatalogueListModel::~CatalogueListModel()
{
    *m_alive = false;
}

void CatalogueListModel::setKind(Kind kind)
{
    // A switch after the request would rebuild the lists without the web templates, and load()
    // would not fetch them again.
    if (kind == m_kind || m_requested)
        return;
    beginResetModel();
    m_kind = kind;
    m_robots = kind == Kind::Robots ? builtinRobots() : QList<GPTRobot>();
    m_apps = kind == Kind::Gallery ? builtinGalleryApps() : QList<GPTListApp>();
    endResetModel();
    Q_EMIT kindChanged();
}

int CatalogueListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is an entry, and entries have no children.
    if (parent.isValid())
        return 0;
    return int(m_kind == Kind::Robots ? m_robots.size() : m_apps.size());
}

QVariant CatalogueListModel::data(const QModelIndex &index, int role) const
{
    // Rejects a row outside the current list, so the at() calls below stay in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (m_kind == Kind::Robots) {
        const GPTRobot &r = m_robots.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return r.Name;
        case DescriptionRole:
            return r.Signature;
        case IconRole:
            return r.emoji.value_or(QString());
        case PromptRole:
            return r.Prompt;
        case CategoryRole:
            return r.Category;
        case IdentityRole:
            return r.identity();
        default:
            return {};
        }
    }
    const GPTListApp &a = m_apps.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return a.name.value_or(QString());
    case DescriptionRole:
        return a.description.value_or(QString());
    case IconRole:
        return a.icon.value_or(QString());
    case PromptRole:
        return a.prompt.value_or(QString());
    case CategoryRole:
        return a.category.value_or(QString());
    case IdentityRole:
        return a.id.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogueListModel::roleNames() const
{
    return {{NameRole, "name"}, {DescriptionRole, "description"}, {IconRole, "icon"},
        {PromptRole, "prompt"}, {CategoryRole, "category"}, {IdentityRole, "identity"}};
}

void CatalogueListModel::load()
{
    if (m_requested)
        return;
    m_requested = true;
    m_loading = true;
    Q_EMIT loadingChanged();
    GalleryNetworkInteractor *network = m_network ? m_network : &GalleryNetworkInteractor::shared();
    // The copy outlives the model, whereas reading m_alive through a destroyed model would not be
    // possible.
    auto alive = m_alive;
    network->fetchOpenGPTList().then([this, alive](const QList<GPTListApp> &apps) {
        if (!*alive)
            return;
        addWebTemplates(apps);
        m_loading = false;
        Q_EMIT loadingChanged();
    });
}

void CatalogueListModel::addWebTemplates(const QList<GPTListApp> &apps)
{
    // A failed fetch also arrives as an empty list. No row range can describe zero rows, so only
    // the count is announced.
    if (apps.isEmpty()) {
        Q_EMIT webTemplatesArrived(0);
        return;
    }
    if (m_kind == Kind::Gallery) {
        // The last row is inclusive: three apps take rows 0 to 2 and push the built-in ones down.
        beginInsertRows({}, 0, int(apps.size()) - 1);
        m_apps = apps + m_apps;
    } else {
        // With 10 robots and 3 apps the new rows are 10 to 12.
        const int first = int(m_robots.size());
        beginInsertRows({}, first, first + int(apps.size()) - 1);
        for (const GPTListApp &app : apps)
            m_robots.append(app.toGPTRobot());
    }
    endInsertRows();
    Q_EMIT webTemplatesArrived(int(apps.size()));
}

GPTRobot CatalogueListModel::robot(int row) const
{
    // value() yields a default-constructed entry for a row out of range, so callers get an empty
    // robot instead of a crash.
    if (m_kind == Kind::Robots)
        return m_robots.value(row);
    return m_apps.value(row).toGPTRobot();
}

GPTListApp CatalogueListModel::app(int row) const
{
    if (m_kind == Kind::Gallery)
        return m_apps.value(row);
    return toGPTListApp(m_robots.value(row));
}

} // namespace quillora
