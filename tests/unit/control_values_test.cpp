#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include <FL/Fl_Value_Slider.H>

#include "app/modeler_application.h"
#include "app/startup.h"
#include "model/control_table.h"
#include "model/control_values.h"
#include "model/placement.h"

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

}  // namespace

// Values come back exactly as stored, whatever they are; the two readers
// differ only on NaN; indices outside the store read 0 and write nothing.
TEST(ControlValues, StoresExactlyAndTheReadersApplyTheirNanRule)
{
    startModel();
    ControlValues* store = ControlValues::current();
    ASSERT_EQ(store->count(), BoxModelControl::NumControls);
    for (int i = 0; i < store->count(); ++i)
        EXPECT_EQ(store->value(i), static_cast<double>(controlTable[i].defaultValue)) << i;

    struct Case {
        double stored, nanAsZero;
    };
    const Case cases[] = {{500.3, 500.3}, {-1e300, -1e300}, {infinity, infinity}, {-infinity, -infinity},
                          {0.1, 0.1},     {-0.0, -0.0},     {notANumber, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store->setValue(BoxModelControl::BranchRate1, c.stored);
        double raw = controlAsStored(BoxModelControl::BranchRate1);
        if (std::isnan(c.stored))
            EXPECT_TRUE(std::isnan(raw));
        else
            EXPECT_EQ(raw, c.stored);
        EXPECT_EQ(std::signbit(raw), std::signbit(c.stored));
        EXPECT_EQ(controlNanAsZero(BoxModelControl::BranchRate1), c.nanAsZero);
    }

    std::vector<double> before = store->values();
    for (int index : {-1, store->count(), 1 << 30}) {
        store->setValue(index, 7);
        EXPECT_EQ(store->value(index), 0.0) << index;
        EXPECT_EQ(controlNanAsZero(index), 0.0) << index;
    }
    EXPECT_EQ(store->values().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(store->values()[i] == before[i] || (std::isnan(before[i]) && std::isnan(store->values()[i])));
}

// With the windows built, a write moves the slider as well as the store, a
// slider the user moves pushes its value into the store, and syncSliders
// brings every slider to the store after it changed on its own.
TEST(ControlValues, SlidersAndTheStoreAgree)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs DISPLAY (the test command provides one)";
    ModelerApplication::destroy();
    ModelerApplication::current()->writeControl(3, 1.75);  // before setup: the store alone
    startModeler();
    ModelerApplication* app = ModelerApplication::current();
    ControlValues* store = ControlValues::current();
    EXPECT_EQ(app->readControl(3), static_cast<double>(controlTable[3].defaultValue)) << "setup starts from the specs";

    app->writeControl(5, 500.3);
    EXPECT_EQ(store->value(5), 500.3);
    EXPECT_EQ(app->sliders[5]->value(), 500.3);

    app->sliders[7]->value(95);  // as a drag leaves it, then the toolkit's callback
    app->sliders[7]->do_callback();
    EXPECT_EQ(app->readControl(7), 95.0);
    EXPECT_EQ(store->value(6), static_cast<double>(controlTable[6].defaultValue)) << "only its own control";

    std::vector<double> values = store->values();
    values[0] = -4.5;
    values[33] = 12;
    store->assign(values);
    app->syncSliders();
    EXPECT_EQ(app->sliders[0]->value(), -4.5);
    EXPECT_EQ(app->sliders[33]->value(), 12.0);

    resetControls();
    for (int i : {0, 5, 7, 33}) {
        EXPECT_EQ(app->sliders[i]->value(), static_cast<double>(controlTable[i].defaultValue)) << i;
        EXPECT_EQ(app->readControl(i), static_cast<double>(controlTable[i].defaultValue)) << i;
    }
    ModelerApplication::destroy();
}
