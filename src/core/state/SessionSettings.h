#pragma once

#include "IdSession.h"
#include "system/AppSettings.h"

#include <QObject>

#include <memory>

namespace norvi {

// Calls `slot` on `model` whenever the settings of the session the model holds change (the
// language, mostly), following the model to another session on each `sessionChanged`. A model
// with no session follows nothing. The settings are the ones start-up handed the session, so a
// view model never looks them up.
template <typename Model, typename Signal, typename Slot>
void followSessionSettings(Model *model, Signal sessionChanged, Slot slot)
{
    auto link = std::make_shared<QMetaObject::Connection>();
    auto follow = [model, slot, link] {
        QObject::disconnect(*link);
        if (IdSession *session = model->session())
            *link = QObject::connect(&session->settings(), &AppSettings::changed, model, slot);
    };
    QObject::connect(model, sessionChanged, model, follow);
    follow();
}

} // namespace norvi
