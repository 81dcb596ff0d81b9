/*
 * Converts path points to and from headerless KV3 text, as an outer array with one array of nine
 * numbers per point. Both directions use the same order of position, incoming tangent and outgoing
 * tangent, so they must be changed together.
 */
#include <mathlib/pathcurve.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlstring.h>

namespace
{
constexpr int kFloatsPerPoint = 9;

// Reads up to nine numbers of one element, leaving the rest 0: a typed or generic array, or a
// string of blank-separated numbers.
void ReadPointFloats(KeyValues3* element, float out[kFloatsPerPoint])
{
	for (int k = 0; k < kFloatsPerPoint; ++k)
		out[k] = 0.0f;
	if (!element || element->GetFloatArray(kFloatsPerPoint, out))
		return;
	// Cleared again so that nothing written by the failed read is left in the result.
	for (int k = 0; k < kFloatsPerPoint; ++k)
		out[k] = 0.0f;
	if (!element->IsArray())
		return;
	KeyValues3 expanded(*element);
	if (expanded.IsTypedArray())
		expanded.ExpandTypedArray();
	const int n = expanded.GetArrayElementCount();
	// Numbers past the ninth are ignored and missing ones stay 0, so an array of three gives a
	// position with zero tangents.
	for (int k = 0; k < n && k < kFloatsPerPoint; ++k)
	{
		KeyValues3* v = expanded.GetArrayElement(k);
		out[k] = v ? float(v->GetDouble()) : 0.0f;
	}
}
} // namespace

bool PathCurvePointsToKV3Text(const PathCurvePoint_t* points, int count, CUtlString& out)
{
	// Without points the text is an empty array, which the reader accepts as a path of no points.
	KeyValues3 root;
	root.SetToEmptyArray();
	if (count > 0 && points)
	{
		root.SetArrayElementCount(count);
		for (int i = 0; i < count; ++i)
		{
			const PathCurvePoint_t& p = points[i];
			const float values[kFloatsPerPoint] = {p.m_vPosition.x,   p.m_vPosition.y,   p.m_vPosition.z,
			                                       p.m_vInTangent.x,  p.m_vInTangent.y,  p.m_vInTangent.z,
			                                       p.m_vOutTangent.x, p.m_vOutTangent.y, p.m_vOutTangent.z};
			root.GetArrayElement(i)->SetFloatArray(kFloatsPerPoint, values, KV3_SUBTYPE_ARRAY);
		}
	}
	CUtlString error;
	return SaveKV3Text_NoHeader(&root, &error, &out);
}

bool PathCurvePointsFromKV3Text(const char* text, CUtlVector<PathCurvePoint_t>& out)
{
	// The output is emptied before anything can fail, so it never keeps old points.
	out.RemoveAll();
	if (!text)
		return false;
	KeyValues3 root;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&root, &error, text) || !root.IsArray())
		return false;
	const int n = root.GetArrayElementCount();
	out.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		float f[kFloatsPerPoint];
		// An element that cannot be read becomes a point of zeros instead of failing the load,
		// which keeps the points in step with the array.
		ReadPointFloats(root.GetArrayElement(i), f);
		out[i].m_vPosition = Vector(f[0], f[1], f[2]);
		out[i].m_vInTangent = Vector(f[3], f[4], f[5]);
		out[i].m_vOutTangent = Vector(f[6], f[7], f[8]);
	}
	return true;
}
