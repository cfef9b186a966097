#pragma once

#include "PanelTestRig.h"
#include "features/panel/MainPanelPresenter.h"
#include "features/panel/MenuPanelController.h"
#include "features/statusitem/StatusItemActions.h"

#include <memory>

namespace tavril::testing {

// The main panel as the root builds it, handed to the status item's actions, with the panel's requests
// connected to them as the root connects them.
struct StatusItemPanel {
    StatusItemPanel(PanelRig& rig, ClickUpLinks& links, ActivityLog& log,
                    StatusItemActions::Queries queries) {
        const PanelContext context = rig.context();
        presenter = std::make_unique<MainPanelPresenter>(context, MainPanelPresenter::Start::hidden);
        panel = std::make_unique<MenuPanelController>(*presenter, rig.clock);
        actions = std::make_unique<StatusItemActions>(context, *presenter, *panel, links, log, rig.scheduler,
                                                      std::move(queries));
        StatusItemActions* to = actions.get();
        QObject::connect(presenter.get(), &MainPanelPresenter::closeRequested, to,
                         &StatusItemActions::closePanel);
        QObject::connect(presenter.get(), &MainPanelPresenter::reportsRequested, to,
                         &StatusItemActions::openReports);
        QObject::connect(presenter.get(), &MainPanelPresenter::settingsRequested, to,
                         &StatusItemActions::openSettings);
        QObject::connect(presenter.get(), &MainPanelPresenter::openTaskRequested, to,
                         &StatusItemActions::openTask);
        QObject::connect(presenter.get(), &MainPanelPresenter::completeCurrentRequested, to,
                         &StatusItemActions::completeCurrent);
        QObject::connect(presenter.get(), &MainPanelPresenter::discardCurrentRequested, to,
                         &StatusItemActions::discardCurrent);
    }
    // As the root: the actions, then the panel's window, then its presenter.
    ~StatusItemPanel() {
        actions.reset();
        panel.reset();
        presenter.reset();
    }

    std::unique_ptr<MainPanelPresenter> presenter;
    std::unique_ptr<MenuPanelController> panel;
    std::unique_ptr<StatusItemActions> actions;
};

} // namespace tavril::testing
