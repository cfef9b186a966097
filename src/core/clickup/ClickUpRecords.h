#pragma once

#include "clickup/FlexString.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// ClickUp's JSON answers as decoded (see WireDecoding.h for the rules). Plain values, only ever read from
// answers; request bodies are built by the client itself.

namespace tavril {

// The token's owner.
struct CUUser {
    qint64 id = 0;
    std::optional<QString> username;
    std::optional<QString> email;
    bool operator==(const CUUser&) const = default;
};

// A workspace.
struct CUTeam {
    FlexString id;
    QString name;
    bool operator==(const CUTeam&) const = default;
};

inline size_t qHash(const CUTeam& team, size_t seed = 0) noexcept {
    return qHashMulti(seed, team.id, team.name);
}

// A space of a workspace.
struct CUSpace {
    FlexString id;
    QString name;
    bool operator==(const CUSpace&) const = default;
};

// A list, inside a folder or directly in a space.
struct CUList {
    FlexString id;
    QString name;
    bool operator==(const CUList&) const = default;
};

// A folder of a space, with the lists that the folders answer embeds.
struct CUFolder {
    FlexString id;
    QString name;
    std::optional<bool> hidden;
    std::optional<QList<CUList>> lists;
    bool operator==(const CUFolder&) const = default;
};

// A task's status or one of a list's statuses.
struct CUStatus {
    std::optional<QString> status;
    std::optional<QString> color;
    std::optional<QString> type;
    bool operator==(const CUStatus&) const = default;

    // The name of the status that completes a task in a list with these statuses: the first status of type
    // "closed" when it has a name, otherwise the name of the last status of type "done".
    static std::optional<QString> completion(const QList<CUStatus>& statuses);
};

// A task's reference to its list, folder or space.
struct CURef {
    FlexString id;
    std::optional<QString> name;
    std::optional<bool> hidden;
    bool operator==(const CURef&) const = default;
};

struct CUTask {
    QString id; // always a JSON string at ClickUp; a number fails the answer
    QString name;
    std::optional<QString> url;
    std::optional<CUStatus> status;
    std::optional<CURef> list;
    std::optional<CURef> folder;
    std::optional<CURef> space;
    std::optional<FlexString> dateUpdated; // epoch milliseconds
    std::optional<FlexString> dueDate;     // epoch milliseconds
    std::optional<bool> dueDateTime;       // whether the due date carries a time of day
    bool operator==(const CUTask&) const = default;
};

// The task inside a timer entry.
struct CUTimeEntryTask {
    FlexString id;
    std::optional<QString> name;
    std::optional<CUStatus> status;
    bool operator==(const CUTimeEntryTask&) const = default;
};

// Where a timer entry's task lives.
struct CUTaskLocation {
    std::optional<FlexString> listId;
    std::optional<FlexString> folderId;
    std::optional<FlexString> spaceId;
    std::optional<QString> listName;
    std::optional<QString> folderName;
    std::optional<QString> spaceName;
    bool operator==(const CUTaskLocation&) const = default;
};

// One timer entry. Decoded tolerantly: only the id is required; any other field that cannot be read is
// simply absent.
struct CUTimeEntry {
    FlexString id;
    std::optional<CUTimeEntryTask> task;
    std::optional<FlexString> start;    // epoch milliseconds
    std::optional<FlexString> duration; // as ClickUp sends it
    std::optional<CUTaskLocation> taskLocation;
    bool operator==(const CUTimeEntry&) const = default;
};

// Answer records.

struct CUUserResponse {
    CUUser user;
    bool operator==(const CUUserResponse&) const = default;
};

struct CUTeamsResponse {
    QList<CUTeam> teams;
    bool operator==(const CUTeamsResponse&) const = default;
};

struct CUSpacesResponse {
    QList<CUSpace> spaces;
    bool operator==(const CUSpacesResponse&) const = default;
};

struct CUFoldersResponse {
    QList<CUFolder> folders;
    bool operator==(const CUFoldersResponse&) const = default;
};

struct CUListsResponse {
    QList<CUList> lists;
    bool operator==(const CUListsResponse&) const = default;
};

struct CUTasksResponse {
    QList<CUTask> tasks;
    std::optional<bool> lastPage;
    bool operator==(const CUTasksResponse&) const = default;
};

struct CUListDetail {
    FlexString id;
    std::optional<QList<CUStatus>> statuses;
    bool operator==(const CUListDetail&) const = default;
};

// Decoded tolerantly: a missing, null or unreadable "data" is no entry.
struct CUTimeEntryResponse {
    std::optional<CUTimeEntry> data;
    bool operator==(const CUTimeEntryResponse&) const = default;
};

// One page of a workspace's tasks, as the client hands it out.
struct CUTaskPage {
    QList<CUTask> tasks;
    bool isLastPage = false;
    bool operator==(const CUTaskPage&) const = default;
};

} // namespace tavril
