#pragma once

class QQuickItem;
class QString;

namespace tavril::SecretFieldAccessible {

// Makes every text field in a password mode (the token field) show assistive technologies only what a native
// password field shows: that it is a password field, and as many mask characters as it holds. Qt Quick 6.4
// hands such a field's clear text to any accessibility client, both when asked for its value or text and in
// its text-change events.
//
// Installs, once, an accessibility interface for those fields and a filter that masks their text-change
// events before they reach the platform's accessibility bridge (or the update handler installed before it).
// Main thread; call before such a field is made.
void install();

// Gives a field that became a password field after Qt Quick gave it its accessibility face (while the field
// was being built) the masked face. Call when the field is complete; text changes do it as well.
void protect(QQuickItem* field);
// The same, with the name it is read by: Qt Quick 6.4 empties the accessible name of a field when it makes it
// a password field, so a name set in QML alone is lost.
void protect(QQuickItem* field, const QString& name);

} // namespace tavril::SecretFieldAccessible
