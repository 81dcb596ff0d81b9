/*
 * Feeds DMX text from memory to UnserializeTextDMX and checks the element tree or the error report
 * that comes back. ReadText wraps each string in a read-only buffer without any header line, so
 * parsing starts directly at the first element. Successful reads are checked by walking from the
 * root through typed attribute pointers. Failed reads are checked through the captured log and a
 * null root. Several tests read twice into one CDmxLoadResult, which also shows that a new read
 * replaces what the last one left.
 */
#include "dmxloadertestutil.h"

#include <dmxloader/dmxtextreader.h>

#include <thread>

namespace
{
bool ReadText(const std::string& text, CDmxLoadResult& result, bool prefixOnly = false, const char* name = "t.dmx")
{
	// The buffer reads the string's own bytes, so the text has to stay alive during the call. The
	// length is passed explicitly, so a text that breaks off early ends exactly there.
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	return UnserializeTextDMX(name, buf, result, prefixOnly);
}
// Only the last byte differs from zero, so a parsed id can be checked through m_Value[15] alone.
const char* const ID1 = "00000000-0000-0000-0000-000000000001";
} // namespace

TEST(DmxTextReader, PrefixRootAndPrefixOnly)
{
	// Three top-level elements: the prefix is kept apart, the first ordinary one becomes the root,
	// and "later" must not take its place.
	const std::string text = "\"$prefix_element$\" { \"a\" \"int\" \"1\" }\n"
							 "\"DmElement\" { \"name\" \"string\" \"root\" }\n"
							 "\"DmElement\" { \"name\" \"string\" \"later\" }\n";
	CDmxLoadResult result;
	ASSERT_TRUE(ReadText(text, result));
	ASSERT_NE(result.GetPrefixElement(), nullptr);
	EXPECT_EQ(*result.GetPrefixElement()->GetAttribute("a")->GetValuePtr<int>(), 1);
	EXPECT_STREQ(StringOf(result.GetRoot(), "name"), "root");
	// The same result still held a root from the read above, so the null root below shows both
	// that reading stopped after the prefix and that the old tree was dropped.
	ASSERT_TRUE(ReadText(text, result, true));
	EXPECT_NE(result.GetPrefixElement(), nullptr);
	EXPECT_EQ(result.GetRoot(), nullptr);
	// A text with nothing but a prefix is a success even when the caller did not ask for the
	// prefix only, so callers cannot take true to mean that there is a root.
	ASSERT_TRUE(ReadText("\"$prefix_element$\" { }", result));
	EXPECT_NE(result.GetPrefixElement(), nullptr);
	EXPECT_EQ(result.GetRoot(), nullptr);
}

