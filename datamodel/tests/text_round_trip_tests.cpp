/*
 * Writes attribute values as text and checks that a fresh attribute of the same type reads the
 * same value back, for scalar types and for arrays. The fixture owns one element whose attributes
 * hold both ends of each trip: the helpers fill an "_out" attribute, serialize it, copy the text
 * into a string and parse that string into a second attribute. The last test takes the opposite
 * direction, feeding in bad text and comparing the attribute's own text from before and after.
 * Each test installs the string conversion first and keeps it for its whole body, because it
 * affects both writing and reading of strings.
 */
#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmvalueencoding.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlcharconversion.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace textroundtrip_tests
{
std::string BufferText(const CUtlBuffer& buf)
{
	// The length comes from the put position, so the text needs no terminator.
	return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellPut()));
}

// The buffer reads the text in place: the text must outlive it.
CUtlBuffer ReadOnlyText(const std::string& text)
{
	return CUtlBuffer(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
}

// The string conversion the text files use, for the length of one test.
class CStringConversionScope
{
public:
	CStringConversionScope() { SetStringCharConversion(GetCStringCharConversion()); }
	// This sets null and not whatever was installed before, so scopes must not be nested: the
	// inner one would end the conversion for the outer one too.
	~CStringConversionScope() { SetStringCharConversion(nullptr); }
};

// Compares the characters, not the symbols. The null symbol is passed here as well, so String()
// has to give a readable pointer for it.
bool SameValue(const CUtlSymbolLarge& a, const CUtlSymbolLarge& b)
{
	return std::strcmp(a.String(), b.String()) == 0;
}
bool SameValue(const VMatrix& a, const VMatrix& b)
{
	// 64 bytes are the 16 floats of 4 bytes each. A bytewise comparison is stricter than ==: 0.0
	// and -0.0 count as different.
	return std::memcmp(a.Base(), b.Base(), 64) == 0;
}
// The two overloads above win over this template for their own types, so only the remaining types
// are compared with ==.
template <typename T>
bool SameValue(const T& a, const T& b)
{
	return a == b;
}

// Byte i is i * 37 + 11 cut to 8 bits: 11, 48, 85 and so on, with i = 7 giving 270, stored as 14.
// As 37 is odd, no value repeats within 256 bytes, so a lost or swapped byte shows.
CUtlBinaryBlock SampleBlock(int count)
{
	std::vector<unsigned char> bytes(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
		bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 37 + 11);
	return CUtlBinaryBlock(bytes.data(), count);
}

// The entries rise in equal steps and are all different, so swapped rows and columns would be
// noticed. With scale 0.5 they run from -3.625 to 3.875, fractions that a float holds exactly.
VMatrix SomeMatrix(float scale)
{
	VMatrix m;
	for (int i = 0; i < 16; ++i)
		m.Base()[i] = (static_cast<float>(i) - 7.25f) * scale;
	return m;
}

// All attributes live on one element and are named after the helper's name argument, so each call
// within a test needs a name of its own to start from fresh attributes.
class TextRoundTripTest : public DataModelTest
{
protected:
	CDmElement* m_pElement = nullptr;
	void SetUp() override
	{
		DataModelTest::SetUp();
		m_pElement = NewElement("DmElement", "values");
	}

	// The value written as text by one attribute and read by a fresh attribute of the type gives the value back.
	template <typename T>
	void ExpectScalarRoundTrip(const char* name, const T& value)
	{
		CDmAttribute* pOut = m_pElement->CreateAttribute((std::string(name) + "_out").c_str(),
			CDmAttributeInfo<T>::ATTRIBUTE_TYPE);
		ASSERT_NE(nullptr, pOut);
		pOut->SetValue<T>(value);
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		// A failed ASSERT leaves only this helper, not the calling test, so the values after it
		// are still tried.
		ASSERT_TRUE(pOut->Serialize(text)) << name;
		// The copy has to stay alive while the read-only buffer below parses it; it also goes into
		// the failure messages.
		const std::string written = BufferText(text);
		CDmAttribute* pIn = m_pElement->CreateAttribute((std::string(name) + "_in").c_str(),
			CDmAttributeInfo<T>::ATTRIBUTE_TYPE);
		CUtlBuffer in = ReadOnlyText(written);
		ASSERT_TRUE(pIn->Unserialize(in)) << name << " from \"" << written << "\"";
		EXPECT_TRUE(SameValue(value, pIn->GetValue<T>())) << name << " from \"" << written << "\"";
	}

	// An array written entry by entry (as the text files hold it) and read entry by entry, and written whole and read
	// whole, gives the same entries back.
	template <typename T>
	void ExpectArrayRoundTrip(const char* name, const std::vector<T>& values)
	{
		const int arrayType = CDmAttributeInfo<T>::ARRAY_TYPE;
		CDmAttribute* pOut = m_pElement->CreateAttribute((std::string(name) + "_out").c_str(), arrayType);
		ASSERT_NE(nullptr, pOut);
		CDmArrayRef<T> out(pOut);
		// AddToTail gives the new entry's index, or a negative number if the entry was refused.
		for (const T& v : values)
			ASSERT_GE(out.AddToTail(v), 0) << name;

		CDmAttribute* pEntries = m_pElement->CreateAttribute((std::string(name) + "_entries").c_str(), arrayType);
		for (int i = 0; i < static_cast<int>(values.size()); ++i)
		{
			// Each entry gets a buffer of its own, so its text must be complete without the
			// separators of a whole array. Each read appends one entry to pEntries, which starts
			// out empty.
			CUtlBuffer entry(0, 0, CUtlBuffer::TEXT_BUFFER);
			ASSERT_TRUE(pOut->SerializeElement(i, entry)) << name << " entry " << i;
			const std::string entryText = BufferText(entry);
			CUtlBuffer in = ReadOnlyText(entryText);
			ASSERT_TRUE(pEntries->UnserializeElement(in)) << name << " entry " << i << " \"" << entryText << "\"";
		}
		const CUtlVector<T>& entries = pEntries->ArrayStorage<T>();
		// This has to be an ASSERT: the loop below indexes the input by the stored count and would
		// run past its end if there were too many entries.
		ASSERT_EQ(static_cast<int>(values.size()), entries.Count()) << name;
		for (int i = 0; i < entries.Count(); ++i)
			EXPECT_TRUE(SameValue(values[static_cast<size_t>(i)], entries[i])) << name << " entry " << i;

		// Entries that span lines are written side by side with nothing between them; every other array reads back
		// whole.
		if (arrayType == AT_VOID_ARRAY || arrayType == AT_VMATRIX_ARRAY)
			return;
		CUtlBuffer whole(0, 0, CUtlBuffer::TEXT_BUFFER);
		ASSERT_TRUE(pOut->Serialize(whole)) << name;
		CDmAttribute* pWhole = m_pElement->CreateAttribute((std::string(name) + "_whole").c_str(), arrayType);
		const std::string wholeText = BufferText(whole);
		CUtlBuffer in = ReadOnlyText(wholeText);
		ASSERT_TRUE(pWhole->Unserialize(in)) << name << " from \"" << wholeText << "\"";
		const CUtlVector<T>& back = pWhole->ArrayStorage<T>();
		ASSERT_EQ(static_cast<int>(values.size()), back.Count()) << name;
		for (int i = 0; i < back.Count(); ++i)
			EXPECT_TRUE(SameValue(values[static_cast<size_t>(i)], back[i])) << name << " whole, entry " << i;
	}
};

TEST_F(TextRoundTripTest, EveryScalarTypeReadsBackTheValueItsTextWasWrittenFrom)
{
	CStringConversionScope conversion;
	const DmElementHandle_t other = g_pDataModel->CreateElement("DmElement", "other");
	ExpectScalarRoundTrip<DmElementHandle_t>("element", other);
	ExpectScalarRoundTrip<DmElementHandle_t>("no_element", DMELEMENT_HANDLE_INVALID);
	ExpectScalarRoundTrip<int>("int_min", std::numeric_limits<int>::min());
	ExpectScalarRoundTrip<int>("int_max", std::numeric_limits<int>::max());
	// -1234.5625 is exact in binary but needs eight digits in text; written with six it would be
	// -1234.56 and fail the comparison.
	ExpectScalarRoundTrip<float>("float", -1234.5625f);
	ExpectScalarRoundTrip<float>("float_small", 0.0078125f);
	ExpectScalarRoundTrip<float>("float_large", 3.0e38f);
	ExpectScalarRoundTrip<bool>("bool_true", true);
	ExpectScalarRoundTrip<bool>("bool_false", false);
	// The quote, backslash, tab and newline must all survive being put between quotes. The empty
	// string below must still write something, since blank text is refused for a string.
	ExpectScalarRoundTrip<CUtlSymbolLarge>("string", g_pDataModel->GetSymbol("say \"hi\"\\ to\ttabs\nand lines"));
	ExpectScalarRoundTrip<CUtlSymbolLarge>("string_empty", CUtlSymbolLarge());
	ExpectScalarRoundTrip<CUtlBinaryBlock>("binary", SampleBlock(83));
	ExpectScalarRoundTrip<CUtlBinaryBlock>("binary_one", SampleBlock(1));
	ExpectScalarRoundTrip<CUtlBinaryBlock>("binary_empty", CUtlBinaryBlock());
	// These times need more than the 24 bits of precision of a float: 2147483647 passed through
	// one would become 2147483648.
	ExpectScalarRoundTrip<DmeTime_t>("time", DmeTime_t(-123456789));
	ExpectScalarRoundTrip<DmeTime_t>("time_max", DmeTime_t(std::numeric_limits<int32>::max()));
	ExpectScalarRoundTrip<DmeTime_t>("time_min", DmeTime_t(std::numeric_limits<int32>::min()));
	ExpectScalarRoundTrip<Color>("color", Color(255, 0, 17, 128));
	ExpectScalarRoundTrip<Vec2D<float>>("vector2", Vec2D<float>(-0.5f, 1e6f));
	ExpectScalarRoundTrip<Vec3D<float>>("vector3", Vec3D<float>(1.0f, -2.75f, 4096.125f));
	ExpectScalarRoundTrip<Vec4D<float>>("vector4", Vec4D<float>(0.0f, -1.0f, 0.375f, 99.5f));
	// Angles must come back as written; 359.5 brought into range as -0.5 is the same rotation but
	// would fail.
	ExpectScalarRoundTrip<QAngle>("qangle", QAngle(-90.0f, 180.0f, 359.5f));
	ExpectScalarRoundTrip<QuaternionStorage>("quaternion", QuaternionStorage(0.0f, 0.6f, 0.0f, 0.8f));
	ExpectScalarRoundTrip<QuaternionStorage>("quaternion_axis", QuaternionStorage(0.0f, 0.0f, -1.0f, 0.0f));
	ExpectScalarRoundTrip<VMatrix>("matrix", SomeMatrix(0.5f));
	// The top bit is set and the low digits matter, so neither a signed 64-bit value nor a double
	// could carry this number through.
	ExpectScalarRoundTrip<uint64>("uint64", 0xFEDCBA9876543210ull);
	ExpectScalarRoundTrip<uint64>("uint64_zero", 0ull);
	ExpectScalarRoundTrip<uint8>("uint8", static_cast<uint8>(255));
	ExpectScalarRoundTrip<uint8>("uint8_zero", static_cast<uint8>(0));
}

TEST_F(TextRoundTripTest, EveryArrayTypeReadsBackTheEntriesItsTextWasWrittenFrom)
{
	CStringConversionScope conversion;
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "a");
	const DmElementHandle_t b = g_pDataModel->CreateElement("DmElement", "b");
	// The empty handle sits between two real ones, so an entry that is skipped changes the count
	// and the order.
	ExpectArrayRoundTrip<DmElementHandle_t>("element_array", {a, DMELEMENT_HANDLE_INVALID, b});
	ExpectArrayRoundTrip<int>("int_array", {std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max()});
	ExpectArrayRoundTrip<float>("float_array", {-1.5f, 0.0f, 65504.25f});
	ExpectArrayRoundTrip<bool>("bool_array", {true, false, true});
	// The entries contain a space, a quote and a newline, which must not be taken for the end of
	// an entry, and an empty string that must still count as one.
	ExpectArrayRoundTrip<CUtlSymbolLarge>("string_array",
		{g_pDataModel->GetSymbol("two words"), CUtlSymbolLarge(), g_pDataModel->GetSymbol("q\"uote\\d\n")});
	ExpectArrayRoundTrip<CUtlBinaryBlock>("binary_array", {SampleBlock(3), CUtlBinaryBlock(), SampleBlock(45)});
	ExpectArrayRoundTrip<DmeTime_t>("time_array", {DmeTime_t(-1), DmeTime_t(0), DmeTime_t(987654321)});
	ExpectArrayRoundTrip<Color>("color_array", {Color(1, 2, 3, 4), Color(255, 255, 255, 0)});
	ExpectArrayRoundTrip<Vec2D<float>>("vector2_array", {Vec2D<float>(1, 2), Vec2D<float>(-3.5f, 0.25f)});
	ExpectArrayRoundTrip<Vec3D<float>>("vector3_array", {Vec3D<float>(1, 2, 3), Vec3D<float>(-0.125f, 8, 1e5f)});
	ExpectArrayRoundTrip<Vec4D<float>>("vector4_array", {Vec4D<float>(1, 2, 3, 4), Vec4D<float>(0, 0, 0, -1)});
	ExpectArrayRoundTrip<QAngle>("qangle_array", {QAngle(10, 20, 30), QAngle(-45.5f, 0, 270)});
	ExpectArrayRoundTrip<QuaternionStorage>("quaternion_array",
		{QuaternionStorage(0, 0, 0, 1), QuaternionStorage(0.6f, 0, 0.8f, 0)});
	ExpectArrayRoundTrip<VMatrix>("matrix_array", {SomeMatrix(1.0f), SomeMatrix(-0.25f)});
	// 0x10 tells the bases apart: its digits read as decimal would give 10 and not 16.
	ExpectArrayRoundTrip<uint64>("uint64_array", {0ull, 0x10ull, ~0ull});
	ExpectArrayRoundTrip<uint8>("uint8_array", {static_cast<uint8>(0), static_cast<uint8>(128), static_cast<uint8>(255)});
}

