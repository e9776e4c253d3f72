/*
 * Keeps an editable list of phrases and presents it to QML views as a flat list model. Edits
 * arrive with a phrase's id, which rowOf turns into the current row; setTitle and setContent share
 * setField. Each change is wrapped in the matching model signals, and countChanged follows once
 * the list has its new size.
 */
#include "screens/phrase_list_model.h"

namespace quillora {

PhraseListModel::PhraseListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int PhraseListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_words.size());
}

QVariant PhraseListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UserCommonWord &word = m_words.at(index.row());
    switch (role) {
    case IdRole:
        return QVariant::fromValue(word.id);
    case Qt::DisplayRole:
    case DisplayNameRole:
        return word.displayName;
    case ContentRole:
        return word.content;
    case TimestampRole:
        return word.timestamp;
    default:
        return {};
    }
}

QHash<int, QByteArray> PhraseListModel::roleNames() const
{
    return {{IdRole, "wordId"}, {DisplayNameRole, "displayName"}, {ContentRole, "content"},
        {TimestampRole, "timestamp"}};
}

void PhraseListModel::setWords(QList<UserCommonWord> words)
{
    // The old size is needed after the move: swapping three phrases for three others resets the
    // views but emits no countChanged.
    const qsizetype before = m_words.size();
    beginResetModel();
    m_words = std::move(words);
    endResetModel();
    if (before != m_words.size())
        emit countChanged();
}

void PhraseListModel::setPlainWords(const QVariantList &words)
{
    QList<UserCommonWord> plain;
    // Read once, so the whole batch carries the same time stamp. Missing keys become empty texts.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QVariant &item : words) {
        const QVariantMap w = item.toMap();
        plain.append(UserCommonWord {WrappedID::makeUuid(),
            w.value(QStringLiteral("displayName")).toString(),
            w.value(QStringLiteral("content")).toString(), now});
    }
    setWords(std::move(plain));
}

void PhraseListModel::add()
{
    const int row = int(m_words.size());
    // Views must hear of the insertion before the list grows. With three phrases the new one takes
    // row 3.
    beginInsertRows({}, row, row);
    m_words.append(UserCommonWord {WrappedID::makeUuid(), {}, {}, QDateTime::currentDateTime()});
    endInsertRows();
    emit countChanged();
}

void PhraseListModel::setTitle(const QVariant &id, const QString &text)
{
    setField(id, &UserCommonWord::displayName, text, DisplayNameRole);
}

void PhraseListModel::setContent(const QVariant &id, const QString &text)
{
    setField(id, &UserCommonWord::content, text, ContentRole);
}

void PhraseListModel::remove(const QVariant &id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    // The row must still exist when the removal is announced, so removeAt comes after this call.
    beginRemoveRows({}, row, row);
    m_words.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

int PhraseListModel::rowOf(const QVariant &id) const
{
    // QML can pass any value; one that is no id finds no row, and the callers then do nothing.
    if (!id.canConvert<WrappedID>())
        return -1;
    const WrappedID wanted = id.value<WrappedID>();
    for (int i = 0; i < m_words.size(); ++i)
        if (m_words.at(i).id == wanted)
            return i;
    return -1;
}

// The member pointer selects which text to change, so both setters share the lookup and the
// notification.
void PhraseListModel::setField(
    const QVariant &id, QString UserCommonWord::*field, const QString &text, int role)
{
    const int row = rowOf(id);
    // Writing the same text again emits nothing, so a view that echoes its text back starts no
    // further round of updates.
    if (row < 0 || m_words.at(row).*field == text)
        return;
    m_words[row].*field = text;
    const QModelIndex at = index(row);
    // Display names are served under two roles in data(), so both are reported as changed.
    emit dataChanged(
        at, at, role == DisplayNameRole ? QList<int> {role, Qt::DisplayRole} : QList<int> {role});
}

} // namespace quillora
