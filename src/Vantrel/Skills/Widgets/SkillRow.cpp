#include "Vantrel/Skills/Widgets/SkillRow.h"

#include "Vantrel/Sessions/Widgets/SystemTints.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setSecondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SystemTints::secondary(label->parentWidget()->palette()));
    label->setPalette(palette);
}

QFont scaled(QFont font, double factor, bool bold = false)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qMax(8, qRound(font.pixelSize() * factor)));
    font.setBold(bold);
    return font;
}

QFont semibold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

SkillTag::SkillTag(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setFont(semibold(scaled(font(), 0.8)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SkillTag::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(m_text) + 16, metrics.height() + 4 };
}

void SkillTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = SystemTints::secondary(palette());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, withAlphaScaled(secondary, 0.12));
    painter.setPen(secondary);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

SkillRow::SkillRow(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // As high as its content needs at the width it gets: a height kept to the size hint (laid
    // out at a wider width) cut a description that wraps onto more lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SkillRow::setSkill(const SkillStatus &skill, bool busy, ConnectionMode mode)
{
    m_skill = skill;
    m_busy = busy;
    m_mode = mode;
    rebuild();
}

QStringList SkillRow::statusTexts() const
{
    QStringList texts;
    for (const QLabel *label : m_statusLabels)
        texts.append(label->text());
    return texts;
}

void SkillRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_content)
        rebuild();
}