// Text that is no value of the attribute's type is refused, and the attribute keeps what it held.
TEST_F(TextRoundTripTest, DamagedTextIsRefusedAndTheValueKept)
{
	CStringConversionScope conversion;
	struct DamagedCase_t
	{
		int m_nType;
		const char* m_pText;
	};
	// The texts are blank, of the wrong kind, short of a component, broken at the last component,
	// unclosed or out of range. Time is held as an int32 in ten-thousandths, so -214748.3649 would
	// be -2147483649, one below the minimum. Each array text begins with a good entry, which
	// catches a reader that stores entries before it has seen the whole text.
	const DamagedCase_t cases[] = {
		{AT_ELEMENT, "first"},
		{AT_INT, ""},
		{AT_INT, "  \n "},
		{AT_INT, "twelve"},
		{AT_FLOAT, "."},
		{AT_FLOAT, "-"},
		{AT_BOOL, "yes"},
		{AT_STRING, "unquoted"},
		{AT_STRING, "\"never closed"},
		{AT_STRING, ""},
		{AT_TIME, "abc"},
		{AT_TIME, "300000"},
		{AT_TIME, "-214748.3649"},
		{AT_TIME, "nan"},
		{AT_TIME, "inf"},
		{AT_TIME, ""},
		{AT_COLOR, "255 0 0"},
		{AT_COLOR, "1 2 3 x"},
		{AT_VECTOR2, "1"},
		{AT_VECTOR3, "1 2"},
		{AT_VECTOR3, "1 two 3"},
		{AT_VECTOR4, "1 2 3"},
		{AT_QANGLE, "90 0"},
		{AT_QUATERNION, "0 0 1"},
		{AT_VMATRIX, "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0"},
		{AT_VMATRIX, "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 x"},
		{AT_UINT64, "0x"},
		{AT_UINT64, "xyz"},
		{AT_UINT8, "256"},
		{AT_UINT8, "-1"},
		{AT_UINT8, "byte"},
		{AT_INT_ARRAY, "\n1\n2\nthree\n"},
		{AT_FLOAT_ARRAY, "\n1.5\n,\n"},
		{AT_STRING_ARRAY, "\n\"a\"\n\"b\n"},
		{AT_VECTOR3_ARRAY, "\n1 2 3\n4 5\n"},
		{AT_COLOR_ARRAY, "\n1 2 3 4\n5 6 7\n"},
		{AT_TIME_ARRAY, "\n1\n999999\n"},
		{AT_UINT8_ARRAY, "\n1\n300\n"},
		{AT_UINT64_ARRAY, "\n0x1\nq\n"},
		{AT_VOID_ARRAY, "\n0A0B\n,\n"},
		{AT_ELEMENT_ARRAY, "\n-1\nnone\n"},
	};
	// Types repeat in the table, so the counter gives each case a separate attribute.
	int n = 0;
	for (const DamagedCase_t& c : cases)
	{
		const std::string name = "damaged" + std::to_string(n++);
		CDmAttribute* pAttr = m_pElement->CreateAttribute(name.c_str(), c.m_nType);
		ASSERT_NE(nullptr, pAttr) << c.m_pText;
		// A value other than the default, so that a read that stored anything shows.
		switch (c.m_nType)
		{
		case AT_ELEMENT: pAttr->SetValue<DmElementHandle_t>(m_pElement->GetHandle()); break;
		case AT_INT: pAttr->SetValue<int>(41); break;
		case AT_FLOAT: pAttr->SetValue<float>(2.5f); break;
		case AT_BOOL: pAttr->SetValue<bool>(true); break;
		case AT_STRING: pAttr->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol("kept")); break;
		case AT_TIME: pAttr->SetValue<DmeTime_t>(DmeTime_t(77)); break;
		case AT_COLOR: pAttr->SetValue<Color>(Color(9, 8, 7, 6)); break;
		case AT_VECTOR2: pAttr->SetValue<Vec2D<float>>(Vec2D<float>(5, 6)); break;
		case AT_VECTOR3: pAttr->SetValue<Vec3D<float>>(Vec3D<float>(5, 6, 7)); break;
		case AT_VECTOR4: pAttr->SetValue<Vec4D<float>>(Vec4D<float>(5, 6, 7, 8)); break;
		case AT_QANGLE: pAttr->SetValue<QAngle>(QAngle(5, 6, 7)); break;
		case AT_QUATERNION: pAttr->SetValue<QuaternionStorage>(QuaternionStorage(0, 1, 0, 0)); break;
		case AT_VMATRIX: pAttr->SetValue<VMatrix>(SomeMatrix(2.0f)); break;
		case AT_UINT64: pAttr->SetValue<uint64>(0x55ull); break;
		case AT_UINT8: pAttr->SetValue<uint8>(static_cast<uint8>(5)); break;
		// Every scalar type in the table has a case above. A new scalar type needs one too,
		// because the subtraction below only makes sense for array types.
		default:
			// Arrays hold one entry of the type's default before the read.
			DmDispatchValueType(c.m_nType - AT_ARRAY_OFFSET, [&]<typename T>() {
				CDmArrayRef<T>(pAttr).AddToTail(DmDefaultValue<T>());
			});
			ASSERT_EQ(1, pAttr->GetArrayCount()) << c.m_pText;
			break;
		}
		// Comparing the serialized text before and after works for all types alike, without a
		// typed comparison for each case.
		CUtlBuffer was(0, 0, CUtlBuffer::TEXT_BUFFER);
		ASSERT_TRUE(pAttr->Serialize(was));
		const std::string before = BufferText(was);

		const std::string text = c.m_pText;
		CUtlBuffer in = ReadOnlyText(text);
		// EXPECT and not ASSERT, so that the kept value is still checked and the remaining cases
		// still run after a failure.
		EXPECT_FALSE(pAttr->Unserialize(in)) << GetAttributeTypeName(c.m_nType) << " \"" << c.m_pText << "\"";
		CUtlBuffer now(0, 0, CUtlBuffer::TEXT_BUFFER);
		ASSERT_TRUE(pAttr->Serialize(now));
		EXPECT_EQ(before, BufferText(now)) << GetAttributeTypeName(c.m_nType) << " \"" << c.m_pText << "\"";
	}
}
} // namespace textroundtrip_tests
