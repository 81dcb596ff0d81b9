// The math library's functions.
#include <pulse_runtime_lib/pulsemathlib.h>

#include <mathlib/angles.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/strtools_math.h>
#include <pulse_runtime_lib/pulseinterpreter.h>

#include <bit>
#include <climits>
#include <cmath>

// The names and descriptions say radians (and the expression language's sin agrees), so the trigonometry works in
// radians, in double precision, rounded to float at the end.
float CPulseMathlib::Sin(float flRadians)
{
	return float(std::sin(double(flRadians)));
}

float CPulseMathlib::ArcSin(float flValue)
{
	// The warning does not stop the calculation: an input of 2 is reported and still gives NaN. A
	// NaN input fails both comparisons and passes without a warning.
	if (flValue < -1.0f || flValue > 1.0f)
		ReportPulseWarning("ArcSin input out of range (-1, 1)");
	return float(std::asin(double(flValue)));
}

float CPulseMathlib::Cos(float flRadians)
{
	return float(std::cos(double(flRadians)));
}

float CPulseMathlib::ArcCos(float flValue)
{
	// Handled as in ArcSin: reported, then calculated anyway, with NaN as the result.
	if (flValue < -1.0f || flValue > 1.0f)
		ReportPulseWarning("ArcCos input out of range (-1, 1)");
	return float(std::acos(double(flValue)));
}

float CPulseMathlib::Tan(float flRadians)
{
	return float(std::tan(double(flRadians)));
}

float CPulseMathlib::ArcTan(float flValue)
{
	return float(std::atan(double(flValue)));
}

float CPulseMathlib::Deg2Rad(float flDegrees)
{
	// Giving the factor by its bits fixes the exact float, with no rounding of a decimal literal.
	return flDegrees * std::bit_cast<float>(0x3C8EFA35u);
}

float CPulseMathlib::Rad2Deg(float flRadians)
{
	return flRadians * std::bit_cast<float>(0x42652EE0u);
}

float CPulseMathlib::Pow(float flValue, float flExponent)
{
	return Z_powf(flValue, flExponent);
}

float CPulseMathlib::MinFloat(float x, float y)
{
	// A comparison with NaN is false, so y is returned: (NaN, 1) gives 1, but (1, NaN) gives NaN.
	return x < y ? x : y;
}

int32 CPulseMathlib::MinInt(int32 x, int32 y)
{
	return x >= y ? y : x;
}

float CPulseMathlib::MaxFloat(float x, float y)
{
	// As in MinFloat, y is returned whenever either value is NaN.
	return x > y ? x : y;
}

int32 CPulseMathlib::MaxInt(int32 x, int32 y)
{
	return x <= y ? y : x;
}

// With reversed bounds the upper one wins (kept: graphs may rely on it).
float CPulseMathlib::ClampFloat(float x, float flMin, float flMax)
{
	// For 5 with bounds 10 and 0, m becomes 10 and the result is 0. A NaN x fails the first
	// comparison and becomes the lower bound.
	const float m = x > flMin ? x : flMin;
	return m < flMax ? m : flMax;
}

int32 CPulseMathlib::ClampInt(int32 x, int32 nMin, int32 nMax)
{
	const int32 m = x <= nMin ? nMin : x;
	return m < nMax ? m : nMax;
}

float CPulseMathlib::RemapClampedFloat(float flVal, float flInputA, float flInputB, float flOutputA, float flOutputB)
{
	// Equal input bounds would divide by zero, so the range acts as a step: values at or above the
	// bound give output B, lower ones output A.
	if (flInputA == flInputB)
		return flVal - flInputB >= 0.0f ? flOutputB : flOutputA;
	// Mapping 15 from 10..20 to 0..100 gives t = 0.5 and the result 50; 25 gives t = 1.5, cut to
	// 1, and so 100. A reversed input range works too, as both differences change sign.
	float t = (flVal - flInputA) / (flInputB - flInputA);
	t = t > 0.0f ? t : 0.0f;
	t = t < 1.0f ? t : 1.0f;
	return t * (flOutputB - flOutputA) + flOutputA;
}

