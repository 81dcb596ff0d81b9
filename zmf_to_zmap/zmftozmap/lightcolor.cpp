#include "lightcolor.h"
#include "keynumbers.h"

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float kLightGamma = 2.2f;
constexpr float kLightInverseGamma = 0.45454544f;
constexpr float kOneOver255 = 0.003921569f;

float LinearizeLightComponent(double c)
{
	return std::pow(float(c / 255.0), kLightGamma) * 255.0f;
}

int EncodeLightComponent(float linear)
{
	return SaturateToInt32(std::pow(linear, kLightInverseGamma) * 255.0f);
}

// The numbers of an old colour text: the HDR four of eight replace the first four. Returns the count that counts.
int ScanLightColorNumbers(const char* text, double numbers[4])
{
	double scanned[8] = {};
	int n = Z_sscanf(text ? text : "", "%lf %lf %lf %lf %lf %lf %lf %lf", &scanned[0], &scanned[1], &scanned[2],
		&scanned[3], &scanned[4], &scanned[5], &scanned[6], &scanned[7]);
	if (n < 0)
		n = 0;
	const int first = n == 8 ? 4 : 0;
	if (n == 8)
		n = 4;
	for (int i = 0; i < 4; ++i)
		numbers[i] = scanned[first + i];
	return n;
}

// Shared by the text and key readers: linearised r, g, b and the raw brightness (1 count: grey; 3: no brightness).
bool ParseLightColorNumbers(const char* text, Vector4D& out, int* count = nullptr)
{
	out = Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
	double numbers[4];
	const int n = ScanLightColorNumbers(text, numbers);
	if (count)
		*count = n;
	// A number that is no number, or an infinite one, is no colour, as a negative one is.
	for (double v : numbers)
	{
		if (v < 0.0 || !std::isfinite(v))
			return false;
	}
	out.x = LinearizeLightComponent(numbers[0]);
	switch (n)
	{
	case 1:
		out.y = out.z = out.x;
		return true;
	case 3:
	case 4:
		out.y = LinearizeLightComponent(numbers[1]);
		out.z = LinearizeLightComponent(numbers[2]);
		out.w = n == 4 ? float(numbers[3]) : 0.0f;
		return true;
	default:
		Warning("unknown light specifier type - %s\n", text ? text : "");
		return false;
	}
}

Vector4D ReadColor4(KeyValues* values, const char* hdrKey, const char* key, const char* scaleKey)
{
	Vector4D color;
	if (!ParseLightColorKey(values, hdrKey, color))
		ParseLightColorKey(values, key, color);
	color.w *= KeyFiniteOr(values->GetFloat(scaleKey, 1.0f), 1.0f);
	return color * kOneOver255;
}

// A brightness as a key can hold it: NaN is none, and beyond a float's range it keeps the largest float.
float LightBrightnessNumber(float v)
{
	if (std::isnan(v))
		return 0.0f;
	return std::clamp(v, -FLT_MAX, FLT_MAX);
}
} // namespace

bool ParseLightColorText(const char* text, Vector& out)
{
	int n = 0;
	Vector4D color;
	const bool ok = ParseLightColorNumbers(text, color, &n);
	out = Vector(color.x, color.y, color.z);
	if (ok && n == 4)
		out *= color.w / 255.0f;
	return ok;
}

bool ParseLightColorKey(KeyValues* values, const char* key, Vector4D& out)
{
	return ParseLightColorNumbers(values->GetString(key, ""), out);
}

Vector4D ReadLightColor4(KeyValues* values)
{
	return ReadColor4(values, "_lightHDR", "_light", "_LightScaleHDR");
}

Vector4D ReadAmbientColor4(KeyValues* values)
{
	return ReadColor4(values, "_ambientHDR", "_ambient", "_AmbientScaleHDR");
}

void WriteLightColorKeys(KeyValues* values, const char* colorKey, const char* brightnessKey, const Vector& input)
{
	// A damaged light's colour can overflow a float: its brightness stays the largest one a float holds. A component
	// that is no number leaves no colour at all.
	const Vector color(LightBrightnessNumber(input.x), LightBrightnessNumber(input.y), LightBrightnessNumber(input.z));
	const bool noNumber = std::isnan(input.x) || std::isnan(input.y) || std::isnan(input.z);
	const float m = noNumber ? 0.0f : std::ceil(std::max({color.x, color.y, color.z}));
	char text[64];
	// A black light has no brightness to divide by: it stays black rather than turning into NaN components.
	if (!(m > 0.0f))
	{
		values->SetString(colorKey, "0 0 0");
		values->SetString(brightnessKey, "0.000000");
		return;
	}
	Z_snprintf(text, sizeof(text), "%d %d %d", EncodeLightComponent(color.x / m), EncodeLightComponent(color.y / m),
		EncodeLightComponent(color.z / m));
	values->SetString(colorKey, text);
	Z_snprintf(text, sizeof(text), "%f", double(m));
	values->SetString(brightnessKey, text);
}

void WriteLightColor4Keys(KeyValues* values, const char* colorKey, const char* brightnessKey, const Vector4D& color)
{
	char text[64];
	Z_snprintf(text, sizeof(text), "%d %d %d", EncodeLightComponent(color.x), EncodeLightComponent(color.y),
		EncodeLightComponent(color.z));
	values->SetString(colorKey, text);
	Z_snprintf(text, sizeof(text), "%f", double(LightBrightnessNumber(color.w)));
	values->SetString(brightnessKey, text);
}
