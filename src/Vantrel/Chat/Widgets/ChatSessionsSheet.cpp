#include "Vantrel/Chat/Widgets/ChatSessionsSheet.h"

#include "Vantrel/Chat/Widgets/ChatIconButton.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

namespace vantrel {

ChatSessionsSheet::ChatSessionsSheet(chat::VantrelChatViewModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_list(new QListWidget(this))
    , m_refresh(new ChatIconButton(QStringLiteral("arrow.clockwise"), 14, QStringLiteral("Refresh"), this))
    , m_close(new ChatIconButton(QStringLiteral("xmark"), 13, QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("Sessions"));
    resize(420, 480);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Sessions"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    bar->addWidget(title, 1);
    bar->addWidget(m_refresh);
    bar->addWidget(m_close);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_model.refreshSessions(refreshLimit); });
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    connect(&m_model, &chat::VantrelChatViewModel::sessionsChanged, this, &ChatSessionsSheet::rebuild);
    rebuild();
}

QString ChatSessionsSheet::updatedText(double updatedAtMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(updatedAtMs)).toLocalTime();
    const QLocale locale;
    return locale.toString(at.date(), QLocale::ShortFormat) + QStringLiteral(", ")
        + locale.toString(at.time(), QLocale::ShortFormat);
}

void ChatSessionsSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_model.refreshSessions(refreshLimit);
}

void ChatSessionsSheet::choose(int row)
{
    const auto &sessions = m_model.sessions();
    if (row < 0 || row >= sessions.size())
        return;
    m_model.switchSession(sessions[row].key);
    accept();
}

void ChatSessionsSheet::rebuild()
{
    m_list->clear();
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const auto &entry : m_model.sessions()) {
        auto *item = new QListWidgetItem(m_list);
        auto *cell = new QWidget;
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(8, 6, 8, 6);
        column->setSpacing(4);
        auto *name = new QLabel(cell);
        name->setTextFormat(Qt::PlainText);
        name->setText(entry.displayName.value_or(entry.key));
        name->setFont(mono);
        column->addWidget(name);
        if (entry.updatedAt && *entry.updatedAt > 0) {
            auto *time = new QLabel(cell);
            time->setTextFormat(Qt::PlainText);
            time->setText(updatedText(*entry.updatedAt));
            QFont small = time->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            time->setFont(small);
            QPalette p = time->palette();
            p.setColor(QPalette::WindowText, ChatColors::secondary(this));
            time->setPalette(p);
            column->addWidget(time);
        }
        item->setSizeHint(cell->sizeHint());
        item->setToolTip(entry.key);
        m_list->setItemWidget(item, cell);
    }
}

} // namespace vantrel
