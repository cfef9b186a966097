#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tavril {

// The symbol images of the interface: the bundled SVGs (Bootstrap Icons, MIT), each named by its own file
// name without ".svg" ("stop-fill", "eye-slash", ...), so a symbol has one name in the views and on disk.
// The SVGs are monochrome (currentColor = black); tinting happens when they are rendered.
//
// QML: the singleton `Icons` (`Icons.source("stop-fill")` gives the qrc URL for an Image or a control's
// icon.source) and the item `SymbolIcon { symbol: "stop-fill"; color: ...; size: 14 }`.
class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Icons(QObject* parent = nullptr);

    // Every bundled symbol.
    static QStringList symbols();
    static bool contains(const QString& symbol);

    // The bundled file name ("stop-fill.svg"), the resource path (":/…") and the URL ("qrc:/…") of a
    // symbol; empty for a symbol that is not bundled.
    static QString fileName(const QString& symbol);
    static QString resourcePath(const QString& symbol);
    static QUrl url(const QString& symbol);

    // The symbol drawn in one colour, fitted into size (device-independent pixels) times the pixel ratio,
    // transparent around it. A null image for an unknown symbol.
    static QImage image(const QString& symbol, const QSize& size, const QColor& color = Qt::black,
                        qreal devicePixelRatio = 1.0);
    // The symbol at the usual icon sizes, in one colour; a null icon for an unknown symbol.
    static QIcon icon(const QString& symbol, const QColor& color = Qt::black);

    Q_INVOKABLE QUrl source(const QString& symbol) const { return url(symbol); }
    Q_INVOKABLE bool has(const QString& symbol) const { return contains(symbol); }
};

} // namespace tavril
