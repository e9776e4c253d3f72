/*
 * Backs one process-wide share request, reached alike from C++ and QML, whose setters store first
 * and signal afterwards.
 */
#include "markdown/inkarel_global_keys.h"

#include <QQmlEngine>

namespace quillora {

InkarelGlobalKeys &InkarelGlobalKeys::shared()
{
    static InkarelGlobalKeys keys;
    return keys;
}

InkarelGlobalKeys *InkarelGlobalKeys::create(QQmlEngine *, QJSEngine *)
{
    // The process keeps the one instance; QML must not delete it.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void InkarelGlobalKeys::setShouldShowShareSheet(bool show)
{
    // Setting true again while still true emits nothing.
    if (m_shouldShowShareSheet == show)
        return;
    m_shouldShowShareSheet = show;
    emit shouldShowShareSheetChanged();
}

void InkarelGlobalKeys::setShareSheetContent(const QVariant &content)
{
    m_shareSheetContent = content;
    emit shareSheetContentChanged();
    // Runs last, so handlers of the flag's signal already read the new content.
    if (m_shareSheetContent.isValid() && !m_shareSheetContent.isNull())
        setShouldShowShareSheet(true);
}

} // namespace quillora
