#include "storage/EntriesFileDecoder.h"

#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"
#include "util/ByteHash.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavril {
namespace {

// The same limit as Qt's own JSON reader, so both refuse the same absurdly nested texts.
constexpr int maxDepth = 1024;

// What one member of a record held: last occurrence wins, as in a parsed document.
enum class Seen { absent, null, wrongType, present };

template <typename T>
struct Field {
    Seen seen = Seen::absent;
    T value{};

    void set(T v) {
        seen = Seen::present;
        value = std::move(v);
    }
    // Optional fields: a missing key or null is absent; anything mistyped spoils the record.
    bool optionalOk() const { return seen != Seen::wrongType; }
    // Moves the value out: each field is read once, when its record is built.
    std::optional<T> optional() {
        return seen == Seen::present ? std::optional<T>(std::move(value)) : std::nullopt;
    }
    bool requiredOk() const { return seen == Seen::present; }
};

bool validUtf8(QByteArrayView text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        char32_t min = 0;
        char32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra) {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

void appendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes that can stand for themselves inside a string: not a quote, a backslash, a control character or the
// start of a multi-byte sequence (those are checked apart).
constexpr std::array<bool, 256> plainByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) {
        table[c] = c != '"' && c != '\\' && c != '/';
    }
    return table;
}();

// Values found by the bytes they were read from, in an open-addressing table. Keys view the text being
// read, which outlives the pool.
template <typename Value>
class SpanPool {
public:
    // The value stored for these bytes; null when there is none yet.
    Value* find(QByteArrayView bytes, std::uint64_t hash) {
        if (m_slots.empty()) {
            return nullptr;
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (!slot.data) {
                return nullptr;
            }
            if (slot.hash == hash && slot.size == bytes.size() &&
                std::memcmp(slot.data, bytes.data(), static_cast<std::size_t>(bytes.size())) == 0) {
                return &slot.value;
            }
        }
    }

    void insert(QByteArrayView bytes, std::uint64_t hash, Value value) {
        if ((m_used + 1) * 2 > static_cast<qsizetype>(m_slots.size())) {
            grow();
        }
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = hash & mask;
        while (m_slots[i].data) {
            i = (i + 1) & mask;
        }
        m_slots[i] = Slot{bytes.data(), bytes.size(), hash, std::move(value)};
        ++m_used;
    }

private:
    struct Slot {
        const char* data = nullptr;
        qsizetype size = 0;
        std::uint64_t hash = 0;
        Value value;
    };

