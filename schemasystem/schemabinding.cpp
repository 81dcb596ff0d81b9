/*
 * Answers questions about class and enum bindings: which metadata, fields and bases they have, and
 * whether an instance may be made. The lookups are linear scans over arrays the binding points to,
 * and the first match wins. Walks up the class tree follow the base records, and the ones that
 * report a position add up base offsets on the way. Name lookups through the type scope need the
 * binding to be installed first, because installing sets m_pTypeScope.
 */
#include <schemasystem/schemabinding.h>

#include <plinth0/strtools_text.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <mutex>

// Gives the entry's value, so a present entry with a null value looks the same as a missing one.
// FindSchemaMetadataEntry and HasSchemaMetadata tell the two apart.
const void* FindSchemaMetadata(const SchemaMetadataSetData_t& list, const char* name)
{
	if (!name)
		return nullptr;
	for (int32 i = 0; i < list.m_nCount; ++i)
		if (list.m_pEntries[i].m_pszName && std::strcmp(list.m_pEntries[i].m_pszName, name) == 0)
			return list.m_pEntries[i].m_pData;
	return nullptr;
}

const SchemaMetadataEntryData_t* FindSchemaMetadataEntry(const SchemaMetadataSetData_t& list, const char* name)
{
	if (!name)
		return nullptr;
	for (int32 i = 0; i < list.m_nCount; ++i)
		if (list.m_pEntries[i].m_pszName && std::strcmp(list.m_pEntries[i].m_pszName, name) == 0)
			return &list.m_pEntries[i];
	return nullptr;
}

bool HasSchemaMetadata(const SchemaMetadataSetData_t& list, const char* name)
{
	return FindSchemaMetadataEntry(list, name) != nullptr;
}

const char* SchemaClassBinding::GetModuleName() const
{
	if (m_pszModuleName)
		return m_pszModuleName;
	// A binding that was not installed in a scope has no scope name to fall back on and answers
	// with an empty string.
	return m_pTypeScope ? m_pTypeScope->GetScopeName() : "";
}

// Follows the first base only while it sits at offset 0, so true means a pointer to this class is
// also a pointer to target without adjustment. A class counts as derived from itself. With a first
// base at offset 8 the answer is false, while IsDerivedFromFirstBases still says true.
bool SchemaClassBinding::IsDerivedFrom(const SchemaClassBinding* target) const
{
	for (const SchemaClassBinding* c = this; c; c = c->m_pBaseClasses[0].m_pClass)
	{
		if (c == target)
			return true;
		// This test has to come before the loop step, which reads m_pBaseClasses[0] and may only
		// do so when there is a base.
		if (c->m_nBaseClassCount == 0 || c->m_pBaseClasses[0].m_nOffset != 0)
			return false;
	}
	return false;
}

// Same walk without the offset test: true says nothing about where target lies inside the object,
// so a pointer may still need FindBaseOffset.
bool SchemaClassBinding::IsDerivedFromFirstBases(const SchemaClassBinding* target) const
{
	for (const SchemaClassBinding* c = this; c; c = c->m_pBaseClasses[0].m_pClass)
	{
		if (c == target)
			return true;
		if (c->m_nBaseClassCount == 0)
			return false;
	}
	return false;
}

bool SchemaClassBinding::IsDerivedFromName(const char* name) const
{
	if (!m_pTypeScope || !name)
		return false;
	const SchemaClassBinding* target = m_pTypeScope->FindDeclaredClass(name);
	return target && IsDerivedFromFirstBases(target);
}

