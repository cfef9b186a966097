/*
 * Turns the bytes of a JSON answer into typed records, or throws a WireDecodeError that says where
 * the answer went wrong. decodeWire parses the body and passes its root value to the reader that
 * Decoder names for the type. Readers of objects wrap the value in an ObjectView and hand each
 * field to a smaller reader together with its path, so the path grows as the descent goes deeper.
 * An error thrown at any depth ends the whole decode unless a tolerant lookup catches it on the
 * way up.
 */
#include "clickup/WireDecoding.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <utility>

namespace tavril {

WireDecodeError::WireDecodeError(Kind kind, QString path, QString explanation)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_explanation(std::move(explanation)) {
    // The text is built here, once the three fields it reads are set, because what() is noexcept
    // and returns a bare pointer: m_utf8 keeps the bytes alive as long as the exception itself.
    m_utf8 = description().toUtf8();
}

QString WireDecodeError::description() const {
    QString kindText;
    switch (m_kind) {
    case Kind::typeMismatch:
        kindText = QStringLiteral("typeMismatch");
        break;
    case Kind::valueNotFound:
        kindText = QStringLiteral("valueNotFound");
        break;
    case Kind::keyNotFound:
        kindText = QStringLiteral("keyNotFound");
        break;
    case Kind::dataCorrupted:
        kindText = QStringLiteral("dataCorrupted");
        break;
    }
    // Decoding the body [] as a single record gives "typeMismatch en (raíz): se esperaba un objeto
    // y llegó una lista".
    const QString where = m_path.isEmpty() ? QStringLiteral("(raíz)") : m_path;
    return kindText + QStringLiteral(" en ") + where + QStringLiteral(": ") + m_explanation;
}

QString snakeToCamelKey(const QString& key) {
    qsizetype first = 0;
    while (first < key.size() && key[first] == u'_') {
        ++first;
    }
    // Empty keys and keys made up of underscores contain no word; they must leave here, since
    // words.front() below needs a non-empty list.
    if (first == key.size()) {
        return key;
    }
    qsizetype last = key.size() - 1;
    while (last > first && key[last] == u'_') {
        --last;
    }
    const QString core = key.mid(first, last - first + 1);
    const QStringList words = core.split(u'_', Qt::SkipEmptyParts);
    // A single word keeps its capitals, so a key that already arrives as "dateUpdated" matches the
    // same field as "date_updated".
    if (words.size() == 1) {
        return key;
    }
    // "_due_DATE_time_" has the core "due_DATE_time", which becomes "dueDateTime" and gets its
    // outer underscores back: "_dueDateTime_".
    QString joined = words.front().toLower();
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        joined += word.left(1).toUpper() + word.mid(1).toLower();
    }
    return key.left(first) + joined + key.mid(last + 1);
}

namespace {

using Kind = WireDecodeError::Kind;

QString describeJson(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("un booleano");
    case QJsonValue::Double:
        return QStringLiteral("un número");
    case QJsonValue::String:
        return QStringLiteral("texto");
    case QJsonValue::Array:
        return QStringLiteral("una lista");
    case QJsonValue::Object:
        return QStringLiteral("un objeto");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nada");
}

// Being [[noreturn]] lets a reader such as readInt64 end with this call and no return after it.
[[noreturn]] void mismatch(const QString& path, const QString& expected, const QJsonValue& found) {
    throw WireDecodeError(Kind::typeMismatch, path,
                          QStringLiteral("se esperaba ") + expected + QStringLiteral(" y llegó ") +
                              describeJson(found));
}

// From the root, "" and "tasks" give "tasks", indexPath makes that "tasks[2]", and the next key
// gives "tasks[2].id". The empty case avoids a leading dot.
QString childPath(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + u'.' + key;
}

QString indexPath(const QString& path, qsizetype index) {
    return path + u'[' + QString::number(index) + u']';
}

// An object whose keys are looked up after the snake-to-camel conversion. Of two keys that convert to the
// same name, the first in key order wins, so the outcome never depends on hashing.
class ObjectView {
public:
    // A value that is not an object throws before a field is looked up. If both "dateUpdated" and
    // "date_updated" are present, "dateUpdated" sorts first ("U" comes before "_") and its value
    // is the one used.
    ObjectView(const QJsonValue& value, QString path)
        : m_path(std::move(path)) {
        if (!value.isObject()) {
            mismatch(m_path, QStringLiteral("un objeto"), value);
        }
        m_object = value.toObject();
        for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
            const QString converted = snakeToCamelKey(it.key());
            if (!m_keys.contains(converted)) {
                m_keys.insert(converted, it.key());
            }
        }
    }

