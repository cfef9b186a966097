/*
 * Checks tasks, their place in ClickUp and the names shown for clients and projects. A
 * TaskLocation holds optional ids and names for space, folder and list; a ClientLevel picks which
 * of them name the client and form its key. TaskRef and ProjectList both carry a location, and
 * ProjectList builds its display name from it. Tasks are written and read through EntryFormat and
 * project lists through RecordCoding, with golden files fixing the exact text.
 */
#include "models/TaskRef.h"
#include "GoldenFile.h"
#include "QtPrinters.h"
#include "models/ProjectList.h"
#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"
#include "storage/RecordCoding.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavril;
using tavril::testing::jsonValue;
using tavril::testing::readGolden;

namespace {

const QString data = QStringLiteral(TAVRILON_TEST_DATA);

// The six values all differ, so a result shows which field it was read from.
TaskLocation fullLocation() {
    return {.spaceId = "s1",
            .spaceName = "Clientes",
            .folderId = "f1",
            .folderName = "Acme",
            .listId = "l1",
            .listName = "Web"};
}

// Sets every field that the JSON test should cover. The name has quotes, a slash and a non-ASCII
// letter to test escaping, and dueHasTime is false because a present false must be written apart
// from an absent value.
TaskRef fullTask() {
    return {.id = "86abc",
            .name = QStringLiteral("Diseñar \"portada\" 1/2"),
            .source = TaskSource::clickup,
            .dueHasTime = false,
            .url = "https://app.clickup.com/t/86abc",
            .status = "en curso",
            .location = fullLocation(),
            .updatedAt = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc()),
            .dueDate = QDateTime(QDate(2024, 5, 10), QTime(0, 0), QTimeZone::utc()),
            .statusType = "custom",
            .accountId = "A1"};
}

} // namespace

TEST(ClientLevelTest, TextsLabelsAndOrder) {
    EXPECT_EQ(allClientLevels, (std::array{ClientLevel::space, ClientLevel::folder, ClientLevel::list}));
    EXPECT_EQ(rawValue(ClientLevel::space), "space");
    EXPECT_EQ(rawValue(ClientLevel::folder), "folder");
    EXPECT_EQ(rawValue(ClientLevel::list), "list");
    EXPECT_EQ(label(ClientLevel::space), "Espacio");
    EXPECT_EQ(label(ClientLevel::folder), "Carpeta");
    EXPECT_EQ(label(ClientLevel::list), "Lista");
    // Text and level must convert both ways, or a stored level would come back as another or none.
    for (const ClientLevel level : allClientLevels) {
        EXPECT_EQ(clientLevelFromRawValue(rawValue(level)), level);
    }
    // Matching is exact, so a different letter case is not corrected.
    EXPECT_EQ(clientLevelFromRawValue(u"Folder"), std::nullopt);
    EXPECT_EQ(clientLevelFromRawValue(u""), std::nullopt);
}

TEST(TaskSourceTest, ReadsExactlyTheTwoTexts) {
    EXPECT_EQ(taskSourceFromRawValue(u"clickup"), TaskSource::clickup);
    EXPECT_EQ(taskSourceFromRawValue(u"local"), TaskSource::local);
    EXPECT_EQ(taskSourceFromRawValue(u"Local"), std::nullopt);
    EXPECT_EQ(taskSourceFromRawValue(u"ClickUp"), std::nullopt);
    EXPECT_EQ(rawValue(TaskSource::clickup), "clickup");
    EXPECT_EQ(rawValue(TaskSource::local), "local");
}

