#pragma once

#include <QString>

namespace tavril {

// ClickUp's web address of a task: this prefix followed by the task id unchanged. The provider gives it to
// tasks whose answer carries no url, and opening a task in the browser uses it.
inline QString clickUpWebTaskPrefix() {
    return QStringLiteral("https://app.clickup.com/t/");
}

inline QString clickUpWebTaskAddress(const QString& taskId) {
    return clickUpWebTaskPrefix() + taskId;
}

} // namespace tavril
