#include "dmxtestfixture.h"
#include <dmserializers/dmserializerkeyvalues2.h>

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmvalueencoding.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
bool ReadText(const std::string& text, DmElementHandle_t* pRoot, DmIdConflictMode_t mode = CR_DELETE_NEW)
{
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	return g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, mode, pRoot, 0);
}
const char* const HEADER = "<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n";
} // namespace

TEST_F(DmxTest, KeyValues2NoIdsGolden)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pKid = NewElement("DmElement", "kid");
	pRoot->SetValue<int>("x", 3);
	pRoot->SetValue<DmElementHandle_t>("c", pKid->GetHandle());
	CDmArrayRef<int> list(pKid, "list", true);
	list.AddToTail(1);
	list.AddToTail(2);
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "keyvalues2_noids", "dmx", pRoot->GetHandle()));
	const std::string expected = "<!-- dmx encoding keyvalues2_noids 4 format dmx 22 -->\n"
								 "\"DmElement\"\n"
								 "{\n"
								 "\t\"name\" \"string\" \"root\"\n"
								 "\t\"x\" \"int\" \"3\"\n"
								 "\t\"c\" \"DmElement\"\n"
								 "\t{\n"
								 "\t\t\"name\" \"string\" \"kid\"\n"
								 "\t\t\"list\" \"int_array\" \n"
								 "\t\t[\n"
								 "\t\t\t\"1\",\n"
								 "\t\t\t\"2\"\n"
								 "\t\t]\n"
								 "\t}\n"
								 "\n"
								 "}\n"
								 "\n";
	EXPECT_EQ(Bytes(buf), expected);
}

// Names of any length, nesting and number arrays: the heads, quotes and separators are the same text however long.
TEST_F(DmxTest, KeyValues2HeadsOfAnyLengthGolden)
{
	for (std::size_t length : {1, 200, 505, 506, 507, 511, 512, 700})
	{
		const std::string name(length, 'n');
		CDmElement* pRoot = NewElement("DmElement", "root");
		CDmElement* pKid = NewElement("DmElement", "kid");
		pRoot->SetValue<float>(name.c_str(), -2.5f);
		pRoot->SetValue<DmElementHandle_t>(("c" + name).c_str(), pKid->GetHandle());
		CDmArrayRef<float> values(pKid, name.c_str(), true);
		values.AddToTail(0.25f);
		values.AddToTail(-1.0f);
		values.AddToTail(3.0f);
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "keyvalues2_noids", "dmx", pRoot->GetHandle()));
		const std::string expected = "<!-- dmx encoding keyvalues2_noids 4 format dmx 22 -->\n"
									 "\"DmElement\"\n"
									 "{\n"
									 "\t\"name\" \"string\" \"root\"\n"
									 "\t\"" + name + "\" \"float\" \"-2.5\"\n"
									 "\t\"c" + name + "\" \"DmElement\"\n"
									 "\t{\n"
									 "\t\t\"name\" \"string\" \"kid\"\n"
									 "\t\t\"" + name + "\" \"float_array\" \n"
									 "\t\t[\n"
									 "\t\t\t\"0.25\",\n"
									 "\t\t\t\"-1\",\n"
									 "\t\t\t\"3\"\n"
									 "\t\t]\n"
									 "\t}\n"
									 "\n"
									 "}\n"
									 "\n";
		EXPECT_EQ(Bytes(buf), expected) << "name length " << length;
		pRoot->DestroyElementTree();
	}
}

TEST_F(DmxTest, BinaryToKeyValues2ToBinaryIsByteIdentical)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pShared = NewElement("DmElement", "shared");
	CDmElement* pOnce = NewElement("DmElement", "once");
	pRoot->SetValue<int>("count", -12);
	pRoot->SetValue<float>("scale", 0.1f);
	pRoot->SetValue("text", "tab\there \"q\" back\\slash");
	pRoot->SetValue<bool>("on", true);
	pRoot->SetValue<Color>("tint", Color(1, 2, 3, 4));
	pRoot->SetValue<DmElementHandle_t>("a", pShared->GetHandle());
	CDmElementArrayRef kids(pRoot, "kids", true);
	kids.AddToTail(pOnce->GetHandle());
	kids.AddToTail(pShared->GetHandle());
	kids.AddToTail(DMELEMENT_HANDLE_INVALID);
	CDmArrayRef<CUtlSymbolLarge> words(pOnce, "words", true);
	words.AddToTail(g_pDataModel->GetSymbol("one, two"));
	words.AddToTail(g_pDataModel->GetSymbol("\"three\""));
	pShared->SetValue<Vec3D<float>>("pos", Vec3D<float>(1.5f, -2.0f, 1e-3f));
	pShared->SetValue<uint64>("wide", 0xFFFFFFFFFFFFFFFFull);

	CUtlBuffer b1;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(b1, "binary_seqids", "dmx", pRoot->GetHandle()));
	for (const char* encoding : {"keyvalues2", "keyvalues2_flat", "keyvalues2_noids"})
	{
		DmElementHandle_t h1;
		CUtlBuffer in1(b1.Base(), b1.TellMaxPut(), CUtlBuffer::READ_ONLY);
		ASSERT_TRUE(g_pDmxFileIO->Unserialize(in1, nullptr, "dmx", nullptr, nullptr, CR_COPY_NEW, &h1, 0));
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		ASSERT_TRUE(g_pDmxFileIO->Serialize(text, encoding, "dmx", h1));
		DmElementHandle_t h2;
		ASSERT_TRUE(ReadText(Bytes(text), &h2, CR_COPY_NEW)) << encoding;
		CUtlBuffer b2;
		ASSERT_TRUE(g_pDmxFileIO->Serialize(b2, "binary_seqids", "dmx", h2));
		EXPECT_EQ(Bytes(b1), Bytes(b2)) << encoding << "\n" << Bytes(text);
	}
}

