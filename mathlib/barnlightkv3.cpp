/*
 * Writes a barn light into a KeyValues3 table and reads it back, with member names that must match
 * between the two directions. Both go through small helpers that keep going after a problem,
 * remember it in a flag and put the first one into the optional error string. The luminaire's
 * shape sits in a nested table with its own helper, whose flag is merged into the outer one.
 * Loading fills a local record and copies it over at the end, so a failed load leaves a default
 * light.
 */
#include <mathlib/barnlight.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>

#include <cstring>

namespace
{
// Member writer of one record: reports the first member that existed already.
class CMemberWriter
{
public:
	// Borrows both pointers. The table must not be null, while a null error just drops the
	// message.
	CMemberWriter(KeyValues3* table, CUtlString* error) : m_pTable(table), m_pError(error) {}

	// Returns the member even when it was there before, so callers chain a setter without a check
	// and the old value is overwritten. The duplicate still makes the save fail.
	KeyValues3* Create(const char* name)
	{
		bool created = false;
		KeyValues3* member = m_pTable->FindOrCreateMember(KV3MemberName_t(name), &created);
		// Testing m_bOk first keeps the first duplicate's message from being replaced by later
		// ones.
		if (!created && m_bOk)
		{
			m_bOk = false;
			if (m_pError)
				m_pError->Format("Double-save to Member '%s'", name);
		}
		return member;
	}
	void Floats(const char* name, int n, const float* values)
	{
		Create(name)->SetFloatArray(n, values, KV3_SUBTYPE_ARRAY);
	}
	void Float(const char* name, float value) { Create(name)->SetFloat(value); }
	// Produces an array of n three-number arrays, not one flat list, which is the layout
	// CMemberReader::VectorArray expects.
	void VectorArray(const char* name, int n, const Vector* values)
	{
		KeyValues3* array = Create(name);
		array->SetToEmptyArray();
		array->SetArrayElementCount(n);
		for (int i = 0; i < n; ++i)
			array->GetArrayElement(i)->SetFloatArray(3, &values[i].x, KV3_SUBTYPE_ARRAY);
	}

	KeyValues3* m_pTable;
	CUtlString* m_pError;
	// Drops to false at the first duplicate and is not set back; it becomes the result of the
	// save.
	bool m_bOk = true;
};

// Reading counterpart of CMemberWriter. A failure does not stop the caller, so later members are
// still read, and the caller must test m_bOk before using the values.
class CMemberReader
{
public:
	CMemberReader(KeyValues3* table, CUtlString* error) : m_pTable(table), m_pError(error) {}

	// A missing member is recorded here as a failure, so callers need a null test but no report of
	// their own.
	KeyValues3* Find(const char* name)
	{
		KeyValues3* v = m_pTable->FindMemberNoHint(KV3MemberName_t(name));
		if (!v)
			Fail("Member '%s' is missing", name);
		return v;
	}
	void Floats(const char* name, int n, float* out)
	{
		KeyValues3* v = Find(name);
		if (v && !v->GetFloatArray(n, out))
			Fail("Member '%s' does not hold its count of numbers", name);
	}
	// Whole numbers stored as integers are accepted too. A missing member yields 0, but with the
	// failure flag set, so that 0 does not pass as data.
	float Float(const char* name)
	{
		KeyValues3* v = Find(name);
		if (!v)
			return 0.0f;
		if (v->GetType() != KV3_TYPE_DOUBLE && v->GetType() != KV3_TYPE_INT)
			Fail("Member '%s' is not a number", name);
		return float(v->GetDouble());
	}
	void VectorArray(const char* name, int n, Vector* out)
	{
		KeyValues3* v = Find(name);
		if (!v)
			return;
		// The count must match exactly, which also keeps the loop below inside both the array and
		// out.
		if (!v->IsArray() || v->GetArrayElementCount() != n)
		{
			Fail("Member '%s' does not hold its count of vectors", name);
			return;
		}
		for (int i = 0; i < n; ++i)
		{
			if (!v->GetArrayElement(i)->GetFloatArray(3, &out[i].x))
				Fail("Member '%s' does not hold its count of numbers", name);
		}
	}
	// The format must take exactly one string, the name. The flag drops on each call, but the
	// message is written for the first failure alone.
	void Fail(const char* format, const char* name)
	{
		if (m_bOk && m_pError)
			m_pError->Format(format, name);
		m_bOk = false;
	}

