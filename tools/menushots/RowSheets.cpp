#include "RowSheets.h"

#include "Vantrel/StatusItem/Widgets/HighlightedMenuItemHostView.h"
#include "Vantrel/StatusItem/Widgets/MenuRowViews.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel::menushots {

namespace {

constexpr double width = 340;

QDateTime sheetNow()
{
    return QDateTime::currentDateTimeUtc();
}

SessionRow session(const QString &key, std::optional<QString> name, qint64 total, qint64 context, qint64 minutesAgo)
{
    SessionRow row;
    row.id = row.key = key;
    row.kind = sessionKindFrom(key);
    row.displayName = std::move(name);
    row.tokens = { total * 4 / 5, total / 5, total, context };
    if (minutesAgo >= 0)
        row.updatedAt = sheetNow().addSecs(-minutesAgo * 60);
    return row;
}

MenuRow sessionRow(const SessionRow &row)
{
    MenuRow m;
    m.kind = MenuRow::Kind::sessionRow;
    m.session = row;
    m.mainSessionKey = QStringLiteral("main");
    m.width = width;
    m.now = sheetNow();
    m.highlights = true;
    return m;
}

MenuRow previewRow(const QString &title, int maxLines, SessionMenuPreviewSnapshot snapshot)
{
    MenuRow m;
    m.kind = MenuRow::Kind::preview;
    m.preview = std::make_shared<SessionPreviewSlot>(QStringLiteral("agent:main:main"), title, maxLines);
    m.preview->setSnapshot(std::move(snapshot));
    m.width = width;
    return m;
}

MenuRow usageRow(const QString &name, std::optional<QString> plan, std::optional<double> used, const QString &window,
    std::optional<qint64> resetMinutes, bool chevron)
{
    UsageRow usage;
    usage.id = name + QLatin1Char('-') + window;
    usage.providerId = name.toLower();
    usage.displayName = name;
    usage.plan = std::move(plan);
    usage.windowLabel = window;
    usage.usedPercent = used;
    if (resetMinutes)
        usage.resetAt = sheetNow().addSecs(*resetMinutes * 60);
    MenuRow m;
    m.kind = MenuRow::Kind::usageRow;
    m.usage = usage;
    m.showsChevron = chevron;
    m.width = width;
    m.now = sheetNow();
    return m;
}

MenuRow costRow()
{
    GatewayCostUsageSummary summary;
    summary.days = 30;
    const QDate today = sheetNow().toLocalTime().date();
    for (int i = 29; i >= 0; --i) {
        GatewayCostUsageDay day;
        day.date = today.addDays(-i).toString(QStringLiteral("yyyy-MM-dd"));
        day.totals.totalCost = (i % 6 == 5) ? 0 : 0.35 + ((i * 7 + 3) % 11) * 0.41;
        summary.totals.totalCost += day.totals.totalCost;
        summary.daily.append(day);
    }
    summary.totals.missingCostEntries = 3;
    MenuRow m;
    m.kind = MenuRow::Kind::costChart;
    m.cost = summary;
    m.width = width;
    m.now = sheetNow();
    return m;
}

} // namespace

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xe0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x75));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x75));
    return p;
}

void saveRowSheet(const QString &folder, const QString &theme)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    auto add = [&](const MenuRow &row, bool hovered = false) {
        auto *host = new HighlightedMenuItemHostView(MenuRowViews::make(row), row.width, &sheet);
        host->setHovered(hovered);
        layout->addWidget(host);
    };
    auto caption = [&](const QString &text) {
        auto *label = new QLabel(text, &sheet);
        label->setContentsMargins(8, 8, 8, 2);
        QFont f = label->font();
        f.setItalic(true);
        label->setFont(f);
        label->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(label);
    };

    caption(QStringLiteral("session rows (second highlighted)"));
    add(sessionRow(session(QStringLiteral("agent:main:main"), QStringLiteral("Main"), 117700, 200000, 2)));
    add(sessionRow(
            session(QStringLiteral("agent:main:discord:channel:dev"), QStringLiteral("#dev"), 190000, 200000, 50)),
        true);
    add(sessionRow(session(QStringLiteral("agent:main:whatsapp:group:an-extremely-long-family-group-name-that-cuts"),
        std::nullopt, 25000, 32000, 300)));
    add(sessionRow(session(QStringLiteral("unknown"), std::nullopt, 0, 200000, -1)));

    using S = SessionMenuPreviewSnapshot::Status;
    SessionMenuPreviewSnapshot filled;
    filled.status = S::ready;
    filled.items = {
        { QStringLiteral("1"), QStringLiteral("user"),
            QStringLiteral("Move the call with Sam to Thursday, and tell him "
                           "the agenda changed: we review the budget first, "
                           "then the hiring plan, then the offsite, and ask whether Friday still works for the "
                           "follow-up with the design team.") },
        { QStringLiteral("2"), QStringLiteral("assistant"),
            QStringLiteral("Done. The call with Sam is now Thursday at 15:30.\nI sent him the new agenda.") },
        { QStringLiteral("3"), QStringLiteral("tool"), QStringLiteral("calendar.update {\"id\":\"evt_8812\"}") },
        { QStringLiteral("4"), QStringLiteral("system"), QStringLiteral("Session resumed after restart") },
        { QStringLiteral("5"), QStringLiteral("other"), QStringLiteral("<b>not bold</b> & plain") },
    };
    SessionMenuPreviewSnapshot loading, empty, error;
    loading.status = S::loading;
    empty.status = S::empty;
    error.status = S::error;
    error.errorText = QStringLiteral("Session missing");
    for (const auto &[title, lines] : { std::pair { QStringLiteral("Recent messages (last 10)"), 3 },
             std::pair { QStringLiteral("Recent messages (expanded)"), 8 } }) {
        caption(QStringLiteral("preview, ") + QString::number(lines)
            + QStringLiteral(" lines: loading, empty, error, filled"));
        add(previewRow(title, lines, loading));
        add(previewRow(title, lines, empty));
        add(previewRow(title, lines, error));
        add(previewRow(title, lines, filled));
    }

    caption(QStringLiteral("usage rows (first with chevron, highlighted)"));
    add(usageRow(QStringLiteral("Claude"), QStringLiteral("Max"), 42, QStringLiteral("5h"), 130, true), true);
    add(usageRow(QStringLiteral("Mistral"), QStringLiteral("Pro"), 96.4, QStringLiteral("Month"), 12 * 1440, false));
    add(usageRow(QStringLiteral("Gemini"), std::nullopt, 71, QStringLiteral("Day"), 540, false));
    add(usageRow(QStringLiteral("A provider with a very long display name"), QStringLiteral("Enterprise"), 12.5,
        QStringLiteral("Weekly window"), 4 * 1440, false));
    add(usageRow(QStringLiteral("Codex"), std::nullopt, std::nullopt, QString(), std::nullopt, false));

    caption(QStringLiteral("cost panel"));
    add(costRow());

    sheet.adjustSize();
    sheet.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    sheet.grab().save(folder + QStringLiteral("/rows-") + theme + QStringLiteral(".png"));
}

} // namespace vantrel::menushots