TEST_F(DmxTest, KeyValues2ForwardReferencesAndSharedChildren)
{
	const std::string text = std::string(HEADER) +
		"\"DmElement\"\n{\n\"id\" \"elementid\" \"00000000-0000-0000-0000-000000000001\"\n"
		"\"later\" \"element\" \"00000000-0000-0000-0000-000000000002\"\n"
		"\"list\" \"element_array\" [ \"element\" \"00000000-0000-0000-0000-000000000002\", \"element\" \"\", "
		"\"DmElement\" { \"v\" \"int\" \"4\" } ]\n}\n"
		"// a comment\n"
		"\"DmElement\"\n{\n\"ID\" \"elementid\" \"00000000-0000-0000-0000-000000000002\"\n\"name\" \"string\" \"two\"\n}\n";
	DmElementHandle_t h;
	ASSERT_TRUE(ReadText(text, &h));
	CDmElement* pRoot = g_pDataModel->GetElement(h);
	ASSERT_NE(pRoot, nullptr);
	CDmElement* pLater = pRoot->FindAttribute("later")->GetValueElement();
	ASSERT_NE(pLater, nullptr);
	EXPECT_STREQ(pLater->GetName(), "two");
	const CUtlVector<DmElementHandle_t>& list = pRoot->FindAttribute("list")->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(list.Count(), 3);
	EXPECT_EQ(list[0], pLater->GetHandle());
	EXPECT_EQ(list[1], DMELEMENT_HANDLE_INVALID);
	ASSERT_NE(g_pDataModel->GetElement(list[2]), nullptr);
	EXPECT_EQ(g_pDataModel->GetElement(list[2])->GetValue<int>("v"), 4);
}

TEST_F(DmxTest, KeyValues2DamagedTextFailsWithItsMessage)
{
	struct Case_t
	{
		const char* body;
		const char* message; // null: fails without a message
	};
	const Case_t cases[] = {
		{"\"DmElement\"\n{\n\"x\" \"int\" \"1\"\n", "Expecting '}', didn't find it!"},
		{"\"DmElement\"\n{\n\"x\" \"int_array\" [ \"1\", ]\n}\n", "Expecting array attribute value, didn't find it!"},
		{"\"DmElement\"\n{\n\"x\" \"int_array\" [ \"1\" \"2\" ]\n}\n", "Expecting ',', didn't find it!"},
		{"\"DmElement\"\n{\n\"x\" \"int_array\" [ \"1\"", "Expecting ']', didn't find it!"},
		{"\"DmElement\"\n{\n[\n}\n", "Expecting attribute name, didn't find it!"},
		{"\"DmElement\"\n{\nword\n}\n", "Expecting '}', didn't find it!"},
		{"\"DmElement\"\n{\n\"x\" \"int\" \"1\"\n\"x\" \"float\" \"2\"\n}\n", "of an inappropriate type float"},
		{"\"DmElement\"\n{\n\"x\" \"int\" \"oops\n", "Unexpected EOF in quoted string"},
		{"\"DmElement\"\n{\n\"id\" \"elementid\" \"not-an-id\"\n}\n", "Encountered invalid element ID data!"},
		{"\"DmElement\" \"x\"", "Expecting '{', didn't find it!"},
		{"word", nullptr},
		{"{", "Expecting element type name, didn't find it!"},
		{"\"DmElement\"\n{\n\"x\" [\n}\n", "Expecting attribute type for attribute x, didn't find it!"},
		{"\"DmElement\"\n{\n\"x\" \"elementid\" [\n}\n", "Expecting attribute type for attribute x, didn't find it!"},
		{"\"DmElement\"\n{\n\"x\" \"int\" \"1\"\n\"x\" \"DmElement\" {}\n}\n", "Attempted to read an attribute (\"x\") of unknown type DmElement!\n"},
		{"\"DmElement\"\n{\n\"x\" \"int\" \"1\"\n\"x\" \"element_array\" []\n}\n", "Attempted to read an attribute (\"x\") of an inappropriate type!\n"},
		{"\"DmElement\"\n{\n\"x\" \"int\" \"1\"\n\"x\" \"float_array\" []\n}\n", "Attempted to read an attribute (\"x\") of an inappropriate type float_array!\n"},
		{"\"DmElement\"\n{\n\"x\" \"element_array\" [ {} ]\n}\n", "Expecting element type, didn't find it!"},
		{"\"DmElement\"\n{\n\"x\" \"element_array\" [ \"element\" ]\n}\n", "Expecting element reference, didn't find it!"},
		{"\"DmElement\"\n{\n\"x\" \"element_array\" [ \"element\" \"zz\" ]\n}\n", "Encountered invalid element ID data!"},
		{"\"DmElement\"\n{\n\"x\" \"element\" \"zz\"\n}\n", "Invalid format for element ID encountered for attribute \"x\""},
		{"\"DmElement\"\n{\n\"x\" \"int\" [\n}\n", "Expecting quoted attribute value for attribute \"x\", didn't find one!"},
		{"\"DmElement\"\n{\n\"x\" \"int_array\" \"1\"\n}\n", "Expecting '[', didn't find it!"},
		{"\"DmElement\" {}\n\"$prefix_element$\" {}\n", "Cannot unserialize a prefix element here"},
	};
	for (const Case_t& c : cases)
	{
		CLogCapture capture;
		DmElementHandle_t h;
		EXPECT_FALSE(ReadText(std::string(HEADER) + c.body, &h)) << c.body;
		if (c.message)
			EXPECT_TRUE(capture.Has(c.message)) << c.body << "\n" << capture.m_Text;
		else
			EXPECT_EQ(capture.m_Text, "") << c.body;
	}
}

namespace
{
// A chain of depth elements below a root, each the only one to refer to the next: written inline, one inside the
// other. Every other link is an element attribute, the others single entries of an element_array.
CDmElement* MakeChain(int depth)
{
	CDmElement* pRoot = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "root", DMFILEID_INVALID));
	CDmElement* pAt = pRoot;
	for (int i = 0; i < depth; ++i)
	{
		CDmElement* pNext = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "link", DMFILEID_INVALID));
		pNext->SetValue<int>("i", i);
		if (i % 2)
			pAt->SetValue<DmElementHandle_t>("next", pNext->GetHandle());
		else
			CDmElementArrayRef(pAt, "list", true).AddToTail(pNext->GetHandle());
		pAt = pNext;
	}
	return pRoot;
}

// The depth of the chain below root as MakeChain made it, checking each link's number; -1 where a link is wrong.
int ChainDepth(const CDmElement* pRoot)
{
	int depth = 0;
	for (const CDmElement* pAt = pRoot;; ++depth)
	{
		const CDmElement* pNext = nullptr;
		if (depth % 2)
		{
			if (const CDmAttribute* pNextAttr = pAt->FindAttribute("next"))
				pNext = pNextAttr->GetValueElement();
		}
		else if (const CDmAttribute* pList = pAt->FindAttribute("list"))
		{
			const CUtlVector<DmElementHandle_t>& entries = pList->ArrayStorage<DmElementHandle_t>();
			if (entries.Count() != 1)
				return -1;
			pNext = g_pDataModel->GetElement(entries[0]);
		}
		if (!pNext)
			return depth;
		if (pNext->GetValue<int>("i") != depth)
			return -1;
		pAt = pNext;
	}
}
} // namespace

