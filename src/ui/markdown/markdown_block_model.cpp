#include "ui/markdown/markdown_block_model.h"

namespace quillora {

MarkdownBlockModel::MarkdownBlockModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MarkdownBlockModel::setContent(const MarkdownContent &content)
{
    m_text.clear();
    apply(content);
}

void MarkdownBlockModel::setText(const QString &text)
{
    m_text = text;
    apply(MarkdownContent::parse(text));
}

void MarkdownBlockModel::apply(const MarkdownContent &content)
{
    const qsizetype oldCount = m_rows;
    const qsizetype newCount = content.blockCount();

    // Blocks in segments both contents share are the same blocks; only the rest is compared.
    qsizetype first = 0;
    const auto &oldSegments = m_content.segments();
    const auto &newSegments = content.segments();
    for (qsizetype i = 0; i < oldSegments.size() && i < newSegments.size(); ++i) {
        if (oldSegments.at(i) != newSegments.at(i))
            break;
        first += oldSegments.at(i)->size();
    }

    QList<qsizetype> changed;
    const qsizetype common = std::min(oldCount, newCount);
    for (qsizetype i = first; i < common; ++i) {
        if (!(m_content.block(i) == content.block(i)))
            changed.append(i);
    }

    // The rows that stay show their new data before rows come, and their old data until rows
    // have gone, so no row changes inside an insertion or removal.
    if (newCount < oldCount) {
        beginRemoveRows({}, int(newCount), int(oldCount - 1));
        m_rows = newCount;
        endRemoveRows();
    }
    m_content = content;
    // Neighbouring changed rows are announced as one range.
    for (qsizetype i = 0; i < changed.size();) {
        qsizetype j = i;
        while (j + 1 < changed.size() && changed.at(j + 1) == changed.at(j) + 1)
            ++j;
        emit dataChanged(index(int(changed.at(i))), index(int(changed.at(j))));
        i = j + 1;
    }
    if (newCount > oldCount) {
        beginInsertRows({}, int(oldCount), int(newCount - 1));
        m_rows = newCount;
        endInsertRows();
    }
    emit contentChanged();
}

int MarkdownBlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows);
}

QVariant MarkdownBlockModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MarkdownBlock &block = m_content.block(index.row());
    switch (role) {
    case KindRole:
        return QVariant::fromValue(block.kind);
    case LevelRole:
        return block.level;
    case Qt::DisplayRole:
    case HtmlRole:
        return block.html;
    case CodeRole:
        return block.code;
    case LanguageRole:
        return block.language;
    case SourceRole:
        return block.source;
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return {{KindRole, "kind"}, {LevelRole, "level"}, {HtmlRole, "html"}, {CodeRole, "code"},
        {LanguageRole, "language"}, {SourceRole, "source"}};
}

} // namespace quillora