TEST(DmxTextReader, ReferencesValuesAndArrays)
{
	// Covers the three outcomes of an element reference: an id that is defined, an id that no
	// element has, and an empty id. ID1 is the root's own id, so "self" and the first entry of
	// "kids" point back to an element that is still being read.
	const std::string text = std::string("\"DmElement\" {\n") +
		"  \"ID\" \"ElementId\" \"" + ID1 + "\"\n" + // type words and "id" in any case
		"  \"self\" \"element\" \"" + ID1 + "\"\n" +
		"  \"gone\" \"element\" \"00000000-0000-0000-0000-0000000000ff\"\n" +
		"  \"none\" \"element\" \"\"\n" +
		"  \"n\" \"INT\" \"-3\"\n" +
		"  \"f\" \"float\" \"0.25\"\n" +
		"  \"s\" \"string\" \"a \\\"q\\\" \\\\ b\"\n" +
		"  \"v\" \"vector3\" \"1 2 3\"\n" +
		"  \"ints\" \"int_array\" [ \"4\", \"5\" ]\n" +
		"  \"words\" \"string_array\" [ \"x\", \"y z\" ]\n" +
		"  \"empty\" \"int_array\" [ ]\n" +
		"  \"kids\" \"element_array\" [ \"element\" \"" + ID1 + "\", \"element\" " +
		"\"00000000-0000-0000-0000-0000000000ff\", \"Kid\" { \"k\" \"bool\" \"1\" } ]\n" +
		"  \"nokids\" \"element_array\" [ ]\n" +
		"  \"inline\" \"Thing\" { \"t\" \"uint8\" \"200\" }\n" +
		"}\n";
	CDmxLoadResult result;
	ASSERT_TRUE(ReadText(text, result));
	const CDmxElement* pRoot = result.GetRoot();
	ASSERT_NE(pRoot, nullptr);
	EXPECT_EQ(pRoot->GetId().m_Value[15], 1);
	// The id line sets the element's id and is not stored as an attribute.
	EXPECT_FALSE(pRoot->HasAttribute("ID"));
	EXPECT_EQ(ElementOf(pRoot, "self"), pRoot);
	ASSERT_TRUE(pRoot->HasAttribute("gone"));
	EXPECT_EQ(pRoot->GetAttribute("gone")->GetType(), AT_ELEMENT);
	// An unknown id is no error: the attribute keeps the element type and holds null.
	EXPECT_EQ(ElementOf(pRoot, "gone"), nullptr);
	EXPECT_TRUE(pRoot->HasAttribute("none"));
	// With an empty id the attribute exists but never gets a value or a type, unlike "gone" above.
	// Code that reads it has to allow for both forms.
	EXPECT_EQ(pRoot->GetAttribute("none")->GetType(), AT_UNKNOWN);
	EXPECT_EQ(*pRoot->GetAttribute("n")->GetValuePtr<int>(), -3);
	EXPECT_EQ(*pRoot->GetAttribute("f")->GetValuePtr<float>(), 0.25f);
	EXPECT_STREQ(StringOf(pRoot, "s"), "a \"q\" \\ b");
	const Vec3D<float>* pV = pRoot->GetAttribute("v")->GetValuePtr<Vec3D<float>>();
	ASSERT_NE(pV, nullptr);
	EXPECT_EQ(pV->x, 1.0f);
	EXPECT_EQ(pV->z, 3.0f);
	const CUtlVector<int>* pInts = pRoot->GetAttribute("ints")->GetArrayPtr<int>();
	ASSERT_NE(pInts, nullptr);
	ASSERT_EQ(pInts->Count(), 2);
	EXPECT_EQ((*pInts)[1], 5);
	const CUtlVector<CUtlString>* pWords = pRoot->GetAttribute("words")->GetArrayPtr<CUtlString>();
	ASSERT_NE(pWords, nullptr);
	ASSERT_EQ(pWords->Count(), 2);
	EXPECT_STREQ((*pWords)[1].Get(), "y z");
	// An empty array of plain values also leaves the attribute untyped, whereas the empty element
	// array "nokids" below gets a real array with a count of 0.
	EXPECT_EQ(pRoot->GetAttribute("empty")->GetType(), AT_UNKNOWN);
	const CUtlVector<CDmxElement*>* pKids = pRoot->GetAttribute("kids")->GetArrayPtr<CDmxElement*>();
	ASSERT_NE(pKids, nullptr);
	ASSERT_EQ(pKids->Count(), 3);
	EXPECT_EQ((*pKids)[0], pRoot);
	// The entry with the unknown id stays in the array as null, so the entries after it keep their
	// index.
	EXPECT_EQ((*pKids)[1], nullptr);
	ASSERT_NE((*pKids)[2], nullptr);
	EXPECT_STREQ((*pKids)[2]->GetTypeString(), "Kid");
	EXPECT_TRUE(*(*pKids)[2]->GetAttribute("k")->GetValuePtr<bool>());
	ASSERT_NE(pRoot->GetAttribute("nokids")->GetArrayPtr<CDmxElement*>(), nullptr);
	EXPECT_EQ(pRoot->GetAttribute("nokids")->GetArrayPtr<CDmxElement*>()->Count(), 0);
	const CDmxElement* pInline = ElementOf(pRoot, "inline");
	ASSERT_NE(pInline, nullptr);
	EXPECT_STREQ(pInline->GetTypeString(), "Thing");
	// 200 is above 127, so a value read as a signed byte would not match.
	EXPECT_EQ(*pInline->GetAttribute("t")->GetValuePtr<uint8>(), 200);
}