	KeyValues3* m_pTable;
	CUtlString* m_pError;
	bool m_bOk = true;
};
} // namespace

// An existing table is kept and added to, so saving twice into the same table returns false with a
// message about m_mToClipSpace, although the values are rewritten. Any other kind of value is
// replaced by an empty table. A null table fails without a message.
bool BarnLight_t::SaveToKV3(KeyValues3* table, CUtlString* error) const
{
	if (!table)
		return false;
	if (!table->IsTable())
		table->SetToEmptyTable();
	CMemberWriter w(table, error);
	w.Floats("m_mToClipSpace", 16, m_mToClipSpace.Base());
	w.Floats("m_mFromClipSpace", 16, m_mFromClipSpace.Base());
	w.Floats("m_vNearPlane", 4, &m_vNearPlane.x);
	w.Floats("m_vLightPosition", 4, &m_vLightPosition.x);
	w.Floats("m_vInnerRadius", 2, &m_vInnerRadius.x);
	w.Float("m_flShape", m_flShape);
	w.Floats("m_vSkirt", 2, &m_vSkirt.x);
	w.Floats("m_vColor", 3, &m_vColor.x);
	w.Create("m_nCookie")->SetInt(m_nCookie);
	w.Floats("m_vDistanceFade", 2, &m_vDistanceFade.x);
	w.Floats("m_qOrientation", 4, &m_qOrientation.x);
	w.Floats("m_vAngleFade", 3, &m_vAngleFade.x);
	// Known types are stored by name; a number outside the name table is stored as is, so it
	// survives a save and load.
	if (const char* name = LuminaireTypeToString(m_nLuminaireType))
		w.Create("m_nLuminaireType")->SetString(name);
	else
		w.Create("m_nLuminaireType")->SetInt(int32(m_nLuminaireType));
	w.Float("m_flLightColorToRadiance", m_flLightColorToRadiance);
	w.Create("m_bLightInsideFrustum")->SetBool(m_bLightInsideFrustum);
	w.Create("m_bSphericalCookie")->SetBool(m_bSphericalCookie);

	// Punctual lights and unknown types have no shape to store, so the nested table is left out;
	// the loader applies the same condition.
	if (m_nLuminaireType >= LUMINAIRE_QUAD && m_nLuminaireType < LUMINAIRE_TYPE_COUNT)
	{
		KeyValues3* lum = w.Create("m_Luminaire");
		lum->SetToEmptyTable();
		CMemberWriter l(lum, error);
		switch (m_nLuminaireType)
		{
		case LUMINAIRE_QUAD:
			l.VectorArray("m_Positions", 4, m_Luminaire.m_Quad.m_Positions);
			l.Floats("m_vNormal", 3, &m_Luminaire.m_Quad.m_vNormal.x);
			break;
		case LUMINAIRE_DISK:
			l.Floats("m_vCenter", 3, &m_Luminaire.m_Disk.m_vCenter.x);
			l.VectorArray("m_ScaledTangents", 2, m_Luminaire.m_Disk.m_ScaledTangents);
			l.Floats("m_vNormal", 3, &m_Luminaire.m_Disk.m_vNormal.x);
			break;
		case LUMINAIRE_SPHERE:
			l.Floats("m_vPosition", 3, &m_Luminaire.m_Sphere.m_vPosition.x);
			l.Float("m_flRadius", m_Luminaire.m_Sphere.m_flRadius);
			break;
		// The range check above leaves just the two tube types for this branch.
		default:
			l.VectorArray("m_Endpoints", 2, m_Luminaire.m_Tube.m_Endpoints);
			l.VectorArray("m_Tangents", 2, m_Luminaire.m_Tube.m_Tangents);
			l.Float("m_flRadius", m_Luminaire.m_Tube.m_flRadius);
			l.Float("m_flEndcapAreaPercentage", m_Luminaire.m_Tube.m_flEndcapAreaPercentage);
			break;
		}
		// The nested writer has a flag of its own, which would be lost without this merge.
		w.m_bOk = w.m_bOk && l.m_bOk;
	}
	return w.m_bOk;
}