TEST(TaskLocationTest, ClientNameAndKeyTakeTheFirstPresentFieldOfEachLevel) {
    struct Case {
        const char* what;
        TaskLocation location;
        ClientLevel level;
        QString name;
        QString key;
    };
    const TaskLocation spaceOnly{.spaceId = "s1", .spaceName = "Clientes"};
    const TaskLocation folderless{
        .spaceId = "s1", .spaceName = "Clientes", .listId = "l1", .listName = "Web"};
    const TaskLocation spaceNameOnly{.spaceName = "Clientes"};
    const TaskLocation emptyNames{.spaceId = "", .spaceName = "", .folderId = "f1", .folderName = ""};
    // At folder level the folder comes first, then the list, then the space: the folderless list
    // gives "Web" and "l1", the space alone "Clientes" and "s1". List level does not fall back to
    // the space. A key prefers the id and takes the name when there is no id. Presence decides,
    // not content: an empty folder name is returned as the name, and an empty space id is a key of
    // its own, not "_none".
    const Case cases[] = {
        {"none at space", TaskLocation::none, ClientLevel::space, "Sin cliente", "_none"},
        {"none at folder", TaskLocation::none, ClientLevel::folder, "Sin cliente", "_none"},
        {"none at list", TaskLocation::none, ClientLevel::list, "Sin cliente", "_none"},
        {"full at space", fullLocation(), ClientLevel::space, "Clientes", "s1"},
        {"full at folder", fullLocation(), ClientLevel::folder, "Acme", "f1"},
        {"full at list", fullLocation(), ClientLevel::list, "Web", "l1"},
        {"space only at list", spaceOnly, ClientLevel::list, "Sin cliente", "_none"},
        {"space only at folder", spaceOnly, ClientLevel::folder, "Clientes", "s1"},
        {"folderless list at folder", folderless, ClientLevel::folder, "Web", "l1"},
        {"space name without id at space", spaceNameOnly, ClientLevel::space, "Clientes", "Clientes"},
        {"empty texts count as present", emptyNames, ClientLevel::folder, "", "f1"},
        {"empty space id is a key", emptyNames, ClientLevel::space, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.location.clientName(c.level), c.name);
        EXPECT_EQ(c.location.clientKey(c.level), c.key);
        // The members read are the location's own (the report compares them where they lie), none exactly
        // where the fallback stands.
        const auto* begin = reinterpret_cast<const char*>(&c.location);
        // Pairs each field pointer with whether the fallback text is expected. Using the text as
        // the sign works because no location in the table is really named "Sin cliente" or has
        // "_none" as an id.
        for (const auto& [field, fallback] :
             {std::pair(c.location.clientKeyField(c.level), c.key == "_none"),
              std::pair(c.location.clientNameField(c.level), c.name == "Sin cliente")}) {
            EXPECT_EQ(field == nullptr, fallback);
            if (field) {
                // A pointer to a copy or a temporary would lie outside the bytes of this location.
                // c refers to the row in the table, so the address range stays valid during the
                // check.
                const auto* at = reinterpret_cast<const char*>(field);
                EXPECT_TRUE(at >= begin && at < begin + sizeof(TaskLocation));
            }
        }
    }
}

TEST(TaskLocationTest, BreadcrumbJoinsThePresentNamesOnly) {
    EXPECT_EQ(fullLocation().breadcrumb(), QStringLiteral("Clientes › Acme › Web"));
    EXPECT_EQ(TaskLocation::none.breadcrumb(), "");
    EXPECT_EQ((TaskLocation{.spaceId = "s1", .spaceName = "Clientes", .listId = "l1", .listName = "Web"}
                   .breadcrumb()),
              QStringLiteral("Clientes › Web"));
    // The folder name is empty but present, so it keeps its place between two separators; an
    // absent name leaves out its separator as well.
    EXPECT_EQ((TaskLocation{.spaceName = "Clientes", .folderName = "", .listName = "Web"}.breadcrumb()),
              QStringLiteral("Clientes ›  › Web"));
    EXPECT_EQ(TaskLocation::unassignedName, "Sin cliente");
}

TEST(TaskRefTest, IsDoneOnlyForTheExactStatusTypes) {
    TaskRef task{.id = "t", .name = "Tarea"};
    EXPECT_FALSE(task.isDone());
    // status is the name shown to the user and may be any text; only statusType decides whether
    // the task is done.
    task.status = "done";
    EXPECT_FALSE(task.isDone());
    for (const char* type : {"done", "closed"}) {
        task.statusType = type;
        EXPECT_TRUE(task.isDone()) << type;
    }
    for (const char* type : {"Done", "CLOSED", "open", "custom", ""}) {
        task.statusType = type;
        EXPECT_FALSE(task.isDone()) << type;
    }
}

TEST(TaskRefTest, EqualityIsMemberwise) {
    TaskRef a = fullTask();
    TaskRef b = fullTask();
    EXPECT_EQ(a, b);
    // b is set back to a before the next change, so each inequality comes from a single field.
    b.updatedAt = b.updatedAt->addSecs(1);
    EXPECT_NE(a, b);
    b = a;
    b.location.listName = std::nullopt;
    EXPECT_NE(a, b);
    b = a;
    b.dueHasTime = std::nullopt; // absent differs from false
    EXPECT_NE(a, b);
}