TEST(DmxTextReader, SyntaxErrorsFailWithTheirMessage)
{
	struct Case_t
	{
		const char* m_pText;
		const char* m_pMessage; // null: fails without a message of its own
	};
	// Each text breaks one rule of the grammar. A trailing comma is refused, and array positions
	// in messages count from zero, so the bad "x" after "1" is element 1. A repeated attribute has
	// two messages, one for a plain value and one for an inline element. A stray "@" fails
	// silently at the top level but is reported as a missing '}' inside a nested element.
	const Case_t cases[] = {
		{"{", "Expecting element type name, didn't find it!"},
		{"\"E\" \"x\"", "Expecting '{', didn't find it!"},
		{"\"E\" {", "Expecting '}', didn't find it!"},
		{"\"E\" { \"a\" \"int\" \"1\"", "Expecting '}', didn't find it!"},
		{"\"E\" { [", "Expecting attribute name, didn't find it!"},
		{"\"E\" { \"a\" [", "Expecting attribute type for attribute a, didn't find it!"},
		{"\"E\" { \"a\" \"int\" [", "Expecting quoted attribute value for attribute \"a\", didn't find one!"},
		{"\"E\" { \"a\" \"int\" \"1\" \"a\" \"float\" \"2\" }",
			"Encountered duplicate attribute definition for attribute \"a\"!"},
		{"\"E\" { \"a\" \"int\" \"1\" \"a\" \"Kid\" { } }", "Attribute \"a\" was defined more than once."},
		{"\"E\" { \"a\" \"element\" \"zz\" }", "Invalid format for element ID encountered for attribute \"a\""},
		{"\"E\" { \"id\" \"elementid\" [ }", "Expecting quoted value for element ID, didn't find one!"},
		{"\"E\" { \"id\" \"elementid\" \"1\" }", "Encountered invalid element ID data!"},
		{"\"E\" { \"a\" \"int_array\" \"1\" }", "Expecting '[', didn't find it!"},
		{"\"E\" { \"a\" \"int_array\" [ \"1\" \"2\" ] }", "Expecting ',', didn't find it!"},
		{"\"E\" { \"a\" \"int_array\" [ \"1\", ] }", "Expecting array attribute value, didn't find it!"},
		{"\"E\" { \"a\" \"int_array\" [ \"1\"", "Expecting ']', didn't find it!"},
		{"\"E\" { \"a\" \"element_array\" [ \"element\" \"" "00000000-0000-0000-0000-000000000001\", ] }",
			"Expecting element type, didn't find it!"},
		{"\"E\" { \"a\" \"element_array\" [ \"element\" [ ] }", "Expecting element reference, didn't find it!"},
		{"\"E\" { \"a\" \"element_array\" [ \"element\" \"x\" ] }", "Encountered invalid element ID data!"},
		{"\"E\" { \"a\" \"int_array\" [ \"1\", \"x\" ] }", "Error reading in array attribute \"a\" element 1"},
		{"\"E\" { \"a\" \"element_array\" \"element\" }", "Expecting '[', didn't find it!"},
		{"\"E\" { \"a\" \"element_array\" [ \"Kid\" { } \"Kid\" { } ] }", "Expecting ',', didn't find it!"},
		{"\"E\" { \"a\" \"element_array\" [ \"Kid\" { }", "Expecting ']', didn't find it!"},
		{"\"E\" { \"a\" \"matrix\" \"1 2\" }", "Error reading attribute \"a\""},
		{"\"E\" { \"a\" \"string\" \"open", "Unexpected EOF in quoted string"},
		{"\"E\" { \"other\" \"elementid\" \"" "00000000-0000-0000-0000-000000000001\" }", nullptr},
		{"\"E\" { \"a\" \"Kid\" { @ } }", "Expecting '}', didn't find it!"},
		{"@", nullptr},
	};
	for (const Case_t& c : cases)
	{
		CLogCapture capture;
		CDmxLoadResult result;
		EXPECT_FALSE(ReadText(c.m_pText, result)) << c.m_pText;
		// A failed read must not leave a half-built tree behind for the caller.
		EXPECT_EQ(result.GetRoot(), nullptr);
		if (c.m_pMessage)
			EXPECT_TRUE(capture.Has(c.m_pMessage)) << c.m_pText << "\n" << capture.m_Text;
		else
			EXPECT_EQ(capture.m_Text, "") << c.m_pText;
	}
}

TEST(DmxTextReader, ErrorReportNamesFileLineAndOpenElements)
{
	// The error comes on line 4 with A and B open after C (read earlier, deeper) was closed.
	const std::string text = "\"A\" {\n \"b\" \"B\" {\n  \"c\" \"C\" { \"d\" \"D\" { } }\n  \"x\" [\n";
	CLogCapture capture;
	CDmxLoadResult result;
	EXPECT_FALSE(ReadText(text, result, false, "dir/f.dmx"));
	EXPECT_TRUE(capture.Has("dir/f.dmx(4) : Expecting attribute type for attribute x, didn't find it!\n"))
		<< capture.m_Text;
	// Open elements are listed from the outside in, and the closed C appears in (*...*) at the
	// depth it had. The line break directly after it shows that D, closed one level deeper, is not
	// listed.
	EXPECT_TRUE(capture.Has("A, B, (*C*), \n")) << capture.m_Text;
}

