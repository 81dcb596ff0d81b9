/*
 * Turns declarations into class and enum bindings and registers them. The builders gather fields,
 * bases, enumerators and metadata in vectors; Finish copies these into plain arrays, hangs them on
 * the binding and installs it in the global scope. Finish therefore comes last, since later
 * additions no longer reach the binding. The rest looks up field tables over several lists and
 * serves the collection accessor for vectors of strings.
 */
#include <schemasystem/schemaregistration.h>

#include <plinth0/utlstringvector.h>
#include <schemasystem/schemafieldtable.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <vector>

namespace
{
// Binding records live until the process ends; the builders hand out pointers into these.
SchemaMetadataEntryData_t* CopyMetadata(std::initializer_list<SchemaMetaArg_t> meta)
{
	if (meta.size() == 0)
		return nullptr;
	// The array behind an initializer_list ends with the declaring call, so the entries are
	// copied. Only the pointers in them are copied, so names and values must live as long as the
	// binding.
	SchemaMetadataEntryData_t* out = new SchemaMetadataEntryData_t[meta.size()];
	std::size_t i = 0;
	for (const SchemaMetaArg_t& m : meta)
		out[i++] = {m.m_pszName, m.m_pValue};
	return out;
}
} // namespace

struct CSchemaClassBuilder::Impl_t
{
	SchemaClassBinding* m_pBinding;
	std::vector<SchemaClassFieldData_t> m_Fields;
	std::vector<SchemaBaseClassInfoData_t> m_Bases;
	std::vector<SchemaMetadataEntryData_t> m_Metadata;
};

CSchemaClassBuilder::CSchemaClassBuilder(const char* name, int32 size, int32 alignment, SchemaAllocFn alloc,
	bool abstractClass)
	: m_pImpl(new Impl_t)
{
	SchemaClassBinding* b = new SchemaClassBinding{};
	b->m_pszName = name;
	b->m_nSize = size;
	b->m_nAlignment = uint8(alignment);
	// An abstract class gets neither the flag nor the function. If SetFlags later adds the flag,
	// the null function still makes GetAllocationRefusal refuse.
	b->m_nFlags = abstractClass ? 0 : SCHEMA_CF_ALLOW_ALLOC;
	b->m_pfnAlloc = abstractClass ? nullptr : alloc;
	m_pImpl->m_pBinding = b;
}

// Frees the gathering vectors only. The binding lives on, as Finish has handed out its address.
CSchemaClassBuilder::~CSchemaClassBuilder()
{
	delete m_pImpl;
}

void CSchemaClassBuilder::AddField(const char* name, int32 offset, const CSchemaType* type,
	std::initializer_list<SchemaMetaArg_t> meta)
{
	m_pImpl->m_Fields.push_back({name, type, offset, uint16(meta.size()), CopyMetadata(meta)});
}

// Reads a flat row list in which metadata rows belong to the field above them, or to the class if
// no field came yet. Rows meta, F1, meta, meta, F2 give the class one entry, F1 two and F2 none.
void CSchemaClassBuilder::AddFieldRows(const SchemaFieldRow_t* rows, int32 count)
{
	int32 i = 0;
	// Class metadata: the rows before the first field.
	for (; i < count && !rows[i].IsField(); ++i)
		m_pImpl->m_Metadata.push_back({rows[i].m_pszName, rows[i].m_pValue});
	while (i < count)
	{
		const SchemaFieldRow_t& field = rows[i++];
		const int32 first = i;
		while (i < count && !rows[i].IsField())
			++i;
		SchemaMetadataEntryData_t* meta = nullptr;
		if (i > first)
		{
			meta = new SchemaMetadataEntryData_t[std::size_t(i - first)];
			for (int32 m = first; m < i; ++m)
				meta[m - first] = {rows[m].m_pszName, rows[m].m_pValue};
		}
		// The type getter is called now, during registration, unlike the class getter of a
		// CSchemaType, which runs on use.
		m_pImpl->m_Fields.push_back({field.m_pszName, field.m_pfnType(), field.m_nOffset, uint16(i - first), meta});
	}
}

const SchemaFieldTable_t* FindSchemaFieldTable(const SchemaFieldTable_t* tables, int32 count, const char* className)
{
	if (!tables || !className)
		return nullptr;
	for (int32 i = 0; i < count; ++i)
	{
		if (std::strcmp(tables[i].m_pszClass, className) == 0)
			return &tables[i];
	}
	return nullptr;
}

