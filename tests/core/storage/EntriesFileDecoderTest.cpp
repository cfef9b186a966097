// The entries file has its own fast reader; these tests hold it to the general one (a parsed document read
// with EntryFormat::fromJson), on generated valid files written in many shapes and on damaged ones.

#include "storage/EntriesFileDecoder.h"
#include "QtPrinters.h"
#include "StorageTestSupport.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

// The slow but plain reader that the fast one is measured against. It is all or nothing: one
// element that is not an entry, as in "[1]", makes the whole result nullopt, just as bad JSON or a
// top-level object does.
std::optional<QList<TimeEntry>> reference(const QByteArray& text) {
    const auto json = JSONCoding::decode(text);
    if (!json || !json->isArray()) {
        return std::nullopt;
    }
    QList<TimeEntry> entries;
    for (const QJsonValue& value : json->toArray()) {
        auto entry = EntryFormat::fromJson<TimeEntry>(value);
        if (!entry) {
            return std::nullopt;
        }
        entries.append(*entry);
    }
    return entries;
}

// Writes JSON values in randomly varied but valid shapes: shuffled keys, blanks between tokens, \u escapes.
class ShapeWriter {
public:
    // Keeps a reference to the caller's generator, which must outlive the writer. Values and
    // shapes then draw from one sequence, so a single seed reproduces a whole run.
    explicit ShapeWriter(QRandomGenerator& random)
        : m_random(random) {}

    QByteArray write(const QJsonValue& value) {
        QByteArray out;
        blank(out);
        put(out, value);
        blank(out);
        return out;
    }

private:
    // Adds the four blanks JSON allows, going on with a chance of one in four: three times out of
    // four nothing is added, and runs of several are possible but rare.
    void blank(QByteArray& out) {
        static const char blanks[] = {' ', '\n', '\r', '\t'};
        while (m_random.bounded(4) == 0) {
            out += blanks[m_random.bounded(4)];
        }
    }

    void putUnit(QByteArray& out, char16_t unit) {
        const QByteArray hex = QByteArray::number(unit, 16).rightJustified(4, '0');
        out += "\\u" + (m_random.bounded(2) ? hex.toUpper() : hex);
    }

    void putString(QByteArray& out, const QString& text) {
        out += '"';
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Half a pair turned into UTF-8 by itself would become a replacement character and the
            // text would no longer match, so both units are taken together and the index skips the
            // second one.
            if (c.isHighSurrogate() && i + 1 < text.size()) {
                // A pair goes whole, either as UTF-8 or as two escapes.
                if (m_random.bounded(3) == 0) {
                    putUnit(out, c.unicode());
                    putUnit(out, text[i + 1].unicode());
                } else {
                    out += QString(text.mid(i, 2)).toUtf8();
                }
                ++i;
                continue;
            }
            // Each continue moves on to the next character of the loop, skipping the general rule
            // below. Quote and backslash must be escaped, a slash may be, and a newline has two
            // valid spellings that the reader must treat alike.
            switch (c.unicode()) {
            case u'"':
                out += "\\\"";
                continue;
            case u'\\':
                out += "\\\\";
                continue;
            case u'/':
                out += m_random.bounded(2) ? "\\/" : "/";
                continue;
            case u'\n':
                out += m_random.bounded(2) ? "\\n" : "\\u000a";
                continue;
            default:
                break;
            }
            if (c.unicode() < 0x20 || m_random.bounded(8) == 0) {
                putUnit(out, c.unicode());
            } else {
                out += QString(c).toUtf8();
            }
        }
        out += '"';
    }

    // Recurses through objects and arrays, placing blanks around their elements. Numbers, booleans
    // and null go to JSONCoding::encode, so their spelling is not varied here. Empty containers
    // come out as {} or [] with no blank inside.
    void put(QByteArray& out, const QJsonValue& value) {
        switch (value.type()) {
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            QStringList keys = object.keys();
            // QJsonObject hands its keys over sorted, so without this shuffle the fast reader
            // would meet just one key order. Going down from the end and swapping with an index
            // from 0 to i gives each order the same chance.
            for (qsizetype i = keys.size() - 1; i > 0; --i) {
                keys.swapItemsAt(i, m_random.bounded(i + 1));
            }
            out += '{';
            for (qsizetype i = 0; i < keys.size(); ++i) {
                if (i > 0) {
                    out += ',';
                }
                blank(out);
                putString(out, keys[i]);
                blank(out);
                out += ':';
                blank(out);
                put(out, object.value(keys[i]));
                blank(out);
            }
            out += '}';
            return;
        }
        case QJsonValue::Array: {
            out += '[';
            const QJsonArray array = value.toArray();
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (i > 0) {
                    out += ',';
                }
                blank(out);
                put(out, array[i]);
                blank(out);
            }
            out += ']';
            return;
        }
        case QJsonValue::String:
            putString(out, value.toString());
            return;
        default:
            out += JSONCoding::encode(value);
        }
    }

    QRandomGenerator& m_random;
};

