#pragma once

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

namespace tavril {

// The tray icon's looks as files, for panels that draw a StatusNotifierItem's icon only by its name
// (Ayatana's indicators): a folder handed to the panel as the item's IconThemePath, holding each look under
// its name both flat ("<name>.png", the largest size) and in a hicolor layout
// ("hicolor/22x22/apps/<name>.png", one per size), which is where the panels' icon loaders look.
//
// A look's name changes whenever its drawing does, and a panel keeps what it loaded under a name: a file
// once written is never given other pixels.
class StatusItemIconFiles final {
public:
    // Under $XDG_RUNTIME_DIR (emptied at logout) when it is set, else in the cache folder.
    StatusItemIconFiles();
    // In that folder.
    explicit StatusItemIconFiles(QString folder);

    const QString& folder() const { return m_folder; }

    // Writes the look's files unless this object already did; the images are the look at several sizes.
    // False when they could not be written (the panel then draws the pixmaps, or nothing).
    bool write(const QString& name, const QList<QImage>& images);
    bool isWritten(const QString& name) const { return m_written.contains(name); }
    // Where the flat file of a name is.
    QString flatFile(const QString& name) const;

    static QString defaultFolder();

private:
    bool writeFile(const QString& path, const QImage& image);

    QString m_folder;
    QSet<QString> m_written;
    bool m_themeWritten = false;
};

} // namespace tavril