// Asks the lists in order, so a class found in two lists is taken from the earlier one.
const SchemaFieldTable_t* FindSchemaFieldTable(const SchemaFieldTableListFn* lists, int32 listCount, const char* className)
{
	for (int32 i = 0; i < listCount; ++i)
	{
		const SchemaFieldTableList_t list = lists[i]();
		if (const SchemaFieldTable_t* table = FindSchemaFieldTable(list.m_pTables, list.m_nCount, className))
			return table;
	}
	return nullptr;
}

int32 CountSchemaFieldTables(const SchemaFieldTableListFn* lists, int32 listCount)
{
	int32 count = 0;
	for (int32 i = 0; i < listCount; ++i)
		count += lists[i]().m_nCount;
	return count;
}

// Numbers the tables as if the lists were joined end to end, so valid indices run from 0 to
// CountSchemaFieldTables - 1. With lists of 3 and 5 tables, index 4 skips the first list, becomes
// 1 and picks the second table of the second list. Other indices give null.
const SchemaFieldTable_t* GetSchemaFieldTable(const SchemaFieldTableListFn* lists, int32 listCount, int32 index)
{
	for (int32 i = 0; i < listCount && index >= 0; ++i)
	{
		const SchemaFieldTableList_t list = lists[i]();
		if (index < list.m_nCount)
			return &list.m_pTables[index];
		index -= list.m_nCount;
	}
	return nullptr;
}

// The order of calls matters: the first base added is the one that first-base walks such as
// IsDerivedFrom follow.
void CSchemaClassBuilder::AddBase(int32 offset, const SchemaClassBinding* base)
{
	m_pImpl->m_Bases.push_back({offset, base});
}

void CSchemaClassBuilder::AddMetadata(std::initializer_list<SchemaMetaArg_t> meta)
{
	for (const SchemaMetaArg_t& m : meta)
		m_pImpl->m_Metadata.push_back({m.m_pszName, m.m_pValue});
}

void CSchemaClassBuilder::SetFlags(int32 set, int32 clear)
{
	// Clears before it sets, so a bit given in both arguments ends up set.
	m_pImpl->m_pBinding->m_nFlags = (m_pImpl->m_pBinding->m_nFlags & ~clear) | set;
}

void CSchemaClassBuilder::SetModuleName(const char* moduleName)
{
	// Keeps the pointer, not a copy; the text has to outlive the binding.
	m_pImpl->m_pBinding->m_pszModuleName = moduleName;
}

const SchemaClassBinding* CSchemaClassBuilder::Finish()
{
	SchemaClassBinding* b = m_pImpl->m_pBinding;
	auto keep = [](const auto& v) {
		using T = typename std::decay_t<decltype(v)>::value_type;
		// An empty list becomes a null pointer with a count of 0, so readers must go by the count.
		if (v.empty())
			return static_cast<T*>(nullptr);
		T* out = new T[v.size()];
		for (std::size_t i = 0; i < v.size(); ++i)
			out[i] = v[i];
		return out;
	};
	// The binding stores field and metadata counts in 16 bits and the base count in 8, which
	// limits a class to 65535 fields and 255 bases.
	b->m_nFieldCount = uint16(m_pImpl->m_Fields.size());
	b->m_pFields = keep(m_pImpl->m_Fields);
	b->m_nBaseClassCount = uint8(m_pImpl->m_Bases.size());
	b->m_pBaseClasses = keep(m_pImpl->m_Bases);
	b->m_nMetadataCount = uint16(m_pImpl->m_Metadata.size());
	b->m_pMetadata = keep(m_pImpl->m_Metadata);
	// Installed only after the arrays are in place, because lookups can return the binding from
	// here on. If the name is taken, the caller still gets this binding, but lookups keep finding
	// the first one and m_pTypeScope is not set here.
	SchemaSystem()->GlobalTypeScope()->InstallClass(b);
	return b;
}

struct CSchemaEnumBuilder::Impl_t
{
	SchemaEnumBinding* m_pBinding;
	std::vector<SchemaEnumeratorInfoData_t> m_Enumerators;
	std::vector<SchemaMetadataEntryData_t> m_Metadata;
};

