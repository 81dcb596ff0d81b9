/*
 * Walks the fields of a class and, if asked, of its bases. The constructor flattens the class tree
 * into a list of entries, each with the offset of its class and the index of the entry that led to
 * it; stepping then moves through that list without recursion. After the last field the current
 * field is null, which the accessors here test first.
 */
#include <schemasystem/schemafielditerator.h>

#include <plinth0/memalloc.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstring>

// Order 0 lists the class alone. 1 and 2 put a class before its bases, 3 and 4 after them; 1 and 3
// follow the first base only, 2 and 4 follow all. A null binding gives an iterator already at its
// end.
SchemaFieldIterator::SchemaFieldIterator(const SchemaClassBinding* binding, int32 order)
{
	if (binding)
	{
		if (order == 0)
			Append(binding, 0, -1);
		else
			Add(binding, 0, -1, order);
	}
	SeekFrom(0);
}

SchemaFieldIterator::~SchemaFieldIterator()
{
	g_pMemAlloc->Free(m_pHeap);
}

// Returns the index of the new entry, not its address, because growing moves the entries.
int32 SchemaFieldIterator::Append(const SchemaClassBinding* binding, int32 offset, int32 parent)
{
	if (m_nEntries == m_nCapacity)
	{
		const int32 capacity = m_nCapacity * 2;
		Entry_t* grown = static_cast<Entry_t*>(g_pMemAlloc->Alloc(sizeof(Entry_t) * std::size_t(capacity)));
		// Copy before freeing: once the list has grown, Entries() is the old heap block itself.
		std::memcpy(grown, Entries(), sizeof(Entry_t) * std::size_t(m_nEntries));
		g_pMemAlloc->Free(m_pHeap);
		m_pHeap = grown;
		m_nCapacity = capacity;
	}
	Entries()[m_nEntries] = {binding, offset, parent};
	return m_nEntries++;
}

void SchemaFieldIterator::Add(const SchemaClassBinding* binding, int32 offset, int32 parent, int32 order)
{
	const bool allBases = order == 2 || order == 4;
	const bool basesFirst = order == 3 || order == 4;
	const int bases = allBases ? binding->m_nBaseClassCount : (binding->m_nBaseClassCount > 0 ? 1 : 0);
	if (!basesFirst)
	{
		const int32 self = Append(binding, offset, parent);
		for (int i = 0; i < bases; ++i)
			Add(binding->m_pBaseClasses[i].m_pClass, offset + binding->m_pBaseClasses[i].m_nOffset, self, order);
		return;
	}
	// Bases come first, yet each base entry names this class's entry as its parent: reserve it, then fill it in.
	const int32 firstChild = m_nEntries;
	// -2 marks an entry whose parent is not known yet. Nested calls settle their own bases before
	// returning, so the -2 entries left here are direct bases of this class. For C with base B
	// with base A and order 3 the list is A, B, C with parents 1, 2, -1.
	for (int i = 0; i < bases; ++i)
		Add(binding->m_pBaseClasses[i].m_pClass, offset + binding->m_pBaseClasses[i].m_nOffset, -2, order);
	const int32 self = Append(binding, offset, parent);
	for (int32 e = firstChild; e < self; ++e)
		if (Entries()[e].m_nParent == -2)
			Entries()[e].m_nParent = self;
}

// Stops at the first entry from the given one on that has fields, so classes without fields are
// skipped and m_pFields[0] is valid to read.
void SchemaFieldIterator::SeekFrom(int32 entry)
{
	for (int32 e = entry; e < m_nEntries; ++e)
	{
		const Entry_t& en = Entries()[e];
		if (en.m_pClass->m_nFieldCount > 0)
		{
			m_nEntry = e;
			m_pClass = en.m_pClass;
			m_nClassOffset = en.m_nOffset;
			m_nFieldIndex = 0;
			m_pField = &en.m_pClass->m_pFields[0];
			return;
		}
	}
	m_nEntry = m_nEntries;
	m_pClass = nullptr;
	m_nClassOffset = 0;
	m_nFieldIndex = -1;
	m_pField = nullptr;
}

void SchemaFieldIterator::Next()
{
	if (!m_pField)
		return;
	if (m_nFieldIndex + 1 < m_pClass->m_nFieldCount)
	{
		++m_nFieldIndex;
		m_pField = &m_pClass->m_pFields[m_nFieldIndex];
		return;
	}
	SeekFrom(m_nEntry + 1);
}

void SchemaFieldIterator::GetQualifiedName(CUtlString& out) const
{
	if (!m_pField)
	{
		out.Set("");
		return;
	}
	out.Format("%s::%s", m_pClass->m_pszName, m_pField->m_pszName);
}

const void* SchemaFieldIterator::FindMetadata(const char* name) const
{
	if (!m_pField)
		return nullptr;
	return FindSchemaMetadata({m_pField->m_nMetadataCount, m_pField->m_pMetadata}, name);
}

bool SchemaFieldIterator::HasMetadata(const char* name) const
{
	return m_pField && HasSchemaMetadata({m_pField->m_nMetadataCount, m_pField->m_pMetadata}, name);
}

// Appends the value of every entry with that name, in declaration order, and does not clear out
// first.
void SchemaFieldIterator::CollectMetadataValues(const char* name, CUtlVector<const void*>& out) const
{
	if (!m_pField || !name)
		return;
	for (int i = 0; i < m_pField->m_nMetadataCount; ++i)
		if (std::strcmp(m_pField->m_pMetadata[i].m_pszName, name) == 0)
			out.AddToTail(m_pField->m_pMetadata[i].m_pData);
}