// Joins up to five pieces chosen to trouble a JSON reader: quotes, backslashes, control
// characters, brackets, and characters of one to four UTF-8 bytes. A count of zero gives an empty
// text, which must stay distinct from an absent one.
QString randomText(QRandomGenerator& random) {
    static const QStringList pieces{
        "a", "Tarea",  "ñ", "é",    "€",    "/", "\"", "\\", "\n", "\t", QString(QChar(1)),
        " ", "\u2028", "x", "🙂", "日本", "",  "'",  "{",  "]"};
    QString text;
    const int count = random.bounded(6);
    for (int i = 0; i < count; ++i) {
        text += pieces[random.bounded(pieces.size())];
    }
    return text;
}

std::optional<QString> maybeText(QRandomGenerator& random) {
    return random.bounded(3) == 0 ? std::nullopt : std::optional(randomText(random));
}

// Whole seconds only, because the stored form keeps no fractions and an entry with milliseconds
// would not compare equal after being read back.
QDateTime randomDate(QRandomGenerator& random) {
    return QDateTime::fromSecsSinceEpoch(1600000000 + random.bounded(200000000), Qt::UTC);
}

std::optional<QDateTime> maybeDate(QRandomGenerator& random) {
    return random.bounded(3) == 0 ? std::nullopt : std::optional(randomDate(random));
}

TimeEntry randomEntry(QRandomGenerator& random) {
    // The id needs exactly 16 bytes, so the hexadecimal number is padded: fff becomes fff followed
    // by thirteen x. Braced initialisers run in the order written, so a seed yields the same entry
    // each time; moving a field changes the generated data. The origin is cast from 0 to 4, so
    // that bound has to follow the enum's values.
    TimeEntry entry{
        .id = QUuid::fromRfc4122(QByteArray::number(random.generate64(), 16).leftJustified(16, 'x')),
        .task = {.id = randomText(random),
                 .name = randomText(random),
                 .source = random.bounded(2) ? TaskSource::clickup : TaskSource::local,
                 .dueHasTime = random.bounded(3) == 0 ? std::nullopt : std::optional(random.bounded(2) == 0),
                 .url = maybeText(random),
                 .status = maybeText(random),
                 .location = {.spaceId = maybeText(random),
                              .spaceName = maybeText(random),
                              .folderId = maybeText(random),
                              .folderName = maybeText(random),
                              .listId = maybeText(random),
                              .listName = maybeText(random)},
                 .updatedAt = maybeDate(random),
                 .dueDate = maybeDate(random),
                 .statusType = maybeText(random),
                 .accountId = maybeText(random)},
        .start = randomDate(random),
        .end = maybeDate(random),
        .origin = static_cast<EntryOrigin>(random.bounded(5)),
        .remoteId = maybeText(random),
        .note = maybeText(random),
        .lastConfirmedAt = maybeDate(random),
    };
    if (random.bounded(3) == 0) {
        entry.startEdited = random.bounded(2) == 0;
    }
    return entry;
}