CSchemaEnumBuilder::CSchemaEnumBuilder(const char* name, int32 size) : m_pImpl(new Impl_t)
{
	SchemaEnumBinding* b = new SchemaEnumBinding{};
	b->m_pszName = name;
	b->m_nSize = uint8(size);
	m_pImpl->m_pBinding = b;
}

CSchemaEnumBuilder::~CSchemaEnumBuilder()
{
	delete m_pImpl;
}

void CSchemaEnumBuilder::AddEnumerator(const char* name, int64 value, std::initializer_list<SchemaMetaArg_t> meta)
{
	m_pImpl->m_Enumerators.push_back({name, value, uint16(meta.size()), CopyMetadata(meta)});
}

void CSchemaEnumBuilder::AddMetadata(std::initializer_list<SchemaMetaArg_t> meta)
{
	for (const SchemaMetaArg_t& m : meta)
		m_pImpl->m_Metadata.push_back({m.m_pszName, m.m_pValue});
}

// Replaces the flags as a whole, whereas the class builder's SetFlags changes single bits.
void CSchemaEnumBuilder::SetFlags(uint8 flags)
{
	m_pImpl->m_pBinding->m_nFlags = flags;
}

const SchemaEnumBinding* CSchemaEnumBuilder::Finish()
{
	SchemaEnumBinding* b = m_pImpl->m_pBinding;
	if (!m_pImpl->m_Metadata.empty())
	{
		SchemaMetadataEntryData_t* m = new SchemaMetadataEntryData_t[m_pImpl->m_Metadata.size()];
		for (std::size_t i = 0; i < m_pImpl->m_Metadata.size(); ++i)
			m[i] = m_pImpl->m_Metadata[i];
		b->m_nMetadataCount = uint16(m_pImpl->m_Metadata.size());
		b->m_pMetadata = m;
	}
	b->m_nEnumeratorCount = uint16(m_pImpl->m_Enumerators.size());
	if (!m_pImpl->m_Enumerators.empty())
	{
		SchemaEnumeratorInfoData_t* e = new SchemaEnumeratorInfoData_t[m_pImpl->m_Enumerators.size()];
		for (std::size_t i = 0; i < m_pImpl->m_Enumerators.size(); ++i)
			e[i] = m_pImpl->m_Enumerators[i];
		b->m_pEnumerators = e;
	}
	SchemaSystem()->GlobalTypeScope()->InstallEnum(b);
	return b;
}

// Operation numbers and their arguments are those of SchemaCollectionOpsFn. The changing
// operations answer 0 on success.
int64 StringVectorCollectionOps(int32 operation, CUtlVector<CUtlString>* vector, int32 a, int32 b)
{
	// Indices and counts come from loaded data: one outside the vector answers -1 and changes nothing, as the
	// accessor of the other element types does.
	CUtlVector<CUtlString>& v = *vector;
	// Held in 64 bits so that count + b below cannot overflow.
	const int64 count = v.Count();
	switch (operation)
	{
	case 0:
		return count;
	case 1:
	case 2:
		if (a < 0 || a >= count)
			return -1;
		// The address points into the vector's storage, so it must not be kept across an insert,
		// remove or resize.
		return int64(reinterpret_cast<intptr_t>(&v[a]));
	case 3:
	{
		if (a < 0 || a >= count || b < 0 || b >= count)
			return -1;
		CUtlString tmp(std::move(v[a]));
		v[a] = std::move(v[b]);
		v[b] = std::move(tmp);
		return 0;
	}
	case 4:
		// Here a may equal count, which appends: with 3 elements, a = 3 is valid for inserting but
		// not for reading.
		if (a < 0 || a > count || b < 0 || count + b > UTL_MAX_VECTOR_COUNT)
			return -1;
		InsertEmptyStrings(v, a, b);
		return 0;
	case 5:
		// The sum is formed in 64 bits, so large inputs cannot wrap past the test. With 3
		// elements, a = 2 and b = 2 reach 4 and are refused.
		if (a < 0 || b < 0 || int64(a) + b > count)
			return -1;
		v.RemoveMultiple(a, b);
		return 0;
	case 6:
		if (a < 0)
			return -1;
		v.SetCount(a);
		return 0;
	default:
		return -1;
	}
}
