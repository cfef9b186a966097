#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace tavril {

// The file an atomic replacement (replaceFileAtomically) was writing, when the name is one of its
// temporaries: the target's name, a dot and five base-36 characters ("entries.json.0k3zq"). Empty otherwise.
QString temporaryTarget(QStringView name);

// A replacement cut short (the process killed during a save, the machine gone down) leaves its temporary
// behind, as large as the file it was to replace, and nothing would ever remove it. Removes, directly in the
// folder, the temporaries of the files the predicate calls ours (it is given the target's name). Only
// regular files go: a symbolic link, a folder or anything else with such a name is left alone and never
// followed, and nothing outside the folder is touched. Must not run while this process writes in the folder.
// Gives the number of files removed.
int removeLeftoverTemporaries(const QString& folder, const std::function<bool(QStringView target)>& ours);

} // namespace tavril