QJsonValue randomUnknownValue(QRandomGenerator& random, int depth = 0) {
    // Beyond depth 2 the bound drops from 7 to 5, which leaves out the array and object cases. At
    // most three containers are nested, and the recursion must end.
    switch (random.bounded(depth > 2 ? 5 : 7)) {
    case 0:
        return QJsonValue();
    case 1:
        return random.bounded(2) == 0;
    case 2:
        return QJsonValue(static_cast<qint64>(random.bounded(2000000)) - 1000000);
    case 3:
        // Dividing by seven gives long fractions, from -50 up to about 92.7, so the reader has to
        // step over signs and many decimals.
        return random.bounded(1000) / 7.0 - 50;
    case 4:
        return randomText(random);
    case 5: {
        QJsonArray array;
        for (int i = random.bounded(3); i > 0; --i) {
            array.append(randomUnknownValue(random, depth + 1));
        }
        return array;
    }
    default: {
        QJsonObject object;
        for (int i = random.bounded(3); i > 0; --i) {
            // Keys are random text too, so a skipped object may have quotes or escapes in its
            // keys. Repeated keys replace one another here; duplicates in the file have their own
            // test.
            object.insert(randomText(random), randomUnknownValue(random, depth + 1));
        }
        return object;
    }
    }
}

// Adds unknown keys and writes some absent optional values as null, all through the nested objects.
QJsonObject decorate(QJsonObject object, QRandomGenerator& random, const QStringList& optionalKeys) {
    // Null is added solely where the key is absent, so no real value is lost and the expected
    // entry stays the same: an absent key and a null must read alike.
    for (const QString& key : optionalKeys) {
        if (!object.contains(key) && random.bounded(4) == 0) {
            object.insert(key, QJsonValue());
        }
    }
    if (random.bounded(3) == 0) {
        object.insert("unknown" + QString::number(random.bounded(3)), randomUnknownValue(random));
    }
    return object;
}

// Builds the stored form of an entry with harmless variations at three levels. The entry passed in
// is still what a correct reader must return, which lets tests compare against it directly.
QJsonObject decoratedEntry(const TimeEntry& entry, QRandomGenerator& random) {
    QJsonObject json = EntryFormat::toJson(entry);
    QJsonObject task = json.value("task").toObject();
    // toObject() returns a copy, so the decorated location has to be put back into the task, and
    // the task into the entry, before either shows up in the result.
    task["location"] = decorate(task.value("location").toObject(), random,
                                {"spaceId", "spaceName", "folderId", "folderName", "listId", "listName"});
    json["task"] = decorate(
        task, random, {"url", "status", "updatedAt", "dueDate", "dueHasTime", "statusType", "accountId"});
    if (random.bounded(3) == 0) {
        // Hexadecimal digits of an id mean the same in either case, so the reader must not depend
        // on the case the writer uses.
        json["id"] = json.value("id").toString().toLower();
    }
    if (random.bounded(3) == 0) {
        // The same instant with a zone offset.
        const QDateTime start = entry.start.toOffsetFromUtc(-3 * 3600 - 1800);
        json["start"] = start.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + "-03:30";
    }
    return decorate(json, random, {"end", "remoteId", "note", "lastConfirmedAt", "startEdited"});
}

} // namespace

