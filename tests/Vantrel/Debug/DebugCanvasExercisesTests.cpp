// The Debug tab's canvas exercises against a stand-in canvas and the app's own canvas manager.
#include "DebugControllerFixture.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::StringLiterals;
using namespace DebugControllerFixture;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

// ---- canvas ----

TEST_F(DebugController, CanvasExercisesUseTheFolderTheCanvasGives)
{
    canvas.directory = isolated.path(u"canvas/main"_s);
    DebugSettingsController controller(deps());
    controller.canvas().setCanvasSessionKey(u"  \n"_s);
    ASSERT_TRUE(runVoidTask(controller.canvas().canvasPresent()));
    EXPECT_EQ(controller.canvas().canvasStatus(), u"dir: "_s + canvas.directory);

    ASSERT_TRUE(runVoidTask(controller.canvas().canvasWriteSamplePage()));
    const QString index = QDir(canvas.directory).filePath(u"index.html"_s);
    EXPECT_EQ(controller.canvas().canvasStatus(), u"wrote: "_s + index);
    EXPECT_FALSE(controller.canvas().canvasError());
    EXPECT_TRUE(readAll(index).contains("generated: 2026-12-15T09:30:05Z"));

    controller.canvas().setCanvasEvalJS(QString());
    ASSERT_TRUE(runVoidTask(controller.canvas().canvasEval()));
    EXPECT_EQ(controller.canvas().canvasEvalResult(), QString()); // shown as "eval → " with nothing after
    ASSERT_TRUE(runVoidTask(controller.canvas().canvasSnapshot()));
    EXPECT_EQ(controller.canvas().canvasSnapshotPath(), u"/tmp/vantrel-canvas-main-1.png"_s);
    controller.canvas().canvasHide();
    EXPECT_EQ(controller.canvas().canvasStatus(), u"hidden"_s);
    EXPECT_EQ(canvas.calls,
        (QStringList { u"show main /"_s, u"show main /"_s, u"show main /"_s, u"eval main []"_s, u"snapshot main auto"_s,
            u"hide"_s }));
}

TEST_F(DebugController, CanvasFailuresKeepTheStatusAndShowTheError)
{
    canvas.directory = isolated.path(u"canvas/main"_s);
    DebugSettingsController controller(deps());
    ASSERT_TRUE(runVoidTask(controller.canvas().canvasPresent()));
    const auto status = controller.canvas().canvasStatus();
    canvas.failWith = u"canvas not available"_s;
    ASSERT_TRUE(runVoidTask(controller.canvas().canvasPresent()));
    EXPECT_EQ(controller.canvas().canvasStatus(), status);
    EXPECT_EQ(controller.canvas().canvasError(), u"canvas not available"_s);
    controller.canvas().canvasHide();
    EXPECT_FALSE(controller.canvas().canvasError());

    // The second show of the sample page fails: both lines stay.
    canvas.failWith.reset();
    canvas.shows = 0;
    canvas.failSecondShowWith = u"the panel went away"_s;
    ASSERT_TRUE(runVoidTask(controller.canvas().canvasWriteSamplePage()));
    EXPECT_TRUE(controller.canvas().canvasStatus()->startsWith(u"wrote: "_s));
    EXPECT_EQ(controller.canvas().canvasError(), u"the panel went away"_s);

    // Without a canvas the shared stand-in says so.
    DebugSettingsController::Dependencies d = deps();
    d.canvas = nullptr;
    DebugSettingsController bare(d);
    ASSERT_TRUE(runVoidTask(bare.canvas().canvasSnapshot()));
    EXPECT_EQ(bare.canvas().canvasError(), u"canvas not available"_s);
    EXPECT_FALSE(bare.canvas().canvasSnapshotPath());
}

TEST_F(DebugController, ASamplePageNeverLeavesTheFolderTheCanvasGave)
{
    const QString root = isolated.path(u"canvas"_s);
    // A canvas that does not clean the key: a folder outside its root is refused.
    canvas.directory = root + u"/../escaped"_s;
    DebugSettingsController controller(deps());
    controller.canvas().setCanvasSessionKey(u"../escaped"_s);
    ASSERT_TRUE(runVoidTask(controller.canvas().canvasWriteSamplePage()));
    EXPECT_TRUE(controller.canvas().canvasError());
    EXPECT_FALSE(QFileInfo::exists(isolated.path(u"escaped/index.html"_s)));
    EXPECT_FALSE(controller.canvas().canvasStatus());
}

// "Write sample page" against the app's own canvas: its manager over the canvas root in the
// data folder, with a test panel standing in for the web view.
TEST_F(DebugController, TheSamplePageLandsInTheAppsCanvasFolder)
{
    CanvasPanelManager::Dependencies canvasDeps;
    canvasDeps.canvasRoot = CanvasPanelManager::Dependencies::liveCanvasRoot();
    CanvasEnvironment &env = canvasDeps.environment;
    env.makeSurface = [](CanvasSurface::Setup setup) -> std::unique_ptr<CanvasSurface> {
        return std::make_unique<test::CanvasTestSurface>(std::move(setup), std::make_shared<test::CanvasTestPage>());
    };
    env.defaults = defaults;
    env.anchor = [] { return std::optional<QRect>(QRect(10, 10, 1, 1)); };
    env.screenFrames = [] { return QList<QRect> { QRect(0, 0, 1440, 900) }; };
    env.availableAreas = [] { return QList<QRect> { QRect(0, 25, 1440, 875) }; };
    env.primaryHeight = [] { return 900.0; };
    env.snapshotFolder = isolated.path(u"snapshots"_s);
    CanvasPanelManager manager(std::move(canvasDeps));
    DebugSettingsController::Dependencies d = deps();
    d.canvas = &manager;
    DebugSettingsController controller(d);
    controller.canvas().setCanvasSessionKey(u"work"_s);
    ASSERT_TRUE(runVoidTask(controller.canvas().canvasWriteSamplePage()));
    EXPECT_FALSE(controller.canvas().canvasError())
        << controller.canvas().canvasError().value_or(QString()).toStdString();
    const QString index = isolated.path(u"home/.local/share/Vantrel/canvas/work/index.html"_s);
    EXPECT_EQ(controller.canvas().canvasStatus(), u"wrote: "_s + index);
    EXPECT_TRUE(readAll(index).contains("generated: 2026-12-15T09:30:05Z"));
}
