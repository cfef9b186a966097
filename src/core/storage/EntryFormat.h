#pragma once

#include "models/TaskLocation.h"
#include "models/TaskRef.h"
#include "models/TimeEntry.h"
#include "storage/JSONCoding.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>

#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// The stored form of an entry, its task and the task's location, said once: each record's table of members
// (name, kind, whether it may be absent) drives the writer (toJson), the reader of parsed documents
// (fromJson) and the fast reader of the entries file, so a member added to a table is written and read
// everywhere alike.
namespace tavril::EntryFormat {

// How one kind of value is stored. Every kind writes a JSON value and reads one back, none for a value of
// the wrong type or form. Kinds stored as a text also read that text's bytes as they stand in a file
// (`parse`), and tell whether those bytes are exactly the ones `write` gives for the value they hold
// (`isWritten`): a text in any other form (a lower-case id, a date with an offset) is read alike, but a save
// writes it again.

// A text as it is. The fast reader shares texts that repeat from entry to entry.
struct Text {
    using Value = QString;
    static QJsonValue write(const QString& text) { return text; }
    static std::optional<QString> read(const QJsonValue& value) {
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    }
};

// A text stored like Text that seldom repeats (remote ids): the fast reader does not look it up among the
// texts it shares.
struct UniqueText : Text {};

// An instant as JSONCoding writes dates: UTC text in whole seconds with "Z".
struct Date {
    using Value = QDateTime;
    static QJsonValue write(const QDateTime& date) { return JSONCoding::formatDate(date); }
    static std::optional<QDateTime> read(const QJsonValue& value) {
        return value.isString() ? JSONCoding::parseDate(value.toString()) : std::nullopt;
    }
    static std::optional<QDateTime> parse(QByteArrayView bytes) { return JSONCoding::parseDate(bytes); }
    // parse reads fixed-width fields and either "Z" (20 bytes) or an offset (25): the first is write's text.
    static bool isWritten(QByteArrayView bytes) { return bytes.size() == 20; }
};

// A UUID in its hyphenated form; written in upper case.
struct Uuid {
    using Value = QUuid;
    static QJsonValue write(const QUuid& uuid) { return JSONCoding::formatUuid(uuid); }
    static std::optional<QUuid> read(const QJsonValue& value) {
        return value.isString() ? JSONCoding::parseUuid(value.toString()) : std::nullopt;
    }
    static std::optional<QUuid> parse(QByteArrayView bytes) { return JSONCoding::parseUuid(bytes); }
    // parse takes only the hyphenated form: it is write's text unless a hex digit is in lower case.
    static bool isWritten(QByteArrayView bytes) {
        for (const char c : bytes) {
            if (c >= 'a' && c <= 'f') {
                return false;
            }
        }
        return true;
    }
};

struct Boolean {
    using Value = bool;
    static QJsonValue write(bool value) { return value; }
    static std::optional<bool> read(const QJsonValue& value) {
        return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
    }
};

// One of a fixed set of texts, each naming a value of an enumeration: `names` is its table of
// {text, value} pairs (entryOriginNames, taskSourceNames), matched exactly.
template <const auto& names>
struct Choice {
    using Value = std::remove_cvref_t<decltype(names[0].second)>;
    static constexpr const auto& texts = names;
    static std::string_view name(Value value) {
        for (const auto& [text, named] : names) {
            if (named == value) {
                return text;
            }
        }
        return {};
    }
    static QJsonValue write(Value value) {
        const std::string_view text = name(value);
        return QJsonValue(QLatin1String(text.data(), qsizetype(text.size())));
    }
    static std::optional<Value> read(const QJsonValue& value) {
        if (!value.isString()) {
            return std::nullopt;
        }
        const QString text = value.toString();
        for (const auto& [candidate, named] : names) {
            if (text == QLatin1String(candidate.data(), qsizetype(candidate.size()))) {
                return named;
            }
        }
        return std::nullopt;
    }
    static std::optional<Value> parse(QByteArrayView bytes) {
        for (const auto& [candidate, named] : names) {
            if (bytes == QByteArrayView(candidate.data(), qsizetype(candidate.size()))) {
                return named;
            }
        }
        return std::nullopt;
    }
    // Only the exact texts are read.
    static bool isWritten(QByteArrayView) { return true; }
};

// A record of its own, stored as an object by its own table.
template <typename R>
struct Record {
    using Value = R;
};

enum class Presence { required, optional };
inline constexpr Presence required = Presence::required;
// A missing key or null reads as absent; nothing is written for an absent value.
inline constexpr Presence optional = Presence::optional;

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};
template <typename T>
struct IsOptional<CompactOptional<T>> : std::true_type {
    using Inner = T;
};

} // namespace detail

// One member of a record: its key, kind and presence, and where its value lies in the record.
template <typename K, typename R, typename M>
struct Member {
    using Kind = K;
    using Value = typename K::Value;
    using Held = M;
    // The record holds an optional value (checked below to match the presence).
    static constexpr bool holdsOptional = detail::IsOptional<M>::value;

    std::string_view name;
    M R::*field;
    Presence presence;
};

template <typename K, typename R, typename M>
constexpr Member<K, R, M> member(std::string_view name, M R::*field, Presence presence) {
    return {name, field, presence};
}

// The members of each stored record, in the order the stored form writes them (its keys sorted).
template <typename R>
struct Table;

