#pragma once

#include "bots/gpt_list.h"
#include "bots/gpt_robot.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quillora {

class GalleryNetworkInteractor;

// The list the gallery screen or the robot browser shows. The built-in entries are there at
// once; the web templates are fetched on the first load() only and added when they arrive:
// in front of the built-in apps in the gallery, after the built-in robots in the browser.
class CatalogueListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum class Kind { Gallery, Robots };
    Q_ENUM(Kind)
    enum Role {
        NameRole = Qt::UserRole + 1,
        DescriptionRole,
        IconRole,
        PromptRole,
        CategoryRole,
        IdentityRole,
    };
    Q_ENUM(Role)

    // The gallery's list, for views that set the kind they show.
    explicit CatalogueListModel(QObject *parent = nullptr);
    explicit CatalogueListModel(
        Kind kind, GalleryNetworkInteractor *network = nullptr, QObject *parent = nullptr);
    // Over given built-in entries (tests).
    CatalogueListModel(Kind kind, QList<GPTRobot> robots, QList<GPTListApp> apps,
        GalleryNetworkInteractor *network, QObject *parent = nullptr);
    ~CatalogueListModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Starts the one fetch of the web templates; later calls do nothing.
    Q_INVOKABLE void load();
    [[nodiscard]] bool loading() const { return m_loading; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // Shows the built-in entries of the other kind; once load() was called the kind stays.
    void setKind(Kind kind);
    // The row as a robot (gallery apps converted) or as an app (robots converted).
    [[nodiscard]] GPTRobot robot(int row) const;
    [[nodiscard]] GPTListApp app(int row) const;

Q_SIGNALS:
    void loadingChanged();
    void kindChanged();
    void webTemplatesArrived(int count);

private:
    void addWebTemplates(const QList<GPTListApp> &apps);

    Kind m_kind;
    GalleryNetworkInteractor *m_network;
    QList<GPTRobot> m_robots; // Robots
    QList<GPTListApp> m_apps; // Gallery
    bool m_requested = false;
    bool m_loading = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillora
