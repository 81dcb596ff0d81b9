// The current values of a definition's variables during an evaluation, with a float image of each value that
// compiled expressions read directly.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <smartprops/smartpropexpressionenvironment.h>

// Keeps a list of named, typed KV3 values together with a name lookup and the environment used for
// expressions, so that one value can be reached by name, by entry or from an expression. Build
// takes the root with optional parameters, attributes and previous entries; SaveCopy and Restore
// pass whole entry lists out and back in. The entries and the name lookup are separate state and
// have to agree.
class CBufferString;
class CSmartPropRoot;
class CSmartPropParameterValueStore;
class CSmartPropAttributeTable;
class CSmartPropEvaluationContext;

struct SmartPropVariableEntry_t
{
	CUtlString m_Name;
	int32 m_nDataType = 0;
	KeyValues3 m_Value;
	// Room for four components, the width of the largest getter result, Vector4D.
	float m_flCached[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class CSmartPropVariableTable
{
public:
	void Build(const CSmartPropRoot& root, const CSmartPropParameterValueStore* parameters, const CSmartPropAttributeTable* attributes,
		const CUtlVector<SmartPropVariableEntry_t>* previous);
	void SaveCopy(CUtlVector<SmartPropVariableEntry_t>& out) const;
	void Restore(const CUtlVector<SmartPropVariableEntry_t>& saved);

	void SetEntryValue(SmartPropVariableEntry_t& entry, const KeyValues3& value);
	bool SetValueByName(const char* name, const KeyValues3& value);
	// The entry's value, or the shared null value for a name that is not indexed.
	const KeyValues3& FindValue(const char* name) const;
	// The entry is writable, but assigning m_Value directly leaves m_flCached as it was, since the
	// two are plain fields.
	SmartPropVariableEntry_t* FindEntry(const char* name);

	const char* GetString(const char* name) const;
	bool GetBool(const char* name) const;
	int32 GetInt(const char* name) const;
	float GetFloat(const char* name) const;
	Vector2D GetVector2D(const char* name) const;
	Vector GetVector(const char* name) const;
	Vector4D GetVector4D(const char* name) const;
	Color GetColor(const char* name) const;
	QAngle GetAngles(const char* name) const;
	bool EvaluateExpression(CSmartPropEvaluationContext* context, const char* text, float* out, CBufferString* errors);

	const CUtlVector<SmartPropVariableEntry_t>& Entries() const { return m_Entries; }
	CSmartPropExpressionEnvironment& Environment() { return m_Environment; }

private:
	void RebuildIndex();

	CUtlVector<SmartPropVariableEntry_t> m_Entries;
	// The keys are bare pointers and the map does not own their text, so each string has to
	// outlive its key.
	CUtlHashMap<const char*, int, CSmartPropExpressionEnvironment::CaselessHash_t, CSmartPropExpressionEnvironment::CaselessEqual_t>
		m_NameIndex;
	CSmartPropExpressionEnvironment m_Environment;
};
