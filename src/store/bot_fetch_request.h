#pragma once

#include <QtGlobal>

namespace quillora {

// Which bots one list shows, newest first. Made by CoreDataStack::botFetchRequest().
struct BotFetchRequest
{
    enum class Predicate {
        NotTemplate, // the conversations (favourites included)
        Template, // the templates
        StarredBot, // favourites that are not templates
        InGroup // the bots of one group
    };

    Predicate predicate = Predicate::NotTemplate;
    qint64 groupRow = 0;

    [[nodiscard]] bool operator==(const BotFetchRequest &other) const = default;
};

} // namespace quillora
