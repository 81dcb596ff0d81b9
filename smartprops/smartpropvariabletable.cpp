/*
 * Holds the current values of a smart prop's variables in m_Entries and offers typed reads, writes
 * by name and expression evaluation over them. Build and Restore replace the whole list, then
 * rebuild the name index and bind the finished list to m_Environment. Writes go through
 * SetEntryValue, which stores the KeyValues3 value and refreshes the floats cached beside it,
 * while the typed getters convert the stored value and leave the cache alone. A name that isn't
 * found reads as the shared null value, so a getter returns the null conversion instead of
 * failing.
 */
#include <smartprops/smartpropvariabletable.h>

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/colorconversion.h>
#include <plinth0/errorlistener.h>
#include <plinth0/strtools_parse.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropattributetable.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproproot.h>

#include <cmath>

namespace
{
// Counts error-level reports and passes nothing on.
class CSilentErrorCounter : public IErrorListener
{
public:
	void ReportError(const ParseErrorRecord_t&) override { ++m_nErrors; }
	int m_nErrors = 0;
};

// On failure all n floats become zero, so a caller that ignores the result never reads
// uninitialised or half-filled components.
bool ReadFloats(const KeyValues3& value, int n, float* out)
{
	if (const_cast<KeyValues3&>(value).GetFloatArray(n, out))
		return true;
	for (int i = 0; i < n; ++i)
		out[i] = 0.0f;
	return false;
}
} // namespace

void CSmartPropVariableTable::SetEntryValue(SmartPropVariableEntry_t& entry, const KeyValues3& value)
{
	// The value may be the entry's own m_Value; then nothing is copied and only the cache is
	// refreshed.
	if (&entry.m_Value != &value)
		entry.m_Value = value;
	const KeyValues3& v = entry.m_Value;
	float* cache = entry.m_flCached;
	switch (entry.m_nDataType)
	{
	case SMARTPROP_DATATYPE_STRING:
	{
		CSilentErrorCounter counter;
		// Text that isn't a number caches 0; the counter takes the parser's report so that
		// ordinary strings stay quiet.
		cache[0] = Z_StringToFloat32(v.GetString(""), 0.0f, nullptr, &counter);
		break;
	}
	case SMARTPROP_DATATYPE_BOOL:
	case SMARTPROP_DATATYPE_INTEGER:
	case SMARTPROP_DATATYPE_FLOAT:
		// The three scalar types share slot 0 as a float, so the integer 16777217 caches as
		// 16777216 while m_Value keeps it exact.
		cache[0] = v.GetFloat();
		break;
	case SMARTPROP_DATATYPE_VECTOR2:
		ReadFloats(v, 2, cache);
		break;
	case SMARTPROP_DATATYPE_VECTOR3:
	case SMARTPROP_DATATYPE_ANGLES:
		ReadFloats(v, 3, cache);
		break;
	case SMARTPROP_DATATYPE_VECTOR4:
		ReadFloats(v, 4, cache);
		break;
	case SMARTPROP_DATATYPE_COLOR:
	{
		Vector linear;
		// The cache gets linear red, green and blue without alpha, whereas m_Value keeps the
		// colour as given, which is what GetColor reads.
		SRGBBytesToLinearColor(linear, const_cast<KeyValues3&>(v).GetColor(Color(0, 0, 0, 255)));
		cache[0] = linear.x;
		cache[1] = linear.y;
		cache[2] = linear.z;
		break;
	}
	// Other data types leave the cached floats as they were.
	default:
		break;
	}
}

void CSmartPropVariableTable::RebuildIndex()
{
	m_NameIndex.RemoveAll();
	for (int i = 0; i < m_Entries.Count(); ++i)
	{
		const char* name = m_Entries[i].m_Name.Get() ? m_Entries[i].m_Name.Get() : "";
		// The first entry with a name wins, the same rule Build uses for declarations.
		if (m_NameIndex.Find(name) < 0)
			m_NameIndex.Insert(name, i);
	}
}