// Inline elements nest as deep as the text goes, through element attributes and element array entries alike: a chain
// far deeper than a recursion could take reads back whole, and an error deep inside still names its place.
TEST(DmxTextReader, DeepNestingReads)
{
	// 300 is a modest depth; 100000 would exhaust an ordinary stack if each level cost a call.
	// Both are even, so the innermost element is built by an odd i, through "next".
	for (int depth : {300, 100000})
	{
		std::string text = "\"E\" {\n";
		// Each level adds exactly one line and leaves its element open. Even levels go through a
		// one-entry array and odd ones through a plain attribute: the root's "list" holds the
		// element with i = 0, whose "next" is the element with i = 1.
		for (int i = 0; i < depth; ++i)
			text += std::string(i % 2 ? "\"next\" \"E\" {" : "\"list\" \"element_array\" [ \"E\" {") + " \"i\" \"int\" \"" +
				std::to_string(i) + "\"\n";
		std::string closing;
		// Closed from the inside out, hence the countdown; even levels must also close their array
		// bracket.
		for (int i = depth - 1; i >= 0; --i)
			closing += i % 2 ? "}\n" : "} ]\n";
		closing += "}\n";
		CDmxLoadResult result;
		ASSERT_TRUE(ReadText(text + closing, result)) << depth;
		int found = 0;
		// The found counter picks the link to follow, since the element at step found was given
		// its link by level i = found. At the innermost element that link is absent, pNext stays
		// null and the loop ends.
		for (const CDmxElement* pAt = result.GetRoot(); pAt; ++found)
		{
			const CDmxElement* pNext = nullptr;
			if (found % 2)
				pNext = ElementOf(pAt, "next");
			else if (const CDmxAttribute* pList = pAt->GetAttribute("list"))
			{
				const CUtlVector<CDmxElement*>* pEntries = pList->GetArrayPtr<CDmxElement*>();
				ASSERT_TRUE(pEntries && pEntries->Count() == 1) << found;
				pNext = (*pEntries)[0];
			}
			if (pNext)
			{
				ASSERT_EQ(*pNext->GetAttribute("i")->GetValuePtr<int>(), found);
			}
			pAt = pNext;
		}
		// The root plus one element per level, so 301 for a depth of 300.
		EXPECT_EQ(found, depth + 1);

		// The same text with its last line damaged.
		CLogCapture capture;
		EXPECT_FALSE(ReadText(text + "\"x\" [\n" + closing, result, false, "deep.dmx")) << depth;
		const std::string message = "deep.dmx(" + std::to_string(depth + 2) + ") : Expecting attribute type for attribute x";
		EXPECT_TRUE(capture.Has(message.c_str())) << depth;
		// The result held the complete tree from the read above, so null here shows that a failed
		// read also discards the earlier contents.
		EXPECT_EQ(result.GetRoot(), nullptr);
	}
}

TEST(DmxTextReader, HeapBelongsToOneThread)
{
	CDmxLoadResult result;
	// Reading on this thread first makes the heap belong to it before the other thread tries to
	// allocate.
	ASSERT_TRUE(ReadText("\"E\" { }", result));
	CLogCapture capture;
	// Starts as a non-null value, so the null checked below can only have come from Alloc. The
	// join comes before p and the log are looked at.
	void* p = reinterpret_cast<void*>(1);
	std::thread([&] { p = result.GetHeap().Alloc(8, false); }).join();
	EXPECT_EQ(p, nullptr);
	EXPECT_TRUE(capture.Has("CSimpleHeap is single threaded only.\n"));
}

// The writer gives an element-array entry without an element an empty id: it reads as a null entry in its place.
TEST(DmxTextReader, EmptyIdInAnElementArrayIsANullEntry)
{
	// The valid reference sits between two empty ones, so a reader that skipped empty ids would
	// give a count of 1 and not 3.
	const std::string text = std::string("\"DmElement\" {\n") + "  \"id\" \"elementid\" \"" + ID1 + "\"\n" +
		"  \"kids\" \"element_array\" [ \"element\" \"\", \"element\" \"" + ID1 + "\", \"element\" \"\" ]\n" + "}\n";
	CDmxLoadResult result;
	ASSERT_TRUE(ReadText(text, result));
	const CDmxElement* pRoot = result.GetRoot();
	ASSERT_NE(pRoot, nullptr);
	const CUtlVector<CDmxElement*>* pKids = pRoot->GetAttribute("kids")->GetArrayPtr<CDmxElement*>();
	ASSERT_NE(pKids, nullptr);
	ASSERT_EQ(pKids->Count(), 3);
	EXPECT_EQ((*pKids)[0], nullptr);
	EXPECT_EQ((*pKids)[1], pRoot);
	EXPECT_EQ((*pKids)[2], nullptr);
}