float CPulseMathlib::LerpFloat(float flFrac, float flValueA, float flValueB)
{
	// The fraction is not clamped: 1.5 between 0 and 10 gives 15.
	return (flValueB - flValueA) * flFrac + flValueA;
}

Vector CPulseMathlib::LerpVector(float flFrac, const Vector& a, const Vector& b)
{
	return Vector((b.x - a.x) * flFrac + a.x, (b.y - a.y) * flFrac + a.y, (b.z - a.z) * flFrac + a.z);
}

float CPulseMathlib::AbsFloat(float x)
{
	// Clearing the sign bit also turns negative zero into positive zero.
	return std::bit_cast<float>(std::bit_cast<uint32>(x) & 0x7FFFFFFFu);
}

// Negation in unsigned arithmetic: the most negative int wraps to itself instead of overflowing.
int32 CPulseMathlib::AbsInt(int32 x)
{
	return x < 0 ? int32(0u - uint32(x)) : x;
}

int32 CPulseMathlib::IntegerDivide(int32 nNumerator, int32 nDenominator)
{
	// Integer division by zero is undefined in C++, so the graph gets a warning and 0 instead.
	if (nDenominator == 0)
	{
		ReportPulseWarning("Divide by zero!");
		return 0;
	}
	if (nDenominator == -1)
		return int32(0u - uint32(nNumerator)); // INT32_MIN / -1 would trap
	// The quotient is cut towards zero: -7 / 2 gives -3.
	return nNumerator / nDenominator;
}

float CPulseMathlib::RoundFloat(float flValue)
{
	return Z_roundf(flValue);
}

float CPulseMathlib::FloorFloat(float flValue)
{
	return std::floor(flValue);
}

float CPulseMathlib::CeilingFloat(float flValue)
{
	return std::ceil(flValue);
}

float CPulseMathlib::Pi()
{
	return std::bit_cast<float>(0x40490FDBu);
}

float CPulseMathlib::Sqrt(float flValue)
{
	return std::sqrt(flValue);
}

float CPulseMathlib::RSqrt(float flValue)
{
	// Zero gives an infinity and a negative input gives NaN; neither is reported.
	return 1.0f / std::sqrt(flValue);
}

float CPulseMathlib::SqrFloat(float flValue)
{
	return flValue * flValue;
}

int32 CPulseMathlib::SqrInt(int32 nValue)
{
	// Unsigned multiplication wraps where signed overflow would be undefined: 50000 squared gives
	// -1794967296.
	return int32(uint32(nValue) * uint32(nValue));
}

float CPulseMathlib::Frac(float flValue)
{
	// Floor rounds downwards, so -0.25 gives 0.75, not -0.25. A tiny negative input can round up
	// to exactly 1.
	return flValue - std::floor(flValue);
}

float CPulseMathlib::Saturate(float flValue)
{
	// NaN fails the comparison and becomes 0.
	const float m = flValue > 0.0f ? flValue : 0.0f;
	return m < 1.0f ? m : 1.0f;
}

float CPulseMathlib::Log(float flValue)
{
	return Z_logf(flValue);
}

float CPulseMathlib::Log2(float flValue)
{
	return Z_log2f(flValue);
}

float CPulseMathlib::Log10(float flValue)
{
	return Z_log10f(flValue);
}

float CPulseMathlib::Exp(float flValue)
{
	return Z_expf(flValue);
}

float CPulseMathlib::Exp2(float flValue)
{
	return Z_exp2f(flValue);
}

float CPulseMathlib::SignFloat(float flValue)
{
	// Both zeros give 0. NaN fails this test and the next one, and so gives 1.
	if (flValue == 0.0f)
		return 0.0f;
	return flValue < 0.0f ? -1.0f : 1.0f;
}

int32 CPulseMathlib::SignInt(int32 nValue)
{
	return nValue == 0 ? 0 : nValue < 0 ? -1 : 1;
}

