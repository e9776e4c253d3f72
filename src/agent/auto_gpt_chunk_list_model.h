#pragma once

#include "agent/auto_gpt_chunk.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// The agent's steps as the screen lists them; rows are only ever appended. An absent text
// reads as undefined, so the screen can tell it from the empty text.
class AutoGPTChunkListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the steps of an AutoGPT")

public:
    enum Role {
        ThoughtRole = Qt::UserRole + 1,
        ActionRole,
        ActionInputRole,
        ObservationRole,
        FinalAnswerRole,
        ErrorRole,
        IdentityRole,
        // The step ends the run: a final answer or an error.
        EndsRunRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<AutoGPTChunk> &chunks() const { return m_chunks; }
    void append(AutoGPTChunk chunk);

private:
    QList<AutoGPTChunk> m_chunks;
};

} // namespace quillora
