/*
 * Holds the state of a page stack, its sheet and its dimming layer. Each setter stores its value
 * before emitting the change signal, so a connected slot already reads the new state. All but the
 * dimming setter return early on an equal value, which keeps repeated assignments silent.
 */
#include "window/app_navigator.h"

namespace quillora {

void NavigatorSheetContent::setContent(QQmlComponent *content)
{
    if (m_content == content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
}

NavigatorSheetModel::NavigatorSheetModel(
    bool presented, NavigatorSheetContent *sheetContent, QObject *parent)
    : QObject(parent)
{
    setPresented(presented);
    setSheetContent(sheetContent);
}

void NavigatorSheetModel::setPresented(bool presented)
{
    if (m_presented == presented)
        return;
    m_presented = presented;
    Q_EMIT presentedChanged();
}

void NavigatorSheetModel::setSheetContent(NavigatorSheetContent *content)
{
    if (m_sheetContent == content)
        return;
    // The QPointer member does not own; the parent link ties the content's lifetime to this model.
    if (content)
        content->setParent(this);
    m_sheetContent = content;
    Q_EMIT sheetContentChanged();
}

AppNavigator::AppNavigator(QObject *parent)
    : QObject(parent)
    , m_sheetModel(new NavigatorSheetModel(this))
{
}

void AppNavigator::setPath(QList<Page> path)
{
    if (m_path == path)
        return;
    m_path = std::move(path);
    Q_EMIT pathChanged();
}

void AppNavigator::setShowSheetModel(NavigatorSheetModel *model)
{
    if (m_sheetModel == model)
        return;
    if (model)
        model->setParent(this);
    m_sheetModel = model;
    Q_EMIT showSheetModelChanged();
}

void AppNavigator::setShowDimmingViewAction(DimmingViewAction action)
{
    // Two std::function objects cannot be compared, so every call emits, even for an unchanged
    // action.
    m_dimming = std::move(action);
    Q_EMIT showDimmingViewActionChanged();
}

} // namespace quillora
