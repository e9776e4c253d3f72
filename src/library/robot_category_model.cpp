/*
 * Shows catalogue robots grouped by category, one model row per category, and acts on a tapped
 * robot. Robots are copied from the source list into m_robots, with a parallel list of colours,
 * and a robot's index there is the key that views pass back to robot() and tap(). Source changes
 * and new search texts both lead to regroup(), which takes in new robots, builds the groups to
 * show and lets apply() turn the difference into row signals. Grouping, matching and the clipboard
 * robot's text are worked out by functions that touch no model state.
 */
#include "robot_category_model.h"

#include "bots/catalogue_bots.h"
#include "bots/catalogue_list_model.h"
#include "catalogue_network.h"
#include "catalogue_search.h"
#include "foundation/color_hex.h"
#include "foundation/global_keys.h"
#include "foundation/notification_bus.h"
#include "foundation/runtime.h"
#include "screens/logging.h"
#include "ui/paste_board.h"
#include "ui/theme.h"
#include "window/notification_names.h"
#include "window/three_store.h"

#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <numeric>
#include <set>
#include <tuple>

namespace quillora {

namespace {

// Group names sort by Unicode scalar value: UTF-16 units would put a name starting with a
// character beyond the BMP (a surrogate) before one starting with, say, a full-width letter.
bool lessByCodePoint(const QString &a, const QString &b)
{
    return a.toUcs4() < b.toUcs4();
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

RobotCategoryModel::RobotCategoryModel(QObject *parent)
    : RobotCategoryModel(
        new CatalogueListModel(CatalogueListModel::Kind::Robots, &catalogueNetwork()), parent)
{
    // The source is made before this object exists as a QObject, so it gets its parent only here.
    // Loading comes after the delegated constructor has connected the signals, so that rows that
    // arrive are grouped.
    m_source->setParent(this);
    m_source->load();
}

RobotCategoryModel::RobotCategoryModel(CatalogueListModel *source, QObject *parent)
    : QAbstractListModel(parent)
    , m_source(source)
{
    // Web templates join at the end of the catalogue list as they arrive.
    connect(source, &QAbstractItemModel::rowsInserted, this, &RobotCategoryModel::regroup);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        // colourNewRobots() only appends past the robots it already has, so after a reset both
        // lists must be emptied together or old robots would stay. Keys handed out earlier then no
        // longer stand for the same robots.
        m_robots.clear();
        m_colours.clear();
        regroup();
    });
    regroup();
}

RobotCategoryModel::~RobotCategoryModel() = default;

int RobotCategoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant RobotCategoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Group &group = m_groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return group.name;
    case TitleRole:
        // The number is that of the robots shown in the group, so it shrinks while a search hides
        // some.
        return tr("%1(%2)").arg(group.name).arg(group.rows.size());
    case RobotsRole:
        return robotEntries(group);
    default:
        return {};
    }
}

QHash<int, QByteArray> RobotCategoryModel::roleNames() const
{
    return {{NameRole, "name"}, {TitleRole, "title"}, {RobotsRole, "robots"}};
}

void RobotCategoryModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    regroup();
    Q_EMIT searchTextChanged();
}

GPTRobot RobotCategoryModel::robot(int key) const
{
    // A key out of range gives a default-made robot instead of failing.
    return m_robots.value(key);
}

void RobotCategoryModel::tap(int key, Pages::RobotPushType pushType)
{
    if (key < 0 || key >= m_robots.size())
        return;
    // No robot comes back when the clipboard robot is tapped and the clipboard gave no text; the
    // tap then does nothing.
    const std::optional<GPTRobot> picked
        = pickedRobot(m_robots.at(key), PasteBoard::readPasteboardString());
    if (!picked)
        return;
    if (pushType == Pages::RobotPushType::Create) {
        // The sheet goes before the chat is announced.
        GlobalKeys::shared().setShowCharactorSelectView(false);
        NotificationBus::shared().post(
            QString(notifications::newChat), QVariant::fromValue(*picked));
    } else {
        ThreeStore::shared().setDetailID(Page::charactorDetail(*picked));
    }
}

QStringList RobotCategoryModel::categoryNames(const QString &category)
{
    QStringList names;
    // Empty pieces are dropped before trimming, so "a, b,, " gives "a", "b" and an empty name from
    // the last blank. An empty category gives no names, which leaves its robot out of every group.
    for (const QString &piece : category.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && isSpaceOrTab(piece.at(from)))
            ++from;
        while (to > from && isSpaceOrTab(piece.at(to - 1)))
            --to;
        names.append(piece.mid(from, to - from));
    }
    return names;
}