    void grow() {
        std::vector<Slot> old = std::move(m_slots);
        m_slots = std::vector<Slot>(old.empty() ? 256 : old.size() * 2);
        const std::size_t mask = m_slots.size() - 1;
        for (Slot& slot : old) {
            if (!slot.data) {
                continue;
            }
            std::size_t i = slot.hash & mask;
            while (m_slots[i].data) {
                i = (i + 1) & mask;
            }
            m_slots[i] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    qsizetype m_used = 0;
};

// The texts read so far, by their bytes in the file: a file of twenty thousand entries asks some two hundred
// thousand times, mostly for the same few hundred texts.
class TextPool {
public:
    QString get(QByteArrayView bytes) {
        const std::uint64_t hash = hashBytes(bytes);
        if (const QString* found = m_pool.find(bytes, hash)) {
            return *found;
        }
        QString value = QString::fromUtf8(bytes);
        m_pool.insert(bytes, hash, value);
        return value;
    }

private:
    SpanPool<QString> m_pool;
};

// What the eight bytes at p hold inside a string: `special` when there is a quote, backslash, slash or
// control character among them (looked at one by one), else whether they are all ASCII.
enum class Word { special, ascii, nonAscii };

inline Word plainWord(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    const auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t special = hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\')) |
                                  hasZeroByte(word ^ (ones * '/')) | ((word - ones * 0x20) & ~word & highs);
    if (special != 0) {
        return Word::special;
    }
    return (word & highs) != 0 ? Word::nonAscii : Word::ascii;
}

class Decoder {
public:
    explicit Decoder(QByteArrayView text)
        : m_p(text.data())
        , m_end(text.data() + text.size()) {
        // A UTF-8 byte order mark is tolerated, as Qt's reader does.
        if (text.startsWith("\xEF\xBB\xBF")) {
            m_p += 3;
        }
    }

    std::optional<QList<TaskRef>> tasks() {
        // In a list each task comes once: its texts seldom repeat, and looking them up costs more than it
        // saves.
        m_shareTexts = false;
        QList<TaskRef> tasks;
        // A stored task takes some 100 to 400 bytes.
        tasks.reserve((m_end - m_p) / 200 + 16);
        bool allRead = true;
        const bool parsed = array(1, [&](int depth) {
            if (peek() != Kind::object) {
                allRead = false;
                return skipValue(depth);
            }
            if (auto read = task(depth)) {
                tasks.append(*std::move(read));
            } else {
                allRead = false;
            }
            return m_ok;
        });
        skipSpace();
        if (!parsed || !m_ok || !allRead || m_p != m_end) {
            return std::nullopt;
        }
        return tasks;
    }

    // A decoder for the elements that start at `from`, somewhere inside the text.
    Decoder(const char* from, const char* end)
        : m_p(from)
        , m_end(end) {}

    // How decoding elements from some position went.
    struct Run {
        bool ok = false;
        // The array's closing bracket was read, and nothing but space follows it.
        bool closed = false;
        // Where it stopped: the start of the first element at or past the stop, when not closed.
        const char* stoppedAt = nullptr;
    };

    // Reads the opening bracket, then elements as elementsUntil does.
    Run arrayUntil(const char* stopAt, EntriesFileContent& content) {
        if (peek() != Kind::array) {
            return {};
        }
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            skipSpace();
            return {.ok = m_p == m_end, .closed = true, .stoppedAt = m_p};
        }
        return elementsUntil(stopAt, content);
    }

    // Decodes the top-level array's elements from the current position, which must be an element's start
    // (its first byte or space before it), exactly as content() would. Stops at the start of the first
    // element that begins at or past `stopAt`, or after the closing bracket.
    Run elementsUntil(const char* stopAt, EntriesFileContent& content) {
        content.entries.reserve((stopAt - m_p) / 400 + 16);
        content.storedTexts.reserve((stopAt - m_p) / 400 + 16);
        while (true) {
            if (!element(2, content)) {
                return {};
            }
            skipSpace();
            if (m_p == m_end) {
                return {};
            }
            if (*m_p == ',') {
                ++m_p;
                skipSpace();
                if (m_p >= stopAt) {
                    return {.ok = true, .closed = false, .stoppedAt = m_p};
                }
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                skipSpace();
                return {.ok = m_p == m_end, .closed = true, .stoppedAt = m_p};
            }
            return {};
        }
    }

    std::optional<EntriesFileContent> content() {
        EntriesFileContent content;
        // Room for about as many entries as a file of this size holds (a stored entry with a ClickUp task
        // takes some 400 to 700 bytes), so the list seldom grows by moving itself. Not the upper bound:
        // capacity far beyond the real need would come from fresh memory on every launch.
        const qsizetype expected = (m_end - m_p) / 400 + 16;
        content.entries.reserve(expected);
        content.storedTexts.reserve(expected);
        const bool parsed = array(1, [&](int depth) { return element(depth, content); });
        skipSpace();
        if (!parsed || !m_ok || m_p != m_end) {
            return std::nullopt;
        }
        return content;
    }

private:
    enum class Kind { string, object, array, literalNull, other };

    // One element of the top-level array: an entry, or one more that cannot be read.
    bool element(int depth, EntriesFileContent& content) {
        const char* start = nullptr;
        auto entry = timeEntry(depth, start);
        if (entry) {
            content.entries.append(*std::move(entry));
            content.storedTexts.append(m_canonical ? QByteArrayView(start, m_p - start) : QByteArrayView());
        } else {
            ++content.unreadable;
        }
        return m_ok;
    }

    bool fail() {
        m_ok = false;
        return false;
    }

    void skipSpace() {
        if (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            m_canonical = false;
            do {
                ++m_p;
            } while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'));
        }
    }

    Kind peek() {
        skipSpace();
        if (m_p == m_end) {
            return Kind::other;
        }
        switch (*m_p) {
        case '"':
            return Kind::string;
        case '{':
            return Kind::object;
        case '[':
            return Kind::array;
        case 'n':
            return Kind::literalNull;
        default:
            return Kind::other;
        }
    }

    bool literal(QByteArrayView word) {
        if (m_end - m_p < word.size() || QByteArrayView(m_p, word.size()) != word) {
            return fail();
        }
        m_p += word.size();
        return true;
    }

    bool digitsAtLeastOne() {
        if (m_p == m_end || *m_p < '0' || *m_p > '9') {
            return fail();
        }
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
            ++m_p;
        }
        return true;
    }

