#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace quillora {

// Why a store operation did not do what it was asked. Every operation returns one of these
// instead of dropping the failure, so the caller can tell the user.
struct StoreError
{
    enum class Kind {
        NoInput, // the caller passed no record
        NotFound, // the identifier leads to no stored object of the expected kind
        Database, // SQLite refused the change or the read; nothing was written
        Unavailable // the store could not be opened at all
    };

    Kind kind = Kind::Database;
    QString message;
    int code = 0; // SQLite's result code for Database errors

    [[nodiscard]] bool operator==(const StoreError &other) const = default;
};

// A value or the reason there is none (std::expected is not in C++20).
template<class T> class [[nodiscard]] StoreResult
{
public:
    StoreResult(T value)
        : m_state(std::move(value))
    {
    }
    StoreResult(StoreError error)
        : m_state(std::move(error))
    {
    }

    [[nodiscard]] bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] const T &value() const & { return std::get<0>(m_state); }
    [[nodiscard]] T &value() & { return std::get<0>(m_state); }
    [[nodiscard]] T &&value() && { return std::get<0>(std::move(m_state)); }
    [[nodiscard]] const T *operator->() const { return &std::get<0>(m_state); }
    [[nodiscard]] const T &operator*() const & { return std::get<0>(m_state); }

    [[nodiscard]] const StoreError &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, StoreError> m_state;
};

template<> class [[nodiscard]] StoreResult<void>
{
public:
    StoreResult() = default;
    StoreResult(StoreError error)
        : m_error(std::move(error))
    {
    }

    [[nodiscard]] bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const StoreError &error() const { return *m_error; }

private:
    std::optional<StoreError> m_error;
};

} // namespace quillora
