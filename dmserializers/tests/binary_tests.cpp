#include "dmxtestfixture.h"

#include <datamodel/dmarrayattributeop.h>

#include <vector>

namespace
{
bool ReadFile(const std::string& bytes, DmElementHandle_t* pRoot, int flags = 0)
{
	CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY);
	return g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, pRoot, flags);
}
} // namespace

TEST_F(DmxTest, BinaryLoneRootWritesExactBody)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	ByteBuilder expected;
	expected.I32(0).I32(3).Str("DmElement").Str("root").Str("name").I32(1).I32(0).I32(1);
	expected.m_Bytes.append(reinterpret_cast<const char*>(&pRoot->GetId()), 16);
	expected.I32(0);
	EXPECT_EQ(Bytes(buf), expected.File(9));
}

// The string table holds every attribute's name and every string value, unsaved ones too, element by element in
// writing order; each element's attributes are written last-made first, without the name and the unsaved ones.
TEST_F(DmxTest, BinaryStringTableAndAttributeOrderOfATwoElementTree)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pKid = NewElement("DmElement", "kid");
	pRoot->SetValue("hidden", "secret")->AddFlag(FATTRIB_DONTSAVE);
	pRoot->SetValue<int>("count", 7);
	pRoot->SetValue<DmElementHandle_t>("child", pKid->GetHandle());
	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	ByteBuilder expected;
	expected.I32(0).I32(8);
	for (const char* text : {"DmElement", "root", "child", "count", "hidden", "secret", "name", "kid"})
		expected.Str(text);
	expected.I32(2).I32(0).I32(1);
	expected.m_Bytes.append(reinterpret_cast<const char*>(&pRoot->GetId()), 16);
	expected.I32(0).I32(7);
	expected.m_Bytes.append(reinterpret_cast<const char*>(&pKid->GetId()), 16);
	expected.I32(2).I32(3).U8(AT_INT).I32(7).I32(2).U8(AT_ELEMENT).I32(1);
	expected.I32(0);
	EXPECT_EQ(Bytes(buf), expected.File(9));
}

TEST_F(DmxTest, BinaryRoundTripKeepsValuesReferencesAndOrder)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pShared = NewElement("DmElement", "shared");
	pRoot->SetValue<int>("count", 42);
	pRoot->SetValue("label", "a \"quoted\" text");
	pRoot->SetValue<DmElementHandle_t>("first", pShared->GetHandle());
	pRoot->SetValue<DmElementHandle_t>("second", pShared->GetHandle());
	pRoot->SetValue<DmElementHandle_t>("nothing", DMELEMENT_HANDLE_INVALID);
	pShared->SetValue<Vec3D<float>>("pos", Vec3D<float>(1.5f, -2.0f, 0.25f));
	CDmArrayRef<int> ints(pShared, "ints", true);
	ints.AddToTail(3);
	ints.AddToTail(-9);

	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	DmElementHandle_t hRead;
	ASSERT_TRUE(ReadFile(Bytes(buf), &hRead));
	// The elements still exist with their ids, so conflict mode 0 hands the existing root back; read into a fresh
	// model instead.
	const std::string bytes = Bytes(buf);
	TearDown();
	SetUp();
	ASSERT_TRUE(ReadFile(bytes, &hRead));
	CDmElement* pRead = g_pDataModel->GetElement(hRead);
	ASSERT_NE(pRead, nullptr);
	EXPECT_STREQ(pRead->GetName(), "root");
	EXPECT_EQ(pRead->GetValue<int>("count"), 42);
	EXPECT_STREQ(pRead->FindAttribute("label")->GetStringValue(), "a \"quoted\" text");
	CDmElement* pFirst = pRead->FindAttribute("first")->GetValueElement();
	ASSERT_NE(pFirst, nullptr);
	EXPECT_EQ(pFirst, pRead->FindAttribute("second")->GetValueElement());
	// Never given a value, so still flagged as not yet changed: not written.
	EXPECT_FALSE(pRead->HasAttribute("nothing"));
	EXPECT_EQ(pFirst->GetValue<Vec3D<float>>("pos").y, -2.0f);
	const CUtlVector<int>& readInts = pFirst->FindAttribute("ints")->ArrayStorage<int>();
	ASSERT_EQ(readInts.Count(), 2);
	EXPECT_EQ(readInts[1], -9);
	// Attributes come back in the order they were added.
	std::vector<std::string> names;
	for (CDmAttribute* p = pRead->FirstAttribute(); p; p = p->NextAttribute())
		names.insert(names.begin(), p->GetName());
	EXPECT_EQ(names, (std::vector<std::string>{"name", "count", "label", "first", "second"}));
}

TEST_F(DmxTest, BinarySeqIdsIgnoreRealIds)
{
	auto build = [&]
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		CDmElement* pChild = NewElement("DmElement", "child");
		pRoot->SetValue<DmElementHandle_t>("child", pChild->GetHandle());
		return pRoot;
	};
	CUtlBuffer a, b;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(a, "binary", "dmx", build()->GetHandle(), -1, -1, "binary_seqids"));
	ASSERT_TRUE(g_pDmxFileIO->Serialize(b, "binary_seqids", "dmx", build()->GetHandle()));
	// The same graph with other ids: equal bytes apart from the header's encoding name.
	const std::string sa = Bytes(a), sb = Bytes(b);
	EXPECT_EQ(sa.find("<!-- dmx encoding binary_seqids 9 format dmx 22 -->\n"), 0u);
	EXPECT_NE(sa.substr(sa.find('\0')), sb.substr(sb.find('\0'))); // "binary" writes the real ids
	CUtlBuffer c;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(c, "binary_seqids", "dmx", build()->GetHandle()));
	EXPECT_EQ(sb, Bytes(c));
	// Element k of the table carries number k + 1.
	const std::string one = std::string("\x01\0\0\0", 4) + std::string(12, '\0');
	const std::string two = std::string("\x02\0\0\0", 4) + std::string(12, '\0');
	EXPECT_NE(sb.find(one), std::string::npos);
	EXPECT_NE(sb.find(two), std::string::npos);
}