    bool number() {
        const char* const start = m_p;
        if (m_p < m_end && *m_p == '-') {
            ++m_p;
        }
        if (m_p < m_end && *m_p == '0') {
            ++m_p;
        } else if (!digitsAtLeastOne()) {
            return false;
        }
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digitsAtLeastOne()) {
                return false;
            }
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            if (!digitsAtLeastOne()) {
                return false;
            }
        }
        // Qt's reader refuses a number that neither a 64-bit integer nor a double holds (too large, or too
        // small to tell from zero), and with it the whole file: this reader must refuse the same files.
        const QByteArray text = QByteArray::fromRawData(start, m_p - start);
        bool held = false;
        text.toLongLong(&held);
        if (!held) {
            text.toDouble(&held);
        }
        return held || fail();
    }

    int hex4() {
        if (m_end - m_p < 4) {
            return -1;
        }
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_p[i];
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return -1;
            }
            value = value * 16 + digit;
        }
        m_p += 4;
        return value;
    }

    // Reads a string token. The result views the input when the string has no escapes (`shared` true), else
    // m_scratch.
    bool string(QByteArrayView& out, bool& shared) {
        ++m_p; // the opening quote
        const char* start = m_p;
        bool nonAscii = false;
        while (m_p < m_end) {
            // Eight plain bytes at a time; any other byte among them is looked at one by one below.
            if (m_end - m_p >= 8) {
                if (const Word word = plainWord(m_p); word != Word::special) {
                    // Multi-byte sequences are checked whole once the string ends.
                    nonAscii = nonAscii || word == Word::nonAscii;
                    m_p += 8;
                    continue;
                }
            }
            const auto c = static_cast<unsigned char>(*m_p);
            if (!plainByte[c]) {
                if (c == '/') {
                    // The stored form always escapes it.
                    m_canonical = false;
                } else if (c < 0x80) {
                    break;
                } else {
                    nonAscii = true;
                }
            }
            ++m_p;
        }
        if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x20) {
            return fail();
        }
        if (*m_p == '"') {
            out = QByteArrayView(start, m_p - start);
            shared = true;
            ++m_p;
            return !nonAscii || validUtf8(out) || fail();
        }
        // Reused from string to string, so its memory is allocated once.
        m_scratch.resize(0);
        m_scratch.append(start, m_p - start);
        while (true) {
            if (m_p == m_end) {
                return fail();
            }
            const char c = *m_p;
            if (c == '"') {
                ++m_p;
                break;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return fail();
            }
            if (c != '\\') {
                // A run of plain bytes at once.
                const char* run = m_p;
                while (m_p < m_end && *m_p != '"' && *m_p != '\\' &&
                       static_cast<unsigned char>(*m_p) >= 0x20) {
                    if (*m_p == '/') {
                        m_canonical = false;
                    }
                    ++m_p;
                }
                m_scratch.append(run, m_p - run);
                continue;
            }
            if (++m_p == m_end) {
                return fail();
            }
            const char escape = *m_p++;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                m_scratch += escape;
                break;
            case 'b':
                m_scratch += '\b';
                break;
            case 'f':
                m_scratch += '\f';
                break;
            case 'n':
                m_scratch += '\n';
                break;
            case 'r':
                m_scratch += '\r';
                break;
            case 't':
                m_scratch += '\t';
                break;
            case 'u': {
                const char* digitsAt = m_p;
                int unit = hex4();
                if (unit < 0) {
                    return fail();
                }
                if (!canonicalUnicodeEscape(unit, digitsAt)) {
                    m_canonical = false;
                }
                char32_t cp = static_cast<char32_t>(unit);
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') {
                        return fail();
                    }
                    m_p += 2;
                    const int low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        return fail();
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return fail();
                }
                appendUtf8(m_scratch, cp);
                break;
            }
            default:
                return fail();
            }
        }
        out = m_scratch;
        shared = false;
        return validUtf8(out) || fail();
    }

    // Whether the stored form writes this code unit as exactly this \u escape: only control characters
    // without a short escape, in lower-case hex.
    static bool canonicalUnicodeEscape(int unit, const char* digits) {
        if (unit >= 0x20 || unit == '\b' || unit == '\f' || unit == '\n' || unit == '\r' || unit == '\t') {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            if (digits[i] >= 'A' && digits[i] <= 'F') {
                return false;
            }
        }
        return true;
    }

    // A text value; texts that repeat across entries share one copy.
    QString text(QByteArrayView bytes, bool shared) {
        if (!shared || !m_shareTexts) {
            return QString::fromUtf8(bytes);
        }
        return m_interned.get(bytes);
    }

    // The elements of an array or the members of an object at that depth: onItem() reads one, up to the comma
    // or the closing bracket that follows it.
    template <typename OnItem>
    bool items(int depth, Kind kind, char close, OnItem&& onItem) {
        if (depth > maxDepth || peek() != kind) {
            return fail();
        }
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == close) {
            ++m_p;
            return true;
        }
        while (true) {
            if (!onItem()) {
                return fail();
            }
            skipSpace();
            if (m_p == m_end) {
                return fail();
            }
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == close) {
                ++m_p;
                return true;
            }
            return fail();
        }
    }

    template <typename OnElement>
    bool array(int depth, OnElement&& onElement) {
        return items(depth, Kind::array, ']', [&] { return onElement(depth + 1); });
    }

    // Calls onMember(key, depth) for every member, positioned before its value; onMember consumes the value.
    template <typename OnMember>
    bool object(int depth, OnMember&& onMember) {
        QByteArrayView previousKey;
        bool firstKey = true;
        return items(depth, Kind::object, '}', [&] {
            if (peek() != Kind::string) {
                return false;
            }
            QByteArrayView key;
            bool shared = false;
            if (!string(key, shared)) {
                return false;
            }
            // Keys with escapes live in the scratch buffer, which the value may reuse.
            const QByteArray keyCopy = shared ? QByteArray() : key.toByteArray();
            if (!shared) {
                key = keyCopy;
                m_canonical = false;
            }
            // The stored form sorts keys, so a repeated or unsorted key means a text written elsewhere.
            if (!firstKey && !(previousKey < key)) {
                m_canonical = false;
            }
            firstKey = false;
            previousKey = shared ? key : QByteArrayView();
            skipSpace();
            if (m_p == m_end || *m_p != ':') {
                return false;
            }
            ++m_p;
            return onMember(key, depth + 1) && m_ok;
        });
    }

    // Only members this reader does not know, or values of the wrong type, are skipped; a rewrite drops both.
    bool skipValue(int depth) {
        m_canonical = false;
        return skipSyntax(depth);
    }

    // Checks and passes one value without reading it; of the stored form it only notes what the text itself
    // shows (spaces, escapes, key order).
    bool skipSyntax(int depth) {
        if (depth > maxDepth) {
            return fail();
        }
        switch (peek()) {
        case Kind::string: {
            QByteArrayView ignored;
            bool shared = false;
            return string(ignored, shared);
        }
        case Kind::object:
            return object(depth, [&](QByteArrayView, int inner) { return skipSyntax(inner); });
        case Kind::array:
            return array(depth, [&](int inner) { return skipSyntax(inner); });
        case Kind::literalNull:
            return literal("null");
        case Kind::other:
            break;
        }
        if (m_p == m_end) {
            return fail();
        }
        if (*m_p == 't') {
            return literal("true");
        }
        if (*m_p == 'f') {
            return literal("false");
        }
        return number();
    }

    // Reads a member that should hold a text; `convert` turns its bytes into the field's value or none.
    template <typename T, typename Convert>
    bool textField(Field<T>& field, int depth, Convert&& convert) {
        const Kind kind = peek();
        if (kind == Kind::literalNull) {
            field.seen = Seen::null;
            m_canonical = false;
            return literal("null");
        }
        if (kind != Kind::string) {
            field.seen = Seen::wrongType;
            return skipValue(depth);
        }
        QByteArrayView bytes;
        bool shared = false;
        if (!string(bytes, shared)) {
            return false;
        }
        if (auto value = convert(bytes, shared)) {
            field.set(*std::move(value));
        } else {
            field.seen = Seen::wrongType;
        }
        return true;
    }

    // Texts that repeat from entry to entry are shared; `unique` ones (remote ids) are not worth looking up.
    bool stringField(Field<QString>& field, int depth, bool unique = false) {
        return textField(field, depth, [&](QByteArrayView bytes, bool shared) {
            return std::optional(unique ? QString::fromUtf8(bytes) : text(bytes, shared));
        });
    }

    bool dateField(Field<QDateTime>& field, int depth) {
        return textField(field, depth, [&](QByteArrayView bytes, bool) {
            // The stored form is UTC with "Z"; a date with an offset is rewritten.
            if (bytes.size() != 20) {
                m_canonical = false;
            }
            return JSONCoding::parseDate(bytes);
        });
    }

    bool boolField(Field<bool>& field, int depth) {
        skipSpace();
        if (m_p < m_end && *m_p == 't') {
            field.set(true);
            return literal("true");
        }
        if (m_p < m_end && *m_p == 'f') {
            field.set(false);
            return literal("false");
        }
        if (peek() == Kind::literalNull) {
            field.seen = Seen::null;
            m_canonical = false;
            return literal("null");
        }
        field.seen = Seen::wrongType;
        return skipValue(depth);
    }

    template <typename T, typename Read>
    bool recordField(Field<T>& field, int depth, Read&& read) {
        const Kind kind = peek();
        if (kind == Kind::literalNull) {
            field.seen = Seen::null;
            m_canonical = false;
            return literal("null");
        }
        if (kind != Kind::object) {
            field.seen = Seen::wrongType;
            return skipValue(depth);
        }
        auto value = read(depth);
        if (!m_ok) {
            return false;
        }
        if (value) {
            field.set(*std::move(value));
        } else {
            field.seen = Seen::wrongType;
        }
        return true;
    }

    // Reads one member's value by its kind, as EntryFormat's readers do.
    template <typename M, typename T>
    bool member(Field<T>& field, int depth) {
        using Kind = typename M::Kind;
        if constexpr (std::is_same_v<Kind, EntryFormat::Text>) {
            return stringField(field, depth);
        } else if constexpr (std::is_same_v<Kind, EntryFormat::UniqueText>) {
            return stringField(field, depth, true);
        } else if constexpr (std::is_same_v<Kind, EntryFormat::Boolean>) {
            return boolField(field, depth);
        } else if constexpr (std::is_same_v<Kind, EntryFormat::Record<TaskRef>>) {
            return taskMember(field, depth);
        } else if constexpr (std::is_same_v<Kind, EntryFormat::Record<T>>) {
            return recordField(field, depth, [&](int d) { return record<T>(d); });
        } else {
            return textField(field, depth, [&](QByteArrayView bytes, bool) {
                auto value = Kind::parse(bytes);
                if (value && !Kind::isWritten(bytes)) {
                    m_canonical = false;
                }
                return value;
            });
        }
    }

    static bool sameKey(QByteArrayView key, std::string_view name) {
        return key.size() == qsizetype(name.size()) && std::memcmp(key.data(), name.data(), name.size()) == 0;
    }

    // One record by its table of members: unknown members are passed over, the last occurrence of a member
    // counts, and the record is none when a required member is missing or any member cannot be read.
    template <typename R>
    std::optional<R> record(int depth) {
        static constexpr auto& members = EntryFormat::Table<R>::members;
        using Members = std::remove_cvref_t<decltype(members)>;
        return [&]<std::size_t... I>(std::index_sequence<I...>)->std::optional<R> {
            // What each member held, by its place in the table.
            std::tuple<Field<typename std::tuple_element_t<I, Members>::Value>...> fields;
            const bool parsed = object(depth, [&](QByteArrayView key, int inner) {
                bool result = true;
                const bool known =
                    ((sameKey(key, std::get<I>(members).name) &&
                      (result = member<std::tuple_element_t<I, Members>>(std::get<I>(fields), inner),
                       true)) ||
                     ...);
                return known ? result : skipValue(inner);
            });
            if (!parsed) {
                return std::nullopt;
            }
            const auto readable = [](const auto& m, const auto& field) {
                return m.presence == EntryFormat::required ? field.requiredOk() : field.optionalOk();
            };
            if (!(readable(std::get<I>(members), std::get<I>(fields)) && ...)) {
                return std::nullopt;
            }
            R read{};
            const auto take = [&](const auto& m, auto& field) {
                if constexpr (std::remove_cvref_t<decltype(m)>::holdsOptional) {
                    read.*m.field = field.optional();
                } else {
                    read.*m.field = std::move(field.value);
                }
            };
            (take(std::get<I>(members), std::get<I>(fields)), ...);
            return read;
        }
        (std::make_index_sequence<std::tuple_size_v<Members>>{});
    }

    std::optional<TaskRef> task(int depth) { return record<TaskRef>(depth); }

    // An entry's task, read once per distinct text: the entries of one task mostly carry byte-identical
    // copies of it, and passing over the text costs far less than reading it into a record again.
    bool taskMember(Field<TaskRef>& field, int depth) {
        if (peek() != Kind::object) {
            return recordField(field, depth, [&](int d) { return task(d); });
        }
        const char* begin = m_p;
        const bool canonicalBefore = m_canonical;
        if (!skipSyntax(depth)) {
            return false;
        }
        const QByteArrayView text(begin, m_p - begin);
        const std::uint64_t hash = hashBytes(text);
        if (const ReadTask* known = m_tasks.find(text, hash)) {
            if (known->task) {
                field.set(*known->task);
            } else {
                field.seen = Seen::wrongType;
            }
            m_canonical = canonicalBefore && known->canonical;
            return true;
        }
        m_p = begin;
        m_canonical = true;
        if (!recordField(field, depth, [&](int d) { return task(d); })) {
            return false;
        }
        m_tasks.insert(
            text, hash,
            ReadTask{field.seen == Seen::present ? std::optional(field.value) : std::nullopt, m_canonical});
        m_canonical = canonicalBefore && m_canonical;
        return true;
    }

    // `textStart` is where the entry's text begins.
    std::optional<TimeEntry> timeEntry(int depth, const char*& textStart) {
        if (peek() != Kind::object) {
            skipValue(depth);
            return std::nullopt;
        }
        textStart = m_p;
        m_canonical = true;
        return record<TimeEntry>(depth);
    }

    const char* m_p;
    const char* m_end;
    bool m_ok = true;
    // Whether the current entry's text is exactly what the stored form would write for it.
    bool m_canonical = true;
    QByteArray m_scratch;
    TextPool m_interned;
    struct ReadTask {
        std::optional<TaskRef> task;
        bool canonical = false;
    };
    SpanPool<ReadTask> m_tasks;
    bool m_shareTexts = true;
};

} // namespace

