/*
 * Writes a lattice to a KeyValues3 table and reads it back. Saving creates six members and notes
 * any that already existed. Loading first fills every field, with empty values for absent members,
 * and then checks the array sizes against the divisions, because evaluation indexes by them. If
 * that check fails the lattice is reset, so a failed load never keeps the previous contents.
 */
#include <mathlib/latticedeformer.h>

#include <keyvalues3/keyvalues3.h>
#include <mathlib/kv3vectorhelpers.h>
#include <plinth0/errorlistener.h>
#include <plinth0/utlstring.h>

#include <climits>
#include <strings.h>

namespace
{
void Report(IErrorListener* listener, const char* message)
{
	if (!listener)
		return;
	ParseErrorRecord_t record;
	record.m_pMessage = message;
	listener->ReportError(record);
}

// Passes a null table through as a null member, so the loader can run the same reads whether or
// not it has a table.
KeyValues3* Member(KeyValues3* table, const char* name)
{
	return table ? table->FindMemberNoHint(KV3MemberName_t(name)) : nullptr;
}

// The member is handed back even when it already existed, and the caller overwrites it. The ok
// flag must start true: the first duplicate clears it, which also keeps error naming that first
// member rather than a later one.
bool CreateMember(KeyValues3* table, const char* name, KeyValues3*& member, CUtlString* error, bool& ok)
{
	bool created = false;
	member = table->FindOrCreateMember(KV3MemberName_t(name), &created);
	if (!created && ok)
	{
		ok = false;
		if (error)
			error->Format("Double-save to Member '%s'", name);
	}
	return created;
}

void SaveVectorArray(KeyValues3* array, const CUtlVector<Vector>& points)
{
	// Clears the old content first, so an empty point list is saved as an empty array instead of
	// leaving earlier elements.
	array->SetToEmptyArray();
	if (points.IsEmpty())
		return;
	array->SetArrayElementCount(points.Count());
	for (int i = 0; i < points.Count(); ++i)
		array->GetArrayElement(i)->SetFloatArray(3, &points[i].x, KV3_SUBTYPE_ARRAY);
}
} // namespace

// Accepts a mode as name, bool or number. Names match without regard to case, and a null source or
// unknown name gives 0 without a report. Numbers are not limited to the known modes.
int32 LatticeInterpolationModeFromKV3(const KeyValues3* source, IErrorListener* listener)
{
	KeyValues3* value = const_cast<KeyValues3*>(source);
	if (!value)
		return 0;
	switch (value->GetType())
	{
	case KV3_TYPE_STRING:
	{
		const char* text = value->GetString("");
		for (int mode = 0; mode <= 3; ++mode)
		{
			if (strcasecmp(text, LatticeInterpolationModeToString(mode)) == 0)
				return mode;
		}
		return 0;
	}
	case KV3_TYPE_BOOL:
		return value->GetBool() ? 1 : 0;
	default:
	{
		const int64 wide = value->CastToInt64(nullptr, -1, listener);
		// Clamps instead of wrapping: 5000000000 becomes 2147483647, and the difference is
		// reported to the listener.
		const int32 narrow = int32(wide < INT32_MIN ? INT32_MIN : wide > INT32_MAX ? INT32_MAX : wide);
		if (narrow != wide)
		{
			CUtlString message;
			message.Format("Cast of %lld loses value information (returning %d)\n", static_cast<long long>(wide),
			               narrow);
			Report(listener, message.Get());
		}
		return narrow;
	}
	}
}

bool CLatticeDeformer::SaveToKV3(KeyValues3* table, CUtlString* error) const
{
	if (!table)
		return false;
	if (!table->IsTable())
		table->SetToEmptyTable();
	bool ok = true;
	KeyValues3* m = nullptr;
	CreateMember(table, "m_LocalToWorld", m, error, ok);
	// Order is position, scale, then rotation x, y, z, w. The eight-float branch of LoadFromKV3
	// reads the same order, so change both together.
	const float transform[8] = {m_LocalToWorld.m_vPosition.x,   m_LocalToWorld.m_vPosition.y,
	                            m_LocalToWorld.m_vPosition.z,   m_LocalToWorld.m_flScale,
	                            m_LocalToWorld.m_orientation.x, m_LocalToWorld.m_orientation.y,
	                            m_LocalToWorld.m_orientation.z, m_LocalToWorld.m_orientation.w};
	m->SetFloatArray(8, transform, KV3_SUBTYPE_TRANSFORM);
	CreateMember(table, "m_vSize", m, error, ok);
	m->SetFloatArray(3, &m_vSize.x, KV3_SUBTYPE_ARRAY);
	CreateMember(table, "m_vNumDivisions", m, error, ok);
	const int32 divisions[3] = {m_vNumDivisions.x, m_vNumDivisions.y, m_vNumDivisions.z};
	m->SetIntArray(3, divisions, KV3_SUBTYPE_ARRAY);
	CreateMember(table, "m_nInterpolationMode", m, error, ok);
	// A mode without a name is stored as its number, which the parser returns unchanged, so it
	// survives a save and load.
	if (const char* name = LatticeInterpolationModeToString(m_nInterpolationMode))
		m->SetString(name);
	else
		m->SetInt(m_nInterpolationMode);
	CreateMember(table, "m_ControlPointPositions", m, error, ok);
	SaveVectorArray(m, m_ControlPointPositions);
	CreateMember(table, "m_CurveSegmentMidpointPositions", m, error, ok);
	SaveVectorArray(m, m_CurveSegmentMidpointPositions);
	return ok;
}