TEST_F(DmxTest, BinaryNoRootFailsAndPrefixRuleHolds)
{
	CUtlBuffer empty;
	CLogCapture capture;
	EXPECT_FALSE(g_pDmxFileIO->Serialize(empty, "binary", "dmx", DMELEMENT_HANDLE_INVALID));
	EXPECT_EQ(empty.TellMaxPut(), 0);

	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pPrefix = NewElement("DmElement", "prefix");
	pPrefix->SetValue<int>("flag", 5);
	pRoot->SetValue<DmElementHandle_t>("$prefix_attribute$", pPrefix->GetHandle());
	CUtlBuffer good;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(good, "binary", "dmx", pRoot->GetHandle()));
	DmElementHandle_t hPrefix;
	ASSERT_TRUE(ReadFile(Bytes(good), &hPrefix, DMX_READ_PREFIX_ONLY | DMX_READ_AS_IS));
	CDmElement* pReadPrefix = g_pDataModel->GetElement(hPrefix);
	ASSERT_NE(pReadPrefix, nullptr);
	EXPECT_EQ(pReadPrefix->GetValue<int>("flag"), 5);

	pPrefix->SetValue<DmElementHandle_t>("bad", pRoot->GetHandle());
	CUtlBuffer bad;
	EXPECT_FALSE(g_pDmxFileIO->Serialize(bad, "binary", "dmx", pRoot->GetHandle()));
	EXPECT_TRUE(capture.Has("Prefix element cannot contain element or element_array attributes. ('bad')"));
}

TEST_F(DmxTest, BinaryOlderVersionsRead)
{
	// Version 2: int16 string count and indices, inline element names and string values, legacy type bytes, and a
	// dropped objectid attribute.
	ByteBuilder v2;
	v2.I16(4).Str("DmElement").Str("count").Str("label").Str("kids");
	v2.I32(2).I16(0).Str("root").Id(0x11).I16(0).Str("child").Id(0x22);
	v2.I32(3).I16(1).U8(2).I32(7).I16(2).U8(5).Str("hi").I16(3).U8(15).I32(1).I32(1);
	v2.I32(1).I16(1).U8(7).Id(0x33);
	// Version 5: 32-bit indices everywhere, string values by index.
	ByteBuilder v5;
	v5.I32(4).Str("DmElement").Str("root").Str("label").Str("hi");
	v5.I32(1).I32(0).I32(1).Id(0x44).I32(1).I32(2).U8(5).I32(3);
	// Version 8: a prefix count, legacy byte 15 is an element array.
	ByteBuilder v8;
	v8.I32(0).I32(3).Str("DmElement").Str("root").Str("kids");
	v8.I32(1).I32(0).I32(1).Id(0x55).I32(1).I32(2).U8(15).I32(2).I32(0).I32(-1);
	// Version 9: byte 15 is uint64.
	ByteBuilder v9;
	v9.I32(0).I32(3).Str("DmElement").Str("root").Str("big");
	v9.I32(1).I32(0).I32(1).Id(0x66).I32(1).I32(2).U8(15).I32(0x01020304).I32(0x05060708);

	DmElementHandle_t h;
	{
		CLogCapture capture;
		ASSERT_TRUE(ReadFile(v2.File(2), &h));
		EXPECT_TRUE(capture.Has("Removing deprecated objectid attribute 'count' of element 'child'"));
	}
	CDmElement* pRoot = g_pDataModel->GetElement(h);
	ASSERT_NE(pRoot, nullptr);
	EXPECT_EQ(pRoot->GetValue<int>("count"), 7);
	EXPECT_STREQ(pRoot->FindAttribute("label")->GetStringValue(), "hi");
	CDmElementArrayRef kids(pRoot->FindAttribute("kids"));
	ASSERT_EQ(kids.Count(), 1);
	CDmElement* pChild = g_pDataModel->GetElement(kids[0]);
	ASSERT_NE(pChild, nullptr);
	EXPECT_STREQ(pChild->GetName(), "child");
	EXPECT_FALSE(pChild->HasAttribute("count"));

	ASSERT_TRUE(ReadFile(v5.File(5), &h));
	EXPECT_STREQ(g_pDataModel->GetElement(h)->FindAttribute("label")->GetStringValue(), "hi");

	ASSERT_TRUE(ReadFile(v8.File(8), &h));
	const CDmAttribute* pKids = g_pDataModel->GetElement(h)->FindAttribute("kids");
	ASSERT_EQ(pKids->GetType(), AT_ELEMENT_ARRAY);
	ASSERT_EQ(pKids->GetArrayCount(), 2);
	EXPECT_EQ(pKids->ArrayStorage<DmElementHandle_t>()[0], h); // refers to itself
	EXPECT_EQ(pKids->ArrayStorage<DmElementHandle_t>()[1], DMELEMENT_HANDLE_INVALID);

	ASSERT_TRUE(ReadFile(v9.File(9), &h));
	const CDmAttribute* pBig = g_pDataModel->GetElement(h)->FindAttribute("big");
	ASSERT_EQ(pBig->GetType(), AT_UINT64);
	EXPECT_EQ(pBig->GetValue<uint64>(), 0x0506070801020304ull);
}

