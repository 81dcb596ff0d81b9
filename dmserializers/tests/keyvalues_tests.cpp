/*
 * Exercises the "keyvalues" encoding in both directions: text becomes an element graph, a graph
 * becomes text, and one test chains the two and expects identical bytes. Nested blocks map to
 * elements listed in their parent's "subkeys" array, under a root element that has no text of its
 * own, so the tests walk results through Subkey and Subkeys. Reads and writes mostly go through
 * g_pDmxFileIO; the failure tests also call the serializer directly and look at captured log text.
 * The tests act on the global data model, and one temporarily swaps its outside handler and
 * default element factory, which have to be put back.
 */
#include "dmxtestfixture.h"
#include <dmserializers/dmserializerkeyvalues.h>

#include <datamodel/dmarrayattributeop.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

#include <cstdio>
#include <unistd.h>

namespace
{
// Reads KeyValues text in place (no conversion), as the data model's buffer read does it.
CDmElement* ReadKeyValues(const std::string& text, const char* fileName = nullptr)
{
	// The buffer works on the string's own memory, so the text has to stay alive until the read
	// returns; a temporary passed by a caller lives long enough.
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	// A refused read comes back as null, which is why callers assert on the pointer before using
	// it.
	if (!g_pDmxFileIO->Unserialize(buf, "keyvalues", "dmx", nullptr, fileName, CR_DELETE_NEW, &hRoot, DMX_READ_AS_IS))
		return nullptr;
	return g_pDataModel->GetElement(hRoot);
}

std::string WriteKeyValues(CDmElement* pRoot)
{
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	// EXPECT rather than ASSERT, because the function returns a value: a failed write is recorded
	// and whatever text was produced is still returned for comparison.
	EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, "keyvalues", "dmx", pRoot->GetHandle()));
	// The length is passed explicitly from the highest written position, so the result does not
	// depend on a terminating zero in the buffer.
	return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellMaxPut()));
}

// Gives an empty list for a null element, a missing "subkeys" attribute or one of another type, so
// callers can ask for Count() without checks. The empty list is static because the function
// returns a reference; otherwise the reference is to the attribute's own storage and lasts no
// longer than the attribute.
const CUtlVector<DmElementHandle_t>& Subkeys(const CDmElement* pElement)
{
	static const CUtlVector<DmElementHandle_t> s_None;
	const CDmAttribute* pAttr = pElement ? pElement->FindAttribute("subkeys") : nullptr;
	return pAttr && pAttr->GetType() == AT_ELEMENT_ARRAY ? pAttr->ArrayStorage<DmElementHandle_t>() : s_None;
}

// Returns null past the end of the list, and also for a null parent, so calls can be nested:
// Subkey(Subkey(p, 0), 0) yields null if either level is missing. The index must not be negative,
// as only the upper bound is checked.
CDmElement* Subkey(const CDmElement* pElement, int index)
{
	const CUtlVector<DmElementHandle_t>& list = Subkeys(pElement);
	return index < list.Count() ? g_pDataModel->GetElement(list[index]) : nullptr;
}

// Walks the data model's handles from first to last. Comparing the count before and after a failed
// read shows whether that read left elements behind.
int CountElements()
{
	int n = 0;
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
		++n;
	return n;
}
} // namespace

TEST_F(DmxTest, KeyValuesIsRegisteredFirstAsAnImportEncoding)
{
	// Guards the index lookups below; the order of registration is part of what is checked, not
	// just the presence of the encodings.
	ASSERT_GE(g_pDmxFileIO->GetEncodingCount(), 6);
	EXPECT_STREQ(g_pDmxFileIO->GetEncodingName(0), "keyvalues");
	EXPECT_STREQ(g_pDmxFileIO->GetEncodingName(1), "keyvalues2");
	IDmSerializer* pSerializer = g_pDmxFileIO->FindSerializer("keyvalues");
	ASSERT_NE(pSerializer, nullptr);
	EXPECT_STREQ(pSerializer->GetDescription(), "KeyValues");
	EXPECT_FALSE(pSerializer->IsBinaryFormat());
	EXPECT_FALSE(pSerializer->StoresVersionInFile());
	EXPECT_EQ(pSerializer->GetCurrentVersion(), 0);
	EXPECT_STREQ(pSerializer->GetImportedFormat(), "dmx");
	EXPECT_EQ(pSerializer->GetImportedVersion(), 1);
}

