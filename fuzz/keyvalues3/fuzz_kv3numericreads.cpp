// KeyValues3 text on arbitrary bytes, then every value read as 8-, 32- and 64-bit unsigned numbers, every table's
// members loaded as integer arrays and texts, every array as 8-byte vectors, a copy of each value converted to a
// small array of a type the numbers choose, and the numbers read steering vector accesses on small vectors.
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3numericreads.h>
#include <keyvalues3/kv3transfercontext.h>

#include <plinth0/errorlistener.h>
#include <plinth0/utlstring.h>
#include <schemasystem/schemaregistration.h>

#include <cstdint>
#include <cstdlib>

namespace
{
class CQuietListener final : public IErrorListener
{
public:
	void ReportError(const ParseErrorRecord_t&) override { ++m_nReports; }
	int m_nReports = 0;
};

struct Walk_t
{
	CQuietListener m_Listener;
	CUtlVector<int32> m_Ints;
	CUtlVector<float> m_Floats;
	CUtlVector<int64> m_Int64s;
	CUtlVector<CUtlString> m_Texts;
	int m_nValues = 0;
};

void CheckVectorAccess(Walk_t& walk, uint32 a, uint32 b)
{
	for (int32 operation = 0; operation <= 7; ++operation)
	{
		const int before = walk.m_Ints.Count();
		const int64 result = SchemaVectorAccess(operation, &walk.m_Ints, int32(a % 24) - 4, int32(b % 24) - 4);
		if (result == -1 && walk.m_Ints.Count() != before)
			std::abort();
		SchemaVectorAccess(operation, &walk.m_Floats, int32(b % 24) - 4, int32(a % 24) - 4);
	}
	// Keep the vectors small whatever the operations did.
	if (walk.m_Ints.Count() > 64)
		walk.m_Ints.SetCount(8);
	if (walk.m_Floats.Count() > 64)
		walk.m_Floats.SetCount(8);
}

// A copy converted to an array of count elements of one basic type holds exactly that.
void CheckArrayConversion(const KeyValues3& value, uint32 choice)
{
	static const KV3BasicType_t kTypes[] = {KV3_TYPE_NULL, KV3_TYPE_BOOL, KV3_TYPE_INT, KV3_TYPE_UINT, KV3_TYPE_DOUBLE,
		KV3_TYPE_STRING, KV3_TYPE_ARRAY, KV3_TYPE_TABLE};
	const KV3BasicType_t type = kTypes[choice % 8];
	const int count = int((choice >> 3) % 8) - 1;
	KeyValues3 copy(value);
	copy.ConvertToArrayOfType(count, type);
	if (!copy.IsArray() || copy.GetArrayElementCount() != (count < 0 ? 0 : count))
		std::abort();
	for (int i = 0; i < copy.GetArrayElementCount(); ++i)
		if (copy.GetArrayElement(i)->GetType() != type)
			std::abort();
}

void Visit(Walk_t& walk, KeyValues3* value, int depth)
{
	if (!value || depth > 64 || ++walk.m_nValues > 20000)
		return;
	const uint8 small = ReadKV3UInt8(&walk.m_Listener, *value, nullptr);
	uint32 wide = 0;
	ReadKV3UInt32(&walk.m_Listener, *value, &wide);
	bool success = false;
	const uint64 full = value->GetUInt64Checked(&success, -1, &walk.m_Listener);
	CheckVectorAccess(walk, wide ^ small, uint32(full >> 3));
	CheckArrayConversion(*value, wide ^ uint32(walk.m_nValues));

	if (value->IsTable())
	{
		CKV3TransferLoadContext context;
		context.PushValue(value);
		CUtlVector<int32> loaded;
		for (int i = 0; i < value->GetMemberCount(); ++i)
		{
			const KV3MemberName_t name = value->GetMemberName(i);
			context.LoadInt32ArrayMember(name, loaded, nullptr);
			// Names are told apart by token: the load sees the first member of this name.
			int hint = -1;
			const KeyValues3* member = value->FindMember(name, &hint);
			if (loaded.Count() != (member && member->IsArray() ? member->GetArrayElementCount() : 0))
				std::abort();
			CBufferString text("stale");
			context.LoadMemberBufferStringWithDefault(name, nullptr, &text);
			if (member && !member->IsSimpleValue() && !text.IsEmpty())
				std::abort();
		}
		context.PopValue();
		for (int i = 0; i < value->GetMemberCount(); ++i)
			Visit(walk, value->GetMember(i), depth + 1);
	}
	else if (value->IsArray())
	{
		CKV3TransferLoadContext context;
		context.LoadMemberInt64Vector(*value, walk.m_Int64s);
		context.LoadMemberInt64Vector(*value, walk.m_Texts);
		if (walk.m_Int64s.Count() != value->GetArrayElementCount() || walk.m_Texts.Count() != walk.m_Int64s.Count() ||
			context.GetMemberPathDepth() != 0)
			std::abort();
		for (int i = 0; i < value->GetArrayElementCount(); ++i)
			Visit(walk, value->GetArrayElement(i), depth + 1);
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 18))
		return 0;
	KeyValues3 root;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&root, &error, reinterpret_cast<const char*>(data), int(size), "fuzz"))
		return 0;
	Walk_t walk;
	Visit(walk, &root, 0);
	return 0;
}
