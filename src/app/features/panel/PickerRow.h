#pragma once

#include "models/TaskRef.h"

#include <QString>

#include <variant>

namespace tavril {

// One line of the panel's task list: a section title, a task in a section, or the row that creates a task.
// Only titles cannot be selected. The id is the row's identity for drawing and scrolling, so one task can
// stand in two sections under two ids.
struct PickerRow {
    struct Header {
        QString title;
        bool operator==(const Header&) const = default;
    };
    struct Task {
        TaskRef task;
        // "recent", "due" or "search".
        QString section;
        bool operator==(const Task&) const = default;
    };
    struct Create {
        QString name;
        bool operator==(const Create&) const = default;
    };

    std::variant<Header, Task, Create> value;

    static PickerRow header(QString title) { return {Header{std::move(title)}}; }
    static PickerRow task(TaskRef task, QString section) {
        return {Task{std::move(task), std::move(section)}};
    }
    static PickerRow create(QString name) { return {Create{std::move(name)}}; }

    const Header* asHeader() const { return std::get_if<Header>(&value); }
    const Task* asTask() const { return std::get_if<Task>(&value); }
    const Create* asCreate() const { return std::get_if<Create>(&value); }
    bool isSelectable() const { return !asHeader(); }

    // "h-" + title, "t-" + section + "-" + task id, "c-" + name.
    QString id() const;

    bool operator==(const PickerRow&) const = default;
};

} // namespace tavril