void CSmartPropVariableTable::Build(const CSmartPropRoot& root, const CSmartPropParameterValueStore* parameters,
	const CSmartPropAttributeTable* attributes, const CUtlVector<SmartPropVariableEntry_t>* previous)
{
	// The keys point at names held by previous, and its values are read after m_Entries is purged
	// below, so previous must be a separate list, such as one filled by SaveCopy.
	CUtlHashMap<const char*, int, CSmartPropExpressionEnvironment::CaselessHash_t, CSmartPropExpressionEnvironment::CaselessEqual_t> previousIndex;
	if (previous)
	{
		for (int i = 0; i < previous->Count(); ++i)
		{
			const char* name = (*previous)[i].m_Name.Get() ? (*previous)[i].m_Name.Get() : "";
			if (previousIndex.Find(name) < 0)
				previousIndex.Insert(name, i);
		}
	}
	m_NameIndex.RemoveAll();
	m_Entries.Purge();
	m_Entries.EnsureCapacity(root.m_Variables.Count());
	CUtlHashMap<const char*, int, CSmartPropExpressionEnvironment::CaselessHash_t, CSmartPropExpressionEnvironment::CaselessEqual_t> seen;
	KeyValues3 scratch;
	for (int v = 0; v < root.m_Variables.Count(); ++v)
	{
		const CSmartPropVariable* variable = root.m_Variables[v];
		if (!variable)
			continue;
		const char* name = variable->m_VariableName.Get() ? variable->m_VariableName.Get() : "";
		// A later variable with a name already seen is dropped, even if its data type differs.
		if (seen.Find(name) >= 0)
			continue;
		seen.Insert(name, v);
		SmartPropVariableEntry_t& entry = m_Entries[m_Entries.AddToTail()];
		entry.m_Name.Set(name);
		entry.m_nDataType = variable->GetDataType();
		const int outer = previous ? previousIndex.Find(name) : -1;
		// A value from previous beats default, attribute and parameter. Only the value carries
		// over: the entry keeps this variable's data type and the cache is computed for it.
		if (outer >= 0)
		{
			SetEntryValue(entry, (*previous)[previousIndex.Element(outer)].m_Value);
			continue;
		}
		scratch.SetToNull();
		variable->WriteDefaultValue(&scratch);
		if (attributes)
		{
			const SmartPropAttributeValue_t attribute = attributes->FindValue(name);
			// An attribute of another data type is ignored and the default stands.
			if (attribute.m_pData && attribute.m_DataType == entry.m_nDataType)
				scratch = *attribute.m_pData;
		}
		// For an exposed variable the parameter store overrides the attribute even when it holds
		// nothing. With default 1, attribute 5 and stored 8 the result is 8; with nothing stored
		// it is 1; without a store it is 5.
		if (parameters && variable->m_bExposeAsParameter)
		{
			KeyValues3 stored;
			if (parameters->GetValueById(variable->m_nElementID, &stored))
				scratch = stored;
			else
			{
				scratch.SetToNull();
				variable->WriteDefaultValue(&scratch);
			}
		}
		SetEntryValue(entry, scratch);
	}
	RebuildIndex();
	m_Environment.BindVariables(m_Entries);
}

void CSmartPropVariableTable::SaveCopy(CUtlVector<SmartPropVariableEntry_t>& out) const { out = m_Entries; }

void CSmartPropVariableTable::Restore(const CUtlVector<SmartPropVariableEntry_t>& saved)
{
	m_NameIndex.RemoveAll();
	m_Entries = saved;
	RebuildIndex();
	m_Environment.BindVariables(m_Entries);
}

// The pointer is good until the next Build or Restore. An empty name is refused here, though
// FindValue does look it up.
SmartPropVariableEntry_t* CSmartPropVariableTable::FindEntry(const char* name)
{
	if (!name || !*name)
		return nullptr;
	const int i = m_NameIndex.Find(name);
	return i >= 0 ? &m_Entries[m_NameIndex.Element(i)] : nullptr;
}

bool CSmartPropVariableTable::SetValueByName(const char* name, const KeyValues3& value)
{
	SmartPropVariableEntry_t* entry = FindEntry(name);
	if (!entry)
		return false;
	SetEntryValue(*entry, value);
	return true;
}

const KeyValues3& CSmartPropVariableTable::FindValue(const char* name) const
{
	const int i = name ? m_NameIndex.Find(name) : -1;
	return i >= 0 ? m_Entries[m_NameIndex.Element(i)].m_Value : KV3SharedNullValue();
}

const char* CSmartPropVariableTable::GetString(const char* name) const
{
	const KeyValues3& v = FindValue(name);
	// Numbers and other non-strings read as empty text; they aren't formatted.
	return v.IsString() ? v.GetString("") : "";
}
bool CSmartPropVariableTable::GetBool(const char* name) const { return FindValue(name).GetBool(); }
int32 CSmartPropVariableTable::GetInt(const char* name) const { return FindValue(name).GetInt32(); }
float CSmartPropVariableTable::GetFloat(const char* name) const { return FindValue(name).GetFloat(); }

Vector2D CSmartPropVariableTable::GetVector2D(const char* name) const
{
	float f[2];
	ReadFloats(FindValue(name), 2, f);
	return Vector2D{f[0], f[1]};
}
Vector CSmartPropVariableTable::GetVector(const char* name) const
{
	float f[3];
	ReadFloats(FindValue(name), 3, f);
	return Vector{f[0], f[1], f[2]};
}
Vector4D CSmartPropVariableTable::GetVector4D(const char* name) const
{
	float f[4];
	ReadFloats(FindValue(name), 4, f);
	return Vector4D{f[0], f[1], f[2], f[3]};
}
Color CSmartPropVariableTable::GetColor(const char* name) const
{
	return const_cast<KeyValues3&>(FindValue(name)).GetColor(Color(0, 0, 0, 255));
}
QAngle CSmartPropVariableTable::GetAngles(const char* name) const
{
	float f[3];
	ReadFloats(FindValue(name), 3, f);
	return QAngle(f[0], f[1], f[2]);
}

bool CSmartPropVariableTable::EvaluateExpression(CSmartPropEvaluationContext* context, const char* text, float* out, CBufferString* errors)
{
	float result = 0.0f;
	const bool ok = m_Environment.Evaluate(context, text, &result, errors);
	// A failed evaluation writes 0 and not a partial result; out may be null when only success
	// matters.
	if (out)
		*out = ok ? result : 0.0f;
	return ok;
}
