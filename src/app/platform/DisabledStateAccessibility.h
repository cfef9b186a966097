#pragma once

namespace tavril {

// Makes a disabled control read as disabled to screen readers and UI automation. Qt 6.4's Qt Quick reports
// every control enabled over the accessibility bus (its item interface never sets the disabled state, and
// QML's Accessible has no property for it), so a greyed "Guardar" would be announced as a working button.
// Installs, once per process, an accessibility factory that wraps Qt Quick's own interface of each control
// and text field: everything is Qt's but the state, which adds disabled while the item is not enabled, and
// a state-change notice when that changes.
void reportDisabledControls();

} // namespace tavril