// Elements nest in the text as deep as the graph goes: what the writer puts out, however deep, reads back whole.
TEST_F(DmxTest, KeyValues2DeepNestingRoundTrips)
{
	for (int depth : {1, 300, 2000})
	{
		CDmElement* pRoot = MakeChain(depth);
		const std::string text = SaveDmxBytes(pRoot, "keyvalues2");
		// Read as copies, so that the chain read is not the one written.
		DmElementHandle_t h;
		ASSERT_TRUE(ReadText(text, &h, CR_FORCE_COPY)) << depth;
		EXPECT_NE(h, pRoot->GetHandle());
		EXPECT_EQ(ChainDepth(g_pDataModel->GetElement(h)), depth);
	}
}

// A chain far deeper than any stack would take by recursion. In the flat mode it is written without nesting and
// reads back; written nested, its text (some gigabytes of tabs) overflows a bounded buffer, and the write fails. The
// same chain nested without indentation reads back whole.
TEST_F(DmxTest, KeyValues2VeryDeepNestingWritesAndReads)
{
	const int depth = 100000;
	CDmElement* pRoot = MakeChain(depth);
	DmElementHandle_t hFlat;
	ASSERT_TRUE(ReadText(SaveDmxBytes(pRoot, "keyvalues2_flat"), &hFlat, CR_FORCE_COPY));
	EXPECT_NE(hFlat, pRoot->GetHandle());
	EXPECT_EQ(ChainDepth(g_pDataModel->GetElement(hFlat)), depth);

	std::vector<char> memory(1 << 20);
	CUtlBuffer bounded(memory.data(), static_cast<int>(memory.size()), CUtlBuffer::TEXT_BUFFER);
	EXPECT_FALSE(g_pDmxFileIO->Serialize(bounded, "keyvalues2", "dmx", pRoot->GetHandle()));

	std::string text = std::string(HEADER) + "\"DmElement\" {\n";
	for (int i = 0; i < depth; ++i)
		text += std::string(i % 2 ? "\"next\" \"DmElement\" {" : "\"list\" \"element_array\" [\"DmElement\" {") +
			"\"i\" \"int\" \"" + std::to_string(i) + "\"\n";
	for (int i = depth - 1; i >= 0; --i)
		text += i % 2 ? "}\n" : "}]\n";
	text += "}\n";
	DmElementHandle_t h;
	ASSERT_TRUE(ReadText(text, &h));
	EXPECT_EQ(ChainDepth(g_pDataModel->GetElement(h)), depth);
}

TEST_F(DmxTest, KeyValues2LinkedTypeOnlyBeforeVersion4)
{
	DmElementHandle_t h;
	ASSERT_TRUE(ReadText("<!-- dmx encoding keyvalues2 3 format dmx 22 -->\n\"DmElement:Other\" { }\n", &h));
	EXPECT_STREQ(g_pDataModel->GetElement(h)->FindAttribute("_linked_type_")->GetStringValue(), "Other");
	ASSERT_TRUE(ReadText(std::string(HEADER) + "\"DmElement:Other\" { }\n", &h));
	EXPECT_FALSE(g_pDataModel->GetElement(h)->HasAttribute("_linked_type_"));
}

namespace
{
// The value a scalar read of the same text gives (the value encodings' text form): the reference for array entries.
template <typename T>
bool ScalarTextValue(const std::string& text, T& out)
{
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	return Unserialize(buf, out);
}

std::string ArrayText(const char* type, const std::vector<std::string>& entries)
{
	std::string text = std::string(HEADER) + "\"DmElement\"\n{\n\"v\" \"" + type + "\"\n[\n";
	for (size_t i = 0; i < entries.size(); ++i)
		text += (i ? ",\n\"" : "\"") + entries[i] + "\"";
	return text + "\n]\n}\n";
}
} // namespace

TEST_F(DmxTest, KeyValues2NumberArraysReadAsTheScalarTextDoes)
{
	// Blanks, signs, exponents, trailing text, values beyond the type's range, long and short mantissas.
	const std::vector<std::string> floats = {"1.5", " \t2.25", "+3", "-0.5e1", "7abc", "1e40", "-1e-50", "0.1000000015",
		"+-1", "\n4", "3.4028235e38", ".5", "5.", "-0.0", "-.75", "1.5e", "1.5.3", "0x1p3", "000000000000000001.25",
		"12345678.123456789", "0.333333333333333", "-999999999999999", "0.0000000000000000000001", "nan", "-inf", ".",
		"1e400", "-1e400", "1e-400", "-3.4028236e38", "3.40282357e38"};
	const std::vector<std::string> ints = {"12", " -7", "+5", "4294967297", "99xyz", "-2147483648", "007"};
	auto check = [&]<typename T>(const char* type, const std::vector<std::string>& entries) {
		std::vector<std::string> readable;
		for (const std::string& e : entries)
		{
			T value{};
			if (ScalarTextValue(e, value))
				readable.push_back(e);
		}
		DmElementHandle_t h;
		ASSERT_TRUE(ReadText(ArrayText(type, readable), &h)) << type;
		const CUtlVector<T>& got = g_pDataModel->GetElement(h)->FindAttribute("v")->template ArrayStorage<T>();
		ASSERT_EQ(got.Count(), static_cast<int>(readable.size())) << type;
		for (int i = 0; i < got.Count(); ++i)
		{
			T expected{};
			ScalarTextValue(readable[static_cast<size_t>(i)], expected);
			EXPECT_EQ(std::memcmp(&got[i], &expected, sizeof(T)), 0) << type << " entry \"" << readable[i] << "\"";
		}
	};
	check.operator()<float>("float_array", floats);
	// Many decimals of the writer's form and of other lengths, near float rounding boundaries included.
	std::vector<std::string> generated;
	uint64 state = 0x9E3779B97F4A7C15ull;
	for (int i = 0; i < 20000; ++i)
	{
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		const uint32 bits = static_cast<uint32>(state >> 32);
		float f;
		std::memcpy(&f, &bits, sizeof(f));
		if (!std::isfinite(f) || std::fabs(f) > 1e12f)
			f = static_cast<float>(bits % 100000) / 7.0f;
		char text[64];
		std::snprintf(text, sizeof(text), i % 3 == 0 ? "%.10f" : (i % 3 == 1 ? "%.6f" : "%.17g"), f);
		generated.push_back(text);
	}
	check.operator()<float>("float_array", generated);
	check.operator()<int>("int_array", ints);
}

