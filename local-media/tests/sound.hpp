#pragma once

#include "runtime/testing/pulse.hpp"

#include <gtest/gtest.h>

// The private sound server of this test process, started before anything opens a device.
#define WEMB_NEED_SOUND()                                                                                    \
    do {                                                                                                     \
        ASSERT_EQ(wemb_runtime::testing::Pulse::missing(), "");                                              \
        ASSERT_TRUE(wemb_runtime::testing::Pulse::shared().ready())                                          \
            << "the private PulseAudio did not start";                                                       \
    } while (false)
