// The bound of an unattended run, as OSTREL_UNATTENDED_BOUND sets it.
#include <gtest/gtest.h>

#include "runtime/Watchdog.h"

using namespace ostrel;

TEST(Watchdog, TheBoundIsSecondsOfAtMostADay) {
    const struct {
        const char* text;
        unsigned long ms;
    } cases[] = {
        {"", 60000},           {"0", 60000},          {"2", 2000},
        {"60s", 60000},        {"-5", 60000},         {"86400", 86400000},
        {"86401", 86400000},   {"4294967297", 86400000},  // wraps to 1 in 32 bits
        {"99999999999", 86400000},                        // wraps in 32 bits too
        {"000000000000030", 30000},
    };
    for (const auto& c : cases) EXPECT_EQ(watchdog::BoundMs(c.text), c.ms) << c.text;
}