// Searches depth first through all bases and sums the offsets along the path: a base at 16 whose
// own base lies at 8 gives 24. When target is reachable by several paths, the first in declaration
// order counts. The class itself gives 0, an unrelated one -1.
int32 SchemaClassBinding::FindBaseOffset(const SchemaClassBinding* target) const
{
	if (this == target)
		return 0;
	for (int i = 0; i < m_nBaseClassCount; ++i)
	{
		const int32 inner = m_pBaseClasses[i].m_pClass->FindBaseOffset(target);
		// The miss value must be tested before adding; 16 + -1 would otherwise pass for a base at
		// 15.
		if (inner >= 0)
			return m_pBaseClasses[i].m_nOffset + inner;
	}
	return -1;
}

// Why an instance may not be made, in the words the fatal stop uses; null when it may.
const char* SchemaClassBinding::GetAllocationRefusal() const
{
	// The masked bits must equal SCHEMA_CF_ALLOW_ALLOC exactly, so any further bit under the mask
	// refuses as well.
	if ((m_nFlags & SCHEMA_CF_ALLOC_MASK) != SCHEMA_CF_ALLOW_ALLOC)
		return "Class does not allow allocation from its schema binding";
	if (!m_pfnAlloc)
		return "Cannot allocate abstract class";
	// Alignment up to 8 passes, and 16 passes when the size is a multiple of 16: size 48 is
	// accepted, size 40 is not. Anything stricter needs SCHEMA_CF_ANY_ALIGNMENT.
	const bool safe = m_nAlignment <= 8 || (m_nAlignment <= 16 && m_nSize % 16 == 0) ||
		(m_nFlags & SCHEMA_CF_ANY_ALIGNMENT) != 0;
	if (!safe)
		return "Not safe to 'new' this class due to alignment requirements";
	return nullptr;
}

// Treats a refusal as fatal. Callers that can cope with null use TryCreateInstance, which applies
// the same tests but stays silent.
void* SchemaClassBinding::CreateInstance() const
{
	if (const char* refusal = GetAllocationRefusal())
		Plat_FatalError("%s: %s\n", refusal, m_pszName);
	void* instance = m_pfnAlloc(SCHEMA_ALLOC_CREATE, nullptr, nullptr);
	if (!instance)
		Plat_FatalError("%s: %s\n", "Cannot allocate abstract class", m_pszName);
	return instance;
}

void* SchemaClassBinding::TryCreateInstance() const
{
	return GetAllocationRefusal() ? nullptr : m_pfnAlloc(SCHEMA_ALLOC_CREATE, nullptr, nullptr);
}

// Checks only for the allocation function, not the flags, so an instance obtained elsewhere can be
// destroyed here even if the class refuses to create one.
void SchemaClassBinding::DestroyInstance(void* instance) const
{
	if (instance && m_pfnAlloc)
		m_pfnAlloc(SCHEMA_ALLOC_DESTROY, instance, nullptr);
}

// On success *offset is where the declaring class starts inside this one; the field's own
// m_nOffset is not included. A field at 4 in a base at 16 gives 16. A class's own fields are
// searched before its bases, so a derived field hides a base field of the same name.
const SchemaClassFieldData_t* SchemaClassBinding::FindField(const char* name, int32 mode, int32* offset) const
{
	struct Search_t
	{
		static const SchemaClassFieldData_t* Run(const SchemaClassBinding* c, const char* n, int32 m, int32 at,
			int32* out)
		{
			for (int i = 0; i < c->m_nFieldCount; ++i)
				if (Z_stricmp_fast(c->m_pFields[i].m_pszName, n) == 0)
				{
					if (out)
						*out = at;
					return &c->m_pFields[i];
				}
			if (m == SCHEMA_WALK_CLASS_ONLY)
				return nullptr;
			const int bases = m == SCHEMA_WALK_FIRST_BASES ? (c->m_nBaseClassCount > 0 ? 1 : 0) : c->m_nBaseClassCount;
			for (int i = 0; i < bases; ++i)
			{
				const SchemaBaseClassInfoData_t& b = c->m_pBaseClasses[i];
				if (const SchemaClassFieldData_t* f = Run(b.m_pClass, n, m, at + b.m_nOffset, out))
					return f;
			}
			return nullptr;
		}
	};
	// Set before any return, so a null name and a failed search both leave -1.
	if (offset)
		*offset = -1;
	if (!name)
		return nullptr;
	return Search_t::Run(this, name, mode, 0, offset);
}