TEST_F(DmxTest, BinaryDamagedFilesFailCleanly)
{
	auto base = [](int stringCount, int elementCount, int typeIndex, uint8 typeByte, int attrCount)
	{
		ByteBuilder b;
		b.I32(0).I32(stringCount).Str("DmElement").Str("root").Str("n");
		b.I32(elementCount).I32(typeIndex).I32(1).Id(0x77).I32(attrCount).I32(2).U8(typeByte).I32(5);
		return b;
	};
	// The undamaged file reads.
	DmElementHandle_t h;
	ASSERT_TRUE(ReadFile(base(3, 1, 0, 2, 1).File(9), &h));
	TearDown();
	SetUp();

	struct Case_t
	{
		const char* what;
		std::string bytes;
	};
	ByteBuilder hugeArray;
	hugeArray.I32(0).I32(3).Str("DmElement").Str("root").Str("n");
	hugeArray.I32(1).I32(0).I32(1).Id(0x78).I32(1).I32(2).U8(AT_INT_ARRAY).I32(0x10000000);
	ByteBuilder hugeRefs;
	hugeRefs.I32(0).I32(3).Str("DmElement").Str("root").Str("n");
	hugeRefs.I32(1).I32(0).I32(1).Id(0x79).I32(1).I32(2).U8(AT_ELEMENT_ARRAY).I32(0x7FFFFFFF);
	const Case_t cases[] = {
		{"negative string count", base(-5, 1, 0, 2, 1).File(9)},
		{"huge string count", base(0x7FFFFFFF, 1, 0, 2, 1).File(9)},
		{"negative element count", base(3, -1, 0, 2, 1).File(9)},
		{"huge element count", base(3, 0x10000000, 0, 2, 1).File(9)},
		{"bad string index", base(3, 1, 9, 2, 1).File(9)},
		{"negative string index", base(3, 1, -7, 2, 1).File(9)},
		{"unknown type byte", base(3, 1, 0, 99, 1).File(9)},
		{"huge attribute count", base(3, 1, 0, 2, 0x40000000).File(9)},
		{"huge array count", hugeArray.File(9)},
		{"huge element array count", hugeRefs.File(9)},
	};
	for (const Case_t& c : cases)
	{
		CLogCapture quiet;
		EXPECT_FALSE(ReadFile(c.bytes, &h)) << c.what;
	}
	// Every truncation of a good file fails rather than reading past the end.
	const std::string good = base(3, 1, 0, 2, 1).File(9);
	const size_t bodyStart = good.find('\0') + 1;
	for (size_t len = bodyStart; len < good.size(); ++len)
	{
		CLogCapture quiet;
		EXPECT_FALSE(ReadFile(good.substr(0, len), &h)) << "cut at " << len;
	}
}

// A count far beyond what the file holds is refused at once, with a message that names the file.
TEST_F(DmxTest, BinaryCountsBeyondTheFileNameIt)
{
	auto body = [](int stringCount, int elementCount, int attrCount)
	{
		ByteBuilder b;
		b.I32(0).I32(stringCount).Str("DmElement").Str("root").Str("n");
		b.I32(elementCount).I32(0).I32(1).Id(0x7A).I32(attrCount).I32(2).U8(AT_INT).I32(5);
		return b.File(9);
	};
	const struct
	{
		std::string bytes;
		const char* message;
	} cases[] = {
		{body(0x7FFFFFFF, 1, 1), "String count 2147483647 exceeds the"},
		{body(3, 0x10000000, 1), "Element count 268435456 exceeds the"},
		{body(3, 1, 0x40000000), "Attribute count 1073741824 exceeds the"},
	};
	for (const auto& c : cases)
	{
		for (const char* name : {"maps/damaged.dmx", static_cast<const char*>(nullptr)})
		{
			CLogCapture capture;
			EXPECT_EQ(LoadDmxBytes(c.bytes, false, name), nullptr) << c.message;
			// The data model keeps the full path of a named file.
			const char* expected = name ? "damaged.dmx\"\n" : " remain in \"<no file>\"\n";
			EXPECT_TRUE(capture.Has(c.message)) << capture.m_Text;
			EXPECT_TRUE(capture.Has(expected)) << capture.m_Text;
		}
	}
}

TEST_F(DmxTest, BinaryFromTextBufferIsRefused)
{
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	text.PutString("<!-- dmx encoding binary 9 format dmx 22 -->\n");
	DmElementHandle_t h;
	CLogCapture capture;
	EXPECT_FALSE(g_pDmxFileIO->Unserialize(text, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &h, 0));
	EXPECT_TRUE(capture.Has("Unserialize: Cannot unserialize a binary encoding (binary) from a text buffer!"));
}