bool CLatticeDeformer::LoadFromKV3(const KeyValues3* source, CUtlString* error, IErrorListener* listener)
{
	KeyValues3* table = const_cast<KeyValues3*>(source);
	if (table && !table->IsTable())
	{
		CUtlString message;
		message.Format("Class data is a '%s', not a table\n", KV3BasicTypeToString(table->GetType()));
		Report(listener, message.Get());
		if (error)
			*error = message;
		// From here the wrong type is treated like no table: each field takes its empty value and
		// the call returns false.
		table = nullptr;
	}

	// Absent members read as the empty value: transform position 0, scale 1, all-zero rotation.
	m_LocalToWorld = CTransform(Vector(0.0f, 0.0f, 0.0f), 1.0f, Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
	if (KeyValues3* t = Member(table, "m_LocalToWorld"))
	{
		float f[8] = {};
		// The seven-float form has no scale, so rotation begins at f[3] and the scale is 1. In the
		// eight-float form f[3] is the scale and rotation begins at f[4]; a stored scale of 0 is
		// read as 1.
		if (t->GetFloatArray(7, f))
		{
			m_LocalToWorld = CTransform(Vector(f[0], f[1], f[2]), 1.0f, Quaternion(f[3], f[4], f[5], f[6]));
		}
		else if (t->GetFloatArray(8, f))
		{
			m_LocalToWorld =
			    CTransform(Vector(f[0], f[1], f[2]), f[3] == 0.0f ? 1.0f : f[3], Quaternion(f[4], f[5], f[6], f[7]));
		}
	}
	float size[3] = {};
	// Zeroes the buffer again on failure, so a read that stopped partway cannot leave a
	// half-filled size.
	if (KeyValues3* s = Member(table, "m_vSize"); !s || !s->GetFloatArray(3, size))
		size[0] = size[1] = size[2] = 0.0f;
	m_vSize = Vector(size[0], size[1], size[2]);
	int32 d[3] = {};
	if (KeyValues3* s = Member(table, "m_vNumDivisions"); !s || !s->GetIntArray(3, d))
		d[0] = d[1] = d[2] = 0;
	m_vNumDivisions = Vec3D<int32>(d[0], d[1], d[2]);
	m_nInterpolationMode = LatticeInterpolationModeFromKV3(Member(table, "m_nInterpolationMode"), listener);
	KV3LoadVectorArray(Member(table, "m_ControlPointPositions"), m_ControlPointPositions);
	KV3LoadVectorArray(Member(table, "m_CurveSegmentMidpointPositions"), m_CurveSegmentMidpointPositions);
	if (!table)
		return false;

	// The evaluation indexes both arrays by the divisions: refuse data that does not fit them.
	CUtlString problem;
	// Zero divisions pass this test and skip the count check below. Such a lattice loads
	// successfully, but IsValid rejects it for deforming.
	if (d[0] < 0 || d[1] < 0 || d[2] < 0 || d[1] > kMaxCrossDivisions || d[2] > kMaxCrossDivisions)
	{
		problem.Format("Lattice divisions (%d, %d, %d) are out of range", d[0], d[1], d[2]);
	}
	else if (d[0] > 0 && d[1] > 0 && d[2] > 0)
	{
		// Divisions (3, 1, 1) give 4 lines, 16 points and, in BEZIER mode, 24 handles. The x count
		// has no upper limit above, so it is widened before 1 is added, which keeps the largest
		// int32 from overflowing.
		const int64 lines = int64(d[1] + 1) * (d[2] + 1);
		const int64 points = (int64(d[0]) + 1) * lines;
		const int64 handles = m_nInterpolationMode == BEZIER ? 2 * int64(d[0]) * lines : 0;
		if (points != m_ControlPointPositions.Count())
			problem.Format("Lattice holds %d control points where its divisions need %lld",
			               m_ControlPointPositions.Count(), static_cast<long long>(points));
		else if (m_nInterpolationMode == BEZIER && handles != m_CurveSegmentMidpointPositions.Count())
			problem.Format("Lattice holds %d curve handles where its divisions need %lld",
			               m_CurveSegmentMidpointPositions.Count(), static_cast<long long>(handles));
	}
	if (!problem.IsEmpty())
	{
		if (error)
			*error = problem;
		// Drops the mismatched arrays together with the divisions, so no later call can index past
		// them.
		Reset();
		return false;
	}
	return true;
}