TEST(EntriesFileDecoderTest, ReadsEveryValidShapeAsTheGeneralReaderDoes) {
    // The fixed seed makes a failing round repeat; the trace then shows its text.
    QRandomGenerator random(42);
    ShapeWriter writer(random);
    for (int round = 0; round < 300; ++round) {
        QList<TimeEntry> entries;
        QJsonArray array;
        for (int i = random.bounded(4); i > 0; --i) {
            const TimeEntry entry = randomEntry(random);
            entries << entry;
            array.append(decoratedEntry(entry, random));
        }
        // One text in ten starts with the UTF-8 byte order mark, which both readers have to accept
        // ahead of the array.
        const QByteArray text =
            (random.bounded(10) == 0 ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + writer.write(array);
        SCOPED_TRACE(text.toStdString());
        const auto fast = decodeEntriesFile(text);
        ASSERT_TRUE(fast);
        // Agreement with the general reader is not enough, since both could be wrong in the same
        // way; the next line compares with the entries the text was made from.
        EXPECT_EQ(fast, reference(text));
        EXPECT_EQ(*fast, entries);
    }
}

// The promise runs one way: the fast reader may refuse a text that the general one reads, but what
// it accepts must be read identically. A difference there would silently change stored entries.
TEST(EntriesFileDecoderTest, NeverReadsADamagedFileDifferentlyFromTheGeneralReader) {
    QRandomGenerator random(7);
    QJsonArray array;
    for (int i = 0; i < 3; ++i) {
        array.append(decoratedEntry(randomEntry(random), random));
    }
    const QByteArray original = JSONCoding::encode(array);
    // Mixes JSON punctuation, letters of null, true and false, number characters, control
    // characters and non-ASCII bytes, so an edit often produces something close to valid. One is
    // taken from sizeof at each use to leave out the terminating zero.
    static const char inserts[] = "{}[],:\"\\/ \nnultrefas0123456789-+.eEuU\x01\x7f\xc3\xa9\xed\xa0";
    int agreedRejections = 0;
    for (int round = 0; round < 4000; ++round) {
        // Each round starts again from the intact text, so damage never adds up beyond the one to
        // three edits made here.
        QByteArray text = original;
        for (int edits = 1 + random.bounded(3); edits > 0; --edits) {
            const qsizetype at = random.bounded(text.size() + 1);
            switch (random.bounded(4)) {
            case 0:
                // The position may be one past the last byte; pulling it back by one makes the
                // edit remove something from a text that is not empty.
                text.remove(std::min(at, text.size() - 1), 1 + random.bounded(3));
                break;
            case 1:
                text.insert(at, inserts[random.bounded(int(sizeof inserts) - 1)]);
                break;
            case 2:
                // One past the end suits an insertion or a cut, but there is no byte there to
                // replace.
                if (at < text.size()) {
                    text[at] = inserts[random.bounded(int(sizeof inserts) - 1)];
                }
                break;
            default:
                text.truncate(at);
            }
        }
        const auto fast = decodeEntriesFile(text);
        const auto general = reference(text);
        if (fast) {
            // Whatever the fast reader accepts, the general one reads the same way.
            ASSERT_TRUE(general) << text.toStdString();
            ASSERT_EQ(*fast, *general) << text.toStdString();
        } else if (!general) {
            ++agreedRejections;
        }
    }
    // Guards against an empty success: if most edits landed in harmless places, the checks above
    // would say little. More than 1000 of the 4000 texts must be refused by both readers.
    EXPECT_GT(agreedRejections, 1000);
}

TEST(EntriesFileDecoderTest, RefusesWhatStrictJsonRefusesEvenWhereQtIsLenient) {
    // A minimal readable entry used as a template. NAME and the opening {"id" are the marks
    // replaced below, so renaming the one or moving the other would leave the cases undamaged.
    const QByteArray entry =
        R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","origin":"menuBar","start":"2024-05-06T09:00:00Z",)"
        R"("task":{"id":"t","location":{},"name":"NAME","source":"local"}})";
    // The untouched template must be accepted first; otherwise the refusals below could come from
    // the template and not from the part swapped in.
    ASSERT_TRUE(decodeEntriesFile("[" + entry + "]"));
    // The first literal is split because a C++ hexadecimal escape takes as many digits as follow:
    // joined up, \x01b would be one character instead of a control character and a b.
    const std::pair<const char*, QByteArray> cases[] = {
        {"raw control character", QByteArray("a\x01"
                                             "b")},
        {"raw tab", QByteArray("a\tb")},
        {"unknown escape", QByteArray("a\\xb")},
        {"lone high surrogate", QByteArray("a\\ud800b")},
        {"lone low surrogate", QByteArray("a\\udc00b")},
        {"invalid UTF-8", QByteArray("a\xc3\x28")},
        {"encoded surrogate", QByteArray("\xed\xa0\x80")},
    };
    for (const auto& [what, name] : cases) {
        SCOPED_TRACE(what);
        // replace() changes the array it is called on, so each case works on its own copy of the
        // template.
        EXPECT_EQ(decodeEntriesFile("[" + QByteArray(entry).replace("NAME", name) + "]"), std::nullopt);
    }
    // The number sits under the unknown key "n", so a value that is skipped must still follow the
    // JSON grammar: digits on both sides of a point, no leading zero or plus sign, and digits
    // after an exponent.
    for (const QByteArray& number : {QByteArray("1."), QByteArray(".5"), QByteArray("01"), QByteArray("-"),
                                     QByteArray("+1"), QByteArray("1e")}) {
        SCOPED_TRACE(number.toStdString());
        EXPECT_EQ(decodeEntriesFile(
                      "[" + QByteArray(entry).replace("{\"id\"", "{\"n\":" + number + ",\"id\"") + "]"),
                  std::nullopt);
    }
    // A number is read as Qt reads it: one no double holds makes the file unreadable to both.
    const std::pair<QByteArray, bool> numbers[] = {
        {"1e400", false},
        {"-1e400", false},
        {"2e-324", false},
        {"1e-400", false},
        {"38E7988", false},
        {"4.9e-324", true},
        {"1.7976931348623157e308", true},
        {"-0.0e-999", true},
        {"123456789012345678901234567890", true},
    };
    // Values too large, such as 1e400, or so small that they round to zero, such as 2e-324, are
    // refused. 4.9e-324 still reaches the smallest double, a written zero is fine with whatever
    // exponent, and the 30-digit integer just loses precision.
    for (const auto& [number, readable] : numbers) {
        SCOPED_TRACE(number.toStdString());
        const QByteArray text =
            "[" + QByteArray(entry).replace("{\"id\"", "{\"n\":" + number + ",\"id\"") + "]";
        // Both readers are held to the listed answer, not merely to each other, so a change in
        // Qt's own limits would show up here as well.
        EXPECT_EQ(decodeEntriesFile(text).has_value(), readable);
        EXPECT_EQ(reference(text).has_value(), readable);
    }
    // Text after the array makes the file unreadable even though the array itself is complete. A
    // reader that stopped at the closing bracket would miss it.
    EXPECT_EQ(decodeEntriesFile("[" + entry + "] x"), std::nullopt);
    EXPECT_EQ(decodeEntriesFile("[" + entry + ",]"), std::nullopt);
    EXPECT_EQ(decodeEntriesFile(""), std::nullopt);
    EXPECT_EQ(decodeEntriesFile("{}"), std::nullopt);
    EXPECT_EQ(decodeEntriesFile("[1]"), std::nullopt);
    // An array without elements is a successful read, so the optional must hold a value; treating
    // it as a failure would confuse a file with no entries with a broken one.
    EXPECT_TRUE(decodeEntriesFile(" [ ] "));
}

TEST(EntriesFileDecoderTest, NestingIsLimitedLikeTheGeneralReader) {
    // The array, the entry and the unknown value's containers together.
    for (const int containers : {1024, 1025}) {
        // Two levels are already used, so 1024 containers leave 1022 brackets for the unknown
        // value and 1025 leave 1023, the first depth that is refused.
        const int inner = containers - 2;
        const QByteArray unknown = QByteArray(inner, '[') + QByteArray(inner, ']');
        const QByteArray text =
            R"([{"deep":)" + unknown +
            R"(,"id":"AAAAAAAA-0000-4000-8000-000000000001","origin":"menuBar","start":"2024-05-06T09:00:00Z",)"
            R"("task":{"id":"t","location":{},"name":"n","source":"local"}}])";
        SCOPED_TRACE(containers);
        EXPECT_EQ(decodeEntriesFile(text).has_value(), reference(text).has_value());
        // The line before compares the readers with each other; this one fixes the limit itself,
        // so both moving together would still be noticed.
        EXPECT_EQ(decodeEntriesFile(text).has_value(), containers == 1024);
    }
    // Far deeper than the limit: refused, without exhausting the stack.
    EXPECT_EQ(decodeEntriesFile("[" + QByteArray(200000, '[')), std::nullopt);
}

TEST(EntriesFileDecoderTest, DuplicateKeysTakeTheLastValue) {
    // The first note is a number, which could not be read as text, and the first end is a real
    // date followed by null. The earlier values must be dropped without failing the entry, and the
    // later null must clear the date.
    const QByteArray text =
        R"([{"id":"AAAAAAAA-0000-4000-8000-000000000001","origin":"hotkey","start":"2024-05-06T09:00:00Z",)"
        R"("note":5,"note":"segunda","end":"2024-05-06T10:00:00Z","end":null,)"
        R"("task":{"id":"t","location":{},"name":"n","source":"local"}}])";
    const auto fast = decodeEntriesFile(text);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast, reference(text));
    EXPECT_EQ((*fast)[0].note, "segunda");
    EXPECT_EQ((*fast)[0].end, std::nullopt);
}

