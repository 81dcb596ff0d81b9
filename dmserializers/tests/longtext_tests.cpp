// Texts longer than the data model can intern: a damaged or hostile file may hold one anywhere a reader interns a
// string, and the read must fail with a message naming the file rather than stop the program.
#include "dmxtestfixture.h"

#include <dmserializers/dmxreadhelpers.h>

#include <dmxtestsupport/bytebuilder.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{
// One past the longest text the data model interns.
const std::string s_TooLongText(DMX_LONGEST_TEXT + 1, 'x');

std::string Kv2File(const std::string& body, int version = 4)
{
	return "<!-- dmx encoding keyvalues2 " + std::to_string(version) + " format dmx 22 -->\n" + body;
}

CDmElement* LoadKeyValuesText(const std::string& text, const char* fileName)
{
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(buf, "keyvalues", "dmx", nullptr, fileName, CR_DELETE_NEW, &hRoot, DMX_READ_AS_IS))
		return nullptr;
	return g_pDataModel->GetElement(hRoot);
}

enum Reader_t
{
	READ_BINARY,
	READ_KV2,
	READ_KEYVALUES,
};

struct LongTextCase_t
{
	const char* m_pName;
	Reader_t m_eReader;
	std::string m_Bytes;
};

std::vector<LongTextCase_t> LongTextCases()
{
	ByteBuilder table; // v9: a string of the table
	table.I32(0).I32(3).Str("DmElement").Str("root").Str(s_TooLongText.c_str()).I32(1).I32(0).I32(1).Id(1).I32(0);
	ByteBuilder stringArray; // v9: an entry of a string_array, which is written inline
	stringArray.I32(0).I32(3).Str("DmElement").Str("root").Str("l").I32(1).I32(0).I32(1).Id(1);
	stringArray.I32(1).I32(2).U8(AT_STRING_ARRAY).I32(1).Str(s_TooLongText.c_str());
	ByteBuilder prefix; // v9: a string value of the prefix element, which is written inline
	prefix.I32(1).I32(1).Str("s").U8(AT_STRING).Str(s_TooLongText.c_str());
	prefix.I32(2).Str("DmElement").Str("root").I32(1).I32(0).I32(1).Id(1).I32(0);
	ByteBuilder inlineValue; // v3: string values are inline
	inlineValue.I16(2).Str("DmElement").Str("s").I32(1).I16(0).Str("root").Id(1);
	inlineValue.I32(1).I16(1).U8(AT_STRING).Str(s_TooLongText.c_str());
	return {
		{"BinaryStringTable", READ_BINARY, table.File(9)},
		{"BinaryStringArrayEntry", READ_BINARY, stringArray.File(9)},
		{"BinaryPrefixStringValue", READ_BINARY, prefix.File(9)},
		{"BinaryInlineStringValue", READ_BINARY, inlineValue.File(3)},
		{"Kv2StringValue", READ_KV2, Kv2File("\"DmElement\"\n{\n\"s\" \"string\" \"" + s_TooLongText + "\"\n}\n")},
		{"Kv2StringArrayEntry", READ_KV2,
			Kv2File("\"DmElement\"\n{\n\"l\" \"string_array\" [ \"" + s_TooLongText + "\" ]\n}\n")},
		{"Kv2AttributeName", READ_KV2, Kv2File("\"DmElement\"\n{\n\"" + s_TooLongText + "\" \"int\" \"1\"\n}\n")},
		{"Kv2LinkedType", READ_KV2, Kv2File("\"DmElement:" + s_TooLongText + "\"\n{\n}\n", 3)},
		{"KeyValuesValue", READ_KEYVALUES, "\"block\"\n{\n\"key\" \"" + s_TooLongText + "\"\n}\n"},
		{"KeyValuesKeyName", READ_KEYVALUES, "\"block\"\n{\n\"" + s_TooLongText + "\" \"1\"\n}\n"},
		{"KeyValuesBlockName", READ_KEYVALUES, "\"" + s_TooLongText + "\"\n{\n\"key\" \"1\"\n}\n"},
	};
}

// The name alone: the case's bytes are megabytes long.
void PrintTo(const LongTextCase_t& c, std::ostream* os)
{
	*os << c.m_pName;
}

class DmxLongTextTest : public DmxTest, public ::testing::WithParamInterface<LongTextCase_t>
{
};
} // namespace

