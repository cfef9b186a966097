/*
 * Decodes JSON answers of the ClickUp API into CU records with decodeWire and compares the record,
 * or the text of the WireDecodeError it throws, with what is expected. failureOf turns the throw
 * into a string, so bad inputs can stand in tables beside their messages. Ids pass through
 * FlexString, which takes text or numbers and can later read its text as a date. A page of tasks
 * fails as a whole on one bad element, while a time entry keeps what can be read.
 */
#include "QtPrinters.h"
#include "clickup/ClickUpRecords.h"
#include "clickup/WireDecoding.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavril;

namespace {

// Decodes `json` as T and returns the failure's description, or "" when it decodes.
template <typename T>
QString failureOf(const QByteArray& json) {
    // Only WireDecodeError is caught; another exception would leave the function and fail the test
    // through gtest. The empty text stands for success, so input that decodes by mistake shows up
    // as a mismatch.
    try {
        decodeWire<T>(json);
        return QString();
    } catch (const WireDecodeError& error) {
        return error.description();
    }
}

QDateTime utcMillis(qint64 millis) {
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
}

} // namespace

TEST(FlexStringTest, ReadsStringsUnchangedAndNumbersAsExactDecimalText) {
    // A number loses its fraction toward zero: -3.9 gives "-3", not "-4". 4164287563373558466 lies
    // above 2^53, so a detour through a double would change its digits, and -9223372036854775808
    // is the smallest 64-bit integer and must still fit.
    const std::pair<QByteArray, QString> cases[] = {
        {R"({"id":"abc 01"})", "abc 01"},
        {R"({"id":"007"})", "007"},
        {R"({"id":42})", "42"},
        {R"({"id":-7})", "-7"},
        {R"({"id":-3.9})", "-3"},
        {R"({"id":3.9})", "3"},
        {R"({"id":2.5e2})", "250"},
        {R"({"id":4164287563373558466})", "4164287563373558466"},
        {R"({"id":-9223372036854775808})", "-9223372036854775808"},
    };
    for (const auto& [json, expected] : cases) {
        // mid(1) drops the row's opening brace so the name can go in front: {"id":42} becomes
        // {"name":"n","id":42}.
        EXPECT_EQ(decodeWire<CUList>(R"({"name":"n",)" + json.mid(1)).id.value, expected) << json.constData();
    }
}

TEST(FlexStringTest, OtherJsonValuesFailAsInvalidIds) {
    // 1e19 is a number but exceeds the largest 64-bit integer, about 9.22e18, so it fails like a
    // mistyped value.
    for (const QByteArray value : {"true", "false", "{}", "[1]", "1e19"}) {
        EXPECT_EQ(failureOf<CUList>(R"({"name":"n","id":)" + value + "}"), "typeMismatch en id: id no válido")
            << value.constData();
    }
}