    // wireKey is the key as ClickUp sends it ("date_updated").
    template <typename Read>
    auto required(const QString& wireKey, Read read) const {
        // The requested key goes through the same conversion as the stored ones; otherwise
        // "date_updated" would miss the entry "dateUpdated". A missing key is reported at the
        // object's own path, since there is no value to point to.
        const auto it = m_keys.constFind(snakeToCamelKey(wireKey));
        if (it == m_keys.constEnd()) {
            throw WireDecodeError(Kind::keyNotFound, m_path,
                                  QStringLiteral("no hay valor para la clave \"") + wireKey + u'"');
        }
        const QJsonValue value = m_object.value(*it);
        const QString path = childPath(m_path, *it);
        if (value.isNull()) {
            throw WireDecodeError(Kind::valueNotFound, path,
                                  QStringLiteral("se esperaba un valor y llegó null"));
        }
        return read(value, path);
    }

    // The return type is spelled out because the body returns both std::nullopt and the reader's
    // result, from which auto could not deduce one type. An error thrown by read passes through,
    // so a number where text is expected still fails.
    template <typename Read>
    auto optional(const QString& wireKey, Read read) const
        -> std::optional<decltype(read(QJsonValue(), QString()))> {
        const auto it = m_keys.constFind(snakeToCamelKey(wireKey));
        if (it == m_keys.constEnd()) {
            return std::nullopt;
        }
        const QJsonValue value = m_object.value(*it);
        if (value.isNull()) {
            return std::nullopt;
        }
        return read(value, childPath(m_path, *it));
    }

    // Like optional(), but a value that cannot be read is absent as well.
    template <typename Read>
    auto tolerant(const QString& wireKey, Read read) const
        -> std::optional<decltype(read(QJsonValue(), QString()))> {
        // The catch covers a WireDecodeError from any depth of the read, so one bad field inside a
        // nested object can make that entire object absent. Exceptions of other types still pass.
        try {
            return optional(wireKey, read);
        } catch (const WireDecodeError&) {
            return std::nullopt;
        }
    }

private:
    QString m_path;
    QJsonObject m_object;
    QHash<QString, QString> m_keys; // converted key -> key as sent; lookups only, never iterated
};

QString readText(const QJsonValue& value, const QString& path) {
    // The type is checked first because QJsonValue::toString() gives an empty text for other
    // types, which would hide the mismatch.
    if (!value.isString()) {
        mismatch(path, QStringLiteral("texto"), value);
    }
    return value.toString();
}

bool readBool(const QJsonValue& value, const QString& path) {
    if (!value.isBool()) {
        mismatch(path, QStringLiteral("un booleano"), value);
    }
    return value.toBool();
}

// The lower limit -2^63 is a valid qint64, but 2^63 is one too many, so callers compare with >=
// below and < above. The largest qint64, 2^63 - 1, has no exact double and could not serve as an
// inclusive limit.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Qt keeps JSON integers that fit in 64 bits as exact integers; a number written with a fraction or an
// exponent arrives as a double.
std::optional<qint64> exactInteger(const QJsonValue& value) {
    const QCborValue cbor = QCborValue::fromJsonValue(value);
    if (cbor.isInteger()) {
        return cbor.toInteger();
    }
    return std::nullopt;
}

// Whole numbers pass, whichever way they are stored; 12.5 has a fraction and 1e19 is out of range,
// so both end in the mismatch. Text is refused too, even "12".
qint64 readInt64(const QJsonValue& value, const QString& path) {
    if (value.isDouble()) {
        if (const auto exact = exactInteger(value)) {
            return *exact;
        }
        const double number = value.toDouble();
        // These tests must come before the cast: converting a double that does not fit into qint64
        // is undefined behaviour.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -kTwoTo63 &&
            number < kTwoTo63) {
            return static_cast<qint64>(number);
        }
    }
    mismatch(path, QStringLiteral("un entero de 64 bits"), value);
}

