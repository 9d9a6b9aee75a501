// The Tailscale exposure card in each of its states. Tailscale itself cannot run here: a
// small `tailscale` script prints a recorded status, and the configuration lives in memory.
#include "Vantrel/Remote/TailscaleExposureSettings.h"
#include "Vantrel/Remote/TailscaleService.h"
#include "Vantrel/Remote/Widgets/TailscaleIntegrationSection.h"
#include "ViewShots.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

const QByteArray runningJson = R"({"BackendState":"Running","Self":{"DNSName":"work-station.tail1234.ts.net.",
"TailscaleIPs":["100.101.102.103"]}})";
const QByteArray stoppedJson = R"({"BackendState":"Stopped","Self":{}})";

enum class Tool { missing, stopped, running };

struct CardRig
{
    QTemporaryDir dir;
    ConfigRoot config;
    std::unique_ptr<TailscaleService> service;
    std::unique_ptr<TailscaleExposureSettings> settings;
    std::unique_ptr<TailscaleIntegrationSection> card;

    CardRig(Tool tool, const QString &mode, ConnectionMode connection, bool requireCredentials = false)
    {
        TailscaleServiceDependencies deps;
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")));
        deps.command.environment = env;
        deps.command.candidates = { QStringLiteral("tailscale") };
        // A loaded machine may start the script late: waited for, not taken for a Tailscale
        // that does not answer (which would shoot another state than the one named).
        deps.command.timeout = std::chrono::minutes(1);
        deps.detectTailnetIPv4 = [] { return std::optional<QString>(); };
        deps.refreshEndpoints = []() -> QCoro::Task<void> { co_return; };
        deps.openUrl = [](const QUrl &) { return true; };
        if (tool != Tool::missing) {
            QDir().mkpath(dir.filePath(QStringLiteral("bin")));
            QFile script(dir.filePath(QStringLiteral("bin/tailscale")));
            script.open(QIODevice::WriteOnly);
            script.write(
                "#!/bin/sh\n/bin/cat <<'EOF'\n" + (tool == Tool::running ? runningJson : stoppedJson) + "\nEOF\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        service = std::make_unique<TailscaleService>(deps);

        AnyCodable::Object auth;
        if (requireCredentials) {
            auth.insert_or_assign(QStringLiteral("mode"), AnyCodable(QStringLiteral("password")));
            auth.insert_or_assign(QStringLiteral("password"), AnyCodable(QStringLiteral("correct horse")));
        }
        config = { { QStringLiteral("gateway"),
            AnyCodable::Object {
                { QStringLiteral("tailscale"), AnyCodable::Object { { QStringLiteral("mode"), mode } } },
                { QStringLiteral("auth"), auth } } } };
        TailscaleExposureSettings::Dependencies settingsDeps;
        settingsDeps.load = [this]() -> QCoro::Task<ConfigRoot> {
            auto copy = config; // a copy: co_return moves from what it names
            co_return copy;
        };
        settingsDeps.save = [this](ConfigRoot root) -> QCoro::Task<void> {
            config = std::move(root);
            co_return;
        };
        settingsDeps.restartGateway = []() -> QCoro::Task<void> { co_return; };
        settings = std::make_unique<TailscaleExposureSettings>(settingsDeps);
        settings->setConnection(connection, false);
        // One status check, the card's first: a periodic one would change what the card shows
        // after the capture has sized it for what it showed (a new status, other rows, a card
        // too short for them).
        card = std::make_unique<TailscaleIntegrationSection>(settings.get(), service.get(), std::chrono::hours(24));
        card->resize(460, card->sizeHint().height());
        card->show();
        // The periodic check is armed once the first has ended.
        viewshots::ShotContext::waitFor([this] { return settings->hasLoaded() && card->isStatusTimerActive(); }, 60000);
        viewshots::ShotContext::settle();
        card->adjustSize();
    }
};

void capture(viewshots::ShotContext &shot, CardRig &rig, const QString &name)
{
    // Sized to what it shows once the last change has been laid out (a new size may wrap a line
    // differently and ask for another).
    for (int pass = 0; pass < 4; ++pass) {
        viewshots::ShotContext::settle();
        const QSize before = rig.card->size();
        rig.card->adjustSize();
        if (rig.card->size() == before)
            break;
    }
    // The window manager answers a resize after a while, and at a fractional scale may answer
    // a point narrower than asked, where a line wraps again and asks for more height: the card
    // is shot once the window manager's answer leaves it the height its width needs.
    for (int pass = 0; pass < 4; ++pass) {
        viewshots::ShotContext::present(rig.card.get());
        const int needed = rig.card->heightForWidth(rig.card->width());
        if (needed <= rig.card->height())
            break;
        rig.card->resize(rig.card->width(), needed);
    }
    shot.save(rig.card.get(), name);
}

} // namespace

VANTREL_VIEW_SHOT("tailscale-card-not-installed")
{
    CardRig rig(Tool::missing, QStringLiteral("serve"), ConnectionMode::local);
    capture(shot, rig, QStringLiteral("tailscale-card-not-installed"));
}

VANTREL_VIEW_SHOT("tailscale-card-stopped")
{
    CardRig rig(Tool::stopped, QStringLiteral("serve"), ConnectionMode::local);
    capture(shot, rig, QStringLiteral("tailscale-card-stopped"));
}

VANTREL_VIEW_SHOT("tailscale-card-running-serve")
{
    CardRig rig(Tool::running, QStringLiteral("serve"), ConnectionMode::local);
    capture(shot, rig, QStringLiteral("tailscale-card-running-serve"));
}

VANTREL_VIEW_SHOT("tailscale-card-serve-credentials")
{
    CardRig rig(Tool::running, QStringLiteral("serve"), ConnectionMode::local, true);
    capture(shot, rig, QStringLiteral("tailscale-card-serve-credentials"));
}

VANTREL_VIEW_SHOT("tailscale-card-off")
{
    CardRig rig(Tool::running, QStringLiteral("off"), ConnectionMode::local);
    capture(shot, rig, QStringLiteral("tailscale-card-off"));
}

VANTREL_VIEW_SHOT("tailscale-card-funnel-validation")
{
    CardRig rig(Tool::running, QStringLiteral("funnel"), ConnectionMode::local);
    auto apply = rig.settings->applySettings();
    viewshots::ShotContext::waitFor([&rig] { return rig.settings->validationMessage().has_value(); }, 3000);
    capture(shot, rig, QStringLiteral("tailscale-card-funnel-validation"));
}

VANTREL_VIEW_SHOT("tailscale-card-saved")
{
    CardRig rig(Tool::running, QStringLiteral("serve"), ConnectionMode::local);
    auto apply = rig.settings->applySettings();
    viewshots::ShotContext::waitFor([&rig] { return rig.settings->statusMessage().has_value(); }, 3000);
    capture(shot, rig, QStringLiteral("tailscale-card-saved"));
}

VANTREL_VIEW_SHOT("tailscale-card-disabled")
{
    CardRig rig(Tool::running, QStringLiteral("serve"), ConnectionMode::remote);
    capture(shot, rig, QStringLiteral("tailscale-card-disabled"));
}
