/*
 * Wraps the standard math functions, adds trigonometry in degrees and copies pitched 3D blocks of
 * memory. The float wrappers hand over float arguments, which selects the single-precision
 * overloads. Sine, cosine and tangent in degrees go through one quadrant-reducing helper, while
 * the inverse functions scale the radian result. No state is kept between calls.
 */
#include <plinth0/strtools_math.h>

#include <cmath>
#include <cstring>

float Z_sinf(float x)
{
	return std::sin(x);
}
float Z_cosf(float x)
{
	return std::cos(x);
}
float Z_tanf(float x)
{
	return std::tan(x);
}
void Z_sincosf(float x, float* s, float* c)
{
	// Either output pointer may be null when the caller wants just one of the two values.
	if (s)
		*s = std::sin(x);
	if (c)
		*c = std::cos(x);
}
float Z_atan2f(float y, float x)
{
	return std::atan2(y, x);
}
float Z_acosf(float x)
{
	return std::acos(x);
}
float Z_powf(float x, float y)
{
	return std::pow(x, y);
}
float Z_expf(float x)
{
	return std::exp(x);
}
float Z_exp2f(float x)
{
	return std::exp2(x);
}
float Z_logf(float x)
{
	return std::log(x);
}
float Z_log2f(float x)
{
	return std::log2(x);
}
float Z_log10f(float x)
{
	return std::log10(x);
}
float Z_fmodf(float x, float y)
{
	return std::fmod(x, y);
}
float Z_roundf(float x)
{
	return std::round(x);
}
double Z_fmodd(double x, double y)
{
	return std::fmod(x, y);
}
int Z_fpclassifyd(double x)
{
	return std::fpclassify(x);
}
bool Z_isnand(double x)
{
	return std::isnan(x);
}

namespace
{
constexpr double kPi = 3.14159265358979323846;

// sin and cos of an angle in degrees, reduced first so that multiples of 90 give exact 0 and +-1.
void SinCosDegrees(double degrees, double& s, double& c)
{
	// NaN and infinity leave here, since converting a NaN quarter to int further down would be
	// undefined.
	if (!std::isfinite(degrees))
	{
		s = c = std::nan("");
		return;
	}
	double r = std::fmod(degrees, 360.0);
	// fmod keeps the sign of its dividend, so -90 stays -90 and becomes 270 here.
	if (r < 0)
		r += 360.0;
	const double quarter = std::floor(r / 90.0);
	// For 210 the quarter is 2 and the rest 30, so case 2 below yields s = -sin(30) = -0.5.
	const double rest = r - quarter * 90.0;
	const double rs = rest == 0.0 ? 0.0 : std::sin(rest * kPi / 180.0);
	const double rc = rest == 0.0 ? 1.0 : std::cos(rest * kPi / 180.0);
	// The mask folds 4 back to 0: a tiny negative angle can round to exactly 360 when 360 is
	// added.
	switch (int(quarter) & 3)
	{
	case 0: s = rs, c = rc; break;
	case 1: s = rc, c = -rs; break;
	case 2: s = -rs, c = -rc; break;
	default: s = -rc, c = rs; break;
	}
	// No negative zeros out of the quadrant swaps.
	s += 0.0;
	c += 0.0;
}
} // namespace

double Z_sind(double degrees)
{
	double s, c;
	SinCosDegrees(degrees, s, c);
	return s;
}
double Z_cosd(double degrees)
{
	double s, c;
	SinCosDegrees(degrees, s, c);
	return c;
}
double Z_tand(double degrees)
{
	double s, c;
	SinCosDegrees(degrees, s, c);
	// The cosine is exactly +0 at 90 and 270, so IEEE division gives +infinity and -infinity
	// there.
	return s / c;
}
double Z_asind(double x)
{
	return std::asin(x) * (180.0 / kPi);
}
double Z_acosd(double x)
{
	return std::acos(x) * (180.0 / kPi);
}
double Z_atand(double x)
{
	return std::atan(x) * (180.0 / kPi);
}

// Pitches are in bytes and may exceed rowBytes; padding in the destination keeps its old content.
// Zero or negative rows or slices copy nothing. Source and destination rows must not overlap,
// because memcpy is used.
void Z_CopyMemory3D(void* dst, const void* src, std::size_t rowBytes, int rows, int slices, std::size_t dstRowPitch,
	std::size_t dstSlicePitch, std::size_t srcRowPitch, std::size_t srcSlicePitch)
{
	if (!dst || !src || rowBytes == 0)
		return;
	unsigned char* d = static_cast<unsigned char*>(dst);
	const unsigned char* s = static_cast<const unsigned char*>(src);
	for (int z = 0; z < slices; ++z)
		for (int y = 0; y < rows; ++y)
			std::memcpy(d + std::size_t(z) * dstSlicePitch + std::size_t(y) * dstRowPitch,
				s + std::size_t(z) * srcSlicePitch + std::size_t(y) * srcRowPitch, rowBytes);
}
