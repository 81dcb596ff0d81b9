// Walks every field of a class and, by order, of its bases, keeping each field's offset within the object.
#pragma once

#include <plinth0/utlvector.h>
#include <schemasystem/schemabinding.h>

class CUtlString;

// Orders: 0 the class only; 1 (and unknown values) first bases, class before base; 2 all bases, class before
// bases; 3 first bases, bases before class; 4 all bases, bases before class.
class SchemaFieldIterator
{
public:
	SchemaFieldIterator(const SchemaClassBinding* binding, int32 order);
	~SchemaFieldIterator();
	SchemaFieldIterator(const SchemaFieldIterator&) = delete;
	SchemaFieldIterator& operator=(const SchemaFieldIterator&) = delete;

	bool IsValid() const { return m_pField != nullptr; }
	void Next();

	const SchemaClassBinding* GetClass() const { return m_pClass; }
	// Offset of the current field within the whole object.
	int32 GetFieldOffset() const { return m_pField ? m_nClassOffset + m_pField->m_nOffset : -1; }
	int32 GetClassOffset() const { return m_nClassOffset; }
	const SchemaClassFieldData_t* GetField() const { return m_pField; }
	const char* GetFieldName() const { return m_pField ? m_pField->m_pszName : nullptr; }
	const CSchemaType* GetFieldType() const { return m_pField ? m_pField->m_pType : nullptr; }
	void GetQualifiedName(CUtlString& out) const;
	const void* FindMetadata(const char* name) const;
	bool HasMetadata(const char* name) const;
	void CollectMetadataValues(const char* name, CUtlVector<const void*>& out) const;

	struct Entry_t
	{
		const SchemaClassBinding* m_pClass;
		int32 m_nOffset;
		int32 m_nParent;
	};
	int32 GetEntryCount() const { return m_nEntries; }
	const Entry_t& GetEntry(int32 i) const { return Entries()[i]; }

private:
	void Add(const SchemaClassBinding* binding, int32 offset, int32 parent, int32 order);
	int32 Append(const SchemaClassBinding* binding, int32 offset, int32 parent);
	void SeekFrom(int32 entry);
	Entry_t* Entries() { return m_pHeap ? m_pHeap : m_Inline; }
	const Entry_t* Entries() const { return m_pHeap ? m_pHeap : m_Inline; }

	Entry_t m_Inline[8];
	Entry_t* m_pHeap = nullptr;
	int32 m_nEntries = 0;
	int32 m_nCapacity = 8;
	int32 m_nEntry = -1;
	const SchemaClassBinding* m_pClass = nullptr;
	int32 m_nClassOffset = 0;
	const SchemaClassFieldData_t* m_pField = nullptr;
	int32 m_nFieldIndex = -1;
};
