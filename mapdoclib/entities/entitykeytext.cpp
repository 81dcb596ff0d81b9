// Scans of key texts.
#include "entitykeytext.h"

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mathlib/colorconversion.h>
#include <plinth0/strtools.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace
{
// Stops at the terminating zero by itself, since that is none of the four blanks, so p may already
// be at the end of the text.
const char* SkipBlanks(const char* p)
{
	while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
		++p;
	return p;
}

// One number at p in the C locale's form; advances p past it.
bool ScanNumber(const char*& p, double* out, bool integer)
{
	// Because p is a reference, the blanks stay skipped even when no number follows; beyond them
	// it moves only on success.
	p = SkipBlanks(p);
	const char* start = p;
	const char* q = p;
	if (*q == '+' || *q == '-')
		++q;
	const char* digits = q;
	while (std::isdigit(static_cast<unsigned char>(*q)))
		++q;
	// One digit on either side of the point is enough: "5." and ".5" are numbers, while "-" and
	// "." are not.
	bool any = q != digits;
	// An integer scan stops at the point and leaves it in place. Reading "1.5 2" as two integers
	// gives 1, then fails at ".5".
	if (!integer && *q == '.')
	{
		++q;
		const char* fraction = q;
		while (std::isdigit(static_cast<unsigned char>(*q)))
			++q;
		any = any || q != fraction;
	}
	if (!any)
		return false;
	if (!integer && (*q == 'e' || *q == 'E'))
	{
		const char* e = q + 1;
		if (*e == '+' || *e == '-')
			++e;
		// The exponent belongs to the number only if a digit follows it. "2e3" is consumed whole,
		// while "2e" ends before the letter and leaves it for the next scan.
		if (std::isdigit(static_cast<unsigned char>(*e)))
		{
			while (std::isdigit(static_cast<unsigned char>(*e)))
				++e;
			q = e;
		}
	}
	// The digits are plain ASCII; Z_atof reads them without the process locale.
	*out = integer ? double(Z_atoi(start)) : Z_atof(start);
	p = q;
	return true;
}
} // namespace

namespace EntityKeyText
{
bool ScanInt(const char* text, int32* out)
{
	if (!text)
		return false;
	const char* p = text;
	double value;
	if (!ScanNumber(p, &value, true))
		return false;
	*out = int32(value);
	return true;
}

bool ScanFloat(const char* text, float* out)
{
	if (!text)
		return false;
	const char* p = text;
	double value;
	if (!ScanNumber(p, &value, false))
		return false;
	*out = float(value);
	return true;
}

bool ScanFloats(const char* text, float* out, int count)
{
	if (!text)
		return false;
	const char* p = text;
	for (int i = 0; i < count; ++i)
	{
		// Components are stored as they are read, so a failure part way leaves the earlier ones
		// written: "1 2" with a count of 3 sets two elements and returns false.
		double value;
		if (!ScanNumber(p, &value, false))
			return false;
		out[i] = float(value);
	}
	return true;
}

bool ScanInts(const char* text, int32* out, int count)
{
	if (!text)
		return false;
	const char* p = text;
	for (int i = 0; i < count; ++i)
	{
		double value;
		if (!ScanNumber(p, &value, true))
			return false;
		out[i] = int32(value);
	}
	return true;
}

bool ScanVector(const char* text, Vector* out)
{
	// Scanning into a local array keeps the caller's vector untouched when fewer than three
	// numbers are found.
	float v[3];
	if (!ScanFloats(text, v, 3))
		return false;
	*out = Vector(v[0], v[1], v[2]);
	return true;
}

bool ScanColor(const char* text, Color* out)
{
	int32 v[4] = {0, 0, 0, 255};
	if (!ScanInts(text, v, 3))
		return false;
	// ScanInts does not hand back its position, so the three numbers, now known to be there, are
	// stepped over again to reach an optional fourth. "10 20 30" keeps alpha 255 and "10 20 30 40"
	// gives 40.
	const char* p = text;
	double skip;
	for (int i = 0; i < 3; ++i)
		ScanNumber(p, &skip, true);
	double alpha;
	if (ScanNumber(p, &alpha, true))
		v[3] = int32(alpha);
	*out = Color(uint8(v[0]), uint8(v[1]), uint8(v[2]), uint8(v[3]));
	return true;
}

bool ScanBool(const char* text, bool* out)
{
	if (!text)
		return false;
	int32 value;
	// A leading number decides before the words are tried, by its integer part: "2" is true and
	// "0.5" is false. The words below must match the whole rest of the text, so a trailing blank
	// makes them fail.
	if (ScanInt(text, &value))
	{
		*out = value != 0;
		return true;
	}
	const char* p = SkipBlanks(text);
	if (Z_stricmp_fast(p, "true") == 0 || Z_stricmp_fast(p, "yes") == 0)
	{
		*out = true;
		return true;
	}
	if (Z_stricmp_fast(p, "false") == 0 || Z_stricmp_fast(p, "no") == 0)
	{
		*out = false;
		return true;
	}
	return false;
}

const char* GetText(const CMapGameDataNode* entity, const char* key, const char* def)
{
	const char* text = entity ? entity->GetKeyValue(key, nullptr) : nullptr;
	return text ? text : def;
}

int32 GetInt(const CMapGameDataNode* entity, const char* key, int32 def)
{
	// The scan's result can be ignored: a missing key arrives as null, and a failed scan leaves
	// the preset default in place.
	int32 value = def;
	ScanInt(GetText(entity, key, nullptr), &value);
	return value;
}

float GetFloat(const CMapGameDataNode* entity, const char* key, float def)
{
	float value = def;
	ScanFloat(GetText(entity, key, nullptr), &value);
	return value;
}

bool GetBool(const CMapGameDataNode* entity, const char* key, bool def)
{
	bool value = def;
	ScanBool(GetText(entity, key, nullptr), &value);
	return value;
}

// A short vector or colour text is not thrown away: the components it gives are taken, the rest keep the default
// (vectors) or read 0 (colours), as the node's own accessors read them; vector components are numbers, never the words of NaN.
Vector GetVector(const CMapGameDataNode* entity, const char* key, const Vector& def)
{
	const char* text = GetText(entity, key, nullptr);
	if (!text)
		return def;
	// With a default of (1, 2, 3), the text "5 6" gives (5, 6, 3).
	float v[3] = {def.x, def.y, def.z};
	const char* p = text;
	for (int i = 0; i < 3; ++i)
	{
		double value;
		if (!ScanNumber(p, &value, false))
			break;
		v[i] = float(value);
	}
	return Vector(v[0], v[1], v[2]);
}

Vector GetLinearColor(const CMapGameDataNode* entity, const char* key, const Vector& def)
{
	const char* text = GetText(entity, key, nullptr);
	if (!text)
		return def;
	int32 v[3] = {0, 0, 0};
	const char* p = text;
	for (int i = 0; i < 3; ++i)
	{
		double value;
		if (!ScanNumber(p, &value, true))
			break;
		v[i] = int32(value);
	}
	// The cast wraps instead of clamping, so 256 reads as 0 and -1 as 255. A returned default
	// skips this conversion and must already be linear.
	return Vector(SRGBToLinear(float(uint8(v[0])) / 255.0f), SRGBToLinear(float(uint8(v[1])) / 255.0f),
		SRGBToLinear(float(uint8(v[2])) / 255.0f));
}
} // namespace EntityKeyText