TEST_F(DmxTest, KeyValues2ScalarNumbersReadAsTheScalarTextDoes)
{
	// Read or refused alike, as the attribute's own text read takes them: a text it refuses fails the line.
	const char* const floats[] = {"1.5", " \t2.25", "+3", "-0.5e1", "7abc", "1e40", "-1e-50", "+-1", ".5", "5.", "-0.0",
		"0x1p3", "nan", "-inf", ".", "1e400", "-3.4028236e38", "", " ", "abc", "-", "0.1000000015", "123456789.25"};
	const char* const ints[] = {"12", " -7", "+5", "4294967297", "99xyz", "-2147483648", "007", "", "-", "+", "x1"};
	auto check = [&]<typename T>(const char* type, const char* text) {
		// The reference: a new attribute of that type given the text by its own text read.
		CDmElement* pReference = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "reference"));
		CDmAttribute* pReferenceAttr = pReference->CreateAttribute("v", g_pDataModel->GetAttributeTypeForName(type));
		CUtlBuffer buf(text, static_cast<int>(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		const bool bReadable = pReferenceAttr->Unserialize(buf);
		const T expected = pReference->GetValue<T>("v");
		g_pDataModel->DestroyElement(pReference->GetHandle());
		CLogCapture capture;
		DmElementHandle_t h;
		const bool ok = ReadText(std::string(HEADER) + "\"DmElement\"\n{\n\"v\" \"" + type + "\" \"" + text + "\"\n}\n", &h);
		ASSERT_EQ(ok, bReadable) << type << " \"" << text << "\"";
		if (!ok)
		{
			EXPECT_TRUE(capture.Has("Error reading attribute \"v\"")) << text << "\n" << capture.m_Text;
			return;
		}
		const T got = g_pDataModel->GetElement(h)->template GetValue<T>("v");
		EXPECT_EQ(std::memcmp(&got, &expected, sizeof(T)), 0) << type << " \"" << text << "\"";
	};
	for (const char* text : floats)
		check.operator()<float>("float", text);
	for (const char* text : ints)
		check.operator()<int>("int", text);
}

TEST_F(DmxTest, KeyValues2ElementIdsReadAsTheIdTextDoes)
{
	// The writer's lower-case form, other cases, braces, and near misses of the form.
	const char* const texts[] = {"0db70198-9ca3-4835-bf7e-826248cb6b9e", "0DB70198-9CA3-4835-BF7E-826248CB6B9F",
		"0dB70198-9cA3-4835-Bf7E-826248cb6bA0", "{0db70198-9ca3-4835-bf7e-826248cb6ba1}",
		"0db70198-9ca3-4835-bf7e-826248cb6bg2", "0db70198-9ca3-4835-bf7e-826248cb6b", "0db70198-9ca3-4835-bf7e-826248cb6ba33",
		"0db70198-9ca34-835-bf7e-826248cb6ba4", "0db70198:9ca3-4835-bf7e-826248cb6ba5", "0db70198-9ca3-4835-bf7e-826248 b6ba6",
		"0db7019--9ca3-4835-bf7e-826248cb6ba7", "0db70198-9ca3-4835-bf7e-826248cb6b\\u0"};
	for (const char* text : texts)
	{
		DmElementId_t expected;
		const bool bValid = UniqueIdFromString(&expected, text);
		CLogCapture capture;
		DmElementHandle_t h;
		// The same text as a reference from a second element to the first, and as the first's id.
		const std::string body = std::string(HEADER) + "\"DmElement\"\n{\n\"id\" \"elementid\" \"" + text +
			"\"\n\"other\" \"DmElement\"\n{\n\"back\" \"element\" \"" + text + "\"\n}\n}\n";
		const bool ok = ReadText(body, &h);
		ASSERT_EQ(ok, bValid) << text;
		if (!ok)
		{
			EXPECT_TRUE(capture.Has("Encountered invalid element ID data!")) << text << "\n" << capture.m_Text;
			continue;
		}
		CDmElement* pRoot = g_pDataModel->GetElement(h);
		ASSERT_NE(pRoot, nullptr);
		EXPECT_TRUE(IsUniqueIdEqual(pRoot->GetId(), expected)) << text;
		CDmElement* pOther = g_pDataModel->GetElement(pRoot->GetValue<DmElementHandle_t>("other"));
		ASSERT_NE(pOther, nullptr) << text;
		EXPECT_EQ(pOther->GetValue<DmElementHandle_t>("back"), h) << text;
	}
}

TEST_F(DmxTest, KeyValues2NumberArrayErrorsNameTheEntry)
{
	struct Case_t
	{
		const char* type;
		const char* entries;
		const char* message;
	};
	const Case_t cases[] = {
		{"float_array", "\"1\", \"abc\"", "Error reading in array attribute \"v\" element 1"},
		{"float_array", "\"\"", "Error reading in array attribute \"v\" element 0"},
		{"int_array", "\"3\", \"4\", \"-\"", "Error reading in array attribute \"v\" element 2"},
		{"int_array", "\"3\", {", "Expecting array attribute value, didn't find it!"},
	};
	for (const Case_t& c : cases)
	{
		CLogCapture capture;
		DmElementHandle_t h;
		const std::string text =
			std::string(HEADER) + "\"DmElement\"\n{\n\"v\" \"" + c.type + "\" [ " + c.entries + " ]\n}\n";
		EXPECT_FALSE(ReadText(text, &h)) << c.entries;
		EXPECT_TRUE(capture.Has(c.message)) << c.entries << "\n" << capture.m_Text;
	}
}

TEST_F(DmxTest, KeyValues2RepeatedArrayAttributeAppends)
{
	// The same array attribute twice in one element: the second list adds to the first, for parsed numbers as for
	// other entries.
	const std::string text = std::string(HEADER) +
		"\"DmElement\"\n{\n"
		"\"f\" \"float_array\" [ \"1\", \"2\" ]\n\"s\" \"string_array\" [ \"a\" ]\n"
		"\"f\" \"float_array\" [ \"3\" ]\n\"s\" \"string_array\" [ \"b\", \"c\" ]\n"
		"\"i\" \"int_array\" [ ]\n\"i\" \"int_array\" [ \"9\" ]\n}\n";
	DmElementHandle_t h;
	ASSERT_TRUE(ReadText(text, &h));
	CDmElement* pRoot = g_pDataModel->GetElement(h);
	const CUtlVector<float>& f = pRoot->FindAttribute("f")->ArrayStorage<float>();
	ASSERT_EQ(f.Count(), 3);
	EXPECT_EQ(f[0], 1.0f);
	EXPECT_EQ(f[1], 2.0f);
	EXPECT_EQ(f[2], 3.0f);
	const CUtlVector<CUtlSymbolLarge>& s = pRoot->FindAttribute("s")->ArrayStorage<CUtlSymbolLarge>();
	ASSERT_EQ(s.Count(), 3);
	EXPECT_STREQ(s[2].String(), "c");
	const CUtlVector<int>& i = pRoot->FindAttribute("i")->ArrayStorage<int>();
	ASSERT_EQ(i.Count(), 1);
	EXPECT_EQ(i[0], 9);
}