void SkillRow::rebuild()
{
    if (m_content) {
        // The clicked button goes with the old content. Were the focus left on it, hiding it
        // would hand the focus on to the next widget of the window, and the list around would
        // scroll to show that one: the row keeps the focus instead.
        if (m_content->isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
        m_content->hide();
        m_content->deleteLater();
    }
    m_installButtons.clear();
    m_envButtons.clear();
    m_statusLabels.clear();
    m_switch = nullptr;
    m_website = nullptr;

    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    const SkillStatus &skill = m_skill;
    const QColor secondary = SystemTints::secondary(palette());

    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(12);
    // No alignment of the row itself: an aligned layout takes its size hint's height, not its
    // height at the width it has, and a description wrapping onto one more line was cut at the
    // top and the bottom. Its columns keep to the top by their own alignment.

    auto *emoji = plainLabel(SkillRowModel::emoji(skill), m_content);
    emoji->setFont(scaled(font(), 1.55));
    emoji->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emoji->setFixedWidth(QFontMetrics(emoji->font()).height() + 4);
    // Without a font that has the symbol the column stays, empty, rather than showing a box.
    const QString symbol = SkillRowModel::emoji(skill);
    const QFontMetrics emojiMetrics(emoji->font());
    for (const uint codePoint : symbol.toUcs4()) {
        if (codePoint > 0x2000 && codePoint != 0xFE0F && codePoint != 0x200D && !emojiMetrics.inFontUcs4(codePoint)) {
            emoji->clear();
            break;
        }
    }
    row->addWidget(emoji, 0, Qt::AlignTop);

    // The details.
    auto *details = new QVBoxLayout;
    details->setSpacing(6);
    auto *name = plainLabel(skill.name, m_content);
    name->setFont(scaled(font(), 1.0, true));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details->addWidget(name);
    auto *description = plainLabel(skill.description, m_content);
    description->setWordWrap(true);
    description->setFont(scaled(font(), 0.92));
    setSecondary(description);
    details->addWidget(description);

    auto *meta = new QHBoxLayout;
    meta->setSpacing(10);
    meta->addWidget(new SkillTag(SkillRowModel::sourceLabel(skill.source), m_content));
    if (const std::optional<QUrl> url = SkillRowModel::homepageUrl(skill)) {
        auto *link = new QToolButton(m_content);
        link->setText(QStringLiteral("Website"));
        link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        link->setAutoRaise(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFont(semibold(scaled(font(), 0.8)));
        const QColor linkColor = palette().color(QPalette::Link);
        link->setIcon(SettingsGlyphs::icon(QStringLiteral("link"), 12, linkColor));
        link->setIconSize(QSize(12, 12));
        QPalette linkPalette = link->palette();
        linkPalette.setColor(QPalette::ButtonText, linkColor);
        link->setPalette(linkPalette);
        link->setToolTip(url->toString());
        link->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        connect(link, &QToolButton::clicked, this, [this, target = *url] { Q_EMIT homepageRequested(target); });
        meta->addWidget(link);
        m_website = link;
    }
    meta->addStretch(1);
    details->addLayout(meta);

    const QStringList lines = SkillRowModel::statusLines(skill);
    if (!lines.isEmpty()) {
        auto *status = new QVBoxLayout;
        status->setSpacing(4);
        for (const QString &line : lines) {
            auto *label = plainLabel(line, m_content);
            label->setWordWrap(true);
            label->setFont(scaled(font(), 0.85));
            setSecondary(label);
            status->addWidget(label);
            m_statusLabels.append(label);
        }
        details->addLayout(status);
    }

    if (!skill.configChecks.isEmpty()) {
        auto *checks = new QVBoxLayout;
        checks->setSpacing(4);
        const QColor green = SystemTints::color(SystemTints::Name::green, palette());
        for (const SkillStatusConfigCheck &check : skill.configChecks) {
            auto *line = new QHBoxLayout;
            line->setSpacing(6);
            auto *mark = new QLabel(m_content);
            mark->setPixmap(SettingsGlyphs::pixmap(
                check.satisfied ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle"), 12,
                check.satisfied ? green : secondary, devicePixelRatioF()));
            line->addWidget(mark);
            auto *path = plainLabel(check.path, m_content);
            path->setFont(scaled(font(), 0.85));
            line->addWidget(path);
            auto *value = plainLabel(SkillRowModel::formatConfigValue(check.value), m_content);
            value->setFont(scaled(font(), 0.85));
            setSecondary(value);
            line->addWidget(value);
            line->addStretch(1);
            checks->addLayout(line);
        }
        details->addLayout(checks);
    }

    if (!skill.missing.env.isEmpty()) {
        auto *envRow = new QHBoxLayout;
        envRow->setSpacing(8);
        for (const QString &key : skill.missing.env) {
            auto *button = new QPushButton(SkillRowModel::envButtonTitle(skill, key), m_content);
            button->setEnabled(!m_busy);
            const bool primary = SkillRowModel::isPrimaryEnv(skill, key);
            connect(
                button, &QPushButton::clicked, this, [this, key, primary] { Q_EMIT setEnvRequested(key, primary); });
            envRow->addWidget(button);
            m_envButtons.append(button);
        }
        envRow->addStretch(1);
        details->addLayout(envRow);
    }
    row->addLayout(details, 1);

    // The actions.
    auto *actions = new QVBoxLayout;
    actions->setSpacing(8);
    actions->setAlignment(Qt::AlignTop | Qt::AlignRight);
    const QList<SkillInstallOption> options = SkillRowModel::installOptions(skill);
    if (!options.isEmpty()) {
        const QList<SkillInstallButton> buttons = SkillRowModel::installButtons(m_mode);
        // One set of buttons per skill: the first option that fits (the one default installs
        // use too). A group per option drew identical buttons the user could not tell apart.
        for (const SkillInstallOption &option : options.mid(0, 1)) {
            // Stacked: side by side they took the row's width from the description under a larger
            // desktop font, which was then cut to a narrow column.
            auto *group = new QVBoxLayout;
            group->setSpacing(6);
            for (const SkillInstallButton &spec : buttons) {
                auto *button = new QPushButton(spec.title, m_content);
                button->setEnabled(!m_busy);
                button->setDefault(spec.prominent);
                button->setAutoDefault(false);
                if (spec.prominent) {
                    // Filled with the selection colour itself: the common styles lighten a button's
                    // fill, which took white text under 4.5:1.
                    const QPalette shown = palette();
                    button->setStyleSheet(
                        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %1;"
                                       " border-radius: 5px; padding: 3px 10px; }"
                                       "QPushButton:hover { background: %3; }"
                                       "QPushButton:disabled { background: %4; color: %5; border-color: %4; }")
                            .arg(shown.color(QPalette::Highlight).name(), shown.color(QPalette::HighlightedText).name(),
                                shown.color(QPalette::Highlight).darker(110).name(),
                                shown.color(QPalette::Disabled, QPalette::Button).name(),
                                shown.color(QPalette::Disabled, QPalette::ButtonText).name()));
                }
                button->setToolTip(spec.help);
                connect(button, &QPushButton::clicked, this,
                    [this, option, target = spec.target] { Q_EMIT installRequested(option, target); });
                group->addWidget(button);
                m_installButtons.append(button);
            }
            actions->addLayout(group);
        }
    } else {
        m_switch = new QCheckBox(m_content);
        m_switch->setChecked(!skill.disabled);
        m_switch->setEnabled(!SkillRowModel::toggleDisabled(skill, m_busy));
        m_switch->setAccessibleName(QStringLiteral("Enabled"));
        m_switch->setToolTip(skill.disabled ? QStringLiteral("Enable") : QStringLiteral("Disable"));
        connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
            // The row shows the record; the new state arrives with the next report.
            m_switch->setChecked(!m_skill.disabled);
            Q_EMIT toggleEnabledRequested(on);
        });
        actions->addWidget(m_switch, 0, Qt::AlignRight);
    }
    if (m_busy)
        actions->addWidget(new BusySpinner(14, m_content), 0, Qt::AlignRight);
    row->addLayout(actions);
}

} // namespace vantrel
