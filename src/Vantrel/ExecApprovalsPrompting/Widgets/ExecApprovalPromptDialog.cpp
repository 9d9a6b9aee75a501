#include "Vantrel/ExecApprovalsPrompting/Widgets/ExecApprovalPromptDialog.h"

#include "Vantrel/ExecApprovals/ExecApprovalFollowUp.h"
#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "Vantrel/Support/Widgets/ElidedLabel.h"
#include "Vantrel/Support/Widgets/FadedText.h"
#include "Vantrel/Support/Widgets/PromptFrontGuard.h"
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
#include <QScreen>
#include <QScrollArea>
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
    ValueLabel(const QString &text, QWidget *parent, Qt::TextElideMode mode = Qt::ElideMiddle)
        : ElidedLabel(text, mode, parent)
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

// An outside text as one row shows it: its first line, marked when more follows, not past a
// few hundred characters, with control and direction characters shown as replacement marks so
// that nothing in it can change how the row reads.
QString oneLine(const QString &text)
{
    constexpr qsizetype longest = 240;
    QString line;
    bool cut = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        const char16_t code = c.unicode();
        if (code == u'\n' || code == u'\r' || code == u'\v' || code == u'\f' || code == 0x85 || code == 0x2028
            || code == 0x2029) {
            cut = !text.mid(at + 1).trimmed().isEmpty();
            break;
        }
        if (line.size() >= longest) {
            cut = true;
            break;
        }
        if (code == u'\t')
            line += QLatin1Char(' ');
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            line += QChar(QChar::ReplacementCharacter);
        else
            line += c;
    }
    if (!line.isEmpty() && line.back().isHighSurrogate())
        line.chop(1);
    if (cut)
        line += QStringLiteral(" \u2026");
    return line;
}

// The variables the request sets, one row each (name, then its value cut to a line), scrolling
// past a few rows so that a long list cannot push the buttons off a small screen. A variable the
// run leaves out says so in front of its value, which is struck through.
QScrollArea *environmentList(const ExecEnvironment &env, const QStringList &leftOut, QWidget *parent, int &rowHeight)
{
    constexpr int rowsShown = 4;
    auto *list = new QWidget();
    list->setObjectName(QStringLiteral("environmentList"));
    auto *form = new QFormLayout(list);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(4);
    form->setHorizontalSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(smallFont(parent).pointSizeF());
    for (auto it = env.cbegin(); it != env.cend(); ++it) {
        auto *name = new ValueLabel(oneLine(it.key()), list);
        QFont nameFont = font;
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        // The name keeps its width (up to a point); the value gives way.
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        name->setMinimumWidth(std::min(name->sizeHint().width(), 180));
        name->setMaximumWidth(180);
        if (!leftOut.contains(it.key())) {
            auto *value = new ValueLabel(oneLine(it.value()), list, Qt::ElideRight);
            value->setFont(font);
            form->addRow(name, value);
            continue;
        }
        auto *field = new QWidget(list);
        auto *row = new QHBoxLayout(field);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        QLabel *marker = promptLabel(QStringLiteral("left out"), field);
        marker->setObjectName(QStringLiteral("environmentLeftOut"));
        QFont markerFont = smallFont(parent);
        markerFont.setItalic(true);
        marker->setFont(markerFont);
        makeSecondary(marker);
        row->addWidget(marker);
        auto *value = new ValueLabel(oneLine(it.value()), field, Qt::ElideRight);
        QFont struck = font;
        struck.setStrikeOut(true);
        value->setFont(struck);
        makeSecondary(value);
        row->addWidget(value, 1);
        form->addRow(name, field);
    }
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("environmentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    rowHeight = QFontMetrics(font).height() + form->verticalSpacing();
    const int rows = std::min(int(env.size()), rowsShown);
    scroll->setFixedHeight(env.size() > rowsShown ? rows * rowHeight + rowHeight / 2 : list->sizeHint().height());
    return scroll;
}

} // namespace

ExecApprovalPromptDialog::ExecApprovalPromptDialog(
    const ExecApprovalPromptRequest &request, QWidget *parent, std::chrono::milliseconds inputGuard)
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
    // A keyboard user tabs to the command to select and copy it, as a mouse user can.
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
    if (request.env && !request.env->isEmpty()) {
        body->addWidget(sectionTitle(QStringLiteral("Environment"), this));
        const QStringList leftOut = ExecApprovalFollowUp::leftOutVariables(request);
        m_environment = environmentList(*request.env, leftOut, this, m_environmentRowHeight);
        body->addWidget(m_environment);
    }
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
    m_front = new PromptFrontGuard(this, { m_allowOnce, m_allowAlways, m_deny }, inputGuard);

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

void ExecApprovalPromptDialog::showEvent(QShowEvent *event)
{
    fitEnvironmentToScreen();
    QDialog::showEvent(event);
}

// On a short screen (a laptop at a large scale) the variables' list gives up rows, down to one
// and a half, before the buttons would go below the screen's edge.
void ExecApprovalPromptDialog::fitEnvironmentToScreen()
{
    if (!m_environment || !screen())
        return;
    // Room for the window manager's title bar and frame, which the dialog's own height leaves out.
    constexpr int frameAllowance = 48;
    const int available = screen()->availableGeometry().height() - frameAllowance;
    const int excess = sizeHint().height() - available;
    if (excess <= 0)
        return;
    const int least = m_environmentRowHeight + m_environmentRowHeight / 2;
    const int height = std::max(least, m_environment->height() - excess);
    if (height >= m_environment->maximumHeight())
        return;
    m_environment->setFixedHeight(height);
    adjustSize();
}

void ExecApprovalPromptDialog::present()
{
    open();
    m_front->bringToFront();
}

bool ExecApprovalPromptDialog::acceptsInput() const
{
    return m_front->acceptsInput();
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
    auto *dialog = new ExecApprovalPromptDialog(request, nullptr, m_inputGuard);
    const auto answer = AsyncPromise<ExecApprovalDecision>::create();
    QObject::connect(dialog, &ExecApprovalPromptDialog::decided, dialog,
        [answer](ExecApprovalDecision decision) { answer->resolve(decision); });
    // A dialog destroyed unanswered (the app quitting) still answers "deny".
    QObject::connect(dialog, &QObject::destroyed, qApp, [answer] { answer->resolve(ExecApprovalDecision::deny); });
    dialog->present();
    const ExecApprovalDecision decision = co_await answer->wait();
    co_return decision;
}

} // namespace vantrel