TEST_F(DmxTest, KeyValues2EscapesAndLineNumbers)
{
	// Escaped and multi-line strings, and the line an error names counted across them and comments.
	const std::string text = std::string(HEADER) +
		"\"DmElement\"\n{\n"
		"\"a\" \"string\" \"tab\\there \\\"q\\\" back\\\\slash \\x\"\n"
		"\"b\" \"string\" \"two\nlines\"\n"
		"// comment \"not a token\"\n"
		"\"c\" \"string\" \"plain\"\n}\n";
	DmElementHandle_t h;
	ASSERT_TRUE(ReadText(text, &h));
	CDmElement* pRoot = g_pDataModel->GetElement(h);
	EXPECT_STREQ(pRoot->FindAttribute("a")->GetStringValue(), "tab\there \"q\" back\\slash \\x");
	EXPECT_STREQ(pRoot->FindAttribute("b")->GetStringValue(), "two\nlines");
	EXPECT_STREQ(pRoot->FindAttribute("c")->GetStringValue(), "plain");

	CLogCapture capture;
	const std::string damaged = std::string(HEADER) +
		"\"DmElement\"\n{\n\"b\" \"string\" \"two\nlines\"\n// note\n\"x\" \"int\" \"1\"\n\"y\" \"int\" [\n}\n";
	EXPECT_FALSE(ReadText(damaged, &h));
	// The header is line 1; the bad value sits on line 8.
	EXPECT_TRUE(capture.Has("(8) : Expecting quoted attribute value")) << capture.m_Text;

	// A number list with a comment in it, and the lines counted through it.
	CLogCapture listCapture;
	const std::string list = std::string(HEADER) +
		"\"DmElement\"\n{\n\"f\" \"float_array\"\n[\n\"1\",\n// c\n\"2\" ,\n \"3\"\n]\n\"y\" \"int\" [\n}\n";
	EXPECT_FALSE(ReadText(list, &h));
	EXPECT_TRUE(listCapture.Has("(11) : Expecting quoted attribute value")) << listCapture.m_Text;
	const std::string good = list.substr(0, list.find("\"y\"")) + "}\n";
	ASSERT_TRUE(ReadText(good, &h));
	const CUtlVector<float>& f = g_pDataModel->GetElement(h)->FindAttribute("f")->ArrayStorage<float>();
	ASSERT_EQ(f.Count(), 3);
	EXPECT_EQ(f[2], 3.0f);
}

TEST_F(DmxTest, KeyValues2ForceCopyRefersToTheCopiesMadeByThatRead)
{
	// Every element of a forced copy gets a fresh id; references by file id lead to the elements of the same read.
	const std::string text = std::string(HEADER) +
		"\"DmElement\"\n{\n\"id\" \"elementid\" \"00000000-0000-0000-0000-00000000000a\"\n"
		"\"name\" \"string\" \"a\"\n"
		"\"next\" \"element\" \"00000000-0000-0000-0000-00000000000b\"\n}\n"
		"\"DmElement\"\n{\n\"id\" \"elementid\" \"00000000-0000-0000-0000-00000000000b\"\n"
		"\"name\" \"string\" \"b\"\n"
		"\"back\" \"element_array\" [ \"element\" \"00000000-0000-0000-0000-00000000000a\", "
		"\"element\" \"00000000-0000-0000-0000-00000000000c\" ]\n}\n";
	DmElementId_t fileIdA;
	ASSERT_TRUE(UniqueIdFromString(&fileIdA, "00000000-0000-0000-0000-00000000000a"));
	DmElementHandle_t first = DMELEMENT_HANDLE_INVALID;
	for (int round = 0; round < 2; ++round)
	{
		DmElementHandle_t h;
		ASSERT_TRUE(ReadText(text, &h, CR_FORCE_COPY)) << round;
		CDmElement* pA = g_pDataModel->GetElement(h);
		ASSERT_NE(pA, nullptr);
		EXPECT_STREQ(pA->GetName(), "a");
		EXPECT_FALSE(IsUniqueIdEqual(pA->GetId(), fileIdA));
		CDmElement* pB = pA->FindAttribute("next")->GetValueElement();
		ASSERT_NE(pB, nullptr);
		EXPECT_STREQ(pB->GetName(), "b");
		const CUtlVector<DmElementHandle_t>& back = pB->FindAttribute("back")->ArrayStorage<DmElementHandle_t>();
		ASSERT_EQ(back.Count(), 2);
		EXPECT_EQ(back[0], pA->GetHandle());
		// An id no element of the file has stays a reference to that id, with no element behind it.
		EXPECT_NE(back[1], DMELEMENT_HANDLE_INVALID);
		EXPECT_EQ(g_pDataModel->GetElement(back[1]), nullptr);
		if (round == 0)
			first = h;
		else
			EXPECT_NE(h, first);
	}
}

TEST_F(DmxTest, KeyValues2ReplacingReadKeepsTheFirstOfAnIdTheFileRepeats)
{
	// A nested element repeating the id of the element being read around it: the replacing read deleted the outer
	// element in mid-read and then wrote into its freed array. The file's first element keeps the id.
	const std::string text = std::string(HEADER) +
		"\"DmElement\"\n{\n\"id\" \"elementid\" \"00000000-0000-0000-0000-000000000005\"\n"
		"\"name\" \"string\" \"outer\"\n"
		"\"list\" \"element_array\" [ \"DmElement\" { \"v\" \"int\" \"1\" }, \"DmElement\" { \"v\" \"int\" \"2\" } ]\n"
		"\"inner\" \"DmElement\"\n{\n\"id\" \"elementid\" \"00000000-0000-0000-0000-000000000005\"\n"
		"\"name\" \"string\" \"repeat\"\n}\n}\n";
	DmElementHandle_t h;
	ASSERT_TRUE(ReadText(text, &h, CR_DELETE_OLD));
	CDmElement* pRoot = g_pDataModel->GetElement(h);
	ASSERT_NE(pRoot, nullptr);
	EXPECT_STREQ(pRoot->GetName(), "outer");
	const CUtlVector<DmElementHandle_t>& list = pRoot->FindAttribute("list")->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(list.Count(), 2);
	ASSERT_NE(g_pDataModel->GetElement(list[1]), nullptr);
	EXPECT_EQ(g_pDataModel->GetElement(list[1])->GetValue<int>("v"), 2);

	// Read again with the same mode: the elements of the first read are old ones now and are replaced.
	DmElementHandle_t h2;
	ASSERT_TRUE(ReadText(text, &h2, CR_DELETE_OLD));
	CDmElement* pSecond = g_pDataModel->GetElement(h2);
	ASSERT_NE(pSecond, nullptr);
	EXPECT_STREQ(pSecond->GetName(), "outer");
	EXPECT_EQ(pSecond->FindAttribute("list")->ArrayStorage<DmElementHandle_t>().Count(), 2);
}

