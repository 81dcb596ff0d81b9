/*
 * Evaluates the curve segment from p1 to p2, with p0 and p3 as outer neighbours, for a selectable
 * interpolation type. Both vector entry points share one dispatcher and differ only in a flag that
 * turns on the variants that respace the outer keys or return the slope. Rotations use the same
 * type ids but only ease, blend or hold between the two inner keys. A pair of types can also be
 * packed into one integer, one byte each, and turned into text or parsed back through the name
 * tables.
 */
#include <mathlib/curveinterpolation.h>
#include <mathlib/mathconst.h>
#include <mathlib/vectorbasis.h>

#include <plinth0/logging.h>

#include <cmath>
#include <cstring>
#include <strings.h>

namespace
{
struct CurveNameRow
{
	const char* m_pName;
	int m_nId;
};

// Each table closes with a row without a name whose id is 17.
const CurveNameRow s_KeyNames[] = {
	{"default", 0},
	{"catmullrom_normalize_x", 1},
	{"easein", 2},
	{"easeout", 3},
	{"easeinout", 4},
	{"bspline", 5},
	{"linear_interp", 6},
	{"kochanek", 7},
	{"kochanek_early", 8},
	{"kochanek_late", 9},
	{"simple_cubic", 10},
	{"catmullrom", 11},
	{"catmullrom_normalize", 12},
	{"catmullrom_tangent", 13},
	{"exponential_decay", 14},
	{"hold", 15},
	{"bezier", 16},
	{nullptr, 17},
};

// The ids must match those in s_KeyNames, because the same type value is looked up in either
// table. These labels are for display only; parsing reads s_KeyNames.
const CurveNameRow s_DisplayNames[] = {
	{"Default", 0},
	{"Catmull-Rom (Norm X)", 1},
	{"Ease In", 2},
	{"Ease Out", 3},
	{"Ease In/Out", 4},
	{"B-Spline", 5},
	{"Linear Interp.", 6},
	{"Kochanek-Bartels", 7},
	{"Kochanek-Bartels Early", 8},
	{"Kochanek-Bartels Late", 9},
	{"Simple Cubic", 10},
	{"Catmull-Rom", 11},
	{"Catmull-Rom (Norm)", 12},
	{"Catmull-Rom (Tangent)", 13},
	{"Exponential Decay", 14},
	{"Hold", 15},
	{"Bezier", 16},
	{nullptr, 17},
};

// Only the low byte of the type is compared. The loop stops at the nameless row, so an id without
// a name gives null, which CurveTypesToString replaces with a placeholder.
const char* FindName(const CurveNameRow* rows, int type)
{
	for (const CurveNameRow* r = rows; r->m_pName; ++r)
		if ((r->m_nId & 0xFF) == (type & 0xFF))
			return r->m_pName;
	return nullptr;
}

int FindId(const char* name, size_t len)
{
	// The length test is needed because name may run on past len and because some names are
	// prefixes of others: without it "catmullrom" would match "catmullrom_normalize_x" and return
	// 1 instead of 11.
	for (const CurveNameRow* r = s_KeyNames; r->m_pName; ++r)
		if (std::strlen(r->m_pName) == len && strncasecmp(r->m_pName, name, len) == 0)
			return r->m_nId;
	return NUM_INTERPOLATE_TYPES;
}

const char* FindNoCase(const char* haystack, const char* needle)
{
	const size_t n = std::strlen(needle);
	for (const char* p = haystack; *p; ++p)
		if (strncasecmp(p, needle, n) == 0)
			return p;
	return nullptr;
}

inline Vector Lerp(const Vector& a, const Vector& b, float f)
{
	return a + (b - a) * f;
}

// Rescales the outer keys so that they lie one segment width before p1 and after p2 in x.
void MatchTimeSpacing(Vector& p0, const Vector& p1, const Vector& p2, Vector& p3)
{
	const float d = p2.x - p1.x;
	if (d == 0.0f)
		return;
	// Scaling the whole offset keeps the slope towards the neighbour. With x at 0, 1 and 3 for p0,
	// p1 and p2, the factor is 2 and p0 moves to x = -1. A key that shares its neighbour's x is
	// left alone, since the factor would divide by zero.
	if (p0.x != p1.x)
		p0 = p1 + (p0 - p1) * (d / (p1.x - p0.x));
	if (p3.x != p2.x)
		p3 = p2 + (p3 - p2) * (d / (p3.x - p2.x));
}

// At t = 0.5 ease-in gives about 0.707 and ease-out about 0.293, so ease-in starts fast and
// ease-out starts slowly. Types without an ease return t unchanged, which
// InterpolateQuaternionSegment relies on for the spline types.
float EaseFactor(int type, float t)
{
	switch (type)
	{
	case INTERPOLATE_EASE_IN:
		return std::sin(t * kPi * 0.5f);
	case INTERPOLATE_EASE_OUT:
		return 1.0f - std::sin(t * kPi * 0.5f + 1.5707964f);
	case INTERPOLATE_EASE_INOUT:
		return (3.0f - 2.0f * t) * t * t;
	default:
		return t;
	}
}

void EvaluateVectorSegment(int type, bool timeCurve, const Vector& p0, const Vector& p1, const Vector& p2,
						   const Vector& p3, float t, Vector& out)
{
	// Hold and exponential decay write only y, so x and z stay at this zero.
	out = Vector(0, 0, 0);
	// The unsigned cast turns a negative type into a large value, so one comparison rejects both
	// ends of the range.
	if (static_cast<unsigned>(type) > INTERPOLATE_HOLD)
	{
		Warning("Unknown interpolation type %d\n", type);
		type = INTERPOLATE_DEFAULT;
	}
	switch (type)
	{
	case INTERPOLATE_DEFAULT:
	case INTERPOLATE_CATMULL_ROM_NORMALIZEX:
		out = timeCurve ? EvalCatmullRomTimeMatched(p0, p1, p2, p3, t) : EvalCatmullRom(p0, p1, p2, p3, t);
		break;
	case INTERPOLATE_EASE_IN:
	case INTERPOLATE_EASE_OUT:
	case INTERPOLATE_EASE_INOUT:
	case INTERPOLATE_LINEAR_INTERP:
		out = Lerp(p1, p2, EaseFactor(type, t));
		break;
	case INTERPOLATE_BSPLINE:
		out = EvalUniformBSpline(p0, p1, p2, p3, t);
		break;
	case INTERPOLATE_KOCHANEK_BARTELS:
	case INTERPOLATE_KOCHANEK_BARTELS_EARLY:
	case INTERPOLATE_KOCHANEK_BARTELS_LATE:
	{
		// A bias of -1 removes d0 from the start tangent and d1 from the end tangent, leaving only
		// the following difference; +1 leaves only the preceding one.
		const float bias = type == INTERPOLATE_KOCHANEK_BARTELS ? 0.0f
						   : type == INTERPOLATE_KOCHANEK_BARTELS_EARLY ? -1.0f
																		: 1.0f;
		out = timeCurve ? EvalKochanekBartelsTimeMatched(0.77f, bias, 0.77f, p0, p1, p2, p3, t)
						: EvalKochanekBartels(0.77f, bias, 0.77f, p0, p1, p2, p3, t);
		break;
	}
	case INTERPOLATE_SIMPLE_CUBIC:
		out = EvalHermiteZeroTangents(p1, p2, t);
		break;
	case INTERPOLATE_CATMULL_ROM:
		out = EvalCatmullRom(p0, p1, p2, p3, t);
		break;
	case INTERPOLATE_CATMULL_ROM_NORMALIZE:
		out = timeCurve ? EvalCatmullRomLengthMatched(p0, p1, p2, p3, t) : EvalCatmullRom(p0, p1, p2, p3, t);
		break;
	case INTERPOLATE_CATMULL_ROM_TANGENT:
		out = timeCurve ? EvalCatmullRomDerivative(p0, p1, p2, p3, t) : EvalCatmullRom(p0, p1, p2, p3, t);
		break;
	case INTERPOLATE_EXPONENTIAL_DECAY:
	{
		const float d = p2.x - p1.x;
		if (d > 0.0f)
		{
			// The width d cancels out, so r is 0.001 to the power t: at t = 0.5 about 97 percent
			// of the way is covered, and at t = 1 the value stops 0.1 percent short of p2.y.
			const float r = std::exp(std::log(0.001f) / d * (d * t));
			out.y = p1.y + (1.0f - r) * (p2.y - p1.y);
		}
		else
			out.y = p1.y;
		break;
	}
	case INTERPOLATE_HOLD:
		out.y = p1.y;
		break;
	}
}
} // namespace

