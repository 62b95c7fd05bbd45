// One result type for the board, the host and the campaign: a value, or the
// error that says in one line why there is none.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace pc {

// Why something could not be done: one line, as a user reads it.
struct Error {
    std::string message;
};

// A value, or the error that says why there is none.
template <typename T>
class ErrorOr {
public:
    ErrorOr(T value)
        : m_value(std::move(value))
    {
    }
    // From anything a T is made of (a fault of one class for a Fault).
    template <typename U>
    requires(std::is_constructible_v<T, U const&> && !std::is_same_v<U, T> && !std::is_same_v<U, Error>)
        ErrorOr(U const& value)
        : m_value(T(value))
    {
    }
    ErrorOr(Error error)
        : m_error(std::move(error))
    {
    }
    bool has_value() const { return m_value.has_value(); }
    explicit operator bool() const { return has_value(); }
    T const& value() const { return *m_value; }
    T& value() { return *m_value; }
    T const& operator*() const { return *m_value; }
    T const* operator->() const { return &*m_value; }
    std::string const& error() const { return m_error.message; }

private:
    std::optional<T> m_value;
    Error m_error;
};

// Nothing, or the error.
template <>
class ErrorOr<void> {
public:
    ErrorOr() = default;
    ErrorOr(Error error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }
    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    std::string const& error() const { return m_error.message; }

private:
    Error m_error;
    bool m_failed = false;
};

} // namespace pc