bool CPulseMathlib::IsValidVector(const Vector& a)
{
	const uint32 bits[3] = {std::bit_cast<uint32>(a.x), std::bit_cast<uint32>(a.y), std::bit_cast<uint32>(a.z)};
	// All three components must hold the marker; a vector with it in only one or two passes. It
	// needs its own test because it is a finite number, which the exponent test below lets
	// through.
	if (bits[0] == 0x7F7FFFFFu && bits[1] == 0x7F7FFFFFu && bits[2] == 0x7F7FFFFFu)
		return false; // the marker of an unset vector
	// An exponent with all bits set means infinity or NaN, and one such component makes the vector
	// invalid.
	for (uint32 b : bits)
		if ((b & 0x7F800000u) == 0x7F800000u)
			return false;
	return true;
}

float CPulseMathlib::LengthVector(const Vector& a)
{
	// The squares are formed in float, so very large components give an infinite length.
	return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

float CPulseMathlib::LengthVector2D(const Vector2D& a)
{
	return std::sqrt(a.x * a.x + a.y * a.y);
}

Vector CPulseMathlib::NormalizeVector(const Vector& a)
{
	// The helper changes its argument, so it works on a copy and the caller's vector stays as it
	// was.
	Vector copy = a;
	NormalizeVectorInPlace(copy);
	return copy;
}

Vector CPulseMathlib::CrossProductVector(const Vector& a, const Vector& b)
{
	// The order of the operands matters: x cross y gives z, and swapping them flips the sign.
	return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float CPulseMathlib::DotProductVector(const Vector& a, const Vector& b)
{
	return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector2D CPulseMathlib::MakeVector2D(float x, float y)
{
	return Vector2D(x, y);
}

PulseVec2Split_t CPulseMathlib::SplitVector2D(const Vector2D& v)
{
	// An adapter like InvokeSplit copies such a record as a plain array, so the member order
	// decides which named result gets which component.
	return {v.x, v.y};
}

Vector CPulseMathlib::MakeVector(float x, float y, float z)
{
	return Vector(x, y, z);
}

PulseVec3Split_t CPulseMathlib::SplitVector(const Vector& v)
{
	return {v.x, v.y, v.z};
}

Vector4D CPulseMathlib::MakeVector4D(float x, float y, float z, float w)
{
	return Vector4D(x, y, z, w);
}

PulseVec4Split_t CPulseMathlib::SplitVector4D(const Vector4D& v)
{
	return {v.x, v.y, v.z, v.w};
}

CTransform CPulseMathlib::MakeTransform(const Vector& origin, const QAngle& angle, float flScale)
{
	// The constructor takes the scale before the rotation, unlike this function's own parameters.
	return CTransform(origin, flScale, AnglesToQuaternion(angle));
}

PulseTransformSplit_t CPulseMathlib::SplitTransform(const CTransform& transform)
{
	// The angles are worked out from the quaternion, so they can differ from those given to
	// MakeTransform while describing the same rotation.
	return {transform.m_vPosition, QuaternionToAngles(transform.m_orientation), transform.m_flScale};
}

// The components wrap to a byte (300 gives 44, -1 gives 255).
Color CPulseMathlib::MakeColor(int32 r, int32 g, int32 b)
{
	return Color(int(uint32(r) & 0xFF), int(uint32(g) & 0xFF), int(uint32(b) & 0xFF), 255);
}

PulseColorSplit_t CPulseMathlib::SplitColor(Color color)
{
	// Alpha is dropped here and MakeColor sets 255, so splitting and rebuilding a colour makes it
	// opaque.
	return {color.r(), color.g(), color.b()};
}

QAngle CPulseMathlib::MakeAngle(float flPitch, float flYaw, float flRoll)
{
	return QAngle(flPitch, flYaw, flRoll);
}

PulseVec3Split_t CPulseMathlib::SplitAngle(const QAngle& angle)
{
	return {angle.x, angle.y, angle.z};
}

float CPulseMathlib::FloatToGameTime(float flFloat)
{
	// Game time is carried as a plain float, so the conversion changes nothing in either
	// direction.
	return flFloat;
}

float CPulseMathlib::GameTimeToFloat(float flTime)
{
	return flTime;
}

QAngle CPulseMathlib::MakeAngleFromForwardVector(const Vector& vForward)
{
	// A direction does not determine roll, so going from angles to a forward vector and back loses
	// it.
	return VectorToAngles(vForward);
}