// Cubic in Horner form that gives p1 at t = 0 and p2 at t = 1; the tangent at p1 is half of p2 -
// p0.
Vector EvalCatmullRom(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
	const Vector a = (p2 - p0) * 0.5f;
	const Vector b = p0 - p1 * 2.5f + p2 * 2.0f - p3 * 0.5f;
	const Vector c = (p1 - p2) * 1.5f + (p3 - p0) * 0.5f;
	return p1 + (a + (b + c * t) * t) * t;
}

Vector EvalCatmullRomTimeMatched(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
	Vector q0 = p0, q3 = p3;
	MatchTimeSpacing(q0, p1, p2, q3);
	return EvalCatmullRom(q0, p1, p2, q3, t);
}

// Moves each outer point along its own direction until it is as far from its inner neighbour as p1
// is from p2, so a distant outer key cannot dominate the tangents.
Vector EvalCatmullRomLengthMatched(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
	const float len = (p2 - p1).Length();
	const Vector a = NormalizedVector(p0 - p1);
	const Vector b = NormalizedVector(p3 - p2);
	return EvalCatmullRom(p1 + a * len, p1, p2, p2 + b * len, t);
}

// The weights are the t-derivatives of those in EvalCatmullRom and sum to zero, so four equal
// points give a zero slope. The result is per unit of t, not per unit of x.
Vector EvalCatmullRomDerivative(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
	const float t2 = t * t;
	return p0 * (-1.5f * t2 + 2.0f * t - 0.5f) + p1 * (4.5f * t2 - 5.0f * t) + p2 * (-4.5f * t2 + 4.0f * t + 0.5f) +
		   p3 * (1.5f * t2 - t);
}