TEST(TaskRefTest, JsonMatchesTheGoldenTexts) {
    const TaskRef minimal{.id = "t1", .name = "Tarea", .source = TaskSource::local};
    // The whole text is compared, so key order and spacing count as well as the values.
    EXPECT_EQ(JSONCoding::encode(EntryFormat::toJson(minimal)), readGolden(data, "task-minimal.json"));
    EXPECT_EQ(JSONCoding::encode(EntryFormat::toJson(fullTask())), readGolden(data, "task-full.json"));

    EXPECT_EQ(EntryFormat::fromJson<TaskRef>(jsonValue(readGolden(data, "task-minimal.json"))), minimal);
    EXPECT_EQ(EntryFormat::fromJson<TaskRef>(jsonValue(readGolden(data, "task-full.json"))), fullTask());
}

TEST(TaskRefTest, ReadingTreatsNullAsAbsentAndIgnoresUnknownKeys) {
    const auto task = EntryFormat::fromJson<TaskRef>(jsonValue(
        R"({"id":"t1","name":"Tarea","source":"local","location":{"spaceId":null,"x":1},"url":null,"extra":[1]})"));
    ASSERT_TRUE(task);
    // The null spaceId leaves an empty location and the null url an absent one, so the result
    // equals a task built from the required fields alone.
    EXPECT_EQ(*task, (TaskRef{.id = "t1", .name = "Tarea", .source = TaskSource::local}));
}

TEST(TaskRefTest, UnreadableObjects) {
    // Each row spoils one thing in a task that could otherwise be read. The two dates fail for a
    // fraction of a second and for a missing zone. Optional fields may be absent or null, but a
    // wrong type in one of them, even inside location, makes the whole task unreadable.
    const char* cases[] = {
        R"({"id":"t1","name":"Tarea","source":"local"})",                         // no location
        R"({"id":"t1","name":"Tarea","source":"Local","location":{}})",           // source letter case
        R"({"id":"t1","name":"Tarea","source":"remote","location":{}})",          // unknown source
        R"({"name":"Tarea","source":"local","location":{}})",                     // no id
        R"({"id":null,"name":"Tarea","source":"local","location":{}})",           // null id
        R"({"id":7,"name":"Tarea","source":"local","location":{}})",              // id as number
        R"({"id":"t1","name":"Tarea","source":"local","location":[]})",           // location not an object
        R"({"id":"t1","name":"Tarea","source":"local","location":{"listId":3}})", // mistyped location field
        R"({"id":"t1","name":"Tarea","source":"local","location":{},"dueHasTime":1})", // number for a boolean
        R"({"id":"t1","name":"Tarea","source":"local","location":{},"updatedAt":"2024-05-06T07:08:09.5Z"})",
        R"({"id":"t1","name":"Tarea","source":"local","location":{},"dueDate":"2024-05-06T07:08:09"})",
        R"(["t1"])",
    };
    for (const char* text : cases) {
        EXPECT_EQ(EntryFormat::fromJson<TaskRef>(jsonValue(text)), std::nullopt) << text;
    }
}

TEST(TaskRefTest, EmptyLocationObjectReadsAsNoLocation) {
    const auto task = EntryFormat::fromJson<TaskRef>(
        jsonValue(R"({"id":"t1","name":"Tarea","source":"local","location":{}})"));
    ASSERT_TRUE(task);
    // An empty object is enough, while leaving the location key out makes the task unreadable.
    EXPECT_EQ(task->location, TaskLocation::none);
}

TEST(TaskRefTest, DatesAreWrittenInWholeSecondsWithTheFractionDropped) {
    TaskRef task{.id = "t1", .name = "Tarea"};
    // The 999 milliseconds are cut off; rounding would give 09:00:01.
    task.updatedAt = QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0, 999), QTimeZone::utc());
    // In May Madrid is two hours ahead of UTC, so 11:00 there is written as 09:00Z.
    task.dueDate = QDateTime(QDate(2024, 5, 6), QTime(11, 0), QTimeZone("Europe/Madrid"));
    const QJsonObject json = EntryFormat::toJson(task);
    EXPECT_EQ(json.value("updatedAt").toString(), "2024-05-06T09:00:00Z");
    EXPECT_EQ(json.value("dueDate").toString(), "2024-05-06T09:00:00Z");
}

