#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quillora {

class GalleryAppsCache;
struct GalleryEntry;

// The gallery's grid: the process-wide list of apps narrowed by the search text, in list order.
// Making one is the gallery coming into view: the list shows at once and the web templates are
// fetched unless a fetch has finished before.
class GalleryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The whole list, whatever the search keeps.
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum Role {
        AppIdRole = Qt::UserRole + 1,
        NameRole,
        DescriptionRole,
        HasDescriptionRole,
        PromptRole,
        HasPromptRole,
        IconRole,
        ColorRole,
    };
    Q_ENUM(Role)

    explicit GalleryModel(QObject *parent = nullptr);
    explicit GalleryModel(GalleryAppsCache *cache, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] int totalCount() const;
    [[nodiscard]] bool loading() const;

    // Fetches the web templates again; the list stays until they arrive.
    Q_INVOKABLE void refresh();
    // The app as a new, unsaved chat bot in the detail column; an app without a prompt does
    // nothing.
    Q_INVOKABLE void open(int row);

    // The rows of the entries that the search text keeps (every row for a text of only white
    // space).
    [[nodiscard]] static QList<int> filter(
        const QList<GalleryEntry> &entries, const QString &searchText);

Q_SIGNALS:
    void searchTextChanged();
    void countChanged();
    void totalCountChanged();
    void loadingChanged();

private:
    void refilter();

    QPointer<GalleryAppsCache> m_cache;
    QString m_searchText;
    QList<int> m_rows;
};

} // namespace quillora