// Text passes through unexamined, even when empty or not numeric. Among numbers, 12.9 becomes "12"
// and -0.5 becomes "0", while 1e19 does not fit and fails. Dates and durations use this reader as
// well, so their errors carry the same "id" wording.
FlexString readFlex(const QJsonValue& value, const QString& path) {
    if (value.isString()) {
        return FlexString(value.toString());
    }
    if (value.isDouble()) {
        if (const auto exact = exactInteger(value)) {
            return FlexString(QString::number(*exact));
        }
        const double number = std::trunc(value.toDouble());
        if (std::isfinite(number) && number >= -kTwoTo63 && number < kTwoTo63) {
            return FlexString(QString::number(static_cast<qint64>(number)));
        }
    }
    throw WireDecodeError(Kind::typeMismatch, path, QStringLiteral("id no válido"));
}

template <typename Read>
auto readList(Read readElement) {
    // The returned reader has the same signature as readText or readFolder, so it can be passed to
    // required() and optional() like them. An empty array gives an empty list; the first element
    // that throws ends the read.
    return [readElement](const QJsonValue& value, const QString& path) {
        if (!value.isArray()) {
            mismatch(path, QStringLiteral("una lista"), value);
        }
        const QJsonArray array = value.toArray();
        QList<decltype(readElement(QJsonValue(), QString()))> result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The null checks of ObjectView do not cover list elements: a null in "tasks" reaches
            // readTask and fails as a type mismatch at a path such as "tasks[2]".
            result.append(readElement(array.at(i), indexPath(path, i)));
        }
        return result;
    };
}

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kHidden = QStringLiteral("hidden");
const QString kStatus = QStringLiteral("status");

CUUser readUser(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CUUser user;
    // This id must be a JSON number; the text "12" fails here, unlike in the ids read with
    // readFlex.
    user.id = object.required(kId, readInt64);
    user.username = object.optional(QStringLiteral("username"), readText);
    user.email = object.optional(QStringLiteral("email"), readText);
    return user;
}

// CUTeam, CUSpace and CUList share one shape.
template <typename Record>
Record readIdName(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    Record record;
    record.id = object.required(kId, readFlex);
    record.name = object.required(kName, readText);
    return record;
}

CUFolder readFolder(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CUFolder folder;
    folder.id = object.required(kId, readFlex);
    folder.name = object.required(kName, readText);
    folder.hidden = object.optional(kHidden, readBool);
    // Absent and empty stay apart: a folder without "lists" holds no list at all, while "lists":
    // [] gives an empty one.
    folder.lists = object.optional(QStringLiteral("lists"), readList(readIdName<CUList>));
    return folder;
}

CUStatus readStatus(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CUStatus status;
    status.status = object.optional(kStatus, readText);
    status.color = object.optional(QStringLiteral("color"), readText);
    status.type = object.optional(QStringLiteral("type"), readText);
    return status;
}

CURef readRef(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CURef ref;
    ref.id = object.required(kId, readFlex);
    ref.name = object.optional(kName, readText);
    ref.hidden = object.optional(kHidden, readBool);
    return ref;
}

CUTask readTask(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CUTask task;
    // A task's id must arrive as text. A numeric one throws, and in a tasks answer that fails the
    // whole page.
    task.id = object.required(kId, readText);
    task.name = object.required(kName, readText);
    task.url = object.optional(QStringLiteral("url"), readText);
    task.status = object.optional(kStatus, readStatus);
    task.list = object.optional(QStringLiteral("list"), readRef);
    task.folder = object.optional(QStringLiteral("folder"), readRef);
    task.space = object.optional(QStringLiteral("space"), readRef);
    // The dates are kept as text, with no check here that they can be turned into a date.
    task.dateUpdated = object.optional(QStringLiteral("date_updated"), readFlex);
    task.dueDate = object.optional(QStringLiteral("due_date"), readFlex);
    task.dueDateTime = object.optional(QStringLiteral("due_date_time"), readBool);
    return task;
}