QList<RobotCategoryModel::Group> RobotCategoryModel::groupByCategory(
    const QList<GPTRobot> &robots, const QList<int> &rows)
{
    using Identity = std::tuple<qint64, QString, QString>;
    QList<Group> groups;
    QHash<QString, qsizetype> byName;
    // Runs parallel to groups: byName gives one index that is good for both lists. Sorting breaks
    // that link, so it has to wait until the last row is placed.
    QList<std::set<Identity>> identities;
    for (int row : rows) {
        const GPTRobot &robot = robots.at(row);
        const Identity identity {robot.ID, robot.Name, robot.Prompt};
        for (const QString &name : categoryNames(robot.Category)) {
            auto found = byName.constFind(name);
            if (found == byName.cend()) {
                found = byName.insert(name, groups.size());
                groups.append({name, {}});
                identities.append(std::set<Identity>());
            }
            // A robot equal in ID, name and prompt enters a group once, and the first row given
            // wins: if rows 2 and 7 are the same robot, the group holds 2. This also covers a
            // category that names the same group twice.
            if (identities[*found].insert(identity).second)
                groups[*found].rows.append(row);
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
        [](const Group &a, const Group &b) { return lessByCodePoint(a.name, b.name); });
    return groups;
}

bool RobotCategoryModel::matches(const GPTRobot &robot, const QStringList &keywords)
{
    return matchesAllKeywords(keywords,
        {&robot.Name, &robot.Prompt, &robot.Category, &robot.Signature, &robot.FirstCommand,
            &robot.Greeting});
}

void RobotCategoryModel::colourNewRobots()
{
    if (!m_source)
        return;
    // Starts after the robots already taken, which relies on the source adding rows only at its
    // end. With 10 robots kept and 12 in the source, rows 10 and 11 are read; the others keep
    // their colours through each regrouping.
    for (int row = int(m_robots.size()); row < m_source->rowCount(); ++row) {
        GPTRobot robot = m_source->robot(row);
        QColor colour;
        if (robot.bkgColor) {
            colour = colorFromHex(*robot.bkgColor);
        } else {
            colour = Theme::paletteColor(QRandomGenerator::global()->bounded(101));
            // Written back into the copy, so a robot picked later carries the colour its card
            // shows.
            robot.bkgColor = hexString(colour);
        }
        m_robots.append(robot);
        m_colours.append(colour);
    }
}

void RobotCategoryModel::regroup()
{
    colourNewRobots();
    QList<int> rows(m_robots.size());
    std::iota(rows.begin(), rows.end(), 0);
    m_all = groupByCategory(m_robots, rows);

    QList<Group> shown = m_all;
    if (!m_searchText.isEmpty()) {
        const QStringList keywords = searchKeywords(m_searchText);
        QList<int> candidates;
        // A robot in two groups becomes a candidate twice, and groupByCategory() drops the repeat.
        // Candidates come in group order, not row order: with row 5 in "a" and "b" and row 2 in
        // "b", they are 5, 2, 5, and "b" then lists 5 before 2.
        for (const Group &group : std::as_const(m_all)) {
            for (int row : group.rows) {
                if (matches(m_robots.at(row), keywords))
                    candidates.append(row);
            }
        }
        shown = groupByCategory(m_robots, candidates);
        qCDebug(lcScreens).noquote() << "[search]selectedApps：" << candidates.size();
    }
    if (shown == m_groups)
        return;
    // Compared before apply(), which makes m_groups equal to the shown groups.
    const bool countChanges = shown.size() != m_groups.size();
    apply(shown);
    if (countChanges)
        Q_EMIT countChanged();
}

// Both lists are sorted by name: walking them together gives the rows that go, come and change.
// A view still building rows from a reset would cancel rows that are no longer there.
void RobotCategoryModel::apply(const QList<Group> &shown)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < m_groups.size() || j < shown.size()) {
        // Going from groups A, C to B, C: A sorts before B and is removed, B sorts before C and is
        // inserted at 0, then C meets C. A removal leaves i alone because the next group moves
        // into its place. Names are unique within each list, so equal names mean the same group.
        if (j == shown.size()
            || (i < m_groups.size() && lessByCodePoint(m_groups.at(i).name, shown.at(j).name))) {
            beginRemoveRows({}, int(i), int(i));
            m_groups.removeAt(i);
            endRemoveRows();
        } else if (i == m_groups.size() || lessByCodePoint(shown.at(j).name, m_groups.at(i).name)) {
            beginInsertRows({}, int(i), int(i));
            m_groups.insert(i, shown.at(j));
            endInsertRows();
            ++i;
            ++j;
        } else {
            if (m_groups.at(i).rows != shown.at(j).rows) {
                m_groups[i].rows = shown.at(j).rows;
                // The name is what paired the two groups, so only the title, for its number, and
                // the robots can differ.
                Q_EMIT dataChanged(index(int(i)), index(int(i)), {TitleRole, RobotsRole});
            }
            ++i;
            ++j;
        }
    }
}

QVariantList RobotCategoryModel::robotEntries(const Group &group) const
{
    QVariantList entries;
    entries.reserve(group.rows.size());
    for (int row : group.rows) {
        const GPTRobot &robot = m_robots.at(row);
        entries.append(QVariantMap {
            {QStringLiteral("key"), row},
            {QStringLiteral("name"), robot.Name},
            {QStringLiteral("signature"), robot.Signature},
            {QStringLiteral("prompt"), robot.Prompt},
            {QStringLiteral("emoji"), robot.emoji.value_or(QString())},
            {QStringLiteral("hasEmoji"), robot.emoji.has_value()},
            {QStringLiteral("color"), m_colours.at(row)},
        });
    }
    return entries;
}

std::optional<GPTRobot> pickedRobot(GPTRobot robot, const std::optional<QString> &clipboard)
{
    // Both ID and name must fit; any other robot is returned unchanged, whatever the clipboard
    // holds.
    if (robot.ID != kClipboardRobotID || robot.Name != QStringLiteral("从剪贴板输入"))
        return robot;
    if (!clipboard)
        return std::nullopt;
    // The robot is a by-value copy, so the one in the list keeps its plain name and is recognised
    // again at the next tap.
    robot.Prompt = *clipboard;
    robot.Name += QLatin1Char(':') + firstWords(*clipboard, 5) + QStringLiteral("...");
    return robot;
}

} // namespace quillora