TEST(EntriesFileDecoderTest, TaskListsReadExactlyAsTheGeneralReaderReadsThem) {
    // The counterpart of reference() for tasks, with the same rule that one unreadable element
    // refuses the whole list.
    const auto general = [](const QByteArray& text) -> std::optional<QList<TaskRef>> {
        const auto json = JSONCoding::decode(text);
        if (!json || !json->isArray()) {
            return std::nullopt;
        }
        QList<TaskRef> tasks;
        for (const QJsonValue& value : json->toArray()) {
            auto task = EntryFormat::fromJson<TaskRef>(value);
            if (!task) {
                return std::nullopt;
            }
            tasks.append(*task);
        }
        return tasks;
    };
    QRandomGenerator random(11);
    ShapeWriter writer(random);
    for (int round = 0; round < 300; ++round) {
        QJsonArray array;
        QList<TaskRef> tasks;
        for (int i = random.bounded(4); i > 0; --i) {
            const TimeEntry entry = randomEntry(random);
            tasks << entry.task;
            // Taking the task out of a decorated entry gives it the same nulls and unknown keys,
            // in both the task and its location.
            array.append(decoratedEntry(entry, random).value("task"));
        }
        const QByteArray text = writer.write(array);
        SCOPED_TRACE(text.toStdString());
        ASSERT_EQ(decodeTaskListFile(text), tasks);

        // And a damaged copy: whatever the direct reader accepts, the general one reads the same way.
        QByteArray damaged = text;
        for (int edits = 1 + random.bounded(3); edits > 0; --edits) {
            const qsizetype at = random.bounded(damaged.size() + 1);
            if (random.bounded(2) == 0) {
                damaged.remove(std::min(at, damaged.size() - 1), 1 + random.bounded(3));
            } else {
                // The literal has twelve characters, so the bound of 12 reaches the last one and
                // stops before the terminating zero; the two must change together.
                damaged.insert(at, "{}[],:\"\\ n1-"[random.bounded(12)]);
            }
        }
        const auto fast = decodeTaskListFile(damaged);
        // A refusal is not compared, since the fast reader may be stricter than the general one.
        if (fast) {
            EXPECT_EQ(fast, general(damaged)) << damaged.toStdString();
        }
    }
    // The first element is a good task, yet the number after it refuses the list as a whole: a
    // partial list must not pass for a complete one.
    EXPECT_EQ(decodeTaskListFile("[{\"id\":\"t\",\"location\":{},\"name\":\"n\",\"source\":\"local\"},1]"),
              std::nullopt);
    EXPECT_EQ(decodeTaskListFile("[{\"id\":\"t\",\"location\":{},\"name\":\"n\"}]"), std::nullopt);
    EXPECT_TRUE(decodeTaskListFile(" [ ] "));
}

