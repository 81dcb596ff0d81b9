// Reading a side's "dispinfo" block of an old map text into a displacement.
#include <zmftozmap/dispcoreinfo.h>
#include <zmftozmap/zmftozmap.h>

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// Reads vectorSize consecutive floats per vertex of one grid row into the field that put() stores.
template <class Store>
bool ReadDispRow(KeyValues* block, const char* rowName, int sideVertices, int vectorSize, CUtlVector<float>& scratch,
	Store put)
{
	// A null block, such as an absent "alphablend", is passed on as it is: ParseFloatList reports
	// it as a missing value, so callers need no check of their own.
	if (!ParseFloatList(block, rowName, scratch, sideVertices * vectorSize))
		return false;
	// The row is already known to hold sideVertices * vectorSize numbers. With 5 vertices of 3
	// floats that is 15, and vertex 4 takes scratch[12] to scratch[14].
	for (int c = 0; c < sideVertices; ++c)
		put(c, &scratch[c * vectorSize]);
	return true;
}

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
} // namespace

// On success out holds exactly count finite floats; on every failure it is left empty. A missing
// row or a wrong count prints a warning, while an item that is no usable number fails silently.
bool ParseFloatList(KeyValues* block, const char* rowName, CUtlVector<float>& out, int count)
{
	out.RemoveAll();
	const char* blockName = block ? block->GetName() : "";
	KeyValues* row = block ? block->FindKey(rowName) : nullptr;
	// A key that holds sub-keys instead of a value has TYPE_NONE and counts as missing.
	const char* text = row && row->GetDataType() != KeyValues::TYPE_NONE ? row->GetString() : nullptr;
	if (!text)
	{
		Warning("Missing value %s under key %s\n", rowName, blockName);
		return false;
	}

	// Items are counted before any is read: a row with the wrong count names itself even when it holds words.
	int items = 0;
	for (const char* p = text; *p;)
	{
		while (*p && IsBlank(*p))
			++p;
		if (!*p)
			break;
		++items;
		while (*p && !IsBlank(*p))
			++p;
	}
	if (items != count)
	{
		Warning("Value %s under key %s contains the wrong number of numbers\n", rowName, blockName);
		return false;
	}

	out.SetCount(count);
	const char* p = text;
	for (int i = 0; i < count; ++i)
	{
		while (*p && IsBlank(*p))
			++p;
		const char* start = p;
		while (*p && !IsBlank(*p))
			++p;
		char item[64];
		const size_t length = size_t(p - start);
		float value = 0.0f;
		char rest = 0;
		// The buffer takes 63 characters and the terminator, so a longer item is refused rather
		// than cut to a different number.
		if (length >= sizeof(item))
		{
			out.RemoveAll();
			return false;
		}
		// The copy isolates one item so that the trailing %c can expose leftovers: "1.5" scans one
		// field and passes, "1.5x" scans two and "abc" none, and both fail.
		std::memcpy(item, start, length);
		item[length] = 0;
		// "nan", "inf" and numbers past a float's range scan as numbers but place no vertex: refused like words.
		if (std::sscanf(item, "%f%c", &value, &rest) != 1 || !std::isfinite(value))
		{
			out.RemoveAll();
			return false;
		}
		out[i] = value;
	}
	return true;
}

