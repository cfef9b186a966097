#pragma once

#include "features/reminders/BubblePanelController.h"
#include "support/Sound.h"

#include <QPointF>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavril::testing {

// Every sound asked for, in order.
class RecordingSound final : public Sound {
public:
    void play(AlertSound sound) override { played.push_back(sound); }
    std::vector<AlertSound> played;
};

// A bubble window that only remembers what was done to it.
class FakeSurface final : public BubbleSurface {
public:
    explicit FakeSurface(BubbleContent content, QSizeF size)
        : content(std::move(content))
        , size(size) {}

    QSizeF fittingSize() const override { return size; }
    // Sets the position without adding to `moves`, so that list holds the later steps alone.
    void present(const BubblePlacement& at, bool isInteractive) override {
        placement = at;
        interactive = isInteractive;
        position = at.frame.topLeft();
        visible = true;
        log.append(QStringLiteral("present"));
    }
    void moveTo(const QPointF& origin) override {
        position = origin;
        moves.push_back(origin);
    }
    void raiseAndActivate() override { log.append(QStringLiteral("activate")); }
    // `visible` turns false at once even for a fade; the log entry tells the two ways apart.
    void dismiss(bool animated) override {
        visible = false;
        log.append(animated ? QStringLiteral("fade out") : QStringLiteral("hide"));
    }
    bool isVisible() const override { return visible; }

    BubbleContent content;
    QSizeF size;
    BubblePlacement placement;
    bool interactive = false;
    bool visible = false;
    QPointF position;
    std::vector<QPointF> moves;
    QStringList log;
};

// Makes fake surfaces of a chosen size and keeps every one it made.
struct FakeSurfaces {
    QSizeF nextSize{320, 120};
    std::vector<std::shared_ptr<FakeSurface>> made;

    // The lambda holds `this`, so the struct must stay in place while the factory is in use.
    // `nextSize` is read at each call.
    BubblePanelController::SurfaceFactory factory() {
        return [this](const BubbleContent& content) {
            auto surface = std::make_shared<FakeSurface>(content, nextSize);
            made.push_back(surface);
            return surface;
        };
    }
    FakeSurface* last() const { return made.empty() ? nullptr : made.back().get(); }
};

} // namespace tavril::testing