namespace {

// Where each read entry's stored text lies in the file, to compare two reads of one text.
QList<std::pair<qsizetype, qsizetype>> textPlaces(const EntriesFileContent& content, const QByteArray& text) {
    // The stored texts are views into the file's bytes, so subtracting the start of the text gives
    // an offset: a view that begins at the second byte yields 1. This holds only while the text
    // passed in is the same unchanged array that was read.
    QList<std::pair<qsizetype, qsizetype>> places;
    for (const QByteArrayView stored : content.storedTexts) {
        // An empty view need not point into the text, so its address is not used and it gets the
        // fixed pair (-1, 0), which no real place can equal.
        places.append(stored.isEmpty()
                          ? std::pair<qsizetype, qsizetype>(-1, 0)
                          : std::pair<qsizetype, qsizetype>(stored.data() - text.constData(), stored.size()));
    }
    return places;
}

// Reads the text once in one piece as the measure and once cut up, then compares entries,
// unreadable elements and stored places. A failed ASSERT leaves just this helper, so the calling
// test goes on with its next text.
void expectSameAsOnePass(const QByteArray& text, int pieces) {
    const auto whole = readEntriesFile(text, 1);
    const auto cut = readEntriesFile(text, pieces);
    // Must come before the contents are compared: with the two results known to agree, the test on
    // whole below also protects the use of cut.
    ASSERT_EQ(cut.has_value(), whole.has_value()) << pieces << " pieces: " << text.toStdString();
    if (!whole) {
        return;
    }
    ASSERT_EQ(cut->entries, whole->entries) << pieces << " pieces";
    EXPECT_EQ(cut->unreadable, whole->unreadable) << pieces << " pieces";
    // Comparing offsets and not just bytes catches a piece that counts from its own beginning, or
    // one that points at an identical entry elsewhere in the file.
    EXPECT_EQ(textPlaces(*cut, text), textPlaces(*whole, text)) << pieces << " pieces";
}

} // namespace

