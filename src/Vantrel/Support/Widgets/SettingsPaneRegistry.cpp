#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"

#include <QHash>

#include <algorithm>

namespace vantrel::SettingsPaneRegistry {

using namespace Qt::Literals::StringLiterals;

namespace {

QHash<int, Factory> &factories()
{
    static QHash<int, Factory> table;
    return table;
}

SettingsPage pageAt(int position)
{
    return position == 0 ? SettingsPage::account() : SettingsPage::of(SettingsTab(position - 1));
}

} // namespace

void setFactory(SettingsPage page, Factory factory)
{
    if (factory)
        factories().insert(page.position(), std::move(factory));
    else
        factories().remove(page.position());
}

bool hasFactory(SettingsPage page)
{
    return factories().contains(page.position());
}

QList<SettingsPage> registeredPages()
{
    QList<int> positions = factories().keys();
    std::sort(positions.begin(), positions.end());
    QList<SettingsPage> pages;
    for (int position : std::as_const(positions))
        pages.append(pageAt(position));
    return pages;
}

QWidget *make(SettingsPage page, QWidget *parent)
{
    const auto it = factories().constFind(page.position());
    return it == factories().constEnd() ? nullptr : it.value()(parent);
}

QString title(SettingsPage page)
{
    if (!page.tab)
        return u"Account"_s;
    switch (*page.tab) {
    case SettingsTab::general:
        return u"General"_s;
    case SettingsTab::channels:
        return u"Channels"_s;
    case SettingsTab::skills:
        return u"Skills"_s;
    case SettingsTab::sessions:
        return u"Sessions"_s;
    case SettingsTab::cron:
        return u"Tasks"_s;
    case SettingsTab::config:
        return u"Config"_s;
    case SettingsTab::instances:
        return u"Instances"_s;
    case SettingsTab::voiceWake:
        return u"Voice Wake"_s;
    case SettingsTab::permissions:
        return u"Permissions"_s;
    case SettingsTab::debug:
        return u"Debug"_s;
    case SettingsTab::about:
        return u"About"_s;
    }
    return {};
}

QString glyphName(SettingsPage page)
{
    if (!page.tab)
        return u"person.crop.circle"_s;
    switch (*page.tab) {
    case SettingsTab::general:
        return u"gearshape"_s;
    case SettingsTab::channels:
        return u"antenna"_s;
    case SettingsTab::skills:
        return u"sparkles"_s;
    case SettingsTab::sessions:
        return u"rectangle.stack"_s;
    case SettingsTab::cron:
        return u"calendar"_s;
    case SettingsTab::config:
        return u"slider.horizontal"_s;
    case SettingsTab::instances:
        return u"network"_s;
    case SettingsTab::voiceWake:
        return u"waveform"_s;
    case SettingsTab::permissions:
        return u"lock.shield"_s;
    case SettingsTab::debug:
        return u"ladybug"_s;
    case SettingsTab::about:
        return u"info.circle"_s;
    }
    return {};
}

} // namespace vantrel::SettingsPaneRegistry
