#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quillora {

// The process's one request to show the share sheet, observed by the main window. Giving it
// content asks for the sheet; whoever shows the sheet clears the flag.
class InkarelGlobalKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shouldShowShareSheet READ shouldShowShareSheet WRITE setShouldShowShareSheet
            NOTIFY shouldShowShareSheetChanged)
    Q_PROPERTY(QVariant shareSheetContent READ shareSheetContent WRITE setShareSheetContent NOTIFY
            shareSheetContentChanged)

public:
    static InkarelGlobalKeys &shared();
    static InkarelGlobalKeys *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool shouldShowShareSheet() const { return m_shouldShowShareSheet; }
    void setShouldShowShareSheet(bool show);
    [[nodiscard]] QVariant shareSheetContent() const { return m_shareSheetContent; }
    // Content turns the flag on; an empty value leaves it as it is.
    void setShareSheetContent(const QVariant &content);

signals:
    void shouldShowShareSheetChanged();
    void shareSheetContentChanged();

private:
    InkarelGlobalKeys() = default;

    bool m_shouldShowShareSheet = false;
    QVariant m_shareSheetContent;
};

} // namespace quillora