// The curve generally does not pass through its keys: at t = 0 it is (p0 + 4 * p1 + p2) / 6, so
// values 0, 6, 0 give 4. The weights sum to 6, hence the final factor.
Vector EvalUniformBSpline(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
	const float t2 = t * t, t3 = t2 * t;
	const Vector sum = p0 * (-t3 + 3.0f * t2 - 3.0f * t + 1.0f) + p1 * (3.0f * t3 - 6.0f * t2 + 4.0f) +
					   p2 * (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) + p3 * t3;
	return sum * (1.0f / 6.0f);
}

Vector EvalHermiteZeroTangents(const Vector& p1, const Vector& p2, float t)
{
	const float t2 = t * t, t3 = t2 * t;
	return p1 * (2.0f * t3 - 3.0f * t2 + 1.0f) + p2 * (3.0f * t2 - 2.0f * t3);
}

// Builds a tangent at each end from the neighbouring differences and feeds both into a cubic
// Hermite curve. With all three parameters at zero the tangents are those of EvalCatmullRom; a
// tension of 1 makes them zero.
Vector EvalKochanekBartels(float tension, float bias, float continuity, const Vector& p0, const Vector& p1,
						   const Vector& p2, const Vector& p3, float t)
{
	const float ft = 1.0f - tension;
	const Vector d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
	const Vector startTangent =
		(d0 * (ft * (1.0f + bias) * (1.0f + continuity)) + d1 * (ft * (1.0f - bias) * (1.0f - continuity))) * 0.5f;
	const Vector endTangent =
		(d1 * (ft * (1.0f + bias) * (1.0f - continuity)) + d2 * (ft * (1.0f - bias) * (1.0f + continuity))) * 0.5f;
	const float t2 = t * t, t3 = t2 * t;
	return p1 * (2.0f * t3 - 3.0f * t2 + 1.0f) + startTangent * (t3 - 2.0f * t2 + t) + p2 * (-2.0f * t3 + 3.0f * t2) +
		   endTangent * (t3 - t2);
}

Vector EvalKochanekBartelsTimeMatched(float tension, float bias, float continuity, const Vector& p0, const Vector& p1,
									  const Vector& p2, const Vector& p3, float t)
{
	Vector q0 = p0, q3 = p3;
	MatchTimeSpacing(q0, p1, p2, q3);
	return EvalKochanekBartels(tension, bias, continuity, q0, p1, p2, q3, t);
}

void InterpolateCurveSegment(int type, const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t,
							 Vector& out)
{
	EvaluateVectorSegment(type, true, p0, p1, p2, p3, t, out);
}

void InterpolateCurveSegmentNoNormalize(int type, const Vector& p0, const Vector& p1, const Vector& p2,
										const Vector& p3, float t, Vector& out)
{
	EvaluateVectorSegment(type, false, p0, p1, p2, p3, t, out);
}