CUTimeEntryTask readTimeEntryTask(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CUTimeEntryTask task;
    // Unlike readTask, this accepts the id as text or number. It is still required: without it the
    // task throws, and readTimeEntry then leaves its task absent.
    task.id = object.required(kId, readFlex);
    task.name = object.optional(kName, readText);
    task.status = object.optional(kStatus, readStatus);
    return task;
}

// An empty object is accepted and gives a location with every field absent. A field of the wrong
// type fails the location as a whole, which readTimeEntry turns into an absent one.
CUTaskLocation readTaskLocation(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CUTaskLocation location;
    location.listId = object.optional(QStringLiteral("list_id"), readFlex);
    location.folderId = object.optional(QStringLiteral("folder_id"), readFlex);
    location.spaceId = object.optional(QStringLiteral("space_id"), readFlex);
    location.listName = object.optional(QStringLiteral("list_name"), readText);
    location.folderName = object.optional(QStringLiteral("folder_name"), readText);
    location.spaceName = object.optional(QStringLiteral("space_name"), readText);
    return location;
}

CUTimeEntry readTimeEntry(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CUTimeEntry entry;
    // An unreadable id fails the entry, whereas an unreadable duration costs just the duration.
    entry.id = object.required(kId, readFlex);
    entry.task = object.tolerant(QStringLiteral("task"), readTimeEntryTask);
    entry.start = object.tolerant(QStringLiteral("start"), readFlex);
    entry.duration = object.tolerant(QStringLiteral("duration"), readFlex);
    entry.taskLocation = object.tolerant(QStringLiteral("task_location"), readTaskLocation);
    return entry;
}

CUUserResponse readUserResponse(const QJsonValue& value, const QString& path) {
    return CUUserResponse{ObjectView(value, path).required(QStringLiteral("user"), readUser)};
}

CUTeamsResponse readTeamsResponse(const QJsonValue& value, const QString& path) {
    return CUTeamsResponse{
        ObjectView(value, path).required(QStringLiteral("teams"), readList(readIdName<CUTeam>))};
}

CUSpacesResponse readSpacesResponse(const QJsonValue& value, const QString& path) {
    return CUSpacesResponse{
        ObjectView(value, path).required(QStringLiteral("spaces"), readList(readIdName<CUSpace>))};
}

CUFoldersResponse readFoldersResponse(const QJsonValue& value, const QString& path) {
    return CUFoldersResponse{
        ObjectView(value, path).required(QStringLiteral("folders"), readList(readFolder))};
}

CUListsResponse readListsResponse(const QJsonValue& value, const QString& path) {
    return CUListsResponse{
        ObjectView(value, path).required(QStringLiteral("lists"), readList(readIdName<CUList>))};
}

CUTasksResponse readTasksResponse(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CUTasksResponse response;
    response.tasks = object.required(QStringLiteral("tasks"), readList(readTask));
    // A missing "last_page" stays absent instead of becoming false, so a caller can tell the two
    // apart.
    response.lastPage = object.optional(QStringLiteral("last_page"), readBool);
    return response;
}

CUListDetail readListDetail(const QJsonValue& value, const QString& path) {
    const ObjectView object(value, path);
    CUListDetail detail;
    detail.id = object.required(kId, readFlex);
    detail.statuses = object.optional(QStringLiteral("statuses"), readList(readStatus));
    return detail;
}

CUTimeEntryResponse readTimeEntryResponse(const QJsonValue& value, const QString& path) {
    // A "data" that is a list, or whose id is unreadable, gives an absent entry. A root that is
    // not an object still throws, because the ObjectView is built before tolerant() enters its
    // try.
    return CUTimeEntryResponse{ObjectView(value, path).tolerant(QStringLiteral("data"), readTimeEntry)};
}

QJsonValue parseBody(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        throw WireDecodeError(Kind::dataCorrupted, QString(),
                              QStringLiteral("el cuerpo no es JSON válido (") + error.errorString() +
                                  QStringLiteral(" en la posición ") + QString::number(error.offset) + u')');
    }
    // An array root gets through here, but the readers in the table below all start from an object
    // and refuse it with a type mismatch.
    if (document.isArray()) {
        return document.array();
    }
    if (document.isObject()) {
        return document.object();
    }
    throw WireDecodeError(Kind::dataCorrupted, QString(), QStringLiteral("el cuerpo está vacío"));
}

