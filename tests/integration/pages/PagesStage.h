#pragma once

#include "RunTask.h"
#include "ServiceRig.h"
#include "fakes/ScriptedPrompter.h"
#include "helpers/DesktopActions.h"
#include "helpers/SubPages.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

namespace norvi::test {

// Records what a page asked of the desktop.
class RecordingDesktop final : public DesktopActions
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return !failOpen;
    }
    void copyText(const QString &text) override { copied << text; }
    void copySecret(const QString &text, std::chrono::milliseconds keep) override
    {
        copied << text;
        kept << keep;
    }
    bool share(const QString &text) override
    {
        shared << text;
        return !failShare;
    }

    QList<QUrl> opened;
    QStringList copied;
    // How long each secret may stay on the clipboard.
    QList<std::chrono::milliseconds> kept;
    QStringList shared;
    bool failOpen = false;
    bool failShare = false;
};

// A session signed in to a new account "vera" on the reference service, with the realtime channel
// online, and the helpers a page view model is handed: a scripted prompter, a recording desktop
// and the sub-pages the shell would push.
struct PagesStage
{
    ServiceRig rig;
    testing::ScriptedPrompter prompter;
    RecordingDesktop desktop;
    SubPages pages;
    QString why;

    bool prepare()
    {
        return rig.signUp(QStringLiteral("Vera Petrova"), QStringLiteral("vera")) || failed(rig.why);
    }

    // The page model over this stage's session and helpers, started as a page on screen does.
    template <typename Model> std::unique_ptr<Model> open()
    {
        auto model = std::make_unique<Model>();
        model->setSession(rig.session.get());
        model->setPrompter(&prompter);
        model->setActions(&desktop);
        model->setPages(&pages);
        model->start();
        return model;
    }

    bool failed(const QString &reason)
    {
        why = reason;
        return false;
    }

    QStringList toasts() const
    {
        QStringList texts;
        for (const auto &toast : prompter.toasts)
            texts.append(toast.first);
        return texts;
    }

    Json control(const QByteArray &method, const QString &path,
                 const std::optional<Json> &body = std::nullopt)
    {
        return rig.server.control(method, path, body);
    }
};

} // namespace norvi::test
