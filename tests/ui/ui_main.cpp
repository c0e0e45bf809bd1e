// The views' test program: the Qt application outlives every test and goes before the process
// ends, so its font database is let go.
#include <gtest/gtest.h>

#include "ui_fixture.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    delete kelvo::uitest::uiAppInstance;
    kelvo::uitest::uiAppInstance = nullptr;
    return result;
}
