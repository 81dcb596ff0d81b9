// The math library graphs of the base domain call: scalars, trigonometry (radians), vectors, transforms, colours,
// angles and game time. Pure functions; out-of-range inputs report a warning and still give a value.
#pragma once

#include <mathlib/qangle.h>
#include <mathlib/transform.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>

// Offers static functions that graphs call for arithmetic, geometry and conversions. Arguments
// come by value or const reference and results go back by value, so calls have no order to keep.
// Where a result has several parts, a small split struct carries them, and the matching Make
// function takes such parts to build the value again.
struct PulseVec2Split_t
{
	float x, y;
};
struct PulseVec3Split_t
{
	float x, y, z;
};
struct PulseVec4Split_t
{
	float x, y, z, w;
};
// Carries no alpha, and MakeColor takes none, so splitting a colour and rebuilding it cannot
// preserve its alpha.
struct PulseColorSplit_t
{
	int32 r, g, b;
};
struct PulseTransformSplit_t
{
	Vector origin;
	QAngle angle;
	float scale;
};

class CPulseMathlib
{
public:
	// Trigonometry in radians, computed in double precision.
	static float Sin(float flRadians);
	static float ArcSin(float flValue);
	static float Cos(float flRadians);
	static float ArcCos(float flValue);
	static float Tan(float flRadians);
	// One argument cannot tell opposite quadrants apart: y/x is 1 for both (1, 1) and (-1, -1).
	static float ArcTan(float flValue);
	static float Deg2Rad(float flDegrees);
	static float Rad2Deg(float flRadians);

	static float Pow(float flValue, float flExponent);
	static float MinFloat(float x, float y);
	static int32 MinInt(int32 x, int32 y);
	static float MaxFloat(float x, float y);
	static int32 MaxInt(int32 x, int32 y);
	static float ClampFloat(float x, float flMin, float flMax);
	static int32 ClampInt(int32 x, int32 nMin, int32 nMax);
	static float RemapClampedFloat(float flVal, float flInputA, float flInputB, float flOutputA, float flOutputB);
	// The fraction comes first, before the two ends. All three are floats, so a call with them in
	// another order still compiles.
	static float LerpFloat(float flFrac, float flValueA, float flValueB);
	static Vector LerpVector(float flFrac, const Vector& vecValueA, const Vector& vecValueB);
	static float AbsFloat(float x);
	// INT32_MIN has no positive counterpart in int32: 2147483648 is one above the maximum.
	static int32 AbsInt(int32 x);
	// Truncates toward zero; 0 after a warning for a zero denominator; INT32_MIN / -1 gives INT32_MIN.
	static int32 IntegerDivide(int32 nNumerator, int32 nDenominator);
	static float RoundFloat(float flValue);
	static float FloorFloat(float flValue);
	static float CeilingFloat(float flValue);
	static float Pi();
	static float Sqrt(float flValue);
	static float RSqrt(float flValue);
	static float SqrFloat(float flValue);
	// The largest input whose square fits is 46340 (2147395600); the square of 46341 already
	// exceeds INT32_MAX.
	static int32 SqrInt(int32 nValue);
	static float Frac(float flValue);
	static float Saturate(float flValue);
	static float Log(float flValue);
	static float Log2(float flValue);
	static float Log10(float flValue);
	static float Exp(float flValue);
	static float Exp2(float flValue);
	static float SignFloat(float flValue);
	static int32 SignInt(int32 nValue);

	static bool IsValidVector(const Vector& a);
	static float LengthVector(const Vector& a);
	static float LengthVector2D(const Vector2D& a);
	static Vector NormalizeVector(const Vector& a);
	static Vector CrossProductVector(const Vector& a, const Vector& b);
	static float DotProductVector(const Vector& a, const Vector& b);
	static Vector2D MakeVector2D(float x, float y);
	static PulseVec2Split_t SplitVector2D(const Vector2D& vecValue);
	static Vector MakeVector(float x, float y, float z);
	static PulseVec3Split_t SplitVector(const Vector& vecValue);
	static Vector4D MakeVector4D(float x, float y, float z, float w);
	static PulseVec4Split_t SplitVector4D(const Vector4D& vecValue);
	static CTransform MakeTransform(const Vector& origin, const QAngle& angle, float flScale);
	static PulseTransformSplit_t SplitTransform(const CTransform& transform);
	static Color MakeColor(int32 r, int32 g, int32 b);
	static PulseColorSplit_t SplitColor(Color color);
	static QAngle MakeAngle(float flPitch, float flYaw, float flRoll);
	static PulseVec3Split_t SplitAngle(const QAngle& angle);
	static float FloatToGameTime(float flFloat);
	// Game time is a plain float in C++, so the compiler cannot catch it being mixed with a
	// duration; the distinction lives in instruction codes such as ADD_GAMETIME_FLOAT.
	static float GameTimeToFloat(float flTime);
	// A direction alone does not determine roll: turning about the forward axis leaves the vector
	// unchanged.
	static QAngle MakeAngleFromForwardVector(const Vector& vForward);
};

struct PulseBindingClass_t;
// The library's binding record ("CPulseMathlib", 67 functions).
const PulseBindingClass_t* GetPulseMathlibBindingClass();
