#include "crc_calculator.h"
#include <gtest/gtest.h>
TEST(Crc, Smoke) { brolo::CrcCalculator c; EXPECT_EQ(c.CalculateString("123456789"), -873187034); }
