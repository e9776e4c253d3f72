/*
 * Presents the agent's steps to QML as a flat list that grows at its end. data() maps each role to
 * one text of the step or to a value derived from it, and append() announces a row around the
 * actual insertion so that attached views stay in step.
 */
#include "agent/auto_gpt_chunk_list_model.h"

namespace quillora {

namespace {

QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

int AutoGPTChunkListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_chunks.size());
}

QVariant AutoGPTChunkListModel::data(const QModelIndex &index, int role) const
{
    // Rejects stale or foreign indexes before at(), which requires a row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AutoGPTChunk &chunk = m_chunks.at(index.row());
    switch (role) {
    case ThoughtRole:
        return optionalText(chunk.thought);
    case ActionRole:
        return optionalText(chunk.action);
    case ActionInputRole:
        return optionalText(chunk.action_input);
    case ObservationRole:
        return optionalText(chunk.observation);
    case FinalAnswerRole:
        return optionalText(chunk.final_answer);
    case ErrorRole:
        return optionalText(chunk.error);
    case IdentityRole:
        return chunk.id();
    case EndsRunRole:
        return chunk.final_answer.has_value() || chunk.error.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> AutoGPTChunkListModel::roleNames() const
{
    return {
        {ThoughtRole, "thought"},
        {ActionRole, "action"},
        {ActionInputRole, "actionInput"},
        {ObservationRole, "observation"},
        {FinalAnswerRole, "finalAnswer"},
        {ErrorRole, "error"},
        {IdentityRole, "identity"},
        {EndsRunRole, "endsRun"},
    };
}

void AutoGPTChunkListModel::append(AutoGPTChunk chunk)
{
    const int row = int(m_chunks.size());
    // The new row number equals the old size: with 3 steps, row 3 is announced. The list may
    // change only between the begin and end calls.
    beginInsertRows({}, row, row);
    m_chunks.append(std::move(chunk));
    endInsertRows();
}

} // namespace quillora