TEST(FlexStringTest, DateFromMillisReadsOnlyPlainDecimalsWithinTheStorableYears) {
    // Here the text is rounded to the nearest millisecond, "12.6" to 13, whereas a JSON number
    // read as an id is cut off. Signs, a leading point and exponents are accepted, spaces around
    // the number are not. The lower limit is the start of year 1, which -62135596800001 misses by
    // one millisecond.
    const std::pair<QString, std::optional<QDateTime>> cases[] = {
        {"999", utcMillis(999)},
        {"-500", utcMillis(-500)},
        {"1700000000123", utcMillis(1700000000123)},
        {"1.7e12", utcMillis(1700000000000)},
        {"+12.4", utcMillis(12)},
        {"12.6", utcMillis(13)},
        {".5e1", utcMillis(5)},
        {"253402300799999", utcMillis(253402300799999)}, // 9999-12-31T23:59:59.999Z
        {"253402300800000", std::nullopt},
        {"-62135596800001", std::nullopt},
        {"1e400", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {" 999", std::nullopt},
        {"999 ", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(FlexString(text).dateFromMillis(), expected) << text.toStdString();
    }
}

TEST(WireDecodingTest, KeysAreMatchedAfterTheSnakeToCamelConversion) {
    // Underscores at either end are kept and those between words vanish, even doubled. Words after
    // the first get a capital and a lower-case rest, so TIME becomes Time.
    const std::pair<QString, QString> cases[] = {
        {"date_updated", "dateUpdated"},
        {"dateUpdated", "dateUpdated"},
        {"due_date_TIME", "dueDateTime"},
        {"_private_key_", "_privateKey_"},
        {"a__b", "aB"},
        {"___", "___"},
        {"Single", "Single"},
        {"", ""},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(snakeToCamelKey(key), expected) << key.toStdString();
    }
    const CUTask camel =
        decodeWire<CUTask>(R"({"id":"t","name":"n","dateUpdated":"5","due_date_time":true})");
    EXPECT_EQ(camel.dateUpdated, FlexString("5"));
    EXPECT_EQ(camel.dueDateTime, true);
}

TEST(WireDecodingTest, TaskWithEveryFieldNullsMissingKeysAndExtras) {
    const CUTask full = decodeWire<CUTask>(R"({
        "id": "86abc", "name": "Escribir informe", "url": "https://app.clickup.com/t/86abc",
        "status": {"status": "en curso", "color": "#ff0", "type": "custom", "orderindex": 3},
        "list": {"id": 901, "name": "Backlog", "access": true},
        "folder": {"id": "902", "name": "hidden", "hidden": false},
        "space": {"id": 903},
        "date_updated": "1700000000123", "due_date": 1700000000000, "due_date_time": false,
        "custom_fields": [{"id": "x"}], "assignees": []
    })");
    CUTask expected;
    expected.id = "86abc";
    expected.name = "Escribir informe";
    expected.url = "https://app.clickup.com/t/86abc";
    expected.status = CUStatus{"en curso", "#ff0", "custom"};
    expected.list = CURef{FlexString("901"), "Backlog", std::nullopt};
    expected.folder = CURef{FlexString("902"), "hidden", false};
    expected.space = CURef{FlexString("903"), std::nullopt, std::nullopt};
    expected.dateUpdated = FlexString("1700000000123");
    expected.dueDate = FlexString("1700000000000");
    expected.dueDateTime = false;
    EXPECT_EQ(full, expected);

    const CUTask bare = decodeWire<CUTask>(
        R"({"id":"t1","name":"","url":null,"status":null,"due_date":null,"list":null,"unknown":{"deep":[1]}})");
    // Null and missing keys both read as absent, but the empty name is accepted. The values stand
    // in member order, so reordering CUTask changes what is compared.
    EXPECT_EQ(bare, (CUTask{"t1", "", {}, {}, {}, {}, {}, {}, {}, {}}));
}

TEST(WireDecodingTest, OneBadElementFailsTheWholeAnswerWithItsPath) {
    // A missing key is reported at the object that lacks it, tasks[1], but a null or mistyped
    // value at the field itself, tasks[0].name. Paths keep the keys as they were sent, due_date
    // and not dueDate. A task's id must be text: 7 fails here although a list's id takes numbers.
    const std::pair<QByteArray, QString> pageCases[] = {
        {R"({"tasks":[{"id":"a","name":"A"},{"id":"b"}]})",
         R"(keyNotFound en tasks[1]: no hay valor para la clave "name")"},
        {R"({"tasks":[{"id":7,"name":"A"}]})",
         "typeMismatch en tasks[0].id: se esperaba texto y llegó un número"},
        {R"({"tasks":[{"id":"a","name":null}]})",
         "valueNotFound en tasks[0].name: se esperaba un valor y llegó null"},
        {R"({"tasks":[{"id":"a","name":"A","due_date":false}]})",
         "typeMismatch en tasks[0].due_date: id no válido"},
        {R"({"tasks":[{"id":"a","name":"A","status":"open"}]})",
         "typeMismatch en tasks[0].status: se esperaba un objeto y llegó texto"},
        {R"({"last_page":true})", R"(keyNotFound en (raíz): no hay valor para la clave "tasks")"},
        {R"([])", "typeMismatch en (raíz): se esperaba un objeto y llegó una lista"},
    };
    for (const auto& [json, expected] : pageCases) {
        EXPECT_EQ(failureOf<CUTasksResponse>(json), expected) << json.constData();
    }
    EXPECT_EQ(failureOf<CUFoldersResponse>(R"({"folders":[{"id":1,"name":"F","hidden":"yes"}]})"),
              "typeMismatch en folders[0].hidden: se esperaba un booleano y llegó texto");
    // A user's id is a real 64-bit integer: the text "12" is not converted and 1.5 is not cut off,
    // unlike ids held in a FlexString.
    EXPECT_EQ(failureOf<CUUserResponse>(R"({"user":{"id":"12"}})"),
              "typeMismatch en user.id: se esperaba un entero de 64 bits y llegó texto");
    EXPECT_EQ(failureOf<CUUserResponse>(R"({"user":{"id":1.5}})"),
              "typeMismatch en user.id: se esperaba un entero de 64 bits y llegó un número");
    EXPECT_TRUE(
        failureOf<CUUserResponse>("<html>").startsWith("dataCorrupted en (raíz): el cuerpo no es JSON"));
    EXPECT_TRUE(failureOf<CUUserResponse>("").startsWith("dataCorrupted en (raíz): el cuerpo no es JSON"));
}

TEST(WireDecodingTest, AnswerRecordsKeepTheirFields) {
    // 9007199254740993 is 2^53 + 1; read through a double it would turn into 9007199254740992.
    EXPECT_EQ(
        decodeWire<CUUserResponse>(R"({"user":{"id":9007199254740993,"username":"ana","email":null}})").user,
        (CUUser{9007199254740993, "ana", std::nullopt}));
    EXPECT_EQ(decodeWire<CUTeamsResponse>(R"({"teams":[{"id":"1","name":"Equipo","members":[]}]})").teams,
              (QList<CUTeam>{{FlexString("1"), "Equipo"}}));
    // The second folder has no lists key, which must read as absent, not as an empty list.
    const auto folders = decodeWire<CUFoldersResponse>(
        R"({"folders":[{"id":1,"name":"F","lists":[{"id":"l1","name":"L1"}]},{"id":2,"name":"G","hidden":true}]})");
    EXPECT_EQ(folders.folders,
              (QList<CUFolder>{{FlexString("1"), "F", std::nullopt, QList<CUList>{{FlexString("l1"), "L1"}}},
                               {FlexString("2"), "G", true, std::nullopt}}));
    const auto page = decodeWire<CUTasksResponse>(R"({"tasks":[]})");
    EXPECT_TRUE(page.tasks.isEmpty());
    EXPECT_EQ(page.lastPage, std::nullopt);
    EXPECT_EQ(decodeWire<CUListDetail>(R"({"id":5})").statuses, std::nullopt);
}

TEST(WireDecodingTest, TimeEntriesDecodeTolerantly) {
    // Without a usable id there is no entry, whatever else was sent. Once the id is good, a bad
    // part is dropped by itself: a task without id, {} as start or 7 as location. Inside a
    // location, one bad list_id discards the whole location, along with its readable list_name.
    const std::pair<QByteArray, std::optional<CUTimeEntry>> cases[] = {
        {R"({"data":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"data":{"task":{"name":"sin id"}}})", std::nullopt},
        {R"({"data":[{"id":1}]})", std::nullopt},
        {R"({"data":{"id":true}})", std::nullopt},
        {R"({"data":{"id":5}})", CUTimeEntry{FlexString("5"), {}, {}, {}, {}}},
        {R"({"data":{"id":"4164287563373558466","task":{"name":"x"},"start":{},"duration":[],"task_location":7}})",
         CUTimeEntry{FlexString("4164287563373558466"), {}, {}, {}, {}}},
        {R"({"data":{"id":4164287563373558466,"task":{"id":"t9","name":"Tarea","status":{"status":"abierta"}},
             "start":"1700000000000","duration":-1700000000,"wid":"x",
             "task_location":{"list_id":11,"folder_id":"12","space_id":13,"list_name":"L","space_name":"S"}}})",
         CUTimeEntry{FlexString("4164287563373558466"),
                     CUTimeEntryTask{FlexString("t9"), "Tarea", CUStatus{"abierta", {}, {}}},
                     FlexString("1700000000000"), FlexString("-1700000000"),
                     CUTaskLocation{FlexString("11"), FlexString("12"), FlexString("13"), "L", {}, "S"}}},
        {R"({"data":{"id":1,"task_location":{"list_id":true,"list_name":"L"}}})",
         CUTimeEntry{FlexString("1"), {}, {}, {}, {}}},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(decodeWire<CUTimeEntryResponse>(json).data, expected) << json.constData();
    }
    EXPECT_EQ(failureOf<CUTimeEntryResponse>("[]"),
              "typeMismatch en (raíz): se esperaba un objeto y llegó una lista");
    // Decoded on its own, an entry without id throws; the answer around it is what turns this into
    // nullopt.
    EXPECT_EQ(failureOf<CUTimeEntry>(R"({"task":{"id":1}})"),
              R"(keyNotFound en (raíz): no hay valor para la clave "id")");
}

