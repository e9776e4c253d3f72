/*
 * Holds the state of the application's single sheet: a model says whether it is presented and what
 * it shows. VelitraGlobalKeys owns the current model, and presenting or resetting stores a fresh
 * one through setShowSheetModel instead of editing the old. Listeners therefore follow
 * showSheetModelChanged to learn of a new sheet, and replaced models are kept briefly before they
 * are deleted.
 */
#include "hud/sheet_model.h"

#include <QCoreApplication>
#include <QUuid>

namespace quillora {

static QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

ShowSheetModelContent::ShowSheetModelContent(QObject *parent)
    : QObject(parent)
    , m_id(newUuidText())
{
}

ShowSheetModelContent::ShowSheetModelContent(QUrl source, QVariantMap properties, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_properties(std::move(properties))
    , m_id(newUuidText())
{
}

ShowSheetModelContent::ShowSheetModelContent(
    QQmlComponent *component, QVariantMap properties, QObject *parent)
    : QObject(parent)
    , m_component(component)
    , m_properties(std::move(properties))
    , m_id(newUuidText())
{
}

void ShowSheetModelContent::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT contentChanged();
}

void ShowSheetModelContent::setComponent(QQmlComponent *component)
{
    if (m_component == component)
        return;
    m_component = component;
    Q_EMIT contentChanged();
}

// Unlike the other setters this one does not compare, so storing an equal map signals too.
void ShowSheetModelContent::setProperties(const QVariantMap &properties)
{
    m_properties = properties;
    Q_EMIT contentChanged();
}

ShowSheetModel::ShowSheetModel(QObject *parent)
    : QObject(parent)
    , m_containID(newUuidText())
{
}

ShowSheetModel::ShowSheetModel(bool presented, ShowSheetModelContent *sheetContent, QObject *parent)
    : ShowSheetModel(parent)
{
    setPresented(presented);
    setSheetContent(sheetContent);
}

void ShowSheetModel::setPresented(bool presented)
{
    if (m_presented == presented)
        return;
    m_presented = presented;
    Q_EMIT presentedChanged();
}

void ShowSheetModel::setSheetContent(ShowSheetModelContent *content)
{
    if (m_sheetContent == content)
        return;
    // Adopts only content without a parent; content that has one stays with its owner, and the
    // guarded pointer turns null if that owner deletes it.
    if (content && !content->parent())
        content->setParent(this);
    m_sheetContent = content;
    Q_EMIT sheetContentChanged();
}

void ShowSheetModel::setPreviousContainID(std::optional<QString> id)
{
    if (m_previousContainID == id)
        return;
    m_previousContainID = std::move(id);
    Q_EMIT previousContainIDChanged();
}

VelitraGlobalKeys::VelitraGlobalKeys()
{
    // Goes through the setter so that there is a model to read from the start.
    setShowSheetModel(new ShowSheetModel(false, nullptr));
}

VelitraGlobalKeys &VelitraGlobalKeys::shared()
{
    static VelitraGlobalKeys *instance = [] {
        auto *keys = new VelitraGlobalKeys;
        if (auto *app = QCoreApplication::instance(); app && keys->thread() != app->thread())
            keys->moveToThread(app->thread());
        return keys;
    }();
    return *instance;
}

VelitraGlobalKeys *VelitraGlobalKeys::create(QQmlEngine *, QJSEngine *)
{
    auto *keys = &shared();
    QJSEngine::setObjectOwnership(keys, QJSEngine::CppOwnership);
    return keys;
}

void VelitraGlobalKeys::setShowSheetModel(ShowSheetModel *model)
{
    // Null is ignored, so closing takes a model that is not presented. Storing the current model
    // again must not retire it while it is in use.
    if (!model || model == m_showSheetModel)
        return;
    // Has to come before setParent, because a parent and child must share a thread. Qt moves an
    // object only from the thread it lives in and only if it has no parent; its adopted content
    // moves along.
    if (model->thread() != thread())
        model->moveToThread(thread());
    model->setParent(this);
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    if (m_showSheetModel)
        m_retired.append(m_showSheetModel);
    // Two replaced models are enough for a sheet that is still closing.
    while (m_retired.size() > 2) {
        // After A, B and C have been replaced in turn, A is deleted and B and C stay. The entry
        // may already be null if its model was deleted elsewhere.
        if (auto old = m_retired.takeFirst())
            old->deleteLater();
    }
    m_showSheetModel = model;
    Q_EMIT showSheetModelChanged();
}

void VelitraGlobalKeys::resetSheetModel()
{
    setShowSheetModel(new ShowSheetModel(false, nullptr));
}

void VelitraGlobalKeys::dismissSheet()
{
    // Queued even when called on the GUI thread, so a handler inside the sheet finishes before its
    // model is replaced.
    QMetaObject::invokeMethod(
        this, [this] { resetSheetModel(); }, Qt::QueuedConnection);
}

void VelitraGlobalKeys::presentSheet(const QUrl &source, const QVariantMap &properties)
{
    setShowSheetModel(new ShowSheetModel(true, new ShowSheetModelContent(source, properties)));
}

void VelitraGlobalKeys::presentSheetComponent(
    QQmlComponent *component, const QVariantMap &properties)
{
    setShowSheetModel(new ShowSheetModel(true, new ShowSheetModelContent(component, properties)));
}

} // namespace quillora