const void* SchemaClassBinding::FindMetadata(const char* name, int32 mode, const SchemaClassBinding* stopAt) const
{
	const SchemaMetadataEntryData_t* entry = FindMetadataEntry(name, mode, stopAt);
	return entry ? entry->m_pData : nullptr;
}

const SchemaMetadataEntryData_t* SchemaClassBinding::FindMetadataEntry(const char* name, int32 mode,
	const SchemaClassBinding* stopAt) const
{
	if (this == stopAt)
		return nullptr;
	// The class's own entry comes before those of its bases, which lets a derived class override
	// inherited metadata.
	if (const SchemaMetadataEntryData_t* e = FindSchemaMetadataEntry(GetMetadataSet(), name))
		return e;
	if (mode == SCHEMA_WALK_CLASS_ONLY)
		return nullptr;
	const int bases = mode == SCHEMA_WALK_FIRST_BASES ? (m_nBaseClassCount > 0 ? 1 : 0) : m_nBaseClassCount;
	for (int i = 0; i < bases; ++i)
		if (const SchemaMetadataEntryData_t* e = m_pBaseClasses[i].m_pClass->FindMetadataEntry(name, mode, nullptr))
			return e;
	return nullptr;
}

const SchemaEnumeratorInfoData_t* SchemaEnumBinding::FindEnumeratorByName(const char* name) const
{
	if (!name)
		return nullptr;
	for (int i = 0; i < m_nEnumeratorCount; ++i)
		if (std::strcmp(m_pEnumerators[i].m_pszName, name) == 0)
			return &m_pEnumerators[i];
	return nullptr;
}

// Takes a range whose end is exclusive, so a name can be looked up inside a longer text without
// copying it. An empty range matches only an empty name.
const SchemaEnumeratorInfoData_t* SchemaEnumBinding::FindEnumeratorByName(const char* start, const char* end) const
{
	if (!start || end < start)
		return nullptr;
	const std::size_t n = std::size_t(end - start);
	for (int i = 0; i < m_nEnumeratorCount; ++i)
	{
		// Every character of the range must be a character of the name: a NUL inside the range ends the name
		// early, and the name is never read past its own end.
		const char* e = m_pEnumerators[i].m_pszName;
		std::size_t k = 0;
		while (k < n && e[k] != '\0' && e[k] == start[k])
			++k;
		// Both lengths must agree: the range "Red" matches the first three characters of
		// "RedDark", but e[3] is 'D' and not the end, so that name is passed over.
		if (k == n && e[n] == '\0')
			return &m_pEnumerators[i];
	}
	return nullptr;
}

// Enumerators may share a value; the first one in the array is returned.
const SchemaEnumeratorInfoData_t* SchemaEnumBinding::FindEnumeratorByValue(int64 value) const
{
	for (int i = 0; i < m_nEnumeratorCount; ++i)
		if (m_pEnumerators[i].m_nValue == value)
			return &m_pEnumerators[i];
	return nullptr;
}

const CSchemaType* GetSchemaTypeCUtlString()
{
	static std::once_flag s_Once;
	static const CSchemaType* s_pType = nullptr;
	// The lookup states the expected size and alignment and gives null if the built-in type
	// differs. The result is kept either way, as the lookup runs once.
	std::call_once(s_Once, [] { s_pType = SchemaSystem()->GlobalTypeScope()->FindBuiltinType("CUtlString", 8, 8); });
	return s_pType;
}

// Works through memcpy, so neither pointer needs 8-byte alignment, but the two ranges must not
// overlap.
void CopyEightBytes(void* destination, const void* source)
{
	std::memcpy(destination, source, 8);
}
