#pragma once

class QCoreApplication;

namespace tavril {

// Loads Qt's own texts in Spanish (network errors, standard buttons, key names) into the application.
// Shortcuts keep the key name "Ctrl" that every other text of the application uses ("Ctrl+N" in the
// panel, "Ctrl+," in its help): Qt's Spanish catalogue would write "Control+Q" in the menus.
void loadQtTranslations(QCoreApplication& app);

} // namespace tavril
