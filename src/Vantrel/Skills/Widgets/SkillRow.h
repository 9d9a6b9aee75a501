#pragma once
// One skill of the Skills tab: its emoji, name, description, source tag and website link, its
// status lines, configuration checks and environment buttons, and on the right either the
// install buttons of the options worth offering or the enable switch, with a spinner while an
// operation on the skill runs. It keeps no state beyond the record it shows; setSkill()
// rebuilds its content in place, so the row keeps its place in the list. Every text from the
// gateway is plain text.

#include "Vantrel/Skills/SkillRowModel.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"

#include <QUrl>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;

namespace vantrel {

class BusySpinner;

// The capsule label of a skill's source.
class SkillTag : public QWidget, public PaintedText
{
    Q_OBJECT
public:
    explicit SkillTag(const QString &text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QString readableText() const override { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

class SkillRow : public QWidget
{
    Q_OBJECT
public:
    explicit SkillRow(QWidget *parent = nullptr);

    void setSkill(const SkillStatus &skill, bool busy, ConnectionMode mode);
    const SkillStatus &skill() const { return m_skill; }
    bool isBusy() const { return m_busy; }

    // For tests and screenshots: what the row offers right now.
    QList<QPushButton *> installButtons() const { return m_installButtons; }
    QList<QPushButton *> envButtons() const { return m_envButtons; }
    QCheckBox *enableSwitch() const { return m_switch; }
    QAbstractButton *websiteLink() const { return m_website; }
    QStringList statusTexts() const;

Q_SIGNALS:
    void toggleEnabledRequested(bool enabled);
    void installRequested(const SkillInstallOption &option, InstallTarget target);
    void setEnvRequested(const QString &envKey, bool isPrimary);
    void homepageRequested(const QUrl &url);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    SkillStatus m_skill;
    bool m_busy = false;
    ConnectionMode m_mode = ConnectionMode::unconfigured;
    QWidget *m_content = nullptr;
    QList<QPushButton *> m_installButtons;
    QList<QPushButton *> m_envButtons;
    QList<QLabel *> m_statusLabels;
    QCheckBox *m_switch = nullptr;
    QAbstractButton *m_website = nullptr;
};

} // namespace vantrel