TEST_F(DmxTest, KeyValuesBlocksBecomeElementsUnderTheRoot)
{
	CDmElement* pRoot = ReadKeyValues("\"First\"\n{\n\t\"Name\" \"alpha\"\n\t\"Speed\" \"12\"\n"
									  "\t\"Inner\" { \"deep\" { \"x\" \"1\" } }\n}\n"
									  "\"Second\" { \"k\" \"v\" }\n");
	ASSERT_NE(pRoot, nullptr);
	EXPECT_STREQ(pRoot->GetName(), "root");
	EXPECT_STREQ(pRoot->GetTypeString(), "DmElement");
	ASSERT_EQ(Subkeys(pRoot).Count(), 2);
	CDmElement* pFirst = Subkey(pRoot, 0);
	CDmElement* pSecond = Subkey(pRoot, 1);
	ASSERT_NE(pFirst, nullptr);
	ASSERT_NE(pSecond, nullptr);
	// Element names keep their case; attribute names are lower-cased, and "Name" steps aside for the element name.
	EXPECT_STREQ(pFirst->GetName(), "First");
	EXPECT_STREQ(pSecond->GetName(), "Second");
	// Key "Name" is lower-cased to "name" and then stored as "_name", since "name" already holds
	// the block's own key, here "First".
	EXPECT_STREQ(pFirst->GetValue<CUtlSymbolLarge>("_name").String(), "alpha");
	EXPECT_EQ(pFirst->GetValue<int>("speed"), 12);
	// Attribute lookup is case-sensitive: the value stored as "speed" is not found under the
	// spelling used in the text.
	EXPECT_EQ(pFirst->FindAttribute("Speed"), nullptr);
	EXPECT_STREQ(pSecond->GetValue<CUtlSymbolLarge>("k").String(), "v");
	CDmElement* pInner = Subkey(pFirst, 0);
	ASSERT_NE(pInner, nullptr);
	EXPECT_STREQ(pInner->GetName(), "Inner");
	CDmElement* pDeep = Subkey(pInner, 0);
	ASSERT_NE(pDeep, nullptr);
	EXPECT_EQ(pDeep->GetValue<int>("x"), 1);
	// Read elements are left clean and marked as read.
	EXPECT_TRUE(pDeep->IsUnserialized());
}

TEST_F(DmxTest, KeyValuesValueTextPicksTheAttributeType)
{
	struct Case_t
	{
		const char* m_pValue;
		int m_nType;
	};
	// The number of leading numbers decides first: two, three or four give a vector. A single
	// number is an int unless it has a decimal point, so "1e5" is an int and "2.5" a float.
	// Trailing words do not turn a number into a string, as "12 apples" shows, while text that
	// starts with no digits stays a string.
	const Case_t cases[] = {
		{"1 2 3", AT_VECTOR3},
		{"1.5 -2", AT_VECTOR2},
		{"1 2 3 4", AT_VECTOR4},
		{"1 2 3 4 5", AT_VECTOR4}, // the fourth test reads the first four
		{"42", AT_INT},
		{"-7", AT_INT},
		{"1e5", AT_INT}, // exponent form without a decimal point
		{"2.5", AT_FLOAT},
		{".5", AT_FLOAT},
		{"3.", AT_FLOAT},
		{"word", AT_STRING},
		{"", AT_STRING},
		{"information", AT_STRING}, // not the float "inf"
		{"nan", AT_STRING},
		{"12 apples", AT_INT},
	};
	for (const Case_t& c : cases)
	{
		// For the value 1 2 3 this builds "block" { "v" "1 2 3" }. An empty value still yields a
		// quoted empty string, which is a string attribute and not an empty block.
		const std::string text = std::string("\"block\" { \"v\" \"") + c.m_pValue + "\" }";
		CDmElement* pRoot = ReadKeyValues(text);
		ASSERT_NE(pRoot, nullptr) << c.m_pValue;
		const CDmAttribute* pAttr = Subkey(pRoot, 0) ? Subkey(pRoot, 0)->FindAttribute("v") : nullptr;
		ASSERT_NE(pAttr, nullptr) << c.m_pValue;
		EXPECT_EQ(pAttr->GetType(), c.m_nType) << "'" << c.m_pValue << "'";
	}
}

