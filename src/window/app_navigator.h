#pragma once

#include "window/page.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QSizeF>
#include <functional>

namespace quillora {

// What a navigator's sheet shows: a component that builds the view.
class NavigatorSheetContent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlComponent *content READ content WRITE setContent NOTIFY contentChanged)

public:
    explicit NavigatorSheetContent(QQmlComponent *content = nullptr, QObject *parent = nullptr)
        : QObject(parent)
        , m_content(content)
    {
    }

    [[nodiscard]] QQmlComponent *content() const { return m_content; }
    void setContent(QQmlComponent *content);

Q_SIGNALS:
    void contentChanged();

private:
    QPointer<QQmlComponent> m_content;
};

// A navigator's sheet: whether it is presented and what it shows. Not the HUD's sheet model,
// which presents the application's sheets.
class NavigatorSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)
    Q_PROPERTY(quillora::NavigatorSheetContent *sheetContent READ sheetContent WRITE setSheetContent
            NOTIFY sheetContentChanged)

public:
    explicit NavigatorSheetModel(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    // Takes ownership of sheetContent.
    NavigatorSheetModel(
        bool presented, NavigatorSheetContent *sheetContent, QObject *parent = nullptr);

    [[nodiscard]] bool presented() const { return m_presented; }
    void setPresented(bool presented);
    [[nodiscard]] NavigatorSheetContent *sheetContent() const { return m_sheetContent; }
    void setSheetContent(NavigatorSheetContent *content);

Q_SIGNALS:
    void presentedChanged();
    void sheetContentChanged();

private:
    bool m_presented = false;
    QPointer<NavigatorSheetContent> m_sheetContent;
};

// A stack of pages with a sheet and a dimming layer. The window navigates through its
// selection state instead; this is kept for screens that want a stack of their own.
class AppNavigator : public QObject
{
    Q_OBJECT

public:
    explicit AppNavigator(QObject *parent = nullptr);

    [[nodiscard]] const QList<Page> &path() const { return m_path; }
    void setPath(QList<Page> path);
    [[nodiscard]] NavigatorSheetModel *showSheetModel() const { return m_sheetModel; }
    // Takes ownership.
    void setShowSheetModel(NavigatorSheetModel *model);
    // Builds the dimming layer for the size of the enclosing view.
    using DimmingViewAction = std::function<QQmlComponent *(QSizeF)>;
    [[nodiscard]] const DimmingViewAction &showDimmingViewAction() const { return m_dimming; }
    void setShowDimmingViewAction(DimmingViewAction action);

Q_SIGNALS:
    void pathChanged();
    void showSheetModelChanged();
    void showDimmingViewActionChanged();

private:
    QList<Page> m_path;
    QPointer<NavigatorSheetModel> m_sheetModel;
    DimmingViewAction m_dimming;
};

} // namespace quillora
