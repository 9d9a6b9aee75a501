#include "Vantrel/MainWindow/AskVantrelService.h"

#include "Vantrel/MainWindow/MainWindowPresenter.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"

#include <QClipboard>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QPointer>

namespace vantrel {

namespace {

const Logger &serviceLogger()
{
    static const Logger logger = Logger::make(QStringLiteral("AskVantrelService"));
    return logger;
}

} // namespace

AskVantrelService::AskVantrelService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.sleep)
        m_deps.sleep = [](std::chrono::milliseconds delay) -> QCoro::Task<void> { co_await QCoro::sleepFor(delay); };
    if (!m_deps.selection)
        m_deps.selection = &AskVantrelService::currentSelection;
}

AskVantrelService &AskVantrelService::shared()
{
    return SharedInstance<AskVantrelService>::get();
}

std::optional<QString> AskVantrelService::currentSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return std::nullopt;
    const QClipboard::Mode mode = clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
    const QString text = clipboard->text(mode);
    if (text.isNull())
        return std::nullopt;
    return text;
}

QString AskVantrelService::message(const QString &selection)
{
    return messagePrefix + selection;
}

std::optional<QString> AskVantrelService::askAboutSelection()
{
    return askVantrel(m_deps.selection());
}

std::optional<QString> AskVantrelService::askVantrel(const std::optional<QString> &text)
{
    const QString trimmed = text ? text->trimmed() : QString();
    if (trimmed.isEmpty()) {
        serviceLogger().warning(QStringLiteral("Services handler invoked with empty or missing pasteboard text"));
        return noTextError;
    }
    serviceLogger().info(QStringLiteral("Ask Vantrel service invoked with ") + QString::number(trimmed.size())
        + QStringLiteral(" characters"));
    if (MainWindowPresenter *main = presenter())
        main->show(std::nullopt, false);
    runDetached(sendLater(message(trimmed)), QStringLiteral("Ask: send the message"));
    return std::nullopt;
}

QCoro::Task<void> AskVantrelService::sendLater(QString message)
{
    QPointer<AskVantrelService> self(this);
    const Sleep sleep = m_deps.sleep;
    co_await sleep(sendDelay);
    if (!self)
        co_return;
    if (MainWindowPresenter *main = presenter())
        main->injectAndSend(message);
    Q_EMIT messageSent(message);
}

MainWindowPresenter *AskVantrelService::presenter() const
{
    if (m_deps.presenter)
        return m_deps.presenter();
    return SharedInstance<MainWindowPresenter>::current();
}

} // namespace vantrel
