#pragma once

#include "foundation/account_localized.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

namespace quillora::test {

// The account texts' table with entries of the test's choosing, installed while it lives: a
// text looked up through the table shows the entry, one that bypasses it shows its key.
class AccountTableTranslator : public QTranslator
{
public:
    explicit AccountTableTranslator(QHash<QString, QString> entries)
        : m_entries(std::move(entries))
    {
        QCoreApplication::installTranslator(this);
    }
    ~AccountTableTranslator() override { QCoreApplication::removeTranslator(this); }

    QString translate(
        const char *context, const char *source, const char * = nullptr, int = -1) const override
    {
        if (qstrcmp(context, kAccountTextContext) != 0)
            return {};
        return m_entries.value(QString::fromUtf8(source));
    }
    [[nodiscard]] bool isEmpty() const override { return false; }

private:
    QHash<QString, QString> m_entries;
};

} // namespace quillora::test