TEST_F(DmxTest, KeyValuesValuesAreParsedByTheirType)
{
	CDmElement* pRoot = ReadKeyValues("\"b\" { \"p\" \"1 2.5 -3\" \"i\" \"17\" \"f\" \"0.25\" \"s\" \"hello there\" "
									  "\"v2\" \"4 5\" \"v4\" \"1 2 3 4\" }");
	ASSERT_NE(pRoot, nullptr);
	const CDmElement* pBlock = Subkey(pRoot, 0);
	ASSERT_NE(pBlock, nullptr);
	const Vec3D<float> p = pBlock->GetValue<Vec3D<float>>("p");
	EXPECT_FLOAT_EQ(p.x, 1.0f);
	EXPECT_FLOAT_EQ(p.y, 2.5f);
	EXPECT_FLOAT_EQ(p.z, -3.0f);
	EXPECT_EQ(pBlock->GetValue<int>("i"), 17);
	EXPECT_FLOAT_EQ(pBlock->GetValue<float>("f"), 0.25f);
	EXPECT_STREQ(pBlock->GetValue<CUtlSymbolLarge>("s").String(), "hello there");
	EXPECT_FLOAT_EQ(pBlock->GetValue<Vec2D<float>>("v2").y, 5.0f);
	EXPECT_FLOAT_EQ(pBlock->GetValue<Vec4D<float>>("v4").w, 4.0f);
}

TEST_F(DmxTest, KeyValuesRepeatedKeyOverwritesOrWarns)
{
	// The capture has to exist before the read, because the messages checked below are logged
	// during it.
	CLogCapture capture;
	// Three cases in one block: "n" repeats with the same type and the later value wins, "m"
	// repeats with another type, and "e" is an empty block. The refusals are only logged; the read
	// as a whole still succeeds.
	CDmElement* pRoot = ReadKeyValues("\"b\" { \"n\" \"1\" \"n\" \"2\" \"m\" \"3\" \"M\" \"text\" \"e\" {} }");
	ASSERT_NE(pRoot, nullptr);
	const CDmElement* pBlock = Subkey(pRoot, 0);
	ASSERT_NE(pBlock, nullptr);
	EXPECT_EQ(pBlock->GetValue<int>("n"), 2);
	// "M" lower-cases to the existing int "m" but holds a string: refused, the int stays.
	EXPECT_EQ(pBlock->GetValue<int>("m"), 3);
	EXPECT_TRUE(capture.Has("Dm Unserialize: Attempted to read an attribute (\"m\") of an inappropriate type!\n"));
	// An empty block has neither a value nor sub-keys: no attribute type fits it.
	EXPECT_TRUE(capture.Has("Dm Unserialize: Attempted to read an attribute (\"e\") of an inappropriate type!\n"));
	EXPECT_EQ(pBlock->FindAttribute("e"), nullptr);
}

