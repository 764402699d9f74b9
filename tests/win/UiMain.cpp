// Entry of the window tests: the application object is initialised once,
// and errors that reach its default display are recorded, never shown.
#include <gtest/gtest.h>

#include "platform/win/Forms.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ostrel::Application.Initialize();
    ostrel::Application.Title = "ui tests";
    return RUN_ALL_TESTS();
}
