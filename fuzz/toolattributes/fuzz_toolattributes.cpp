// Arbitrary text written through every value attribute of the test owner; reading it back twice must give the same
// text. The same bytes drive insertions, removals, swaps and element writes of the array attributes with
// unchecked indexes, and ask the element attributes about another owner whose arrays are empty.
#include "testowners.h"

#include <plinth0/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int32 ReadInt(const uint8_t*& data, size_t& size)
{
	int32 value = 0;
	const size_t n = size < sizeof(value) ? size : sizeof(value);
	std::memcpy(&value, data, n);
	data += n;
	size -= n;
	return value % 8;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	static const bool s_Quiet = [] {
		// The parsers report every text they reject; the fuzzer needs none of it.
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_Quiet;

	const std::string text(reinterpret_cast<const char*>(data), size);
	CTestOwner owner;
	CTestOwner other;
	const HToolAttrTableInstance instance = owner.Instance();
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	IBaseToolAttr* values[] = {&a.m_Int, &a.m_Byte, &a.m_U64, &a.m_Float, &a.m_Bool, &a.m_Vec2, &a.m_Vec3, &a.m_Vec4,
		&a.m_Angles, &a.m_Color, &a.m_Str, &a.m_Range, &a.m_Hull, &a.m_ByteEnum, &a.m_Curve};
	for (IBaseToolAttr* attribute : values)
	{
		IToolAttr_Value* value = attribute->AsValue();
		value->SetValueFromString(instance, text.c_str(), 0);
		CUtlString first, second;
		value->GetValueAsString(instance, &first);
		value->GetValueAsString(instance, &second);
		if (std::strcmp(first.Get(), second.Get()) != 0)
			std::abort();
		// What was written reads back as itself.
		value->SetValueFromString(instance, first.Get(), 0);
		CUtlString third;
		value->GetValueAsString(instance, &third);
		if (attribute != &a.m_Curve && std::strcmp(first.Get(), third.Get()) != 0)
			std::abort();
	}

	const uint8_t* cursor = data;
	size_t left = size;
	IToolAttr_Array* arrays[] = {a.m_IntArray.AsArray(), a.m_StringArray.AsArray(), a.m_RecordArray.AsArray(),
		a.m_StringArrayArray.AsArray(), a.m_FixedEnums.AsArray()};
	while (left > 0)
	{
		const uint8_t op = *cursor++;
		--left;
		IToolAttr_Array* array = arrays[(op >> 3) % 5];
		const int32 i = ReadInt(cursor, left);
		const int32 j = ReadInt(cursor, left);
		switch (op & 7)
		{
		case 0:
		case 1:
			array->InsertElement(instance, i);
			break;
		case 2:
			array->RemoveElements(instance, i, j);
			break;
		case 3:
			array->SwapElements(instance, i, j);
			break;
		default:
			if (IBaseToolAttr* element = array->GetElementAttribute(instance, i))
			{
				if (IToolAttr_Value* value = element->AsValue())
					value->SetValueFromString(instance, text.c_str(), 0);
				bool known = false;
				element->IsDefaultValue(instance, &known);
				// The other owner's growable arrays stay empty and its fixed array holds no records: the element
				// has nothing there to hand out or to copy from.
				if (element->GetSubTableInstance(other.Instance()).IsValid())
					std::abort();
				element->CopyValue(other.Instance(), instance);
			}
			break;
		}
		if (array->GetCount(instance) > 64)
			array->RemoveElements(instance, 0, array->GetCount(instance));
	}
	g_TestEvents.clear();
	return 0;
}
