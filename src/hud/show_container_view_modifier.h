#pragma once

#include "hud/container_configuration.h"
#include "hud/container_view.h"
#include "hud/presentation_binding.h"

#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QUuid>
#include <optional>

namespace quillora {

class ContainerManager;

// Ties a view's presence in a named container to a Boolean: turning it true shows the view
// (always animated), turning it false dismisses the view shown last (animated as `animated`
// says). The container writes false back when it removes the view by itself. Only changes
// act: a flag that is already true when the presenter is made shows nothing.
//
// In QML the flag is this object's isPresented; a host that keeps its own flag follows
// onIsPresentedChanged to see the container's write-back.
class ShowContainerViewModifier : public PresentationBinding, public QQmlParserStatus
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ContainerViewPresenter)
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString container READ container WRITE setContainer NOTIFY settingsChanged)
    Q_PROPERTY(QVariant view READ viewVariant WRITE setViewVariant NOTIFY settingsChanged)
    Q_PROPERTY(QVariantMap properties READ properties WRITE setProperties NOTIFY settingsChanged)
    Q_PROPERTY(QVariantMap configuration READ configurationMap WRITE setConfigurationMap NOTIFY
            settingsChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY settingsChanged)
    Q_PROPERTY(bool isPresented READ value WRITE setValue NOTIFY isPresentedChanged)
    Q_PROPERTY(QString viewId READ viewIdText NOTIFY viewIdChanged)

public:
    explicit ShowContainerViewModifier(QObject *parent = nullptr);
    ShowContainerViewModifier(QString container, ContainerView view,
        ContainerViewConfiguration configuration, bool isPresented, bool animated,
        ContainerManager *manager = nullptr, QObject *parent = nullptr);

    [[nodiscard]] QString container() const { return m_container; }
    void setContainer(const QString &container);
    [[nodiscard]] bool animated() const { return m_animated; }
    void setAnimated(bool animated);
    [[nodiscard]] std::optional<QUuid> identifiableViewID() const { return m_identifiableViewID; }

    void classBegin() override { }
    void componentComplete() override { m_ready = true; }

Q_SIGNALS:
    void settingsChanged();
    void viewIdChanged();
    void isPresentedChanged();

private:
    void presentedChanged(bool value);
    [[nodiscard]] QVariant viewVariant() const { return m_viewVariant; }
    void setViewVariant(const QVariant &view);
    [[nodiscard]] QVariantMap properties() const { return m_view.properties; }
    void setProperties(const QVariantMap &properties);
    [[nodiscard]] QVariantMap configurationMap() const { return m_configurationMap; }
    void setConfigurationMap(const QVariantMap &map);
    [[nodiscard]] QString viewIdText() const;

    QString m_container;
    ContainerView m_view;
    QVariant m_viewVariant;
    bool m_animated = true;
    ContainerViewConfiguration m_configuration;
    QVariantMap m_configurationMap;
    ContainerManager *m_manager;
    std::optional<QUuid> m_identifiableViewID;
    bool m_ready = true;
};

} // namespace quillora