CCoreDispInfo* ReadDisplacementBlock(KeyValues* dispInfo)
{
	if (!dispInfo)
		return nullptr;
	// An absent power reads as 0 and is reported together with the missing subkeys.
	const int power = dispInfo->GetInt("power", 0);
	KeyValues* normals = dispInfo->FindKey("normals");
	KeyValues* distances = dispInfo->FindKey("distances");
	KeyValues* alphas = dispInfo->FindKey("alphas");
	KeyValues* offsets = dispInfo->FindKey("offsets");
	KeyValues* offsetNormals = dispInfo->FindKey("offset_normals");
	if (power == 0 || !normals || !distances || !alphas || !offsets || !offsetNormals)
	{
		Log_Warning(LOG_ZMFTOZMAP, "Found a displacement missing a needed subkey.\n");
		return nullptr;
	}
	// The grid tables and the mesh builder's corner patches exist for powers 2 to 4 only; a larger power would
	// also overrun the 16-bit vertex indices.
	if (power < DISP_MIN_POWER || power > DISP_MAX_POWER)
	{
		Log_Warning(LOG_ZMFTOZMAP,
			"Found a displacement of power %d; only powers %d to %d are converted.\n", power, DISP_MIN_POWER,
			DISP_MAX_POWER);
		return nullptr;
	}

	// Owned here until the release at the end, so a bad row further down frees the half-filled
	// displacement on return.
	std::unique_ptr<CCoreDispInfo> disp(new CCoreDispInfo);
	disp->Setup(power, 0);
	// The mere presence of this key makes the displacement multiblend, and the alpha blend and all
	// four colour blocks then become mandatory.
	KeyValues* multiblend = dispInfo->FindKey("multiblend");
	if (multiblend)
		disp->SetMultiblend(true);
	KeyValues* alphaBlend = dispInfo->FindKey("alphablend");
	KeyValues* colors[4];
	for (int i = 0; i < 4; ++i)
	{
		char name[32];
		std::snprintf(name, sizeof(name), "multiblend_color_%d", i);
		colors[i] = dispInfo->FindKey(name);
	}

	// A reference into the displacement, so the scan below writes straight to it. The key is
	// optional, and components that are not scanned stay 0.
	Vector& start = disp->GetBaseQuad().m_vStartPosition;
	start = Vector(0, 0, 0);
	const char* startText = dispInfo->GetString("startposition", "");
	if (startText && *startText)
		std::sscanf(startText, "[%f %f %f]", &start.x, &start.y, &start.z);

	const int side = disp->GetSideVertexCount();
	CUtlVector<DispVertex_t>& vertices = disp->GetVertices();
	CUtlVector<float> scratch;
	for (int r = 0; r < side; ++r)
	{
		char rowName[64];
		std::snprintf(rowName, sizeof(rowName), "row%d", r);
		// Rows lie one after another in the vertex array: at power 3 a side has 9 vertices, so row
		// 2 starts at vertex 18.
		DispVertex_t* row = &vertices[r * side];
		// The && chain stops at the first block whose row fails, so later blocks are not read and
		// give no further warnings.
		bool ok = ReadDispRow(normals, rowName, side, 3, scratch,
		              [&](int c, const float* f) { row[c].m_vFieldDirection = Vector(f[0], f[1], f[2]); }) &&
			ReadDispRow(offsets, rowName, side, 3, scratch,
				[&](int c, const float* f) { row[c].m_vOffset = Vector(f[0], f[1], f[2]); }) &&
			ReadDispRow(offsetNormals, rowName, side, 3, scratch,
				[&](int c, const float* f) { row[c].m_vOffsetNormal = Vector(f[0], f[1], f[2]); }) &&
			ReadDispRow(distances, rowName, side, 1, scratch,
				[&](int c, const float* f) { row[c].m_flFieldDistance = f[0]; }) &&
			ReadDispRow(alphas, rowName, side, 1, scratch, [&](int c, const float* f) { row[c].m_flAlpha = f[0]; });
		if (ok && disp->IsMultiblend())
		{
			ok = ReadDispRow(multiblend, rowName, side, 4, scratch,
			         [&](int c, const float* f) { row[c].m_vMultiblend = Vector4D(f[0], f[1], f[2], f[3]); }) &&
				ReadDispRow(alphaBlend, rowName, side, 4, scratch,
					[&](int c, const float* f) { row[c].m_vAlphaBlend = Vector4D(f[0], f[1], f[2], f[3]); });
			for (int i = 0; ok && i < 4; ++i)
			{
				ok = ReadDispRow(colors[i], rowName, side, 3, scratch,
					[&](int c, const float* f) { row[c].m_Colors[i] = Vector(f[0], f[1], f[2]); });
			}
		}
		// One bad row drops the whole displacement; no partly read grid reaches the caller.
		if (!ok)
			return nullptr;
	}
	// Ownership passes to the caller.
	return disp.release();
}
