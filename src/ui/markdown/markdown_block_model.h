#pragma once

#include "chat/markdown_content.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// The blocks of one message for a view that makes one delegate per block. A new content is
// compared with the last one: blocks held in the same shared segments are skipped by pointer,
// the rest block by block, and only changed blocks are announced (dataChanged, rowsInserted,
// rowsRemoved), so a streaming answer never resets the view and finished blocks keep their
// delegates.
class MarkdownBlockModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        quillora::MarkdownContent content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY contentChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        LevelRole,
        HtmlRole,
        CodeRole,
        LanguageRole,
        SourceRole,
    };
    Q_ENUM(Role)

    explicit MarkdownBlockModel(QObject *parent = nullptr);

    [[nodiscard]] const MarkdownContent &content() const { return m_content; }
    void setContent(const MarkdownContent &content);
    [[nodiscard]] QString text() const { return m_text; }
    // Parses the text and shows it as content.
    void setText(const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contentChanged();

private:
    void apply(const MarkdownContent &content);

    MarkdownContent m_content;
    qsizetype m_rows = 0; // apart from the content, so rows change only inside their signals
    QString m_text;
};

} // namespace quillora
