#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace quillora {

// What a sheet shows: a QML file or a component, with initial properties.
class ShowSheetModelContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY contentChanged)
    Q_PROPERTY(QQmlComponent *component READ component WRITE setComponent NOTIFY contentChanged)
    Q_PROPERTY(QVariantMap properties READ properties WRITE setProperties NOTIFY contentChanged)
    Q_PROPERTY(QString id READ id CONSTANT)

public:
    explicit ShowSheetModelContent(QObject *parent = nullptr);
    ShowSheetModelContent(QUrl source, QVariantMap properties, QObject *parent = nullptr);
    explicit ShowSheetModelContent(
        QQmlComponent *component, QVariantMap properties = {}, QObject *parent = nullptr);

    [[nodiscard]] QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    [[nodiscard]] QQmlComponent *component() const { return m_component; }
    void setComponent(QQmlComponent *component);
    [[nodiscard]] QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap &properties);
    [[nodiscard]] QString id() const { return m_id; }

Q_SIGNALS:
    void contentChanged();

private:
    QUrl m_source;
    QPointer<QQmlComponent> m_component;
    QVariantMap m_properties;
    QString m_id;
};

// One presentation of the application's sheet. Its containID names the sheet's own HUD
// container and is new for every model, so two models never share a container.
class ShowSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)
    Q_PROPERTY(quillora::ShowSheetModelContent *sheetContent READ sheetContent WRITE setSheetContent
            NOTIFY sheetContentChanged)
    Q_PROPERTY(QString containID READ containID CONSTANT)
    Q_PROPERTY(QString previousContainID READ previousContainIDText WRITE setPreviousContainIDText
            NOTIFY previousContainIDChanged)

public:
    explicit ShowSheetModel(QObject *parent = nullptr);
    // Takes ownership of sheetContent.
    ShowSheetModel(bool presented, ShowSheetModelContent *sheetContent, QObject *parent = nullptr);

    [[nodiscard]] bool presented() const { return m_presented; }
    void setPresented(bool presented);
    [[nodiscard]] ShowSheetModelContent *sheetContent() const { return m_sheetContent; }
    void setSheetContent(ShowSheetModelContent *content);
    [[nodiscard]] QString containID() const { return m_containID; }
    [[nodiscard]] std::optional<QString> previousContainID() const { return m_previousContainID; }
    void setPreviousContainID(std::optional<QString> id);

Q_SIGNALS:
    void presentedChanged();
    void sheetContentChanged();
    void previousContainIDChanged();

private:
    [[nodiscard]] QString previousContainIDText() const
    {
        return m_previousContainID.value_or(QString());
    }
    void setPreviousContainIDText(const QString &id) { setPreviousContainID(id); }

    bool m_presented = false;
    QPointer<ShowSheetModelContent> m_sheetContent;
    QString m_containID;
    std::optional<QString> m_previousContainID;
};

// The application's one sheet: any part of the program presents a view over the main window
// by storing a new model in showSheetModel (GUI thread); the main window presents it.
class VelitraGlobalKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quillora::ShowSheetModel *showSheetModel READ showSheetModel WRITE setShowSheetModel
            NOTIFY showSheetModelChanged)

public:
    static VelitraGlobalKeys &shared();
    static VelitraGlobalKeys *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] ShowSheetModel *showSheetModel() const { return m_showSheetModel; }
    // Takes ownership. The replaced model stays alive a little, so the closing sheet can still
    // finish with it.
    void setShowSheetModel(ShowSheetModel *model);

    // Stores a model that is not presented and has no content (closes the sheet). GUI thread.
    Q_INVOKABLE void resetSheetModel();
    // Callable from any thread; the reset happens later on the GUI thread.
    Q_INVOKABLE void dismissSheet();
    Q_INVOKABLE void closeSheet() { dismissSheet(); }

    // For QML and C++ callers: a presented model of the given content.
    Q_INVOKABLE void presentSheet(const QUrl &source, const QVariantMap &properties = {});
    Q_INVOKABLE void presentSheetComponent(
        QQmlComponent *component, const QVariantMap &properties = {});

Q_SIGNALS:
    void showSheetModelChanged();

private:
    VelitraGlobalKeys();
    QPointer<ShowSheetModel> m_showSheetModel;
    QList<QPointer<ShowSheetModel>> m_retired;
};

} // namespace quillora
