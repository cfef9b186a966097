#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>

class QObject;

namespace tavril {

// A series the reports window's QML made from Qt Charts (a PieSeries or a StackedBarSeries), with its
// slices or bar sets, driven through Qt's meta-object system by the names the QML types publish. The
// application never links Qt Charts: its library loads with the QML module, when a chart is first built,
// instead of costing memory at every launch of a tray app whose reports are mostly never opened. Everything
// that knows those names is here.
class ChartSeries {
public:
    ChartSeries() = default;
    explicit ChartSeries(QObject* series);

    explicit operator bool() const { return !m_series.isNull(); }

    // The slices or bar sets, in drawing order.
    int count() const;
    QObject* at(int index) const;
    // Removes slices or bar sets from the end until no more than size are left.
    void truncate(int size);

    // A pie slice of no value and no label, appended.
    QObject* appendSlice();
    // A bar set with no label holding the values, put at the position (count() appends).
    QObject* insertBarSet(int index, const QList<double>& values);

    // One value of a bar set, by its category.
    static void replaceBarValue(QObject* set, int index, double value);

    // Writes a property of a slice or a bar set, only when it holds another value.
    static void assign(QObject* object, const char* name, const QVariant& value);

private:
    QPointer<QObject> m_series;
};

} // namespace tavril
