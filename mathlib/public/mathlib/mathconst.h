// Single-precision constants shared by the math routines.
#pragma once

// pi/180 and 180/pi as the angle conversions use them.
inline constexpr float kDegToRad = 0.017453292f;
inline constexpr float kRadToDeg = 57.295776f;
inline constexpr float kPi = 3.1415927f;
inline constexpr float kFloatEpsilon = 1.1920929e-7f;
inline constexpr float kFloatMax = 3.4028235e38f;