TEST_F(DmxTest, KeyValues2EmptyArraysSurviveAReadAndAWrite)
{
	// An empty list in a file is part of the file: read and written again, every kind of list keeps its line.
	const char* const kTypes[] = {"int_array", "float_array", "string_array", "element_array", "vector3_array",
								  "bool_array", "color_array", "time_array"};
	for (const char* type : kTypes)
	{
		const std::string text = std::string(HEADER) + "\"DmElement\"\n{\n\"empty\" \"" + type + "\" [ ]\n}\n";
		DmElementHandle_t h;
		ASSERT_TRUE(ReadText(text, &h)) << type;
		CDmAttribute* pAttr = g_pDataModel->GetElement(h)->FindAttribute("empty");
		ASSERT_NE(pAttr, nullptr) << type;
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "keyvalues2", "dmx", h)) << type;
		EXPECT_NE(Bytes(buf).find(std::string("\"empty\" \"") + type + "\""), std::string::npos) << type;
		CUtlBuffer bin;
		ASSERT_TRUE(g_pDmxFileIO->Serialize(bin, "binary", "dmx", h)) << type;
		bin.SeekGet(CUtlBuffer::SEEK_HEAD, 0);
		DmElementHandle_t back;
		ASSERT_TRUE(g_pDmxFileIO->Unserialize(bin, nullptr, "dmx", nullptr, nullptr, CR_FORCE_COPY, &back, 0)) << type;
		EXPECT_NE(g_pDataModel->GetElement(back)->FindAttribute("empty"), nullptr) << type;
	}
}

TEST_F(DmxTest, KeyValues2IdLineAfterReferencesKeepsThemWhenTheElementTakesAReservedHandle)
{
	// An earlier reference to an id no element had reserved a handle for it. An element of this file takes that
	// id on a line below its own references: the element moves into the reserved handle, and the references it
	// had read by then still belong to it.
	DmElementId_t outerId;
	ASSERT_TRUE(UniqueIdFromString(&outerId, "00000000-0000-0000-0000-0000000000a1"));
	const DmElementHandle_t hReserved = g_pDataModel->FindOrCreateElementHandle(outerId);
	ASSERT_NE(hReserved, DMELEMENT_HANDLE_INVALID);
	ASSERT_EQ(g_pDataModel->GetElement(hReserved), nullptr);

	const std::string text = std::string(HEADER) +
		"\"DmElement\"\n{\n"
		"\"name\" \"string\" \"outer\"\n"
		"\"ref\" \"element\" \"00000000-0000-0000-0000-0000000000b2\"\n"
		"\"byid\" \"element_array\" [ \"element\" \"00000000-0000-0000-0000-0000000000b2\", \"element\" \"\" ]\n"
		"\"inline\" \"element_array\" [ \"DmElement\" { \"v\" \"int\" \"7\" } ]\n"
		"\"id\" \"elementid\" \"00000000-0000-0000-0000-0000000000a1\"\n"
		"}\n"
		"\"DmElement\"\n{\n\"id\" \"elementid\" \"00000000-0000-0000-0000-0000000000b2\"\n"
		"\"name\" \"string\" \"target\"\n}\n";
	for (DmIdConflictMode_t mode : {CR_DELETE_NEW, CR_DELETE_OLD, CR_COPY_NEW})
	{
		SCOPED_TRACE(mode);
		DmElementHandle_t h;
		ASSERT_TRUE(ReadText(text, &h, mode));
		ASSERT_EQ(h, hReserved);
		CDmElement* pOuter = g_pDataModel->GetElement(h);
		ASSERT_NE(pOuter, nullptr);
		EXPECT_STREQ(pOuter->GetName(), "outer");
		const CDmElement* pTarget = pOuter->FindAttribute("ref")->GetValueElement();
		ASSERT_NE(pTarget, nullptr);
		EXPECT_STREQ(pTarget->GetName(), "target");
		const CUtlVector<DmElementHandle_t>& byId = pOuter->FindAttribute("byid")->ArrayStorage<DmElementHandle_t>();
		ASSERT_EQ(byId.Count(), 2);
		EXPECT_EQ(byId[0], pTarget->GetHandle());
		EXPECT_EQ(byId[1], DMELEMENT_HANDLE_INVALID);
		const CUtlVector<DmElementHandle_t>& kids = pOuter->FindAttribute("inline")->ArrayStorage<DmElementHandle_t>();
		ASSERT_EQ(kids.Count(), 1);
		ASSERT_NE(g_pDataModel->GetElement(kids[0]), nullptr);
		EXPECT_EQ(g_pDataModel->GetElement(kids[0])->GetValue<int>("v"), 7);
		// Free the id again for the next mode: the next read must find the handle reserved once more.
		g_pDataModel->DeleteElement(pTarget->GetHandle(), 0);
		g_pDataModel->DeleteElement(kids[0], 0);
		g_pDataModel->DeleteElement(h, 1);
		ASSERT_EQ(g_pDataModel->FindOrCreateElementHandle(outerId), hReserved);
	}

	// A replacing read moves the element into the handle of the element in memory that it replaces, with the same
	// effect on the references it read above its id line.
	const DmElementHandle_t hOld = g_pDataModel->CreateElement("DmElement", "old", DMFILEID_INVALID, &outerId);
	ASSERT_EQ(hOld, hReserved);
	DmElementHandle_t h;
	ASSERT_TRUE(ReadText(text, &h, CR_DELETE_OLD));
	ASSERT_EQ(h, hOld);
	CDmElement* pOuter = g_pDataModel->GetElement(h);
	ASSERT_NE(pOuter, nullptr);
	EXPECT_STREQ(pOuter->GetName(), "outer");
	const CDmElement* pTarget = pOuter->FindAttribute("ref")->GetValueElement();
	ASSERT_NE(pTarget, nullptr);
	EXPECT_STREQ(pTarget->GetName(), "target");
	EXPECT_EQ(pOuter->FindAttribute("byid")->ArrayStorage<DmElementHandle_t>().Count(), 2);
	EXPECT_EQ(pOuter->FindAttribute("inline")->ArrayStorage<DmElementHandle_t>().Count(), 1);
}