bool BarnLight_t::LoadFromKV3(const KeyValues3* source, CUtlString* error)
{
	*this = BarnLight_t{};
	// The helper takes a non-const table, but the load calls only finders and getters on it.
	KeyValues3* table = const_cast<KeyValues3*>(source);
	if (!table || !table->IsTable())
	{
		if (error)
			error->Format("Class data is a '%s', not a table\n",
			              KV3BasicTypeToString(table ? table->GetType() : KV3_TYPE_NULL));
		return false;
	}
	BarnLight_t r{};
	CMemberReader rd(table, error);
	rd.Floats("m_mToClipSpace", 16, r.m_mToClipSpace.Base());
	rd.Floats("m_mFromClipSpace", 16, r.m_mFromClipSpace.Base());
	rd.Floats("m_vNearPlane", 4, &r.m_vNearPlane.x);
	rd.Floats("m_vLightPosition", 4, &r.m_vLightPosition.x);
	rd.Floats("m_vInnerRadius", 2, &r.m_vInnerRadius.x);
	r.m_flShape = rd.Float("m_flShape");
	rd.Floats("m_vSkirt", 2, &r.m_vSkirt.x);
	rd.Floats("m_vColor", 3, &r.m_vColor.x);
	if (KeyValues3* cookie = rd.Find("m_nCookie"))
		r.m_nCookie = cookie->GetInt32();
	rd.Floats("m_vDistanceFade", 2, &r.m_vDistanceFade.x);
	rd.Floats("m_qOrientation", 4, &r.m_qOrientation.x);
	rd.Floats("m_vAngleFade", 3, &r.m_vAngleFade.x);
	if (KeyValues3* type = rd.Find("m_nLuminaireType"))
	{
		// An unknown name becomes -1 and fails the range test below. A number such as 200 passes:
		// it is kept as a type without a shape.
		const int value = type->IsString() ? LuminaireTypeFromString(type->GetString()) : int(type->GetInt32());
		if (value < 0 || value > 255)
			rd.Fail("Member '%s' is not a luminaire type", "m_nLuminaireType");
		else
			r.m_nLuminaireType = LuminaireType_t(value);
	}
	r.m_flLightColorToRadiance = rd.Float("m_flLightColorToRadiance");
	if (KeyValues3* inside = rd.Find("m_bLightInsideFrustum"))
		r.m_bLightInsideFrustum = inside->GetBool();
	if (KeyValues3* spherical = rd.Find("m_bSphericalCookie"))
		r.m_bSphericalCookie = spherical->GetBool();

	// Skipped after an earlier failure, because the nested reader starts with a fresh flag and
	// could overwrite the first message in the shared error string.
	if (rd.m_bOk && r.m_nLuminaireType >= LUMINAIRE_QUAD && r.m_nLuminaireType < LUMINAIRE_TYPE_COUNT)
	{
		KeyValues3* lum = rd.Find("m_Luminaire");
		if (lum && !lum->IsTable())
			rd.Fail("Member '%s' is not a table", "m_Luminaire");
		else if (lum)
		{
			CMemberReader l(lum, error);
			switch (r.m_nLuminaireType)
			{
			case LUMINAIRE_QUAD:
				l.VectorArray("m_Positions", 4, r.m_Luminaire.m_Quad.m_Positions);
				l.Floats("m_vNormal", 3, &r.m_Luminaire.m_Quad.m_vNormal.x);
				break;
			case LUMINAIRE_DISK:
				l.Floats("m_vCenter", 3, &r.m_Luminaire.m_Disk.m_vCenter.x);
				l.VectorArray("m_ScaledTangents", 2, r.m_Luminaire.m_Disk.m_ScaledTangents);
				l.Floats("m_vNormal", 3, &r.m_Luminaire.m_Disk.m_vNormal.x);
				break;
			case LUMINAIRE_SPHERE:
				l.Floats("m_vPosition", 3, &r.m_Luminaire.m_Sphere.m_vPosition.x);
				r.m_Luminaire.m_Sphere.m_flRadius = l.Float("m_flRadius");
				break;
			default:
				l.VectorArray("m_Endpoints", 2, r.m_Luminaire.m_Tube.m_Endpoints);
				l.VectorArray("m_Tangents", 2, r.m_Luminaire.m_Tube.m_Tangents);
				r.m_Luminaire.m_Tube.m_flRadius = l.Float("m_flRadius");
				r.m_Luminaire.m_Tube.m_flEndcapAreaPercentage = l.Float("m_flEndcapAreaPercentage");
				break;
			}
			rd.m_bOk = rd.m_bOk && l.m_bOk;
		}
	}
	if (!rd.m_bOk)
		return false;
	*this = r;
	return true;
}
