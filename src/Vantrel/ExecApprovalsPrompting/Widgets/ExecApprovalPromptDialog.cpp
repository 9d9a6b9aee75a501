#include "Vantrel/ExecApprovalsPrompting/Widgets/ExecApprovalPromptDialog.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "Vantrel/Support/Widgets/ElidedLabel.h"
#include "Vantrel/Support/Widgets/FadedText.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace vantrel {

namespace {

QLabel *promptLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    QLabel *label = promptLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFont smallFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

// The secondary text colour of the current palette (light and dark alike).
void makeSecondary(QLabel *label)
{
    FadedText::apply(label, 0.65);
}

// A value that gives way in its middle when too long; the full text stays in the tooltip.
class ValueLabel final : public ElidedLabel
{
public:
    ValueLabel(const QString &text, QWidget *parent)
        : ElidedLabel(text, Qt::ElideMiddle, parent)
    {
        setToolTip(text);
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    QSize sizeHint() const override
    {
        return { fontMetrics().horizontalAdvance(fullText()) + 4, QLabel::sizeHint().height() };
    }
};

} // namespace

ExecApprovalPromptDialog::ExecApprovalPromptDialog(const ExecApprovalPromptRequest &request, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Allow this command?"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *root = new QVBoxLayout(this);
    root->setSpacing(12);

    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    auto *icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    header->addWidget(icon);
    auto *headline = new QVBoxLayout();
    headline->setSpacing(4);
    QLabel *title = sectionTitle(QStringLiteral("Allow this command?"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title->setFont(titleFont);
    headline->addWidget(title);
    headline->addWidget(promptLabel(QStringLiteral("Review the command details before allowing."), this));
    header->addLayout(headline, 1);
    root->addLayout(header);

    auto *body = new QVBoxLayout();
    body->setSpacing(8);
    body->addWidget(sectionTitle(QStringLiteral("Command"), this));
    auto *command = new QPlainTextEdit(this);
    command->setObjectName(QStringLiteral("commandText"));
    command->setReadOnly(true);
    command->setPlainText(request.command);
    command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    command->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    command->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    command->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    command->document()->setDocumentMargin(6);
    command->setTabChangesFocus(true);
    command->setMinimumWidth(380);
    command->setMaximumWidth(440);
    // 56 to 120 points high: grows with the command, then scrolls.
    const int lineHeight = command->fontMetrics().lineSpacing();
    const int lines = int(request.command.count(QLatin1Char('\n'))) + 1;
    const int wanted = lines * lineHeight + 2 * 6 + 2 * command->frameWidth() + 4;
    command->setFixedHeight(std::clamp(wanted, 56, 120));
    body->addWidget(command);

    body->addWidget(sectionTitle(QStringLiteral("Context"), this));
    auto *context = new QFormLayout();
    context->setSpacing(4);
    context->setHorizontalSpacing(6);
    context->setLabelAlignment(Qt::AlignLeft);
    const QList<std::pair<QString, std::optional<QString>>> rows {
        { QStringLiteral("Working directory"), request.cwd },
        { QStringLiteral("Agent"), request.agentId },
        { QStringLiteral("Executable"), request.resolvedPath },
        { QStringLiteral("Host"), request.host },
        { QStringLiteral("Security"), request.security },
        { QStringLiteral("Ask mode"), request.ask },
    };
    int added = 0;
    for (const auto &[rowTitle, value] : rows) {
        const std::optional<QString> text = ExecApprovalHelpers::nonBlank(value);
        if (!text)
            continue;
        QLabel *name = promptLabel(rowTitle + QLatin1Char(':'), this);
        QFont nameFont = smallFont(this);
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        makeSecondary(name);
        auto *valueLabel = new ValueLabel(*text, this);
        valueLabel->setFont(smallFont(this));
        context->addRow(name, valueLabel);
        ++added;
    }
    if (added == 0) {
        QLabel *none = promptLabel(QStringLiteral("No additional context provided."), this);
        none->setFont(smallFont(this));
        makeSecondary(none);
        context->addRow(none);
    }
    body->addLayout(context);
    QLabel *footer = promptLabel(QStringLiteral("This runs on this machine."), this);
    footer->setFont(smallFont(this));
    makeSecondary(footer);
    body->addWidget(footer);
    root->addLayout(body);

    auto *buttons = new QDialogButtonBox(this);
    m_allowOnce = buttons->addButton(QStringLiteral("Allow Once"), QDialogButtonBox::AcceptRole);
    m_allowAlways = buttons->addButton(QStringLiteral("Always Allow"), QDialogButtonBox::AcceptRole);
    m_deny = buttons->addButton(QStringLiteral("Don't Allow"), QDialogButtonBox::RejectRole);
    m_allowOnce->setDefault(true);
    root->addWidget(buttons);

    connect(m_allowOnce, &QPushButton::clicked, this, [this] { answer(ExecApprovalDecision::allowOnce); });
    connect(m_allowAlways, &QPushButton::clicked, this, [this] { answer(ExecApprovalDecision::allowAlways); });
    connect(m_deny, &QPushButton::clicked, this, [this] { answer(ExecApprovalDecision::deny); });
    // Escape, the window's close button or the app going away: "deny".
    connect(this, &QDialog::finished, this, [this] {
        if (!m_answered) {
            m_answered = true;
            m_decision = ExecApprovalDecision::deny;
            Q_EMIT decided(m_decision);
        }
    });
    setMinimumWidth(420);
}

void ExecApprovalPromptDialog::answer(ExecApprovalDecision decision)
{
    if (m_answered)
        return;
    m_answered = true;
    m_decision = decision;
    Q_EMIT decided(decision);
    done(decision == ExecApprovalDecision::deny ? QDialog::Rejected : QDialog::Accepted);
}

QCoro::Task<ExecApprovalDecision> ExecApprovalDialogPresenter::prompt(ExecApprovalPromptRequest request)
{
    auto *dialog = new ExecApprovalPromptDialog(request);
    const auto answer = AsyncPromise<ExecApprovalDecision>::create();
    QObject::connect(dialog, &ExecApprovalPromptDialog::decided, dialog,
        [answer](ExecApprovalDecision decision) { answer->resolve(decision); });
    // A dialog destroyed unanswered (the app quitting) still answers "deny".
    QObject::connect(dialog, &QObject::destroyed, qApp, [answer] { answer->resolve(ExecApprovalDecision::deny); });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
    const ExecApprovalDecision decision = co_await answer->wait();
    co_return decision;
}

} // namespace vantrel