TEST_F(DmxTest, KeyValues2IdConflictModesDecideWhichElementReferencesReach)
{
	// An element in memory carries the id that an inline element of the file also gives; the file refers to that
	// id by an element attribute and by a list entry, and lists the inline element by read index. A holder in
	// memory refers to the element in memory.
	const std::string text = std::string(HEADER) +
		"\"DmElement\"\n{\n\"name\" \"string\" \"root\"\n"
		"\"byid\" \"element\" \"00000000-0000-0000-0000-0000000000c1\"\n"
		"\"list\" \"element_array\" [ \"element\" \"00000000-0000-0000-0000-0000000000c1\",\n"
		"\"DmElement\" { \"id\" \"elementid\" \"00000000-0000-0000-0000-0000000000c1\" \"name\" \"string\" \"read\"\n"
		"\"mine\" \"element\" \"00000000-0000-0000-0000-0000000000c2\" } ]\n}\n"
		"\"DmElement\"\n{\n\"id\" \"elementid\" \"00000000-0000-0000-0000-0000000000c2\"\n\"name\" \"string\" \"y\"\n}\n";
	DmElementId_t fileId;
	ASSERT_TRUE(UniqueIdFromString(&fileId, "00000000-0000-0000-0000-0000000000c1"));
	struct Case_t
	{
		DmIdConflictMode_t mode;
		const char* reached;     // the name of the element every reference of the file to the id reaches
		const char* carrier;     // the name of the element that carries the id afterwards, in the old handle
		const char* holderSees;  // the name of what the holder in memory refers to afterwards
	};
	const Case_t cases[] = {
		{CR_DELETE_NEW, "old", "old", "old"},
		{CR_DELETE_OLD, "read", "read", "read"},
		{CR_COPY_NEW, "read", "old", "old"},
		{CR_FORCE_COPY, "read", "old", "old"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.mode);
		const DmElementHandle_t hOld = g_pDataModel->CreateElement("DmElement", "old", DMFILEID_INVALID, &fileId);
		ASSERT_NE(g_pDataModel->GetElement(hOld), nullptr);
		CDmElement* pHolder = NewElement("DmElement", "holder");
		pHolder->SetValue<DmElementHandle_t>("ref", hOld);

		DmElementHandle_t h;
		ASSERT_TRUE(ReadText(text, &h, c.mode));
		CDmElement* pRoot = g_pDataModel->GetElement(h);
		ASSERT_NE(pRoot, nullptr);
		const CDmElement* pById = pRoot->FindAttribute("byid")->GetValueElement();
		ASSERT_NE(pById, nullptr);
		EXPECT_STREQ(pById->GetName(), c.reached);
		const CUtlVector<DmElementHandle_t>& list = pRoot->FindAttribute("list")->ArrayStorage<DmElementHandle_t>();
		ASSERT_EQ(list.Count(), 2);
		for (int i = 0; i < 2; ++i)
		{
			ASSERT_NE(g_pDataModel->GetElement(list[i]), nullptr) << i;
			EXPECT_EQ(list[i], pById->GetHandle()) << i;
		}
		const CDmElement* pCarrier = g_pDataModel->GetElement(g_pDataModel->FindElementHandle(fileId));
		ASSERT_NE(pCarrier, nullptr);
		EXPECT_STREQ(pCarrier->GetName(), c.carrier);
		EXPECT_EQ(pCarrier->GetHandle(), hOld);
		const CDmElement* pHeld = pHolder->FindAttribute("ref")->GetValueElement();
		ASSERT_NE(pHeld, nullptr);
		EXPECT_STREQ(pHeld->GetName(), c.holderSees);
		// The element that reaches the references is the one whose own reference was read, except under the mode
		// that keeps the element in memory: the one thrown away recorded none.
		const CDmAttribute* pMine = pById->FindAttribute("mine");
		if (c.mode == CR_DELETE_NEW)
			EXPECT_EQ(pMine, nullptr);
		else
		{
			ASSERT_NE(pMine, nullptr);
			ASSERT_NE(pMine->GetValueElement(), nullptr);
			EXPECT_STREQ(pMine->GetValueElement()->GetName(), "y");
		}
		// Clear the id for the next mode.
		for (DmElementHandle_t hAll = g_pDataModel->FirstAllocatedElement(); hAll != DMELEMENT_HANDLE_INVALID;)
		{
			const DmElementHandle_t hNext = g_pDataModel->NextAllocatedElement(hAll);
			if (g_pDataModel->GetElement(hAll))
				g_pDataModel->DeleteElement(hAll, 0);
			hAll = hNext;
		}
	}
}

namespace
{
bool ReadTextFlags(const std::string& text, DmElementHandle_t* pRoot, int flags)
{
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	*pRoot = DMELEMENT_HANDLE_INVALID;
	return g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_COPY_NEW, pRoot, flags);
}
} // namespace

TEST_F(DmxTest, KeyValues2PrefixElementHangsOffTheRootOrIsReadAlone)
{
	const std::string prefix = "\"$prefix_element$\"\n{\n\"note\" \"string\" \"p\"\n\"n\" \"int\" \"7\"\n}\n";
	const std::string body = "\"DmElement\"\n{\n\"name\" \"string\" \"root\"\n}\n"
							 "\"DmElement\"\n{\n\"name\" \"string\" \"second\"\n}\n";

	// Read whole: the first element that is not the prefix is the root, and refers to the prefix.
	DmElementHandle_t h;
	ASSERT_TRUE(ReadTextFlags(std::string(HEADER) + prefix + body, &h, 0));
	CDmElement* pRoot = g_pDataModel->GetElement(h);
	ASSERT_NE(pRoot, nullptr);
	EXPECT_STREQ(pRoot->GetName(), "root");
	const CDmAttribute* pLink = pRoot->FindAttribute("$prefix_attribute$");
	ASSERT_NE(pLink, nullptr);
	ASSERT_EQ(pLink->GetType(), AT_ELEMENT);
	const CDmElement* pPrefix = pLink->GetValueElement();
	ASSERT_NE(pPrefix, nullptr);
	EXPECT_EQ(pPrefix->GetValue<int>("n"), 7);

	// The prefix alone: what follows it is not read, damaged or not.
	ASSERT_TRUE(ReadTextFlags(std::string(HEADER) + prefix + "not a block at all {", &h,
		DMX_READ_PREFIX_ONLY | DMX_READ_AS_IS));
	pPrefix = g_pDataModel->GetElement(h);
	ASSERT_NE(pPrefix, nullptr);
	EXPECT_EQ(pPrefix->GetValue<int>("n"), 7);
	EXPECT_STREQ(pPrefix->FindAttribute("note")->GetStringValue(), "p");

	// Asked for the prefix of a file without one: the whole file is read, and there is no result.
	const int before = g_pDataModel->GetElementsCreatedCount();
	ASSERT_TRUE(ReadTextFlags(std::string(HEADER) + body, &h, DMX_READ_PREFIX_ONLY | DMX_READ_AS_IS));
	EXPECT_EQ(h, DMELEMENT_HANDLE_INVALID);
	EXPECT_EQ(g_pDataModel->GetElementsCreatedCount(), before + 2);

	// A root that already holds a value of another type under the prefix's attribute name keeps it.
	ASSERT_TRUE(ReadTextFlags(std::string(HEADER) + prefix +
			"\"DmElement\"\n{\n\"$prefix_attribute$\" \"int\" \"3\"\n}\n", &h, 0));
	pRoot = g_pDataModel->GetElement(h);
	ASSERT_NE(pRoot, nullptr);
	EXPECT_EQ(pRoot->FindAttribute("$prefix_attribute$")->GetType(), AT_INT);
	EXPECT_EQ(pRoot->GetValue<int>("$prefix_attribute$"), 3);
}