TEST_F(DmxTest, KeyValuesReadFailures)
{
	IDmSerializer* pSerializer = g_pDmxFileIO->FindSerializer("keyvalues");
	ASSERT_NE(pSerializer, nullptr);
	// Taken before the loop and compared after each failure, so that leftovers of one text cannot
	// be hidden by the next.
	const int before = CountElements();
	// An unclosed block, an empty text and a stray closing brace: each has to fail, log a message
	// and leave no elements.
	for (const char* text : {"\"open\" { \"a\" \"1\"", "", "}"})
	{
		CLogCapture capture;
		CUtlBuffer buf(text, static_cast<int>(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		// A non-null start value makes the null check below meaningful: a read that failed without
		// touching the pointer would be caught.
		CDmElement* pRoot = reinterpret_cast<CDmElement*>(&buf); // must be reset
		EXPECT_FALSE(pSerializer->Unserialize(buf, "keyvalues", 0, "dmx", 1, DMFILEID_INVALID, CR_DELETE_NEW, &pRoot, 0))
			<< text;
		EXPECT_EQ(pRoot, nullptr);
		EXPECT_TRUE(capture.Has("keyvalues file")) << capture.m_Text;
		EXPECT_EQ(CountElements(), before) << text;
	}
	// There is no prefix element to read.
	const char* good = "\"a\" { \"b\" \"1\" }";
	CUtlBuffer buf(good, static_cast<int>(std::strlen(good)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	CDmElement* pRoot = nullptr;
	// The text itself is well formed, so the refusal comes from the prefix-only flag alone.
	EXPECT_FALSE(pSerializer->Unserialize(buf, "keyvalues", 0, "dmx", 1, DMFILEID_INVALID, CR_DELETE_NEW, &pRoot,
		DMX_READ_PREFIX_ONLY));
	EXPECT_EQ(CountElements(), before);
}

// The parser names the text "keyvalues file" in its own messages; the read then says which file that was.
TEST_F(DmxTest, KeyValuesTextThatDoesNotParseNamesTheFile)
{
	for (const char* text : {"\"open\" { \"a\" \"1\"", "}"})
	{
		CLogCapture capture;
		CUtlBuffer buf(text, static_cast<int>(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		EXPECT_FALSE(g_pDmxFileIO->Unserialize(buf, "keyvalues", "dmx", nullptr, "scripts/broken.txt", CR_DELETE_NEW,
			&hRoot, DMX_READ_AS_IS))
			<< text;
		EXPECT_TRUE(capture.Has("keyvalues file")) << capture.m_Text;
		// Only the end of the path is matched, up to the closing quote, so the check does not
		// depend on how the directory part is printed.
		EXPECT_TRUE(capture.Has("broken.txt\": the KeyValues text does not parse")) << capture.m_Text;
	}
}

namespace
{
// Records each question in order as name@depth and names a type for depth 1 only. The null
// returned for other depths leaves the element at the plain DmElement type, as the test below
// confirms.
class CTypeByDepth : public IDmOutsideHandler
{
public:
	int Handle(int, int, int) override { return 0; }
	const char* GetKeyValuesElementType(const char* keyName, int depth) override
	{
		m_Calls += std::string(keyName) + "@" + std::to_string(depth) + " ";
		return depth == 1 ? "DmeKvChild" : nullptr;
	}
	std::string m_Calls;
};
} // namespace

TEST_F(DmxTest, KeyValuesOutsideHandlerChoosesElementTypes)
{
	// The plain fallback factory keeps the type name asked for, so the handler's answer shows on the element.
	static CDmElementFactoryDefault keepTypeNames;
	// Kept so that the data model can be given its former factory back at the end of the test.
	IDmElementFactory* pPrevious = g_pDataModel->GetDefaultElementFactory();
	g_pDataModel->SetDefaultElementFactory(&keepTypeNames, true);
	CTypeByDepth handler;
	g_pDataModel->SetOutsideHandler(&handler);
	CDmElement* pRoot = ReadKeyValues("\"top\" { \"mid\" { \"low\" { \"x\" \"1\" } } }");
	// The handler is a local object, so it is detached straight after the read and before the
	// first ASSERT, which could leave the test early and let the data model keep a dangling
	// pointer.
	g_pDataModel->SetOutsideHandler(nullptr);
	ASSERT_NE(pRoot, nullptr);
	// Depth counts from 0 at the top-level blocks. The root and the plain value "x" cause no call,
	// so three blocks give exactly three entries.
	EXPECT_EQ(handler.m_Calls, "top@0 mid@1 low@2 ");
	const CDmElement* pTop = Subkey(pRoot, 0);
	ASSERT_NE(pTop, nullptr);
	EXPECT_STREQ(pTop->GetTypeString(), "DmElement");
	ASSERT_NE(Subkey(pTop, 0), nullptr);
	EXPECT_STREQ(Subkey(pTop, 0)->GetTypeString(), "DmeKvChild");
	ASSERT_NE(Subkey(Subkey(pTop, 0), 0), nullptr);
	EXPECT_STREQ(Subkey(Subkey(pTop, 0), 0)->GetTypeString(), "DmElement");
	// Elements of the fallback factory are destroyed through it: destroy them before it goes.
	pRoot->DestroyElementTree();
	g_pDataModel->SetDefaultElementFactory(pPrevious, true);
}

TEST_F(DmxTest, KeyValuesWriteGolden)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	pRoot->SetValue<int>("ignored", 5); // the root's own attributes are not written
	CDmElement* pA = NewElement("DmElement", "Block");
	pA->SetValue("_name", "shown as name");
	pA->SetValue<int>("count", 3);
	pA->SetValue<float>("scale", 1.5f);
	pA->SetValue<bool>("flag", true);
	pA->SetValue<Vec3D<float>>("pos", Vec3D<float>(1.0f, 2.0f, 3.0f));
	pA->SetValue("text", "two words");
	// The flag keeps this attribute out of the file, so "hidden" must not appear in the expected
	// text.
	pA->SetValue<int>("hidden", 9)->AddFlag(FATTRIB_DONTSAVE);
	CDmElement* pB = NewElement("DmElement", "Inner");
	pB->SetValue<int>("v", 1);
	// The "subkeys" array is created between "text" and "after". Attributes are written in the
	// order they were added, and the child block appears at the array's place, so moving this line
	// changes the expected text.
	CDmElementArrayRef(pA, "subkeys", true).AddToTail(pB->GetHandle());
	pA->SetValue<int>("after", 2);
	CDmElementArrayRef(pRoot, "subkeys", true).AddToTail(pA->GetHandle());
	CDmElementArrayRef(pRoot, "subkeys").AddToTail(DMELEMENT_HANDLE_INVALID); // skipped

	// Ints, floats and bools are written bare, strings and vectors quoted. The "_name" attribute
	// is written as "name", the reverse of the renaming done on reading, while the element's own
	// name becomes the block's key.
	const std::string expected = "\"Block\"\n"
								 "{\n"
								 "\t\"name\" \"shown as name\"\n"
								 "\t\"count\" 3\n"
								 "\t\"scale\" 1.5\n"
								 "\t\"flag\" 1\n"
								 "\t\"pos\" \"1 2 3\"\n"
								 "\t\"text\" \"two words\"\n"
								 "\t\"Inner\"\n"
								 "\t{\n"
								 "\t\t\"v\" 1\n"
								 "\t}\n"
								 "\t\"after\" 2\n"
								 "}\n";
	EXPECT_EQ(WriteKeyValues(pRoot), expected);
}

TEST_F(DmxTest, KeyValuesWriteRefusesTypesKeyValuesCannotHold)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pA = NewElement("DmElement", "a");
	CDmElement* pOther = NewElement("DmElement", "other");
	pA->SetValue<DmElementHandle_t>("link", pOther->GetHandle());
	CDmArrayRef<int>(pA, "ints", true).AddToTail(4);
	CDmElementArrayRef(pRoot, "subkeys", true).AddToTail(pA->GetHandle());
	CLogCapture capture;
	const std::string text = WriteKeyValues(pRoot);
	// The key is still written, with an empty value, and the write reports success; only the log
	// tells that the reference was dropped.
	EXPECT_NE(text.find("\t\"link\" \"\"\n"), std::string::npos) << text;
	EXPECT_TRUE(capture.Has("KeyValues: Can't serialize attribute of type element into KeyValues files!\n"));
	// Other arrays are quoted value text.
	EXPECT_NE(text.find("\t\"ints\" \""), std::string::npos) << text;
}

TEST_F(DmxTest, KeyValuesWriteOfACycleEnds)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pA = NewElement("DmElement", "a");
	CDmElementArrayRef(pRoot, "subkeys", true).AddToTail(pA->GetHandle());
	// Two kinds of loop: "a" lists itself, and the next line makes it list the root that contains
	// it. Neither entry is expanded, so the output is a single empty block.
	CDmElementArrayRef(pA, "subkeys", true).AddToTail(pA->GetHandle());
	CDmElementArrayRef(pA, "subkeys").AddToTail(pRoot->GetHandle());
	CLogCapture capture;
	EXPECT_EQ(WriteKeyValues(pRoot), "\"a\"\n{\n}\n");
	EXPECT_TRUE(capture.Has("lists itself"));
}

TEST_F(DmxTest, KeyValuesRoundTripThroughTheDataModel)
{
	// Already in the writer's own layout, with tabs, bare numbers and one item per line; only then
	// can the written text equal it byte for byte.
	const std::string fixture = "\"Settings\"\n"
								"{\n"
								"\t\"name\" \"main\"\n"
								"\t\"width\" 640\n"
								"\t\"ratio\" 1.25\n"
								"\t\"origin\" \"1 2 3\"\n"
								"\t\"title\" \"A title\"\n"
								"\t\"Child\"\n"
								"\t{\n"
								"\t\t\"depth\" 2\n"
								"\t}\n"
								"}\n"
								"\"Other\"\n"
								"{\n"
								"\t\"k\" \"v\"\n"
								"}\n";
	CDmElement* pRoot = ReadKeyValues(fixture);
	ASSERT_NE(pRoot, nullptr);
	const std::string written = WriteKeyValues(pRoot);
	EXPECT_EQ(written, fixture);
	// Reading the written text again and writing it once more shows that the output is stable and
	// not just equal by chance of the first read.
	CDmElement* pAgain = ReadKeyValues(written);
	ASSERT_NE(pAgain, nullptr);
	EXPECT_EQ(WriteKeyValues(pAgain), fixture);
}

namespace
{
// Loads the module at most once per process and keeps a file system that is already set. The
// static holds the outcome, so a failed load is remembered and not tried again.
bool LoadFileSystemModule()
{
	static bool s_bLoaded = [] {
		if (g_pFullFileSystem)
			return true;
		g_pFullFileSystem =
		    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		return g_pFullFileSystem != nullptr;
	}();
	return s_bLoaded;
}
} // namespace

TEST_F(DmxTest, KeyValuesTextFileLoadsThroughTheFileInput)
{
	ASSERT_TRUE(LoadFileSystemModule());
	// mkdtemp replaces the X characters in place, so this has to be a writable array, and the path
	// below can be built only after the call.
	char pattern[] = "/tmp/dmxkv_XXXXXX";
	ASSERT_NE(::mkdtemp(pattern), nullptr);
	const std::string path = std::string(pattern) + "/settings.txt";
	{
		FILE* fp = std::fopen(path.c_str(), "wb");
		ASSERT_NE(fp, nullptr);
		std::fputs("\"Settings\" { \"width\" \"640\" \"Child\" { \"x\" \"1 2\" } }\n", fp);
		// Closing flushes the text to disk; the load below opens the file by its path and would
		// otherwise possibly find it empty.
		std::fclose(fp);
	}
	CDmElement* pRoot = nullptr;
	DmxHeader_t header;
	const DmFileHandle_t file =
		g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, "keyvalues", &pRoot, CR_DELETE_NEW, &header, DMX_READ_AS_IS);
	ASSERT_NE(file, DMFILEID_INVALID);
	ASSERT_NE(pRoot, nullptr);
	// The file has no header line, so the encoding recorded here is the hint given to
	// RestoreFromFile.
	EXPECT_STREQ(header.encodingName, "keyvalues");
	EXPECT_STREQ(g_pDataModel->GetFileFormat(file), "dmx");
	EXPECT_EQ(g_pDataModel->GetFileRoot(file), pRoot->GetHandle());
	EXPECT_EQ(pRoot->GetFileId(), file);
	const CDmElement* pSettings = Subkey(pRoot, 0);
	ASSERT_NE(pSettings, nullptr);
	// Nested elements carry the file's id too, not only the root.
	EXPECT_EQ(pSettings->GetFileId(), file);
	EXPECT_EQ(pSettings->GetValue<int>("width"), 640);
	ASSERT_NE(Subkey(pSettings, 0), nullptr);
	EXPECT_FLOAT_EQ(Subkey(pSettings, 0)->GetValue<Vec2D<float>>("x").y, 2.0f);

	// A file without a header needs an encoding that reads headerless files.
	{
		CLogCapture capture;
		CDmElement* pNone = nullptr;
		// The same headerless file with the hint "binary" is refused, and the root pointer stays
		// null.
		EXPECT_EQ(g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, "binary", &pNone), DMFILEID_INVALID);
		EXPECT_TRUE(capture.Has("CDataModel: Invalid DMX encoding hint 'binary' for file "));
		EXPECT_EQ(pNone, nullptr);
	}
	::unlink(path.c_str());
	::rmdir(pattern);
}