namespace {

// Where the next element seems to begin at or after `from`: a '{' after a comma and optional space. It may
// lie inside a string or a nested object; the caller only trusts it once the piece before it ends there.
const char* likelyElementStart(const char* from, const char* end) {
    for (const char* p = from; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        if (!p) {
            return end;
        }
        const char* q = p + 1;
        while (q < end && (*q == ' ' || *q == '\n' || *q == '\r' || *q == '\t')) {
            ++q;
        }
        if (q < end && *q == '{') {
            return q;
        }
    }
    return end;
}

// The pieces' contents in one, moved into a list of the exact size.
EntriesFileContent joined(std::vector<EntriesFileContent>& pieces) {
    EntriesFileContent whole;
    qsizetype total = 0;
    for (const EntriesFileContent& piece : pieces) {
        total += piece.entries.size();
        whole.unreadable += piece.unreadable;
    }
    whole.entries.reserve(total);
    whole.storedTexts.reserve(total);
    for (EntriesFileContent& piece : pieces) {
        whole.entries.append(std::move(piece.entries));
        whole.storedTexts.append(piece.storedTexts);
        piece = {};
    }
    return whole;
}

} // namespace

std::optional<EntriesFileContent> readEntriesFile(QByteArrayView text) {
    // Below this a piece costs more to start than it saves.
    constexpr qsizetype smallestPiece = 512 * 1024;
    // A launch decodes while its main thread sets up the display: two cores are left to it and the reader.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const qsizetype byCores = std::clamp(cores - 2, 1, 6);
    return readEntriesFile(text, static_cast<int>(std::min(byCores, text.size() / smallestPiece)));
}