TEST_F(DmxTest, BinaryIdConflictModes)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pChild = NewElement("DmElement", "child");
	pRoot->SetValue<DmElementHandle_t>("kid", pChild->GetHandle());
	pRoot->SetValue<int>("v", 1);
	const DmElementId_t rootId = pRoot->GetId();
	const DmElementId_t childId = pChild->GetId();
	CUtlBuffer written;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(written, "binary", "dmx", pRoot->GetHandle()));
	const std::string bytes = Bytes(written);
	const DmElementHandle_t hOriginal = pRoot->GetHandle();
	pRoot->SetValue<int>("v", 2); // tells the original apart from what the file holds

	auto read = [&](DmIdConflictMode_t mode) {
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY);
		DmElementHandle_t h = DMELEMENT_HANDLE_INVALID;
		// Read into a file of its own: elements of other files are never filled by a read.
		EXPECT_TRUE(g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, "/tmp/conflict.dmx", mode, &h, 0)) << mode;
		return g_pDataModel->GetElement(h);
	};
	const int live = g_pDataModel->GetLiveElementCount();

	// Keep the existing elements: the read hands back the element already in memory, untouched.
	CDmElement* pKept = read(CR_DELETE_NEW);
	ASSERT_NE(pKept, nullptr);
	EXPECT_EQ(pKept->GetHandle(), hOriginal);
	EXPECT_EQ(pKept->GetValue<int>("v"), 2);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), live);

	// New ids for the elements read; the originals stay findable by theirs.
	for (DmIdConflictMode_t mode : {CR_COPY_NEW, CR_FORCE_COPY})
	{
		const int before = g_pDataModel->GetLiveElementCount();
		CDmElement* pCopy = read(mode);
		ASSERT_NE(pCopy, nullptr);
		EXPECT_NE(pCopy->GetHandle(), hOriginal);
		EXPECT_FALSE(IsUniqueIdEqual(pCopy->GetId(), rootId));
		EXPECT_EQ(pCopy->GetValue<int>("v"), 1);
		CDmElement* pCopyKid = pCopy->GetValue<DmElementHandle_t>("kid") != DMELEMENT_HANDLE_INVALID
			? g_pDataModel->GetElement(pCopy->GetValue<DmElementHandle_t>("kid"))
			: nullptr;
		ASSERT_NE(pCopyKid, nullptr);
		EXPECT_FALSE(IsUniqueIdEqual(pCopyKid->GetId(), childId));
		EXPECT_EQ(g_pDataModel->FindElementHandle(rootId), hOriginal);
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), before + 2);
	}

	// Replace the existing elements: the id now names the element read.
	const int before = g_pDataModel->GetLiveElementCount();
	CDmElement* pReplaced = read(CR_DELETE_OLD);
	ASSERT_NE(pReplaced, nullptr);
	EXPECT_EQ(pReplaced->GetValue<int>("v"), 1);
	EXPECT_EQ(g_pDataModel->FindElementHandle(rootId), pReplaced->GetHandle());
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), before);
}

TEST_F(DmxTest, BinarySameIdTwiceInOneFileGivesTwoElements)
{
	ByteBuilder body;
	body.I32(0).I32(4).Str("DmElement").Str("first").Str("second").Str("next");
	body.I32(2).I32(0).I32(1).Id(0x5A).I32(0).I32(2).Id(0x5A);
	body.I32(1).I32(3).U8(AT_ELEMENT).I32(1); // first.next = element 1
	body.I32(0);
	DmElementHandle_t h = DMELEMENT_HANDLE_INVALID;
	ASSERT_TRUE(ReadFile(body.File(9), &h));
	CDmElement* pFirst = g_pDataModel->GetElement(h);
	ASSERT_NE(pFirst, nullptr);
	CDmElement* pSecond = g_pDataModel->GetElement(pFirst->GetValue<DmElementHandle_t>("next"));
	ASSERT_NE(pSecond, nullptr);
	EXPECT_NE(pSecond, pFirst);
	EXPECT_STREQ(pSecond->GetName(), "second");
	EXPECT_FALSE(IsUniqueIdEqual(pFirst->GetId(), pSecond->GetId()));
}

TEST_F(DmxTest, BinaryDamagedHeaderTableCreatesNothing)
{
	// Two element headers, the second with a type index outside the string table; the attribute lists follow.
	ByteBuilder body;
	body.I32(0).I32(3).Str("DmElement").Str("a").Str("b");
	body.I32(2).I32(0).I32(1).Id(0x21).I32(99).I32(2).Id(0x22);
	body.I32(0).I32(0);
	const int before = g_pDataModel->GetLiveElementCount();
	CLogCapture quiet;
	DmElementHandle_t h = DMELEMENT_HANDLE_INVALID;
	EXPECT_FALSE(ReadFile(body.File(9), &h));
	EXPECT_EQ(h, DMELEMENT_HANDLE_INVALID);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), before);
}

// Headers of versions 6 and 7 carry a linked type between type and name; a non-empty one becomes the element's
// "_linked_type_" string, an empty one (-1 or the empty string) leaves none. The headers after the first are read
// from bytes already at hand, the first is not, so both kinds of read are checked.
TEST_F(DmxTest, BinaryLinkedTypeHeadersRead)
{
	struct Case_t
	{
		int version;
		int linkedIndex;
		const char* expected; // null: no "_linked_type_" attribute
	};
	const Case_t cases[] = {
		{6, 4, "Linked"},
		{7, 4, "Linked"},
		{6, -1, nullptr},
		{7, 5, nullptr}, // the empty string
	};
	for (const Case_t& c : cases)
	{
		ByteBuilder body;
		if (c.version >= 7)
			body.I32(0);
		body.I32(7).Str("DmElement").Str("root").Str("kid").Str("n").Str("Linked").Str("").Str("kids");
		body.I32(3);
		for (const int name : {1, 2, 2})
			body.I32(0).I32(c.linkedIndex).I32(name).Id(static_cast<uint8>(0x30 + c.version * 4 + name));
		// root: kids = elements 1 and 2 (legacy byte 15), n = 11; the first kid: n = 12; the second: nothing.
		body.I32(2).I32(6).U8(15).I32(2).I32(1).I32(2).I32(3).U8(2).I32(11);
		body.I32(1).I32(3).U8(2).I32(12);
		body.I32(0);
		DmElementHandle_t h = DMELEMENT_HANDLE_INVALID;
		ASSERT_TRUE(ReadFile(body.File(c.version), &h)) << "version " << c.version;
		const CDmElement* pRoot = g_pDataModel->GetElement(h);
		ASSERT_NE(pRoot, nullptr);
		EXPECT_EQ(pRoot->GetValue<int>("n"), 11);
		const CDmAttribute* pKids = pRoot->FindAttribute("kids");
		ASSERT_NE(pKids, nullptr);
		ASSERT_EQ(pKids->GetType(), AT_ELEMENT_ARRAY);
		std::vector<const CDmElement*> elements{pRoot};
		for (const DmElementHandle_t hKid : pKids->ArrayStorage<DmElementHandle_t>())
			elements.push_back(g_pDataModel->GetElement(hKid));
		ASSERT_EQ(elements.size(), 3u);
		const char* names[] = {"root", "kid", "kid"};
		for (size_t i = 0; i < elements.size(); ++i)
		{
			ASSERT_NE(elements[i], nullptr);
			EXPECT_STREQ(elements[i]->GetName(), names[i]) << "element " << i << ", version " << c.version;
			const CDmAttribute* pLinked = elements[i]->FindAttribute("_linked_type_");
			if (c.expected)
			{
				ASSERT_NE(pLinked, nullptr) << "element " << i << ", version " << c.version;
				EXPECT_STREQ(pLinked->GetStringValue(), c.expected);
			}
			else
				EXPECT_EQ(pLinked, nullptr) << "element " << i << ", version " << c.version;
		}
		EXPECT_EQ(elements[1]->GetValue<int>("n"), 12);
		TearDown();
		SetUp();
	}
}

