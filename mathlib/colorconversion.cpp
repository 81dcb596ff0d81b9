/*
 * Converts colours between sRGB bytes, linear light, several colour spaces and the RGBM encoding.
 * ConvertColorSpace uses XYZ as its hub: the first switch decodes the source into X, Y, Z and the
 * second encodes the target from them, so a new space needs one case in each. The byte functions
 * go through the scalar sRGB curves, which clamp their input to 0..1.
 */
#include <mathlib/colorconversion.h>

#include <algorithm>
#include <cmath>

namespace
{
// A NaN passes through, because std::max and std::min return their first argument when the
// comparison is false. LinearColorToSRGBBytes therefore tests for it after the curve.
inline float Clamp01(float x)
{
	return std::min(std::max(x, 0.0f), 1.0f);
}
} // namespace

float SRGBToLinear(float x)
{
	x = Clamp01(x);
	return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

float LinearToSRGB(float x)
{
	x = Clamp01(x);
	return x <= 0.0031308f ? x * 12.92f : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

void LinearColorToSRGBBytes(Color& out, const Vector& linear)
{
	int c[3];
	for (int i = 0; i < 3; ++i)
	{
		// A component that is no number (a damaged light's "nan") gives 0: converting it to an integer would be
		// undefined.
		const float s = LinearToSRGB(linear[i]) * 255.0f;
		const float v = std::isnan(s) ? 0.0f : std::min(std::max(s, 0.0f), 255.0f);
		c[i] = static_cast<int>(std::nearbyint(v)); // default rounding mode: ties to even
	}
	out.SetColor(c[0], c[1], c[2], 255);
}

void SRGBBytesToLinearColor(Vector& out, const Color& in)
{
	out = Vector(SRGBToLinear(in.r() * 0.003921569f), SRGBToLinear(in.g() * 0.003921569f),
				 SRGBToLinear(in.b() * 0.003921569f));
}

namespace
{
float LabInverse(float t)
{
	return t > 0.20689656f ? t * t * t : (t - 0.13793103f) * 0.12841856f;
}
float LabForward(float t)
{
	return t > 0.008856452f ? std::cbrt(t) : t / 0.12841856f + 0.13793103f;
}
} // namespace

void ConvertColorSpace(Vector& out, const Vector& in, int fromId, int toId)
{
	float X, Y, Z;
	switch (fromId & 0xFF)
	{
	case COLOR_SPACE_XYY:
	{
		// A zero y would divide by zero, so it yields X = Z = 0. Otherwise (0.25, 0.5, 1) gives d
		// = 2 and XYZ (0.5, 1, 0.5).
		const float d = in.y > 0.0f ? in.z / in.y : 0.0f;
		X = in.x * d;
		Y = in.z;
		Z = (1.0f - in.x - in.y) * d;
		break;
	}
	case COLOR_SPACE_LINEAR_SRGB:
	case COLOR_SPACE_LINEAR_SRGB_UNCLAMPED:
		X = 0.4124f * in.x + 0.3576f * in.y + 0.1805f * in.z;
		Y = 0.2126f * in.x + 0.7152f * in.y + 0.0722f * in.z;
		Z = 0.0193f * in.x + 0.1192f * in.y + 0.9505f * in.z;
		break;
	case COLOR_SPACE_LAB:
	{
		const float fy = (in.x + 16.0f) / 116.0f;
		const float fx = fy + in.y / 500.0f;
		const float fz = fy - in.z / 200.0f;
		X = 95.0489f * LabInverse(fx);
		Y = 100.0f * LabInverse(fy);
		Z = 108.884f * LabInverse(fz);
		break;
	}
	// Any other source id is read as XYZ, whereas an unknown target id below yields black.
	default:
		X = in.x;
		Y = in.y;
		Z = in.z;
		break;
	}

	switch (toId & 0xFF)
	{
	case COLOR_SPACE_XYZ:
		out = Vector(X, Y, Z);
		break;
	case COLOR_SPACE_XYY:
	{
		const float s = X + Y + Z;
		const float k = s > 0.0f ? 1.0f / s : 0.0f;
		out = Vector(X * k, Y * k, Y);
		break;
	}
	case COLOR_SPACE_LINEAR_SRGB:
	case COLOR_SPACE_LINEAR_SRGB_UNCLAMPED:
	{
		Vector rgb(3.2406f * X - 1.5372f * Y - 0.4986f * Z, -0.9689f * X + 1.8758f * Y + 0.0415f * Z,
				   0.0557f * X - 0.204f * Y + 1.057f * Z);
		if ((toId & 0xFF) == COLOR_SPACE_LINEAR_SRGB)
			rgb = Vector(std::max(rgb.x, 0.0f), std::max(rgb.y, 0.0f), std::max(rgb.z, 0.0f));
		out = rgb;
		break;
	}
	case COLOR_SPACE_LAB:
	{
		const float fy = LabForward(Y * 0.01f);
		out = Vector(116.0f * fy - 16.0f, 500.0f * (LabForward(X * 0.010520901f) - fy),
					 200.0f * (fy - LabForward(Z * 0.009184086f)));
		break;
	}
	default:
		out = Vector(0, 0, 0);
		break;
	}
}

void DecodeRGBMColor(Vector& out, const Vector4D& c)
{
	const float r = c.x * 6.0f * c.w, g = c.y * 6.0f * c.w, b = c.z * 6.0f * c.w;
	out = Vector(r * r, g * g, b * b);
}

void EncodeRGBMColor(Vector4D& out, const Vector& c)
{
	float e[3];
	for (int i = 0; i < 3; ++i)
		e[i] = Clamp01(std::sqrt(std::max(c[i], 0.0f)) / 6.0f);
	// m is rounded up to a multiple of 1/255 before the division, so the rounding cancels on
	// decoding. A grey of 0.25 has e = 0.0833 and m = 64/255; decoding gives (0.0833 * 6)^2 = 0.25
	// again.
	float m = std::max(std::max(c.x, c.y), std::max(c.z, 1.0f / 6.0f));
	m = Clamp01(std::ceil(m * 255.0f) / 255.0f);
	out = Vector4D(Clamp01(e[0] / m), Clamp01(e[1] / m), Clamp01(e[2] / m), m);
}