TEST_F(DmxTest, KeyValues2PrefixElementRefusals)
{
	struct Case_t
	{
		const char* header;
		const char* body;
		const char* message;
	};
	const char* const v2 = "<!-- dmx encoding keyvalues2 2 format dmx 22 -->\n";
	const Case_t cases[] = {
		{v2, "\"$prefix_element$\" { }\n\"DmElement\" { }\n",
			"Cannot unserialize a prefix element here (type \"$prefix_element$\")"},
		{HEADER, "\"$prefix_element$\" { \"e\" \"element\" \"\" }\n",
			"Encountered an element attribute 'e' while reading the prefix element"},
		{HEADER, "\"$prefix_element$\" { \"e\" \"DmElement\" { } }\n",
			"Encountered an element attribute 'e' while reading the prefix element"},
		{HEADER, "\"$prefix_element$\" { \"l\" \"element_array\" [ ] }\n",
			"Encountered an element array attribute 'l' while reading the prefix element"},
	};
	for (const Case_t& c : cases)
	{
		CLogCapture capture;
		DmElementHandle_t h;
		EXPECT_FALSE(ReadTextFlags(std::string(c.header) + c.body, &h, 0)) << c.body;
		EXPECT_TRUE(capture.Has(c.message)) << c.body << "\n" << capture.m_Text;
	}
	// Version 3 already allows it.
	DmElementHandle_t h;
	EXPECT_TRUE(ReadTextFlags("<!-- dmx encoding keyvalues2 3 format dmx 22 -->\n\"$prefix_element$\" { }\n"
							  "\"DmElement\" { }\n", &h, 0));
	EXPECT_NE(g_pDataModel->GetElement(h), nullptr);
}

TEST_F(DmxTest, KeyValues2ReferenceToAnIdNoElementHasIsFilledByALaterRead)
{
	// The first file refers to an id that none of its elements gives; the second file gives it. The references of
	// the first file, by element attribute and by list entry, reach the element of the second once it is read.
	const std::string first = std::string(HEADER) +
		"\"DmElement\"\n{\n\"name\" \"string\" \"first\"\n"
		"\"ref\" \"element\" \"00000000-0000-0000-0000-0000000000d7\"\n"
		"\"list\" \"element_array\" [ \"element\" \"00000000-0000-0000-0000-0000000000d7\" ]\n}\n";
	const std::string second = std::string(HEADER) +
		"\"DmElement\"\n{\n\"id\" \"elementid\" \"00000000-0000-0000-0000-0000000000d7\"\n"
		"\"name\" \"string\" \"second\"\n}\n";
	DmElementHandle_t hFirst, hSecond;
	ASSERT_TRUE(ReadText(first, &hFirst));
	CDmElement* pFirst = g_pDataModel->GetElement(hFirst);
	ASSERT_NE(pFirst, nullptr);
	const DmElementHandle_t hRef = *static_cast<const DmElementHandle_t*>(pFirst->FindAttribute("ref")->GetValueStorage());
	EXPECT_NE(hRef, DMELEMENT_HANDLE_INVALID);
	EXPECT_EQ(g_pDataModel->GetElement(hRef), nullptr);
	EXPECT_EQ(pFirst->FindAttribute("list")->ArrayStorage<DmElementHandle_t>()[0], hRef);

	ASSERT_TRUE(ReadText(second, &hSecond));
	EXPECT_EQ(hSecond, hRef);
	const CDmElement* pSecond = pFirst->FindAttribute("ref")->GetValueElement();
	ASSERT_NE(pSecond, nullptr);
	EXPECT_STREQ(pSecond->GetName(), "second");
	EXPECT_EQ(g_pDataModel->GetElement(pFirst->FindAttribute("list")->ArrayStorage<DmElementHandle_t>()[0]), pSecond);
}

// Names are written between quotes and read back with the quoted-string escapes undone: a backslash or a double quote
// in an attribute name must come back as it was, in every mode.
TEST_F(DmxTest, KeyValues2NamesWithBackslashesAndQuotesRoundTrip)
{
	const char* const names[] = {"back\\slash", "quo\"te", "tab\\t", "end\\"};
	for (const char* encoding : {"keyvalues2", "keyvalues2_flat", "keyvalues2_noids"})
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		CDmElement* pKid = NewElement("DmElement", "kid");
		for (const char* name : names)
			pRoot->SetValue<int>(name, 7);
		pRoot->SetValue<DmElementHandle_t>("child\\\"", pKid->GetHandle());
		CDmArrayRef<DmElementHandle_t> list(pRoot, "list\\n", true);
		list.AddToTail(pKid->GetHandle());
		const std::string text = SaveDmxBytes(pRoot, encoding);
		DmElementHandle_t h;
		CLogCapture quiet;
		ASSERT_TRUE(ReadText(text, &h, CR_FORCE_COPY)) << encoding << "\n" << text;
		CDmElement* pRead = g_pDataModel->GetElement(h);
		ASSERT_NE(pRead, nullptr);
		for (const char* name : names)
			EXPECT_EQ(pRead->GetValue<int>(name), 7) << encoding << " " << name << "\n" << text;
		const CDmAttribute* pChild = pRead->FindAttribute("child\\\"");
		ASSERT_NE(pChild, nullptr) << encoding << "\n" << text;
		ASSERT_NE(pChild->GetValueElement(), nullptr) << encoding;
		EXPECT_STREQ(pChild->GetValueElement()->GetName(), "kid");
		const CDmAttribute* pList = pRead->FindAttribute("list\\n");
		ASSERT_NE(pList, nullptr) << encoding << "\n" << text;
		EXPECT_EQ(pList->GetArrayCount(), 1) << encoding;
	}
}
