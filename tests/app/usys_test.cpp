/*
 * Tests the helpers that create windows on first use and keep them for the life of the
 * application. ShowChildForm fills the caller's pointer when it is null, otherwise reuses the
 * window, and shows it modally for mode 0 or modelessly for mode 1. Whatever it or CreateForm
 * makes is destroyed by destroyApplicationObjects, the latest first.
 */
#include "app/usys.h"
#include "toolkit/Form.h"
#include "toolkit/ScriptedDialogs.h"
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Counts its constructions and destructions, which tells a reused window from one made again.
class Probe : public Form {
public:
    explicit Probe(QWidget* parent) : Form(parent) {
        setObjectName("Probe");
        ++created;
    }
    ~Probe() override { ++destroyed; }
    static inline int created = 0;
    static inline int destroyed = 0;
};

class ShowChildFormTest : public testing::Test {
protected:
    void SetUp() override {
        script = &installScriptedDialogs();
        // The counters are static and would carry over from the test before.
        Probe::created = Probe::destroyed = 0;
    }
    void TearDown() override {
        destroyApplicationObjects();
        setDialogs(nullptr);
    }
    ScriptedDialogs* script = nullptr;
    Probe* probe = nullptr;
};

TEST_F(ShowChildFormTest, CreatesOnFirstUseAndReusesAfterwards) {
    ShowChildForm(probe, 0);
    ASSERT_NE(probe, nullptr);
    Probe* first = probe;
    // No parent owns the window, so its life depends on destroyApplicationObjects alone.
    EXPECT_EQ(probe->parent(), nullptr);
    probe->close();
    ShowChildForm(probe, 0);
    EXPECT_EQ(probe, first);
    EXPECT_EQ(Probe::created, 1);
    EXPECT_EQ(script->modals, QStringList({"Probe", "Probe"}));
}

TEST_F(ShowChildFormTest, ModeOneShowsModelessly) {
    ShowChildForm(probe, 1);
    EXPECT_TRUE(probe->isVisible());
    EXPECT_TRUE(script->modals.isEmpty());
}

TEST_F(ShowChildFormTest, RestoresTheStateUnlessMaximised) {
    ShowChildForm(probe, 1);
    // A minimised window has to come back to its normal state when asked for again, while a
    // maximised one keeps its size.
    probe->setWindowState(Qt::WindowMinimized);
    ShowChildForm(probe, 1);
    EXPECT_EQ(probe->windowState(), Qt::WindowNoState);
    probe->setWindowState(Qt::WindowMaximized);
    ShowChildForm(probe, 1);
    EXPECT_TRUE(probe->windowState() & Qt::WindowMaximized);
}

TEST_F(ShowChildFormTest, WindowLivesUntilTheApplicationObjectsGo) {
    ShowChildForm(probe, 0);
    QPointer<Probe> watch = probe;
    probe->close();
    EXPECT_FALSE(watch.isNull());
    destroyApplicationObjects();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(Probe::destroyed, 1);
    // The object is gone, so the fixture's pointer is cleared rather than left pointing at it.
    probe = nullptr;
}

TEST(ApplicationObjects, GoInReverseOrderOfCreation) {
    QStringList order;
    QObject* first = nullptr;
    QObject* second = nullptr;
    CreateForm(first);
    CreateForm(second);
    // destroyed is emitted during each object's destruction, so the list records the real order.
    QObject::connect(first, &QObject::destroyed, [&] { order << "first"; });
    QObject::connect(second, &QObject::destroyed, [&] { order << "second"; });
    destroyApplicationObjects();
    EXPECT_EQ(order, QStringList({"second", "first"}));
}

} // namespace
