// Definition header (definition and class versions) and the variable comparison record.
#include <smartprops/smartpropdefinitionheader.h>

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproptransfer.h>

#include <algorithm>

// Keeps a definition's version together with a list of class names and versions, and loads and
// saves the name, value and comparison of a variable comparison. Clear resets the header to
// version -1 with no classes. Load reads names and versions from two parallel arrays and sorts the
// pairs by name without regard to case. Differs walks two such lists side by side, so both must be
// in that order before it is called.
void SmartPropDefinitionHeader_t::Clear()
{
	m_nDefinitionVersion = -1;
	m_ClassVersions.RemoveAll();
}

// Only classes present in both lists are compared; a class that one side lacks is no difference.
// With A 1, C 2 here and A 1, B 5, C 3 in the other, A matches, B is skipped, and C returns true
// because 3 is not 2.
bool SmartPropDefinitionHeader_t::Differs(const SmartPropDefinitionHeader_t& other) const
{
	if (m_nDefinitionVersion != other.m_nDefinitionVersion)
		return true;
	// Never moves back, so the two lists are walked once; this holds only while both are sorted by
	// the same caseless order.
	int cursor = 0;
	for (const SmartPropClassVersion_t& mine : m_ClassVersions)
	{
		while (cursor < other.m_ClassVersions.Count())
		{
			const SmartPropClassVersion_t& theirs = other.m_ClassVersions[cursor];
			const int order = Z_stricmp_fast(theirs.m_ClassName.Get(), mine.m_ClassName.Get());
			if (order < 0)
			{
				++cursor;
				continue;
			}
			if (order == 0)
			{
				if (theirs.m_nVersion != mine.m_nVersion)
					return true;
				++cursor;
			}
			// Either the pair matched or the other list is already past this name; in the second
			// case the cursor stays put for the next name.
			break;
		}
	}
	return false;
}

void SmartPropDefinitionHeader_t::Load(CKV3TransferLoadContext* context)
{
	LoadSmartPropInt32(context, "m_nDefinitionVersion", nullptr, &m_nDefinitionVersion);
	KeyValues3 names, versions;
	// Copies, because ExpandTypedArray below changes the value it is called on and the loaded tree
	// should stay as it is.
	names.CopyFrom(FindSmartPropMember(context, "m_ClassNames", nullptr));
	versions.CopyFrom(FindSmartPropMember(context, "m_ClassVersions", nullptr));
	if (names.IsTypedArray())
		names.ExpandTypedArray();
	if (versions.IsTypedArray())
		versions.ExpandTypedArray();
	// The name array sets the number of entries. Three names with two versions give the third
	// class version 0; surplus versions are ignored.
	const int n = names.IsArray() ? names.GetArrayElementCount() : 0;
	const int nv = versions.IsArray() ? versions.GetArrayElementCount() : 0;
	m_ClassVersions.RemoveAll();
	m_ClassVersions.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		const KeyValues3* name = names.GetArrayElement(i);
		m_ClassVersions[i].m_ClassName = name->IsString() ? name->GetString() : "";
		m_ClassVersions[i].m_nVersion = i < nv ? versions.GetArrayElement(i)->GetInt32() : 0;
	}
	// Stable: names equal but for case keep their stored order, so a saved header loads back as it was saved.
	std::stable_sort(m_ClassVersions.begin(), m_ClassVersions.end(), [](const SmartPropClassVersion_t& a, const SmartPropClassVersion_t& b) {
		return Z_stricmp_fast(a.m_ClassName.Get(), b.m_ClassName.Get()) < 0;
	});
}

// Writes the pairs back as two arrays in which equal indexes belong together, the layout Load
// reads.
void SmartPropDefinitionHeader_t::Save(CKV3TransferSaveContext* context) const
{
	context->SaveMemberInt32(KV3MemberName_t("m_nDefinitionVersion"), m_nDefinitionVersion);
	KeyValues3* names = CreateSmartPropMember(context, "m_ClassNames");
	KeyValues3* versions = CreateSmartPropMember(context, "m_ClassVersions");
	if (!names || !versions)
		return;
	names->SetArrayElementCount(m_ClassVersions.Count());
	versions->SetArrayElementCount(m_ClassVersions.Count());
	for (int i = 0; i < m_ClassVersions.Count(); ++i)
	{
		names->GetArrayElement(i)->SetString(m_ClassVersions[i].m_ClassName.Get(), KV3_SUBTYPE_STRING);
		versions->GetArrayElement(i)->SetInt(m_ClassVersions[i].m_nVersion, KV3_SUBTYPE_INT32);
	}
}

// ---- comparison ----

int32 LoadComparisonMember(CKV3TransferLoadContext* context, const KeyValues3& value)
{
	if (value.IsString())
	{
		int count = 0;
		const SmartPropComparisonInfo_t* rows = GetSmartPropComparisonTable(&count);
		for (int i = 0; i < count; ++i)
		{
			if (Z_stricmp_fast(rows[i].m_pszName, value.GetString()) == 0)
				return int32(rows[i].m_nValue);
		}
		return 0;
	}
	int32 result = 0;
	KV3ToInt32(context, value, &result);
	return result;
}

void CSmartPropVariableComparison::Load(CKV3TransferLoadContext* context)
{
	{
		const KeyValues3& name = FindSmartPropMember(context, "m_Name", nullptr);
		CUtlString text;
		// A missing name loads as an empty string; a value that is not a string is converted to
		// text.
		if (!name.IsNull())
			name.ToUtlString(text);
		m_Name = text;
	}
	m_Value.CopyFrom(FindSmartPropMember(context, "m_Value", nullptr));
	bool pushed;
	const KeyValues3* comparison = BeginSmartPropMember(context, "m_Comparison", nullptr, &pushed);
	m_Comparison = LoadComparisonMember(context, *comparison);
	context->EndMember(pushed);
}

void CSmartPropVariableComparison::Save(CKV3TransferSaveContext* context) const
{
	context->SaveMemberString(KV3MemberName_t("m_Name"), m_Name.Get());
	if (KeyValues3* value = CreateSmartPropMember(context, "m_Value"))
		value->CopyFrom(m_Value);
	if (KeyValues3* comparison = CreateSmartPropMember(context, "m_Comparison"))
	{
		int count = 0;
		const SmartPropComparisonInfo_t* rows = GetSmartPropComparisonTable(&count);
		// The value serves as the row index here, while loading returns the row's m_nValue, so row
		// i has to hold value i for a name to load back unchanged. Values outside the table are
		// written as plain integers, which loading accepts.
		if (m_Comparison >= 0 && m_Comparison < count)
			comparison->SetString(rows[m_Comparison].m_pszName, KV3_SUBTYPE_STRING);
		else
			comparison->SetInt(m_Comparison, KV3_SUBTYPE_INT32);
	}
}