// An attribute's name index: -1 names no attribute and one outside the table reads as no name, so the attribute can
// be neither found nor made and the read fails naming its type; a good index after them is never reached.
TEST_F(DmxTest, BinaryAttributeNameIndexOutsideTheTableFails)
{
	for (const int nameIndex : {-1, 3, 1000, -5})
	{
		ByteBuilder body;
		body.I32(0).I32(3).Str("DmElement").Str("root").Str("n");
		body.I32(1).I32(0).I32(1).Id(0x61);
		body.I32(2).I32(nameIndex).U8(AT_FLOAT).F32(1.5f).I32(2).U8(AT_INT).I32(4);
		CLogCapture capture;
		DmElementHandle_t h = DMELEMENT_HANDLE_INVALID;
		EXPECT_FALSE(ReadFile(body.File(9), &h)) << nameIndex;
		EXPECT_TRUE(capture.Has("CDmSerializerBinary: Unknown error reading 'float' attribute '' of element 'root'"))
			<< nameIndex;
		TearDown();
		SetUp();
	}
}

TEST_F(DmxTest, BinaryLargeStringTableKeepsEveryEntry)
{
	// Enough distinct texts that the string table is interned in several batches; the entries that end and begin a
	// batch must still land on the right index.
	constexpr int CHILDREN = 1500;
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElementArrayRef children(pRoot, "children", true);
	for (int i = 0; i < CHILDREN; ++i)
	{
		const std::string name = "child_" + std::to_string(i);
		CDmElement* pChild = NewElement("DmElement", name.c_str());
		pChild->SetValue("text", ("value_" + std::to_string(i * 7)).c_str());
		pChild->SetValue("shared", i % 2 ? "odd" : "");
		children.AddToTail(pChild->GetHandle());
	}
	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	const std::string bytes = Bytes(buf);
	TearDown();
	SetUp();

	DmElementHandle_t hRead;
	ASSERT_TRUE(ReadFile(bytes, &hRead));
	CDmElement* pRead = g_pDataModel->GetElement(hRead);
	ASSERT_NE(pRead, nullptr);
	const CUtlVector<DmElementHandle_t>& read = pRead->FindAttribute("children")->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(read.Count(), CHILDREN);
	for (int i = 0; i < CHILDREN; ++i)
	{
		const CDmElement* pChild = g_pDataModel->GetElement(read[i]);
		ASSERT_NE(pChild, nullptr) << i;
		EXPECT_EQ(pChild->GetName(), "child_" + std::to_string(i)) << i;
		EXPECT_EQ(std::string(pChild->FindAttribute("text")->GetStringValue()), "value_" + std::to_string(i * 7));
		// Equal texts share one symbol; the empty text is the null symbol.
		const CUtlSymbolLarge shared = pChild->GetValue<CUtlSymbolLarge>("shared");
		EXPECT_EQ(shared, i % 2 ? g_pDataModel->GetSymbol("odd") : CUtlSymbolLarge()) << i;
	}

	// Cut inside the later part of the string table: the read fails before any element is made.
	const size_t cut = bytes.find(std::string("value_") + std::to_string(1400 * 7));
	ASSERT_NE(cut, std::string::npos);
	TearDown();
	SetUp();
	CLogCapture quiet;
	EXPECT_FALSE(ReadFile(bytes.substr(0, cut + 3), &hRead));
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), 0);
}

