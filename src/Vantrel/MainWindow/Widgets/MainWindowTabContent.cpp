#include "Vantrel/MainWindow/Widgets/MainWindowTabContent.h"

#include "Vantrel/MainWindow/VantrelTheme.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel::MainWindowTabContent {

namespace {

QHash<VantrelTab, Factory> &factories()
{
    static QHash<VantrelTab, Factory> table;
    return table;
}

QString placeholderText(VantrelTab tab)
{
    switch (tab) {
    case VantrelTab::history:
        return QStringLiteral("Your past conversations will be listed here.");
    case VantrelTab::tasks:
        return QStringLiteral("Reminders and scheduled tasks will be listed here.");
    case VantrelTab::settings:
        return QStringLiteral("Account settings will be shown here.");
    case VantrelTab::chat:
        break;
    }
    return {};
}

} // namespace

void setFactory(VantrelTab tab, Factory factory)
{
    if (factory)
        factories().insert(tab, std::move(factory));
    else
        factories().remove(tab);
}

bool hasFactory(VantrelTab tab)
{
    return factories().contains(tab);
}

QWidget *make(VantrelTab tab, QWidget *parent)
{
    const auto it = factories().constFind(tab);
    if (it != factories().constEnd()) {
        if (QWidget *content = it.value()(parent))
            return content;
    }
    return makePlaceholder(vantrelTabTooltip(tab), placeholderText(tab), parent);
}

QWidget *makePlaceholder(const QString &title, const QString &text, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("tabPlaceholder"));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto *heading = new QLabel(title, page);
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, VantrelTheme::textPrimary());
    heading->setPalette(headingPalette);
    auto *body = new QLabel(text, page);
    body->setTextFormat(Qt::PlainText);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::WindowText, VantrelTheme::textMuted());
    body->setPalette(bodyPalette);
    layout->addWidget(heading);
    layout->addSpacing(6);
    layout->addWidget(body);
    layout->addStretch(1);
    return page;
}

} // namespace vantrel::MainWindowTabContent
