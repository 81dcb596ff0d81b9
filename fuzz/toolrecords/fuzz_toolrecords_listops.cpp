// Record-list operations with arbitrary codes and indices, through the element operations the schema system is
// given for every list member of the module's classes: each 13-byte step picks a list and gives a code and two
// numbers. An operation that answers -1 changes nothing; an element address lies inside the list.
#include <toolutils2/toolschemaregistration.h>

#include <appframework/moduleexports.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/logging.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Lists are kept small: growth by millions of records is the allocator's concern, not the operations'.
constexpr int64 kMaxElements = 256;

struct ListField_t
{
	const SchemaClassBinding* m_pClass;
	int32 m_nOffset;
	const CSchemaType* m_pType;
};

struct Lists_t
{
	std::vector<ListField_t> m_Fields;
	Lists_t()
	{
		LoggingSystem_PushLoggingState(false, true);
		InstallSchemaBindings("SchemaSystem_001", SchemaSystem());
		for (int32 i = 0; i < GetToolUtils2ClassCount(); ++i)
		{
			const SchemaClassBinding* binding = FindToolUtils2ClassBinding(GetToolUtils2ClassName(i));
			if (!binding)
				continue;
			for (SchemaFieldIterator it(binding, 0); it.IsValid(); it.Next())
				if (it.GetFieldType()->GetCategory() == SCHEMA_TYPE_ATOMIC_COLLECTION)
					m_Fields.push_back({binding, it.GetFieldOffset(), it.GetFieldType()});
		}
	}
};

std::string SavedText(const SchemaClassBinding* binding, const void* record)
{
	KeyValues3 saved;
	CKV3TransferSaveContext save;
	save.PrepareClassTable(&saved, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	save.PushValue(&saved);
	FindToolUtils2Class(binding)->m_pfnSave(&save, record);
	save.PopValue();
	CUtlString text, error;
	SaveKV3Text_NoHeader(&saved, &error, &text);
	return text.Get();
}

int32 Read32(const uint8_t* p)
{
	uint32 v;
	std::memcpy(&v, p, 4);
	return int32(v);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const Lists_t s_Lists;
	if (s_Lists.m_Fields.empty())
		return 0;
	// One record per list member, made and destroyed through the class operations.
	std::vector<void*> records;
	for (const ListField_t& f : s_Lists.m_Fields)
		records.push_back(CreateToolRecordByClass(f.m_pClass->m_pszName));

	for (size_t at = 0; at + 13 <= size; at += 13)
	{
		const size_t which = data[at] % s_Lists.m_Fields.size();
		const ListField_t& field = s_Lists.m_Fields[which];
		void* list = static_cast<char*>(records[which]) + field.m_nOffset;
		const SchemaCollectionOpsFn ops = field.m_pType->m_pfnCollectionOps;
		const int32 code = Read32(data + at + 1);
		const int32 a = Read32(data + at + 5);
		const int32 b = Read32(data + at + 9);
		const int64 count = ops(0, list, 0, 0);
		if ((code == 4 && count + int64(b) > kMaxElements && b <= 0x7FFFFFFF - count && a >= 0 && a <= count) ||
			(code == 6 && a > kMaxElements && a <= 0x7FFFFFFF))
			continue;
		const std::string before = SavedText(field.m_pClass, records[which]);
		const int64 result = ops(code, list, a, b);
		if (result == -1)
		{
			if (SavedText(field.m_pClass, records[which]) != before)
				std::abort(); // a refused operation changed the list
			continue;
		}
		if (code == 1 || code == 2)
		{
			// The element's address: the first element's address plus a whole number of elements.
			const int64 first = ops(1, list, 0, 0);
			const int64 size = field.m_pType->GetElementType()->GetSize();
			if (a < 0 || a >= count || result != first + int64(a) * size)
				std::abort();
		}
		if (ops(0, list, 0, 0) > kMaxElements + 0x7FFF)
			std::abort();
	}
	for (size_t i = 0; i < records.size(); ++i)
		DestroyToolRecord(s_Lists.m_Fields[i].m_pClass, records[i]);
	return 0;
}