// Normalized linear blend that first bends s by a polynomial in the dot product, bringing the
// angular speed closer to that of a slerp without trigonometry. The correction vanishes at s = 0,
// 0.5 and 1.
Quaternion QuaternionBlendCorrected(const Quaternion& q1, const Quaternion& q2, float s)
{
	const float d = QuaternionDot(q1, q2);
	const float a = std::fabs(d);
	const float A = 1.0904f + a * (-3.2452f + a * (3.55645f - a * 1.43519f));
	const float B = 0.848013f + a * (-1.06021f + a * 0.215638f);
	const float h = s - 0.5f;
	const float k = A * h * h + B;
	const float sc = s + k * h * s * (s - 1.0f);
	const float w1 = 1.0f - sc;
	// q and -q are the same rotation, so flipping the sign for a dot product that is not positive
	// takes the shorter arc.
	const float w2 = d > 0.0f ? sc : -sc;
	const Quaternion r(w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z, w1 * q1.w + w2 * q2.w);
	const float n = std::sqrt(QuaternionDot(r, r));
	if (n == 0.0f)
		return Quaternion();
	return {r.x / n, r.y / n, r.z / n, r.w / n};
}

void InterpolateQuaternionSegment(int type, const Quaternion&, const Quaternion& q1, const Quaternion& q2,
								  const Quaternion&, float t, Quaternion& out)
{
	out = Quaternion(0, 0, 0, 0);
	if (static_cast<unsigned>(type) > INTERPOLATE_HOLD)
	{
		Warning("Unknown interpolation type %d\n", type);
		type = INTERPOLATE_DEFAULT;
	}
	if (type == INTERPOLATE_EXPONENTIAL_DECAY)
		return; // no quaternion form is defined for this type
	if (type == INTERPOLATE_HOLD)
	{
		out = q1;
		return;
	}
	out = QuaternionBlendCorrected(q1, q2, EaseFactor(type, t));
}

// The second byte holds the incoming type and the lowest byte the outgoing one: 527 is 2 * 256 +
// 15, which unpacks to 2 and 15.
void UnpackCurveTypes(int packed, int& incoming, int& outgoing)
{
	incoming = (packed >> 8) & 0xFF;
	outgoing = packed & 0xFF;
}

const char* CurveTypeKeyName(int type)
{
	return FindName(s_KeyNames, type);
}

const char* CurveTypeDisplayName(int type)
{
	return FindName(s_DisplayNames, type);
}

// For 527 the key form is "curve_easein_to_curve_hold" and the display form "Ease In <-> Hold".
// ParseCurveTypes accepts only the key form.
const std::string& CurveTypesToString(std::string& out, int packed, bool display)
{
	int in, outgoing;
	UnpackCurveTypes(packed, in, outgoing);
	const CurveNameRow* rows = display ? s_DisplayNames : s_KeyNames;
	const char* a = FindName(rows, in);
	const char* b = FindName(rows, outgoing);
	a = a ? a : "__UNKNOWN__";
	b = b ? b : "__UNKNOWN__";
	if (display)
		out = std::string(a) + " <-> " + b;
	else
		out = std::string("curve_") + a + "_to_curve_" + b;
	return out;
}

// Null or malformed text returns 0, which is also the packed value of default to default, so
// callers cannot tell the two apart. An unknown name inside well-formed text is packed as
// NUM_INTERPOLATE_TYPES instead.
int ParseCurveTypes(const char* text)
{
	if (!text)
		return 0;
	char buf[128];
	std::strncpy(buf, text, sizeof(buf) - 1);
	// strncpy writes no terminator when the text fills the buffer, so it is set here; longer text
	// is cut to 127 characters.
	buf[sizeof(buf) - 1] = '\0';
	if (strncasecmp(buf, "curve_", 6) != 0)
		return 0;
	const char* sep = FindNoCase(buf + 6, "_to_curve_");
	if (!sep)
		return 0;
	const int in = FindId(buf + 6, static_cast<size_t>(sep - (buf + 6)));
	// Skips the 10 characters of "_to_curve_", leaving the outgoing name up to the end of the
	// buffer.
	const char* rest = sep + 10;
	const int outgoing = FindId(rest, std::strlen(rest));
	return PackCurveTypes(in, outgoing);
}