std::optional<EntriesFileContent> readEntriesFile(QByteArrayView text, int pieces) {
    if (pieces <= 1) {
        return Decoder(text).content();
    }
    // The text is cut where elements seem to begin, and every piece is decoded at once. A piece counts only
    // once the one before it, itself counted, ended exactly where it begins; otherwise that stretch is
    // decoded again from where the previous piece really ended. The result is what one pass gives.
    const char* const begin = text.data();
    const char* const end = text.data() + text.size();
    std::vector<const char*> cuts{begin};
    for (int i = 1; i < pieces; ++i) {
        const char* cut = likelyElementStart(begin + text.size() * i / pieces, end);
        if (cut > cuts.back() && cut < end) {
            cuts.push_back(cut);
        }
    }
    cuts.push_back(end);
    const std::size_t count = cuts.size() - 1;
    std::vector<EntriesFileContent> contents(count);
    std::vector<Decoder::Run> runs(count);
    {
        std::vector<std::jthread> workers;
        workers.reserve(count - 1);
        for (std::size_t i = 1; i < count; ++i) {
            workers.emplace_back(
                [&, i] { runs[i] = Decoder(cuts[i], end).elementsUntil(cuts[i + 1], contents[i]); });
        }
        runs[0] = Decoder(text).arrayUntil(cuts[1], contents[0]);
    }

    std::vector<EntriesFileContent> kept;
    kept.reserve(count);
    kept.push_back(std::move(contents[0]));
    Decoder::Run last = runs[0];
    for (std::size_t i = 1; i < count && last.ok && !last.closed; ++i) {
        if (last.stoppedAt == cuts[i] && runs[i].ok) {
            kept.push_back(std::move(contents[i]));
            last = runs[i];
            continue;
        }
        if (last.stoppedAt >= cuts[i + 1]) {
            // The previous piece ran over this one whole: nothing of it to keep.
            continue;
        }
        kept.emplace_back();
        last = Decoder(last.stoppedAt, end).elementsUntil(cuts[i + 1], kept.back());
    }
    if (!last.ok || !last.closed) {
        return std::nullopt;
    }
    return joined(kept);
}

std::optional<EntriesFileContent> readEntriesFileTail(QByteArrayView tail) {
    const char* const end = tail.data() + tail.size();
    // A place that seemed to start an element may lie inside a string: the next one is tried, a few times.
    constexpr int placesTried = 8;
    const char* from = tail.data();
    for (int tried = 0; tried < placesTried; ++tried) {
        const char* start = likelyElementStart(from, end);
        if (start == end) {
            return std::nullopt;
        }
        EntriesFileContent content;
        const Decoder::Run run = Decoder(start, end).elementsUntil(end, content);
        if (run.ok && run.closed && content.unreadable == 0) {
            return content;
        }
        from = start;
    }
    return std::nullopt;
}

std::optional<QList<TaskRef>> decodeTaskListFile(QByteArrayView text) {
    return Decoder(text).tasks();
}

std::optional<QList<TimeEntry>> decodeEntriesFile(QByteArrayView text) {
    auto content = readEntriesFile(text);
    if (!content || content->unreadable > 0) {
        return std::nullopt;
    }
    return std::move(content->entries);
}

} // namespace tavril
