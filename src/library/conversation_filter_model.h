#pragma once

#include "store/bot_list_model.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace quillora {

// The rows of a live bot list that a keyword search keeps, in the list's order. The search
// text is split at white space; a bot passes when each keyword, upper-cased with the full
// mapping ("ß" is "SS"), occurs in its title, its request text or one of its exchanges.
// Those texts are read from the store in one statement the first time a search needs them and
// kept per bot and revision; later only bots whose revision changed are read again. Rows
// follow the list one by one (insert, remove, move, change), so a view animates them.
class ConversationFilterModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillora::BotListModel *sourceModel READ sourceModel WRITE setSourceModel NOTIFY
            sourceModelChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(qsizetype textsRead READ textsRead NOTIFY textsReadChanged)

public:
    explicit ConversationFilterModel(QObject *parent = nullptr);

    [[nodiscard]] BotListModel *sourceModel() const { return m_source; }
    // Also gives the list's cards their model ids from the bots module's cache.
    void setSourceModel(BotListModel *source);
    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] Q_INVOKABLE QString idAt(int row) const;
    [[nodiscard]] Q_INVOKABLE int indexOfId(const QString &id) const;
    [[nodiscard]] int sourceRow(int row) const { return m_rows.at(row); }

    // Reads the texts a search needs ahead (when the search field takes the focus), a few
    // bots each turn of the event loop, so the first keystroke finds them kept. Not before:
    // the texts of a long list cost more memory than an idle window should hold.
    // Rows the list gains from then on (the rest of a long list) are read ahead as they come.
    Q_INVOKABLE void prepareSearch();

    // The keywords of a search text, as typed.
    [[nodiscard]] static QStringList keywords(const QString &text);
    // How many bots' texts have been read from the list so far.
    [[nodiscard]] qsizetype textsRead() const { return m_textsRead; }

Q_SIGNALS:
    void sourceModelChanged();
    void searchTextChanged();
    void countChanged();
    void textsReadChanged();

private:
    struct Texts
    {
        BotRevision revision;
        QString upper; // the searched fields upper-cased, joined by a line break
    };
    // The texts kept per bot, with how often each character occurs in all of them: a keyword
    // is looked for at its rarest character, so a miss costs one vectorised pass per text.
    class KeptTexts
    {
    public:
        [[nodiscard]] const Texts *find(const WrappedID &id) const;
        void insert(const WrappedID &id, Texts texts);
        void remove(const WrappedID &id);
        void clear();
        void keepOnly(const QSet<WrappedID> &ids);
        [[nodiscard]] qsizetype size() const { return m_texts.size(); }
        // Whether the text (one of the kept ones) holds the upper-cased keyword.
        [[nodiscard]] bool holds(QStringView text, QStringView keyword) const;

    private:
        void tally(const QString &text, int sign);

        QHash<WrappedID, Texts> m_texts;
        // Made with the first kept text: a list nobody searches keeps none.
        std::vector<quint32> m_counts;
    };

    [[nodiscard]] bool searching() const { return !m_keywords.isEmpty(); }
    void prepareStep();
    // Reads the texts of the rows whose revision is not the one kept, all in one go.
    void refreshTexts(const QList<int> &sourceRows);
    [[nodiscard]] bool accepts(int sourceRow) const;
    // The source rows that pass, out of the given ascending ones.
    [[nodiscard]] QList<int> passing(const QList<int> &sourceRows);
    [[nodiscard]] QList<int> allSourceRows() const;
    // Shows exactly these source rows, removing and inserting the difference.
    void showRows(const QList<int> &rows);
    void rebuild();

    void sourceRowsInserted(int first, int last);
    void sourceRowsAboutToBeRemoved(int first, int last);
    void sourceRowsRemoved(int first, int last);
    void sourceRowsAboutToBeMoved(int first, int last, int destination);
    void sourceRowsMoved();
    void sourceDataChanged(
        const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QPointer<BotListModel> m_source;
    QString m_searchText;
    QStringList m_keywords; // upper-cased
    QList<int> m_rows; // ascending source rows
    KeptTexts m_texts;
    qsizetype m_textsRead = 0;
    // Between a source's about-to and done signals: what changes then.
    QList<int> m_pendingRows;
    bool m_pendingProxyChange = false;
    int m_prepareFrom = -1; // the next source row to read ahead; none while not preparing
    bool m_readAhead = false; // asked for: rows the list gains later are read ahead too
};

} // namespace quillora