TEST(CUStatusTest, CompletionPicksTheFirstNamedClosedOrElseTheLastDone) {
    auto status = [](std::optional<QString> name, std::optional<QString> type) {
        return CUStatus{std::move(name), std::nullopt, std::move(type)};
    };
    // The first closed status decides. If it has no name, a later closed one such as A2 is not
    // tried; the last done status is used instead. That one needs a name too, so C is not taken
    // when a nameless done status follows it. Types are compared exactly: "Closed" does not count.
    const std::pair<QList<CUStatus>, std::optional<QString>> cases[] = {
        {{}, std::nullopt},
        {{status("abierta", "open"), status("A", "closed")}, "A"},
        {{status("A", "closed"), status("B", "closed")}, "A"},
        {{status(std::nullopt, "closed"), status("B", "done")}, "B"},
        {{status(std::nullopt, "closed"), status("A2", "closed")}, std::nullopt},
        {{status("C", "done"), status("D", "done")}, "D"},
        {{status("C", "done"), status(std::nullopt, "done")}, std::nullopt},
        {{status("E", "Closed"), status("F", "open")}, std::nullopt},
        {{status("G", std::nullopt)}, std::nullopt},
    };
    for (const auto& [statuses, expected] : cases) {
        EXPECT_EQ(CUStatus::completion(statuses), expected);
    }
}