// A read sets values without the per-value change walk; the end of the read leaves the same change state that
// setting them one by one would, and later edits propagate again.
TEST_F(DmxTest, BinaryReadLeavesElementsChangedAndPropagating)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pChild = NewElement("DmElement", "child");
	pRoot->SetValue<DmElementHandle_t>("child", pChild->GetHandle());
	pChild->SetValue<int>("count", 5);
	CDmArrayRef<float> values(pChild, "values", true);
	values.AddToTail(1.5f);
	values.AddToTail(-2.0f);
	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	const std::string bytes = Bytes(buf);
	TearDown();
	SetUp();

	DmElementHandle_t hRead;
	ASSERT_TRUE(ReadFile(bytes, &hRead));
	CDmElement* pRead = g_pDataModel->GetElement(hRead);
	ASSERT_NE(pRead, nullptr);
	CDmElement* pReadChild = pRead->FindAttribute("child") ? pRead->FindAttribute("child")->GetValueElement() : nullptr;
	ASSERT_NE(pReadChild, nullptr);
	const CUtlVector<DmElementHandle_t>& changed = g_pDmElementFramework->GetChangedElements();
	for (CDmElement* p : {pRead, pReadChild})
	{
		SCOPED_TRACE(p->GetName());
		EXPECT_TRUE(p->IsUnserialized());
		EXPECT_TRUE(p->IsChanged());
		EXPECT_FALSE(p->IsOperatorDirty());
		EXPECT_TRUE(p->GetState() & CDmElement::STATE_PROPAGATED);
		EXPECT_TRUE(changed.HasElement(p->GetHandle()));
		for (CDmAttribute* pAttr = p->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			SCOPED_TRACE(pAttr->GetName());
			EXPECT_FALSE(pAttr->IsFlagSet(FATTRIB_DIRTY));
			if (std::strcmp(pAttr->GetName(), "name") != 0)
			{
				EXPECT_FALSE(pAttr->IsFlagSet(FATTRIB_NOT_YET_CHANGED));
				EXPECT_TRUE(pAttr->IsFlagSet(FATTRIB_OPERATOR_DIRTY));
			}
		}
	}
	// The end of the read records a structural change on the root.
	EXPECT_EQ((pRead->GetState() >> CDmElement::STATE_CHANGE_KIND_SHIFT) & 3, 3);
	const CUtlVector<float>& readValues = pReadChild->FindAttribute("values")->ArrayStorage<float>();
	ASSERT_EQ(readValues.Count(), 2);
	EXPECT_EQ(readValues[0], 1.5f);
	EXPECT_EQ(readValues[1], -2.0f);

	// Once the read is over, a change of the child reaches the root that refers to it again.
	pRead->ClearPropagationMarks();
	pReadChild->ClearPropagationMarks();
	pReadChild->SetValue<int>("count", 6);
	EXPECT_TRUE(pRead->GetState() & CDmElement::STATE_PROPAGATED);
}

// A buffer set to swap its numbers writes every number byte-reversed and reads it back the same way; the element ids
// are copied as they lie, in either mode.
TEST_F(DmxTest, BinaryByteSwappedBufferRoundTrips)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pChild = NewElement("DmElement", "child");
	pRoot->SetValue<int>("count", 0x01020304);
	pRoot->SetValue<float>("weight", -1.25f);
	pRoot->SetValue<uint64>("big", 0x0102030405060708ull);
	pRoot->SetValue<Vec3D<float>>("pos", Vec3D<float>(1.0f, -2.5f, 1e-3f));
	pRoot->SetValue<DmElementHandle_t>("kid", pChild->GetHandle());
	CDmArrayRef<float> values(pRoot, "values", true);
	values.AddToTail(0.5f);
	values.AddToTail(-7.0f);
	const DmElementId_t rootId = pRoot->GetId();
	const DmElementId_t childId = pChild->GetId();

	CUtlBuffer swapped;
	swapped.SetBigEndian(true);
	ASSERT_TRUE(g_pDmxFileIO->Serialize(swapped, "binary", "dmx", pRoot->GetHandle()));
	CUtlBuffer plain;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(plain, "binary", "dmx", pRoot->GetHandle()));
	ASSERT_NE(Bytes(swapped), Bytes(plain));
	const std::string bytes = Bytes(swapped);
	TearDown();
	SetUp();

	CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY);
	buf.SetBigEndian(true);
	DmElementHandle_t hRead = DMELEMENT_HANDLE_INVALID;
	ASSERT_TRUE(g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRead, 0));
	const CDmElement* pRead = g_pDataModel->GetElement(hRead);
	ASSERT_NE(pRead, nullptr);
	EXPECT_TRUE(IsUniqueIdEqual(pRead->GetId(), rootId));
	EXPECT_EQ(pRead->GetValue<int>("count"), 0x01020304);
	EXPECT_EQ(pRead->GetValue<float>("weight"), -1.25f);
	EXPECT_EQ(pRead->GetValue<uint64>("big"), 0x0102030405060708ull);
	const Vec3D<float>& pos = pRead->GetValue<Vec3D<float>>("pos");
	EXPECT_EQ(pos.x, 1.0f);
	EXPECT_EQ(pos.y, -2.5f);
	EXPECT_EQ(pos.z, 1e-3f);
	const CDmElement* pKid = pRead->FindAttribute("kid")->GetValueElement();
	ASSERT_NE(pKid, nullptr);
	EXPECT_TRUE(IsUniqueIdEqual(pKid->GetId(), childId));
	const CUtlVector<float>& read = pRead->FindAttribute("values")->ArrayStorage<float>();
	ASSERT_EQ(read.Count(), 2);
	EXPECT_EQ(read[0], 0.5f);
	EXPECT_EQ(read[1], -7.0f);
}

