#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavril {

// A symbol image in one colour, as QML's `SymbolIcon { symbol: "eye-slash"; color: Design.secondaryText }`.
// `size` sets the implicit width and height (16 by default); the symbol is fitted into the item's box. An
// unknown symbol draws nothing and gives a QML warning, so a misspelt name fails the view's tests.
class SymbolIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)

public:
    explicit SymbolIcon(QQuickItem* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal size() const { return m_size; }
    void setSize(qreal size);

    void paint(QPainter* painter) override;

signals:
    void symbolChanged();
    void colorChanged();
    void sizeChanged();

protected:
    void componentComplete() override;

private:
    void checkSymbol();

    QString m_symbol;
    QColor m_color;
    qreal m_size = 16;
    QImage m_cache;
    QString m_cacheKey;
};

} // namespace tavril
