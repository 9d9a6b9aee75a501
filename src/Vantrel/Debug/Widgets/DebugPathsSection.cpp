#include "Vantrel/Debug/Widgets/DebugPathsSection.h"

#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Debug/Widgets/DebugSettingsStyle.h"
#include "Vantrel/Support/TextSupport.h"
#include "VantrelKit/Async/Detached.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace DebugSettingsStyle;

DebugPathsSection::DebugPathsSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
    : DebugSettingsSection(controller, dependencies)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *root = new QWidget(this);
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(6);
    rootLayout->addWidget(heading(u"Vantrel project root"_s, root));
    m_rootField = new QLineEdit(root);
    m_rootField->setPlaceholderText(u"Path to vantrel repo"_s);
    m_rootField->setFont(mono(root, 0.9));
    m_rootField->setText(m_controller->paths().gatewayRootInput());
    connect(m_rootField, &QLineEdit::textEdited, this,
        [this](const QString &t) { m_controller->paths().setGatewayRootInput(t); });
    connect(m_rootField, &QLineEdit::returnPressed, this, [this] { m_controller->paths().saveRelayRoot(); });
    QPushButton *save = pushButton(u"Save"_s, root, true);
    connect(save, &QPushButton::clicked, this, [this] { m_controller->paths().saveRelayRoot(); });
    QPushButton *reset = pushButton(u"Reset"_s, root);
    connect(reset, &QPushButton::clicked, this, [this] {
        m_controller->paths().resetRelayRoot();
        m_rootField->setText(m_controller->paths().gatewayRootInput());
    });
    auto *rootRow = new QWidget(root);
    auto *rootRowLayout = new QHBoxLayout(rootRow);
    rootRowLayout->setContentsMargins(0, 0, 0, 0);
    rootRowLayout->setSpacing(8);
    rootRowLayout->addWidget(m_rootField, 1);
    rootRowLayout->addWidget(save);
    rootRowLayout->addWidget(reset);
    rootLayout->addWidget(rootRow);
    rootLayout->addWidget(
        label(u"Used for pnpm/node fallback and PATH population when launching the gateway."_s, root, 0.82, true));
    layout->addWidget(root);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *gridHost = new QWidget(this);
    QGridLayout *grid = sectionGrid();
    gridHost->setLayout(grid);
    grid->addWidget(gridLabel(u"Session store"_s, gridHost), 0, 0);
    auto *store = new QWidget(gridHost);
    auto *storeLayout = new QVBoxLayout(store);
    storeLayout->setContentsMargins(0, 0, 0, 0);
    storeLayout->setSpacing(6);
    m_storeField = new QLineEdit(store);
    m_storeField->setPlaceholderText(u"Path"_s);
    m_storeField->setFont(mono(store, 0.9));
    // Wide where the pane is, narrower where it is not (its text scrolls): a fixed minimum took
    // the pane past its edge on a scaled desktop.
    m_storeField->setMinimumWidth(m_storeField->fontMetrics().averageCharWidth() * 16);
    connect(m_storeField, &QLineEdit::textEdited, this,
        [this](const QString &t) { m_controller->paths().setSessionStorePath(t); });
    QPushButton *saveStore = pushButton(u"Save"_s, store, true);
    connect(saveStore, &QPushButton::clicked, this, [this] { m_controller->paths().saveSessionStorePath(); });
    auto *storeRow = new QWidget(store);
    auto *storeRowLayout = new QHBoxLayout(storeRow);
    storeRowLayout->setContentsMargins(0, 0, 0, 0);
    storeRowLayout->setSpacing(8);
    storeRowLayout->addWidget(m_storeField, 1);
    storeRowLayout->addWidget(saveStore);
    storeLayout->addWidget(storeRow);
    m_storeNote = label({}, store, 0.88, true);
    storeLayout->addWidget(m_storeNote);
    grid->addWidget(store, 0, 1);

    grid->addWidget(gridLabel(u"Model catalog"_s, gridHost), 1, 0);
    auto *catalog = new QWidget(gridHost);
    auto *catalogLayout = new QVBoxLayout(catalog);
    catalogLayout->setContentsMargins(0, 0, 0, 0);
    catalogLayout->setSpacing(6);
    m_catalogPath = new QLabel(catalog);
    m_catalogPath->setTextFormat(Qt::PlainText);
    m_catalogPath->setFont(mono(catalog, 0.88));
    m_catalogPath->setForegroundRole(QPalette::PlaceholderText);
    m_catalogPath->setWordWrap(true);
    m_catalogPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    catalogLayout->addWidget(m_catalogPath);
    QPushButton *choose = pushButton(u"Choose models.generated.ts…"_s, catalog);
    choose->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString current = m_controller->catalog().modelCatalogPath();
        const QString start = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
        QPointer<DebugSettingsController> controller(m_controller);
        m_deps.chooseFile(start, [controller](std::optional<QString> path) {
            if (controller)
                runDetached(controller->catalog().catalogFileChosen(std::move(path)),
                    QStringLiteral("Debug: catalog file chosen"));
        });
    });
    m_reloadModels = pushButton(u"Reload models"_s, catalog);
    m_reloadModels->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(m_reloadModels, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->catalog().reloadModels(), QStringLiteral("Debug: reload models")); });
    catalogLayout->addWidget(row(catalog, { choose, m_reloadModels }));
    m_catalogStatus = label({}, catalog, 0.88, true);
    catalogLayout->addWidget(m_catalogStatus);
    catalogLayout->addWidget(
        label(u"Local fallback for model picker when gateway models.list is unavailable."_s, catalog, 0.88, true));
    grid->addWidget(catalog, 1, 1);
    layout->addWidget(gridHost);
}

void DebugPathsSection::refresh()
{
    DebugSettingsController *c = m_controller;
    if (!m_storeField->hasFocus() && m_storeField->text() != c->paths().sessionStorePath())
        m_storeField->setText(c->paths().sessionStorePath());
    if (const auto &error = c->paths().sessionStoreSaveError()) {
        m_storeNote->setText(*error);
        setErrorTone(m_storeNote, this, true);
    } else {
        m_storeNote->setText(u"Used by the CLI session loader; stored in %1."_s.arg(
            PathDisplaySupport::abbreviatingHome(VantrelPaths::configURL())));
        setErrorTone(m_storeNote, this, false);
    }
    const QString catalogPath = c->catalog().modelCatalogPath();
    m_catalogPath->setText(catalogPath.isEmpty() ? u"(none chosen: the loader's own catalogs)"_s : catalogPath);
    m_reloadModels->setText(c->catalog().modelsLoading() ? u"Reloading…"_s : u"Reload models"_s);
    m_reloadModels->setEnabled(!c->catalog().modelsLoading());
    if (const auto &error = c->catalog().modelsError()) {
        m_catalogStatus->setText(*error);
        setErrorTone(m_catalogStatus, this, true);
        m_catalogStatus->setVisible(true);
    } else {
        setErrorTone(m_catalogStatus, this, false);
        m_catalogStatus->setText(c->catalog().modelsCount()
                ? u"Loaded "_s + QString::number(*c->catalog().modelsCount()) + u" models"_s
                : QString());
        m_catalogStatus->setVisible(c->catalog().modelsCount().has_value());
    }
}

} // namespace vantrel
