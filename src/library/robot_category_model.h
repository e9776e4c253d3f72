#pragma once

#include "bots/gpt_robot.h"
#include "window/page.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quillora {

class CatalogueListModel;

// The character browser's rows: the robots of a catalogue list grouped by the names in their
// Category, groups in code-point order of their names, narrowed by a search that regroups the
// matching robots. Each robot without a colour of its own gets a random palette colour the first
// time it is grouped, and keeps it for the life of this model (one showing of the browser).
class RobotCategoryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        TitleRole,
        // One map per robot: key, name, signature, prompt, emoji, hasEmoji, color.
        RobotsRole,
    };
    Q_ENUM(Role)

    // A group: its name and the catalogue rows of its robots, in catalogue order.
    struct Group
    {
        QString name;
        QList<int> rows;
        bool operator==(const Group &) const = default;
    };

    // Over the built-in robots and the web templates, fetched now.
    explicit RobotCategoryModel(QObject *parent = nullptr);
    // Over a catalogue list of robots (tests); its load is the caller's.
    explicit RobotCategoryModel(CatalogueListModel *source, QObject *parent = nullptr);
    ~RobotCategoryModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    [[nodiscard]] const QList<Group> &groups() const { return m_groups; }
    // The catalogue row's robot with the colour it shows here.
    [[nodiscard]] GPTRobot robot(int key) const;

    // What a tap on the robot's card does: the detail page of the robot, or (Create) the picker
    // sheet closes and a new chat with the robot is announced. The clipboard robot takes its
    // prompt from the clipboard first, and does nothing while the clipboard holds no text.
    Q_INVOKABLE void tap(int key, quillora::Pages::RobotPushType pushType);

    // The names a Category text puts its robot under: cut at ASCII commas, empty pieces dropped,
    // spaces and tabs trimmed (so a piece of spaces gives the empty name).
    [[nodiscard]] static QStringList categoryNames(const QString &category);
    // The groups of the given rows, sorted by code point; a robot whose (ID, Name, Prompt)
    // already is in a group is not added to it again.
    [[nodiscard]] static QList<Group> groupByCategory(
        const QList<GPTRobot> &robots, const QList<int> &rows);
    // Whether every keyword is in one of the robot's name, prompt, category, signature, first
    // command or greeting.
    [[nodiscard]] static bool matches(const GPTRobot &robot, const QStringList &keywords);

Q_SIGNALS:
    void searchTextChanged();
    void countChanged();

private:
    void regroup();
    void apply(const QList<Group> &shown);
    void colourNewRobots();
    [[nodiscard]] QVariantList robotEntries(const Group &group) const;

    QPointer<CatalogueListModel> m_source;
    QList<GPTRobot> m_robots; // the source's rows, with their colours
    QList<QColor> m_colours;
    QList<Group> m_all;
    QList<Group> m_groups;
    QString m_searchText;
};

// The robot a card tap hands on: the clipboard robot (ID 10001, "从剪贴板输入") takes the
// clipboard's text as its prompt and its first words into its name; without clipboard text it
// hands on nothing. Any other robot goes on as it is.
[[nodiscard]] std::optional<GPTRobot> pickedRobot(
    GPTRobot robot, const std::optional<QString> &clipboard);

} // namespace quillora