TEST_P(DmxLongTextTest, FailsTheReadNamingTheFile)
{
	const LongTextCase_t& c = GetParam();
	CLogCapture capture;
	const CDmElement* pRoot = c.m_eReader == READ_KEYVALUES
		? LoadKeyValuesText(c.m_Bytes, "maps/long.dmx")
		: LoadDmxBytes(c.m_Bytes, c.m_eReader == READ_KV2, "maps/long.dmx");
	EXPECT_EQ(pRoot, nullptr);
	EXPECT_TRUE(capture.Has("long.dmx")) << capture.m_Text.substr(0, 2000);
	EXPECT_TRUE(capture.Has("is longer than the 2097147 bytes")) << capture.m_Text.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Readers, DmxLongTextTest, ::testing::ValuesIn(LongTextCases()),
	[](const ::testing::TestParamInfo<LongTextCase_t>& info) { return std::string(info.param.m_pName); });

// The longest text the data model interns still reads, in both encodings.
TEST_F(DmxTest, TextsOfTheLongestInternableLengthRead)
{
	const std::string longest(DMX_LONGEST_TEXT, 'y');
	CDmElement* pText = LoadDmxBytes(Kv2File("\"DmElement\"\n{\n\"s\" \"string\" \"" + longest + "\"\n}\n"), true);
	ASSERT_NE(pText, nullptr);
	const CDmAttribute* pString = pText->FindAttribute("s");
	ASSERT_NE(pString, nullptr);
	EXPECT_EQ(std::string(pString->GetValue<CUtlSymbolLarge>().String()), longest);
	ByteBuilder b;
	b.I32(0).I32(3).Str("DmElement").Str("root").Str("s").I32(1).I32(0).I32(1).Id(2);
	b.I32(1).I32(2).U8(AT_STRING_ARRAY).I32(1).Str(longest.c_str());
	CDmElement* pBinary = LoadDmxBytes(b.File(9), false);
	ASSERT_NE(pBinary, nullptr);
	const CDmAttribute* pList = pBinary->FindAttribute("s");
	ASSERT_NE(pList, nullptr);
	ASSERT_EQ(pList->GetArrayCount(), 1);
	EXPECT_EQ(std::string(pList->ArrayStorage<CUtlSymbolLarge>()[0].String()), longest);
}

// A value the binary reader drops is never interned, so a text too long to intern there neither stops the program nor
// fails the read. A value is dropped when its name is held by an attribute of another type, and when its element is
// one of another file that the read takes over (ids in use, kept under conflict mode 0).
TEST_F(DmxTest, BinaryDroppedStringArrayWithATooLongEntryIsSkipped)
{
	ByteBuilder mismatch;
	mismatch.I32(0).I32(3).Str("DmElement").Str("root").Str("l").I32(1).I32(0).I32(1).Id(3);
	mismatch.I32(3);
	mismatch.I32(2).U8(AT_INT).I32(7);
	mismatch.I32(2).U8(AT_STRING_ARRAY).I32(2).Str("an entry dropped unread").Str(s_TooLongText.c_str());
	mismatch.I32(2).U8(AT_INT).I32(8);
	{
		CLogCapture capture;
		CDmElement* pRoot = LoadDmxBytes(mismatch.File(9), false, "maps/dropped.dmx");
		ASSERT_NE(pRoot, nullptr) << capture.m_Text.substr(0, 2000);
		EXPECT_TRUE(capture.Has("Attribute 'l' of element 'root' read as 'string_array' but expected 'int'"));
		const CDmAttribute* pAttr = pRoot->FindAttribute("l");
		ASSERT_NE(pAttr, nullptr);
		ASSERT_EQ(pAttr->GetType(), AT_INT);
		// The value after the dropped one is read from the right place.
		EXPECT_EQ(pAttr->GetValue<int>(), 8);
	}

	ByteBuilder first;
	first.I32(0).I32(3).Str("DmElement").Str("held").Str("n").I32(1).I32(0).I32(1).Id(4);
	first.I32(1).I32(2).U8(AT_INT).I32(5);
	CDmElement* pHeld = LoadDmxBytes(first.File(9), false, "maps/first.dmx");
	ASSERT_NE(pHeld, nullptr);
	ByteBuilder second;
	second.I32(0).I32(3).Str("DmElement").Str("other").Str("n").I32(1).I32(0).I32(1).Id(4);
	second.I32(2).I32(2).U8(AT_STRING_ARRAY).I32(1).Str(s_TooLongText.c_str()).I32(2).U8(AT_INT).I32(6);
	{
		CLogCapture capture;
		CDmElement* pRoot = LoadDmxBytes(second.File(9), false, "maps/second.dmx");
		ASSERT_EQ(pRoot, pHeld) << capture.m_Text.substr(0, 2000);
		// The element of the first file is left as it was.
		EXPECT_EQ(pHeld->GetValue<int>("n"), 5);
	}
	EXPECT_FALSE(g_pDataModel->FindSymbol(s_TooLongText.c_str()).IsValid());
	EXPECT_FALSE(g_pDataModel->FindSymbol("an entry dropped unread").IsValid());
}
