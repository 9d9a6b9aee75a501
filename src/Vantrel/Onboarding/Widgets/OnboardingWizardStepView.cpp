#include "Vantrel/Onboarding/Widgets/OnboardingWizardStepView.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingGlyphs.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelProtocol/Json.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

OnboardingSwitch::OnboardingSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void OnboardingSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(hasFocus() ? QPen(VantrelTheme::textPrimary(), 1) : Qt::NoPen);
    painter.setBrush(isChecked() ? VantrelTheme::accent() : QColor(255, 255, 255, 40));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

OnboardingChoiceRow::OnboardingChoiceRow(
    Mark mark, const QString &label, const std::optional<QString> &hint, QWidget *parent)
    : QAbstractButton(parent)
    , m_mark(mark)
    , m_label(OnboardingChrome::label(label, "body", VantrelTheme::textPrimary()))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 0, 0);
    column->setSpacing(2);
    m_label->setWordWrap(true);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_label);
    if (hint && !hint->isEmpty()) {
        m_hint = OnboardingChrome::label(*hint, "caption", VantrelTheme::textSecondary());
        m_hint->setWordWrap(true);
        m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(m_hint);
    }
}

QSize OnboardingChoiceRow::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(24, 18));
}

void OnboardingChoiceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    if (m_mark == Mark::radio) {
        const QString name = isChecked() ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle");
        painter.drawPixmap(QPointF(0, 0), OnboardingGlyphs::pixmap(name, 16, VantrelTheme::accent(), dpr));
    } else {
        const QRectF box(1, 1, 14, 14);
        painter.setPen(QPen(isChecked() ? VantrelTheme::accent() : VantrelTheme::textMuted(), 1.2));
        painter.setBrush(isChecked() ? VantrelTheme::accent() : QColor(Qt::transparent));
        painter.drawRoundedRect(box, 3, 3);
        if (isChecked())
            painter.drawPixmap(
                QPointF(2, 2), OnboardingGlyphs::pixmap(QStringLiteral("checkmark"), 12, Qt::white, dpr));
    }
    if (hasFocus()) {
        painter.setPen(QPen(VantrelTheme::accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

OnboardingWizardStepView::OnboardingWizardStepView(QWidget *parent, std::chrono::milliseconds inputGuard)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    if (inputGuard.count() > 0)
        m_guard = PromptFrontGuard::inPlace(this, inputGuard);
}

void OnboardingWizardStepView::setStep(const protocol::WizardStep &step, bool isSubmitting)
{
    const bool newStep = !m_step || m_step->id != step.id;
    const bool changed = newStep || protocol::encodeJson(*m_step) != protocol::encodeJson(step);
    m_step = step;
    m_isSubmitting = isSubmitting;
    if (newStep)
        m_input = onboardingWizardInitialInput(step);
    if (changed) {
        const bool hadFocus = holdsFocus();
        // Held here while the old controls go, so that Qt hands it to none of the window's.
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
        rebuild();
        // What the keys typed for the step before would now answer.
        if (m_guard)
            m_guard->restart();
        if (hadFocus)
            focusFirstControl();
        return;
    }
    const bool enabled = onboardingWizardButtonEnabled(m_kind, m_options.size(), m_isSubmitting);
    // A disabled button passes the focus on as Tab does, out to the navigation bar, where the
    // next Space would go back a page: the view keeps it until the answer comes.
    if (!enabled && m_button->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_button->setEnabled(enabled);
}

bool OnboardingWizardStepView::holdsFocus() const
{
    const QWidget *focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void OnboardingWizardStepView::focusFirstControl()
{
    QWidget *first = nullptr;
    if (m_textField)
        first = m_textField;
    else if (m_switch)
        first = m_switch;
    else if (!m_rows.isEmpty())
        first = m_rows.constFirst();
    else if (m_button && m_button->isEnabled())
        first = m_button;
    (first ? first : this)->setFocus(Qt::OtherFocusReason);
}

void OnboardingWizardStepView::rebuild()
{
    delete m_body;
    m_textField = nullptr;
    m_switch = nullptr;
    m_rows.clear();
    m_kind = onboardingWizardStepKind(*m_step);
    m_options = protocol::parseWizardOptions(m_step->options);

    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (m_step->title && !m_step->title->isEmpty()) {
        QLabel *title = OnboardingChrome::label(*m_step->title, "title2", VantrelTheme::textPrimary(), QFont::DemiBold);
        title->setWordWrap(true);
        column->addWidget(title);
    }
    if (m_step->message && !m_step->message->isEmpty()) {
        QLabel *message = OnboardingChrome::label(*m_step->message, "body", VantrelTheme::textSecondary());
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(message);
    }
    switch (m_kind) {
    case OnboardingWizardStepKind::text: {
        m_textField = new QLineEdit(m_input.textValue);
        m_textField->setPlaceholderText(m_step->placeholder.value_or(QString()));
        m_textField->setMaximumWidth(360);
        if (m_step->sensitive.value_or(false)) {
            m_textField->setEchoMode(QLineEdit::Password);
            m_textField->setAttribute(Qt::WA_InputMethodEnabled, false);
        }
        m_textField->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,0.05); color: %1; "
                                                  "border: 1px solid %2; border-radius: 6px; padding: 5px 8px; }"
                                                  "QLineEdit:focus { border: 1px solid %3; }")
                                       .arg(VantrelTheme::textPrimary().name(), VantrelTheme::borderPrimary().name(),
                                           VantrelTheme::accent().name()));
        connect(m_textField, &QLineEdit::textEdited, this, [this](const QString &text) { m_input.textValue = text; });
        column->addWidget(m_textField);
        break;
    }
    case OnboardingWizardStepKind::confirm:
        m_switch = new OnboardingSwitch;
        m_switch->setChecked(m_input.confirmValue);
        m_switch->setAccessibleName(m_step->title.value_or(QStringLiteral("Confirm")));
        connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) { m_input.confirmValue = on; });
        column->addWidget(m_switch);
        break;
    case OnboardingWizardStepKind::select:
    case OnboardingWizardStepKind::multiselect: {
        const bool single = m_kind == OnboardingWizardStepKind::select;
        auto *rows = new QVBoxLayout;
        rows->setSpacing(8);
        for (int i = 0; i < m_options.size(); ++i) {
            auto *row = new OnboardingChoiceRow(
                single ? OnboardingChoiceRow::Mark::radio : OnboardingChoiceRow::Mark::checkbox, m_options.at(i).label,
                m_options.at(i).hint);
            connect(row, &QAbstractButton::clicked, this, [this, i, single](bool checked) {
                if (single)
                    m_input.selectedIndex = i;
                else if (checked)
                    m_input.selectedIndices.insert(i);
                else
                    m_input.selectedIndices.remove(i);
                syncRows();
            });
            m_rows.append(row);
            rows->addWidget(row);
        }
        column->addLayout(rows);
        syncRows();
        break;
    }
    case OnboardingWizardStepKind::progress: {
        auto *spinner = new BusySpinner(18);
        spinner->setColor(VantrelTheme::accent());
        column->addWidget(spinner);
        break;
    }
    case OnboardingWizardStepKind::note:
    case OnboardingWizardStepKind::action:
        break;
    case OnboardingWizardStepKind::unsupported:
        column->addWidget(
            OnboardingChrome::label(QStringLiteral("Unsupported step type"), "body", VantrelTheme::textSecondary()));
        break;
    }
    m_button = new QPushButton(onboardingWizardButtonTitle(m_kind));
    m_button->setStyleSheet(OnboardingChrome::prominentButtonStyle());
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setEnabled(onboardingWizardButtonEnabled(m_kind, m_options.size(), m_isSubmitting));
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_step)
            Q_EMIT submitted(onboardingWizardAnswerValue(*m_step, m_input));
    });
    column->addWidget(m_button, 0, Qt::AlignLeft);
    // Return in the text field answers as the button does, while the button may.
    if (m_textField) {
        connect(m_textField, &QLineEdit::returnPressed, this, [this] {
            if (m_button && m_button->isEnabled())
                m_button->click();
        });
    }
    m_column->addWidget(m_body);
}

void OnboardingWizardStepView::syncRows()
{
    const bool single = m_kind == OnboardingWizardStepKind::select;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setChecked(single ? m_input.selectedIndex == i : m_input.selectedIndices.contains(i));
}

} // namespace vantrel