// A large file is decoded in pieces at once, cut where an element seems to begin. Notes and unknown values
// full of ",{" put many of those cuts inside strings and nested objects; the result must be the one pass's.
TEST(EntriesFileDecoderTest, PiecesReadTheFileExactlyAsOnePassDoes) {
    QRandomGenerator random(11);
    ShapeWriter writer(random);
    static const QStringList misleading{",{", ", {\"id\":", "},{", ",\n{", "a,{b}", "[{},{}]"};
    for (int round = 0; round < 60; ++round) {
        QJsonArray array;
        // Between 0 and 39 elements are written, so the piece counts below are sometimes larger
        // than the number of elements and sometimes far smaller.
        for (int i = random.bounded(40); i > 0; --i) {
            TimeEntry entry = randomEntry(random);
            if (random.bounded(2) == 0) {
                entry.note = misleading[random.bounded(misleading.size())].repeated(1 + random.bounded(3));
            }
            QJsonObject json = decoratedEntry(entry, random);
            if (random.bounded(4) == 0) {
                // Puts an element boundary inside a nested array as well as in a string, so
                // recognising quotes alone is not enough to tell a false cut from a real one.
                json["extra"] = QJsonArray{QJsonObject{{"a", 1}}, QJsonObject{{"b", ",{"}}};
            }
            // Now and then an element that is not a readable entry.
            array.append(random.bounded(12) == 0 ? QJsonValue(QJsonObject{{"id", 3}}) : QJsonValue(json));
        }
        QByteArray text = writer.write(array);
        SCOPED_TRACE(round);
        for (const int pieces : {2, 3, 4, 7, 16}) {
            expectSameAsOnePass(text, pieces);
        }
        // Damaged copies are refused or read alike, wherever the damage falls.
        for (int damage = 0; damage < 4; ++damage) {
            QByteArray damaged = text;
            // Even an array without elements is written as two brackets, so the size passed as the
            // bound is never zero.
            const qsizetype at = random.bounded(damaged.size());
            if (random.bounded(2) == 0) {
                damaged.remove(at, 1 + random.bounded(4));
            } else {
                // Inserts one of the two characters that mark a likely cut, which can create a
                // false boundary or spoil a true one.
                damaged.insert(at, ",{"[random.bounded(2)]);
            }
            expectSameAsOnePass(damaged, 1 + random.bounded(8));
        }
    }
}

TEST(EntriesFileDecoderTest, PiecesHandleEmptyAndTinyArrays) {
    const QByteArray entry =
        R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","origin":"menuBar","start":"2024-05-06T09:00:00Z",)"
        R"("task":{"id":"t","name":"Tarea","source":"local","location":{}}})";
    // With no, one or two elements there are fewer places to cut than the 5 pieces asked for, so
    // some pieces have no element of their own. The trailing comma and the lone bracket check that
    // a broken end is judged as in one pass.
    for (const QByteArray& text : {QByteArray("[]"), QByteArray(" [ ] "), "[" + entry + "]",
                                   "[" + entry + "," + entry + "]", "[" + entry + ",]", QByteArray("[")}) {
        SCOPED_TRACE(text.toStdString());
        for (const int pieces : {2, 5}) {
            expectSameAsOnePass(text, pieces);
        }
    }
}