// Declared without a body, so asking for a type that has no row below stops the compile.
template <typename T>
struct Decoder;

#define TAVRIL_WIRE_DECODER(Type, function)                                                                  \
    template <>                                                                                              \
    struct Decoder<Type> {                                                                                   \
        static Type read(const QJsonValue& value) { return function(value, QString()); }                     \
    };

// Each row ties a type to its reader and starts it with an empty path, the root. A new record
// needs a row here and a matching instantiation at the end of the file.
TAVRIL_WIRE_DECODER(CUUser, readUser)
TAVRIL_WIRE_DECODER(CUTeam, readIdName<CUTeam>)
TAVRIL_WIRE_DECODER(CUSpace, readIdName<CUSpace>)
TAVRIL_WIRE_DECODER(CUList, readIdName<CUList>)
TAVRIL_WIRE_DECODER(CUFolder, readFolder)
TAVRIL_WIRE_DECODER(CUStatus, readStatus)
TAVRIL_WIRE_DECODER(CURef, readRef)
TAVRIL_WIRE_DECODER(CUTask, readTask)
TAVRIL_WIRE_DECODER(CUTimeEntryTask, readTimeEntryTask)
TAVRIL_WIRE_DECODER(CUTaskLocation, readTaskLocation)
TAVRIL_WIRE_DECODER(CUTimeEntry, readTimeEntry)
TAVRIL_WIRE_DECODER(CUUserResponse, readUserResponse)
TAVRIL_WIRE_DECODER(CUTeamsResponse, readTeamsResponse)
TAVRIL_WIRE_DECODER(CUSpacesResponse, readSpacesResponse)
TAVRIL_WIRE_DECODER(CUFoldersResponse, readFoldersResponse)
TAVRIL_WIRE_DECODER(CUListsResponse, readListsResponse)
TAVRIL_WIRE_DECODER(CUTasksResponse, readTasksResponse)
TAVRIL_WIRE_DECODER(CUListDetail, readListDetail)
TAVRIL_WIRE_DECODER(CUTimeEntryResponse, readTimeEntryResponse)

#undef TAVRIL_WIRE_DECODER

} // namespace

template <typename T>
T decodeWire(const QByteArray& json) {
    return Decoder<T>::read(parseBody(json));
}

// The header only declares decodeWire and its body is in this .cpp, so other files link against
// these instantiations; a type left out here would fail at link time.
template CUUser decodeWire<CUUser>(const QByteArray&);
template CUTeam decodeWire<CUTeam>(const QByteArray&);
template CUSpace decodeWire<CUSpace>(const QByteArray&);
template CUList decodeWire<CUList>(const QByteArray&);
template CUFolder decodeWire<CUFolder>(const QByteArray&);
template CUStatus decodeWire<CUStatus>(const QByteArray&);
template CURef decodeWire<CURef>(const QByteArray&);
template CUTask decodeWire<CUTask>(const QByteArray&);
template CUTimeEntryTask decodeWire<CUTimeEntryTask>(const QByteArray&);
template CUTaskLocation decodeWire<CUTaskLocation>(const QByteArray&);
template CUTimeEntry decodeWire<CUTimeEntry>(const QByteArray&);
template CUUserResponse decodeWire<CUUserResponse>(const QByteArray&);
template CUTeamsResponse decodeWire<CUTeamsResponse>(const QByteArray&);
template CUSpacesResponse decodeWire<CUSpacesResponse>(const QByteArray&);
template CUFoldersResponse decodeWire<CUFoldersResponse>(const QByteArray&);
template CUListsResponse decodeWire<CUListsResponse>(const QByteArray&);
template CUTasksResponse decodeWire<CUTasksResponse>(const QByteArray&);
template CUListDetail decodeWire<CUListDetail>(const QByteArray&);
template CUTimeEntryResponse decodeWire<CUTimeEntryResponse>(const QByteArray&);

} // namespace tavril
