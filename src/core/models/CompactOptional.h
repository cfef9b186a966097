#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace tavril {

// How a value type marks its own absence: the null state it already has.
template <typename T>
struct NullMeansAbsent;

// A null string is absent. A present text is never null: an empty one is kept as a non-null empty string, so
// absent and empty stay apart, as the stored files tell them apart.
template <>
struct NullMeansAbsent<QString> {
    static QString present(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }
    static QString present(QString&& text) { return text.isNull() ? QStringLiteral("") : std::move(text); }
};

// A null date is absent. Every date the application stores is valid, so none is lost to this.
template <>
struct NullMeansAbsent<QDateTime> {
    static QDateTime present(const QDateTime& date) { return date; }
};

template <typename T>
class CompactOptional;

namespace detail {
// What std::optional<T> takes as a value: anything a T is made from, but not an optional itself.
template <typename U, typename T>
concept ValueSource =
    std::is_constructible_v<T, U> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional<T>> &&
    !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
    !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> && !std::is_same_v<std::remove_cvref_t<U>, T>;
} // namespace detail

// An optional value held in the space of the value alone, its null state standing for absent.
// std::optional spends a flag and its padding on top of the value; a history holds a dozen optional texts
// and dates in every entry and its task snapshot, tens of thousands of times. Reads like std::optional.
template <typename T>
class CompactOptional {
public:
    CompactOptional() noexcept = default;
    CompactOptional(std::nullopt_t) noexcept {}
    CompactOptional(const T& value)
        : m_value(NullMeansAbsent<T>::present(value)) {}
    CompactOptional(T&& value)
        : m_value(NullMeansAbsent<T>::present(std::move(value))) {}
    template <detail::ValueSource<T> U>
    explicit(!std::is_convertible_v<U, T>) CompactOptional(U&& value)
        : CompactOptional(T(std::forward<U>(value))) {}
    CompactOptional(const std::optional<T>& value)
        : CompactOptional(value ? CompactOptional(*value) : CompactOptional()) {}
    CompactOptional(std::optional<T>&& value)
        : CompactOptional(value ? CompactOptional(std::move(*value)) : CompactOptional()) {}

    bool has_value() const noexcept { return !m_value.isNull(); }
    explicit operator bool() const noexcept { return has_value(); }

    // No writable access: writing a null value through it would make the value absent unseen.
    const T& operator*() const& noexcept { return m_value; }
    const T* operator->() const noexcept { return &m_value; }

    const T& value() const& {
        if (!has_value()) {
            throw std::bad_optional_access();
        }
        return m_value;
    }
    template <typename U>
    T value_or(U&& fallback) const& {
        return has_value() ? m_value : T(std::forward<U>(fallback));
    }

    void reset() noexcept { m_value = T(); }

    operator std::optional<T>() const { return has_value() ? std::optional<T>(m_value) : std::nullopt; }

    // QString alone counts the null and the empty string equal; here they differ, as absent and empty do.
    friend bool operator==(const CompactOptional& a, const CompactOptional& b) {
        return a.has_value() == b.has_value() && a.m_value == b.m_value;
    }
    friend bool operator==(const CompactOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const CompactOptional& a, const T& b) { return a.has_value() && a.m_value == b; }
    template <detail::ValueSource<T> U>
    friend bool operator==(const CompactOptional& a, const U& b) {
        return a.has_value() && a.m_value == b;
    }
    friend bool operator==(const CompactOptional& a, const std::optional<T>& b) {
        return b ? a == *b : !a.has_value();
    }

private:
    T m_value;
};

using OptionalText = CompactOptional<QString>;
using OptionalDateTime = CompactOptional<QDateTime>;

static_assert(sizeof(OptionalText) == sizeof(QString));
static_assert(sizeof(OptionalDateTime) == sizeof(QDateTime));

} // namespace tavril

// Qt's strings and dates move as their bytes.
template <typename T>
class QTypeInfo<tavril::CompactOptional<T>> : public QTypeInfo<T> {};