TEST(ProjectListTest, DisplayNameFollowsTheLevelAndTheListsSiblings) {
    struct Case {
        const char* what;
        TaskLocation location;
        qint64 siblings;
        ClientLevel level;
        QString expected;
    };
    const TaskLocation folderless{
        .spaceId = "s1", .spaceName = "Clientes", .listId = "l1", .listName = "Web"};
    const TaskLocation sameName{.spaceName = "Acme", .folderName = "Acme", .listName = "Acme"};
    // At folder level the list name is added only when the folder holds more than one list. A
    // folderless list takes its own name there, but at space level it gets the space in front,
    // even when alone. A part that repeats the same text or is absent is not joined, so "Acme"
    // three times stays "Acme". At list level the number of siblings plays no part.
    const Case cases[] = {
        {"alone in its folder", fullLocation(), 1, ClientLevel::folder, "Acme"},
        {"folder with two lists", fullLocation(), 2, ClientLevel::folder, QStringLiteral("Acme › Web")},
        {"folderless list at folder level", folderless, 1, ClientLevel::folder, "Web"},
        {"folderless at space level, alone", folderless, 1, ClientLevel::space,
         QStringLiteral("Clientes › Web")},
        {"folderless at space level, many", folderless, 5, ClientLevel::space,
         QStringLiteral("Clientes › Web")},
        {"list level is the list name", fullLocation(), 4, ClientLevel::list, "Web"},
        {"no repetition of the same text", sameName, 3, ClientLevel::folder, "Acme"},
        {"no list name", TaskLocation{.folderName = "Acme"}, 3, ClientLevel::folder, "Acme"},
        {"nothing at all", TaskLocation::none, 1, ClientLevel::space, "Sin cliente"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // siblingCount includes the list itself: 1 means that it is alone.
        const ProjectList list{.id = "l1", .location = c.location, .siblingCount = c.siblings};
        EXPECT_EQ(list.displayName(c.level), c.expected);
    }
}

TEST(ProjectListTest, JsonMatchesTheGoldenTextsAndIsStrict) {
    const ProjectList full{.id = "l1", .location = fullLocation(), .siblingCount = 3, .accountId = "A1"};
    const ProjectList minimal{.id = "l2", .location = {}, .siblingCount = 1};
    EXPECT_EQ(JSONCoding::encode(RecordCoding::toJson(full)), readGolden(data, "project-list.json"));
    EXPECT_EQ(JSONCoding::encode(RecordCoding::toJson(minimal)),
              readGolden(data, "project-list-minimal.json"));
    EXPECT_EQ(RecordCoding::fromJson<ProjectList>(jsonValue(readGolden(data, "project-list.json"))), full);
    EXPECT_EQ(RecordCoding::fromJson<ProjectList>(jsonValue(readGolden(data, "project-list-minimal.json"))),
              minimal);

    // siblingCount and location are both required, although location may be empty. The count must
    // be a whole number: 1.5 is refused, not rounded, and "1" is not converted. accountId may be
    // absent, but not a number.
    const char* unreadable[] = {
        R"({"id":"l1","location":{}})",
        R"({"id":"l1","siblingCount":1})",
        R"({"id":"l1","location":{},"siblingCount":"1"})",
        R"({"id":"l1","location":{},"siblingCount":1.5})",
        R"({"id":"l1","location":{},"siblingCount":1,"accountId":5})",
    };
    for (const char* text : unreadable) {
        EXPECT_EQ(RecordCoding::fromJson<ProjectList>(jsonValue(text)), std::nullopt) << text;
    }
    // The count is 2^53 + 1, which a double would turn into 9007199254740992, so this passes only
    // if the integer is kept whole from parsing to field.
    const auto big = RecordCoding::fromJson<ProjectList>(
        jsonValue(R"({"id":"l1","location":{},"siblingCount":9007199254740993})"));
    // Ends the test when reading failed, because the next line dereferences the optional.
    ASSERT_TRUE(big);
    EXPECT_EQ(big->siblingCount, 9007199254740993LL);
}