// Element arrays of table indices, indices outside the table, no element (-1) and references by id (-2 and the id's
// text) in every position: each entry is the element it names, in the written order.
TEST_F(DmxTest, BinaryElementArrayEntriesOfEveryKindReadInOrder)
{
	constexpr int BY_ID = -2;
	const std::vector<std::vector<int>> cases = {
		{1, -1, 7, BY_ID, 0, 1}, {BY_ID, 1}, {0, BY_ID}, {BY_ID, BY_ID}, {}, {1, 0, 1, 0, -1, 2, -7}};
	for (const std::vector<int>& entries : cases)
	{
		SCOPED_TRACE(::testing::PrintToString(entries));
		CDmElement* pStray = NewElement("DmElement", "stray");
		char idText[40];
		ASSERT_TRUE(UniqueIdToString(pStray->GetId(), idText, sizeof(idText)));
		ByteBuilder body;
		body.I32(0).I32(4).Str("DmElement").Str("root").Str("child").Str("refs");
		body.I32(2).I32(0).I32(1).Id(0x71).I32(0).I32(2).Id(0x72);
		body.I32(1).I32(3).U8(AT_ELEMENT_ARRAY).I32(static_cast<int>(entries.size()));
		for (const int entry : entries)
		{
			body.I32(entry);
			if (entry == BY_ID)
				body.Str(idText);
		}
		body.I32(0);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		ASSERT_TRUE(ReadFile(body.File(9), &hRoot));
		CDmElement* pRoot = g_pDataModel->GetElement(hRoot);
		ASSERT_NE(pRoot, nullptr);
		const CDmAttribute* pAttr = pRoot->FindAttribute("refs");
		ASSERT_NE(pAttr, nullptr);
		const CUtlVector<DmElementHandle_t>& got = CDmElementArrayRef(const_cast<CDmAttribute*>(pAttr)).Get();
		ASSERT_EQ(got.Count(), static_cast<int>(entries.size()));
		// Every entry 1 names the one child.
		DmElementHandle_t hChild = DMELEMENT_HANDLE_INVALID;
		for (size_t i = 0; i < entries.size(); ++i)
			if (entries[i] == 1)
				hChild = got[static_cast<int>(i)];
		for (size_t i = 0; i < entries.size(); ++i)
		{
			SCOPED_TRACE(i);
			const DmElementHandle_t h = got[static_cast<int>(i)];
			switch (entries[i])
			{
			case 0: EXPECT_EQ(h, hRoot); break;
			case 1:
				ASSERT_NE(g_pDataModel->GetElement(h), nullptr);
				EXPECT_STREQ(g_pDataModel->GetElement(h)->GetName(), "child");
				EXPECT_EQ(h, hChild);
				break;
			case BY_ID: EXPECT_EQ(h, pStray->GetHandle()); break;
			default: EXPECT_EQ(h, DMELEMENT_HANDLE_INVALID); break;
			}
		}
		TearDown();
		SetUp();
	}
}

// String arrays come back entry for entry: texts repeated within and across elements, texts alike in length and in
// their first, middle and last bytes, the empty text (the null symbol) and a text longer than one look-ahead.
TEST_F(DmxTest, BinaryStringArraysReadEveryEntry)
{
	const std::string longText(5000, 'q');
	const std::vector<std::vector<std::string>> arrays = {
		{"materials/dev/wall.zmat", "materials/dev/floor.zmat", "materials/dev/wall.zmat"},
		{"abxa", "acxa", "", "abxa"},
		{longText, "acxa", "materials/dev/floor.zmat"},
		{},
	};
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElementArrayRef children(pRoot, "children", true);
	for (const std::vector<std::string>& texts : arrays)
	{
		CDmElement* pChild = NewElement("DmElement", "child");
		CDmArrayRef<CUtlSymbolLarge> list(pChild, "texts", true);
		for (const std::string& text : texts)
			list.AddToTail(g_pDataModel->GetSymbol(text.c_str()));
		children.AddToTail(pChild->GetHandle());
	}
	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	const std::string bytes = Bytes(buf);
	TearDown();
	SetUp();

	DmElementHandle_t hRead;
	ASSERT_TRUE(ReadFile(bytes, &hRead));
	CDmElement* pRead = g_pDataModel->GetElement(hRead);
	ASSERT_NE(pRead, nullptr);
	const CUtlVector<DmElementHandle_t>& read = pRead->FindAttribute("children")->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(read.Count(), static_cast<int>(arrays.size()));
	for (size_t i = 0; i < arrays.size(); ++i)
	{
		const CDmAttribute* pTexts = g_pDataModel->GetElement(read[int(i)])->FindAttribute("texts");
		// An array never filled stays unwritten.
		if (arrays[i].empty())
		{
			EXPECT_EQ(pTexts, nullptr);
			continue;
		}
		ASSERT_NE(pTexts, nullptr);
		const CUtlVector<CUtlSymbolLarge>& texts = pTexts->ArrayStorage<CUtlSymbolLarge>();
		ASSERT_EQ(texts.Count(), static_cast<int>(arrays[i].size())) << i;
		for (int k = 0; k < texts.Count(); ++k)
		{
			const std::string& expected = arrays[i][size_t(k)];
			EXPECT_EQ(texts[k], expected.empty() ? CUtlSymbolLarge() : g_pDataModel->GetSymbol(expected.c_str()))
				<< i << " " << k;
		}
	}

	// Cut inside the long text: the entry cannot be read and neither can the file.
	const size_t cut = bytes.find(longText);
	ASSERT_NE(cut, std::string::npos);
	TearDown();
	SetUp();
	CLogCapture quiet;
	EXPECT_FALSE(ReadFile(bytes.substr(0, cut + 100), &hRead));
}