template <>
struct Table<TaskLocation> {
    static constexpr auto members = std::tuple{
        member<Text>("folderId", &TaskLocation::folderId, optional),
        member<Text>("folderName", &TaskLocation::folderName, optional),
        member<Text>("listId", &TaskLocation::listId, optional),
        member<Text>("listName", &TaskLocation::listName, optional),
        member<Text>("spaceId", &TaskLocation::spaceId, optional),
        member<Text>("spaceName", &TaskLocation::spaceName, optional),
    };
};

template <>
struct Table<TaskRef> {
    static constexpr auto members = std::tuple{
        member<Text>("accountId", &TaskRef::accountId, optional),
        member<Date>("dueDate", &TaskRef::dueDate, optional),
        member<Boolean>("dueHasTime", &TaskRef::dueHasTime, optional),
        member<Text>("id", &TaskRef::id, required),
        member<Record<TaskLocation>>("location", &TaskRef::location, required),
        member<Text>("name", &TaskRef::name, required),
        member<Choice<taskSourceNames>>("source", &TaskRef::source, required),
        member<Text>("status", &TaskRef::status, optional),
        member<Text>("statusType", &TaskRef::statusType, optional),
        member<Date>("updatedAt", &TaskRef::updatedAt, optional),
        member<Text>("url", &TaskRef::url, optional),
    };
};

template <>
struct Table<TimeEntry> {
    static constexpr auto members = std::tuple{
        member<Date>("end", &TimeEntry::end, optional),
        member<Uuid>("id", &TimeEntry::id, required),
        member<Date>("lastConfirmedAt", &TimeEntry::lastConfirmedAt, optional),
        member<Text>("note", &TimeEntry::note, optional),
        member<Choice<entryOriginNames>>("origin", &TimeEntry::origin, required),
        member<UniqueText>("remoteId", &TimeEntry::remoteId, optional),
        member<Date>("start", &TimeEntry::start, required),
        member<Boolean>("startEdited", &TimeEntry::startEdited, optional),
        member<Record<TaskRef>>("task", &TimeEntry::task, required),
    };
};

namespace detail {

template <typename K>
struct IsRecord : std::false_type {};
template <typename R>
struct IsRecord<Record<R>> : std::true_type {};

template <typename M>
constexpr bool consistent(const M& m) {
    using Held = typename M::Held;
    if constexpr (M::holdsOptional) {
        return m.presence == Presence::optional &&
               std::is_same_v<typename IsOptional<Held>::Inner, typename M::Value>;
    } else {
        return m.presence == Presence::required && std::is_same_v<Held, typename M::Value>;
    }
}

template <typename R>
constexpr bool wellFormed() {
    return std::apply(
        [](const auto&... m) {
            std::string_view previous;
            bool first = true;
            bool ok = true;
            ((ok = ok && consistent(m) && (first || previous < m.name), previous = m.name, first = false),
             ...);
            return ok;
        },
        Table<R>::members);
}

} // namespace detail

// Every table lists its keys once, in sorted order, each held in the record as its kind's value (optional
// where it may be absent).
static_assert(detail::wellFormed<TaskLocation>());
static_assert(detail::wellFormed<TaskRef>());
static_assert(detail::wellFormed<TimeEntry>());

template <typename R>
QJsonObject toJson(const R& record);
template <typename R>
std::optional<R> fromJson(const QJsonValue& value);

namespace detail {

inline QLatin1String key(std::string_view name) {
    return QLatin1String(name.data(), qsizetype(name.size()));
}

template <typename K>
QJsonValue writeValue(const typename K::Value& value) {
    if constexpr (IsRecord<K>::value) {
        return toJson(value);
    } else {
        return K::write(value);
    }
}

template <typename K>
std::optional<typename K::Value> readValue(const QJsonValue& value) {
    if constexpr (IsRecord<K>::value) {
        return fromJson<typename K::Value>(value);
    } else {
        return K::read(value);
    }
}

} // namespace detail

// The record's object; JSONCoding::encode gives its stored text. Throws JSONCoding::EncodingError for a date
// that cannot be stored.
template <typename R>
QJsonObject toJson(const R& record) {
    QJsonObject object;
    std::apply(
        [&](const auto&... m) {
            const auto write = [&](const auto& one) {
                using M = std::remove_cvref_t<decltype(one)>;
                const auto& held = record.*one.field;
                if constexpr (M::holdsOptional) {
                    if (held) {
                        object.insert(detail::key(one.name), detail::writeValue<typename M::Kind>(*held));
                    }
                } else {
                    object.insert(detail::key(one.name), detail::writeValue<typename M::Kind>(held));
                }
            };
            (write(m), ...);
        },
        Table<R>::members);
    return object;
}

// None when the value is not an object, a required member is missing or null, or a member's value has the
// wrong type or form. Unknown keys are ignored.
template <typename R>
std::optional<R> fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    R record{};
    const bool ok = std::apply(
        [&](const auto&... m) {
            const auto read = [&](const auto& one) {
                using M = std::remove_cvref_t<decltype(one)>;
                const QJsonValue member = object.value(detail::key(one.name));
                if (member.isUndefined() || member.isNull()) {
                    return one.presence == Presence::optional;
                }
                auto parsed = detail::readValue<typename M::Kind>(member);
                if (!parsed) {
                    return false;
                }
                record.*one.field = *std::move(parsed);
                return true;
            };
            return (read(m) && ...);
        },
        Table<R>::members);
    if (!ok) {
        return std::nullopt;
    }
    return record;
}

} // namespace tavril::EntryFormat