// What stands where the prefix count belongs (version 7 on): 0 no prefix element, 1 a prefix element in place, 2 or
// more the string count of a file written without the field (read on with a warning), a negative count or fewer than
// four bytes a damaged file. The prefix element the read makes hangs on the root as "$prefix_attribute$".
TEST_F(DmxTest, BinaryPrefixCountFieldDecidesThePrefixElement)
{
	auto tail = [](ByteBuilder& b) {
		b.I32(3).Str("DmElement").Str("root").Str("n");
		b.I32(1).I32(0).I32(1).Id(0x6B).I32(1).I32(2).U8(AT_INT).I32(11);
	};
	ByteBuilder none;
	none.I32(0);
	tail(none);
	ByteBuilder one;
	one.I32(1).I32(2).Str("note").U8(AT_STRING).Str("a \"b\"").Str("rate").U8(AT_FLOAT).F32(24.0f);
	tail(one);
	ByteBuilder missing;
	tail(missing);
	const struct
	{
		const char* m_pWhat;
		std::string m_Bytes;
		bool m_bReads;
		bool m_bPrefix;
		bool m_bWarns;
	} cases[] = {
		{"no prefix element", none.File(9), true, false, false},
		{"a prefix element", one.File(8), true, true, false},
		{"no prefix count field", missing.File(9), true, false, true},
		{"negative prefix count", ByteBuilder().I32(-1).Raw(missing.m_Bytes).File(9), false, false, false},
		{"fewer than four bytes", ByteBuilder().I16(0).File(7), false, false, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		TearDown();
		SetUp();
		CLogCapture capture;
		DmElementHandle_t h = DMELEMENT_HANDLE_INVALID;
		EXPECT_EQ(ReadFile(c.m_Bytes, &h), c.m_bReads);
		EXPECT_EQ(capture.Has("CDmSerializerBinary::UnserializeElements: recoverable error reading file without a "
							  "prefix element count. Continuing...\n"),
			c.m_bWarns);
		if (!c.m_bReads)
			continue;
		const CDmElement* pRoot = g_pDataModel->GetElement(h);
		ASSERT_NE(pRoot, nullptr);
		EXPECT_EQ(pRoot->GetValue<int>("n"), 11);
		const CDmAttribute* pPrefixAttr = pRoot->FindAttribute("$prefix_attribute$");
		ASSERT_EQ(pPrefixAttr != nullptr, c.m_bPrefix);
		if (!c.m_bPrefix)
			continue;
		const CDmElement* pPrefix = pPrefixAttr->GetValueElement();
		ASSERT_NE(pPrefix, nullptr);
		ASSERT_NE(pPrefix, pRoot);
		EXPECT_STREQ(pPrefix->FindAttribute("note")->GetStringValue(), "a \"b\"");
		EXPECT_EQ(pPrefix->GetValue<float>("rate"), 24.0f);
		// With only the prefix asked for, the prefix element is the answer.
		DmElementHandle_t hPrefix = DMELEMENT_HANDLE_INVALID;
		ASSERT_TRUE(ReadFile(c.m_Bytes, &hPrefix, DMX_READ_PREFIX_ONLY));
		const CDmElement* pOnly = g_pDataModel->GetElement(hPrefix);
		ASSERT_NE(pOnly, nullptr);
		EXPECT_EQ(pOnly->GetValue<float>("rate"), 24.0f);
		EXPECT_FALSE(pOnly->HasAttribute("n"));
	}
}

// The oldest layouts (inline texts, 16-bit indices, the linked type and prefix of version 7) read their values, and
// every cut through their bodies fails instead of reading past the end.
TEST_F(DmxTest, BinaryOlderLayoutsReadAndFailWhenCut)
{
	ByteBuilder v0;
	v0.I32(1).Str("DmElement").Str("root").Id(0x12);
	v0.I32(2).Str("count").U8(2).I32(7).Str("label").U8(5).Str("hi");
	ByteBuilder v4;
	v4.I32(5).Str("DmElement").Str("root").Str("label").Str("hi").Str("count");
	v4.I32(1).I16(0).I16(1).Id(0x44).I32(2).I16(4).U8(2).I32(7).I16(2).U8(5).I16(3);
	ByteBuilder v7;
	v7.I32(1).I32(1).Str("count").U8(2).I32(3);
	v7.I32(5).Str("DmElement").Str("root").Str("label").Str("hi").Str("count");
	v7.I32(1).I32(0).I32(2).I32(1).Id(0x45).I32(2).I32(4).U8(2).I32(7).I32(2).U8(5).I32(3);
	const struct
	{
		int version;
		std::string bytes;
	} files[] = {{0, v0.File(0)}, {1, v0.File(1)}, {4, v4.File(4)}, {7, v7.File(7)}};
	for (const auto& f : files)
	{
		DmElementHandle_t h;
		ASSERT_TRUE(ReadFile(f.bytes, &h)) << f.version;
		const CDmElement* pRoot = g_pDataModel->GetElement(h);
		ASSERT_NE(pRoot, nullptr) << f.version;
		EXPECT_STREQ(pRoot->GetName(), "root") << f.version;
		EXPECT_EQ(pRoot->GetValue<int>("count"), 7) << f.version;
		ASSERT_TRUE(pRoot->HasAttribute("label")) << f.version;
		EXPECT_STREQ(pRoot->FindAttribute("label")->GetStringValue(), "hi") << f.version;
		if (f.version == 7)
		{
			EXPECT_STREQ(pRoot->FindAttribute("_linked_type_")->GetStringValue(), "label");
			const CDmElement* pPrefix = pRoot->FindAttribute("$prefix_attribute$")->GetValueElement();
			ASSERT_NE(pPrefix, nullptr);
			EXPECT_EQ(pPrefix->GetValue<int>("count"), 3);
		}
		const size_t bodyStart = f.bytes.find('\0') + 1;
		for (size_t len = bodyStart; len < f.bytes.size(); ++len)
		{
			CLogCapture quiet;
			EXPECT_FALSE(ReadFile(f.bytes.substr(0, len), &h)) << f.version << " cut at " << len - bodyStart;
		}
	}
}
