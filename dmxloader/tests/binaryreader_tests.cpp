#include "dmxloadertestutil.h"

#include <dmxloader/dmxserializer.h>

#include <vector>

namespace
{
bool ReadBody(const std::string& body, int version, CDmxLoadResult& result, bool prefixOnly = false)
{
	// The reader starts behind the header's closing token: the line end and zero byte come first.
	const std::string bytes = std::string("\n") + '\0' + body;
	CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY);
	return CDmxSerializer::Unserialize(buf, version, result, prefixOnly);
}

// One graph in each version's layout: root "DmElement" named "root" with v = 5 (int), s = "hi" (string) and
// kid -> element 1; element 1 of type "Child" named "kid" without attributes.
std::string VersionedBody(int version)
{
	const char* strings[] = {"DmElement", "root", "v", "s", "kid", "Child", "hi"};
	enum { DMELEMENT, ROOT, V, S, KID, CHILD, HI };
	ByteBuilder b;
	const bool bTable = version >= 2;
	const bool b16 = version < 5;
	auto index = [&](int i) {
		if (b16)
			b.I16(static_cast<int16>(i));
		else
			b.I32(i);
	};
	auto text = [&](int i, bool bByIndex) {
		if (bByIndex)
			index(i);
		else
			b.Str(strings[i]);
	};
	if (version >= 7)
		b.I32(0); // no prefix element
	if (bTable)
	{
		if (version < 4)
			b.I16(7);
		else
			b.I32(7);
		for (const char* s : strings)
			b.Str(s);
	}
	b.I32(2);
	const int headers[2][3] = {{DMELEMENT, ROOT, 1}, {CHILD, KID, 2}};
	for (const auto& h : headers)
	{
		text(h[0], bTable);
		if (version == 6 || version == 7)
			b.I32(h[0]); // linked type, discarded
		text(h[1], version >= 4);
		b.Id(static_cast<uint8>(h[2]));
	}
	b.I32(3);
	text(V, bTable);
	b.U8(2).I32(5);
	text(S, bTable);
	b.U8(5);
	text(HI, version >= 4);
	text(KID, bTable);
	b.U8(1).I32(1);
	b.I32(0);
	return b.m_Bytes;
}
} // namespace

TEST(DmxBinaryReader, EveryEncodingVersionReads)
{
	for (int version = 0; version <= 9; ++version)
	{
		SCOPED_TRACE(version);
		CDmxLoadResult result;
		ASSERT_TRUE(ReadBody(VersionedBody(version), version, result));
		const CDmxElement* pRoot = result.GetRoot();
		ASSERT_NE(pRoot, nullptr);
		EXPECT_STREQ(pRoot->GetTypeString(), "DmElement");
		EXPECT_STREQ(StringOf(pRoot, "name"), "root");
		EXPECT_STREQ(StringOf(pRoot, "s"), "hi");
		const CDmxAttribute* pV = pRoot->GetAttribute("v");
		ASSERT_NE(pV, nullptr);
		ASSERT_NE(pV->GetValuePtr<int>(), nullptr);
		EXPECT_EQ(*pV->GetValuePtr<int>(), 5);
		const CDmxElement* pKid = ElementOf(pRoot, "kid");
		ASSERT_NE(pKid, nullptr);
		EXPECT_STREQ(pKid->GetTypeString(), "Child");
		EXPECT_STREQ(StringOf(pKid, "name"), "kid");
		EXPECT_EQ(pKid->GetId().m_Value[0], 2);
		EXPECT_EQ(pRoot->GetId().m_Value[15], 1);
		// name, s, v, kid: sorted by name.
		ASSERT_EQ(pRoot->AttributeCount(), 4);
		EXPECT_STREQ(pRoot->GetAttributeAt(0)->GetName(), "kid");
		EXPECT_STREQ(pRoot->GetAttributeAt(3)->GetName(), "v");
		EXPECT_EQ(result.GetPrefixElement(), nullptr);
	}
}

TEST(DmxBinaryReader, PrefixElementAndPrefixOnly)
{
	// Version 9: prefix count 1, the prefix attributes with inline names and inline string values.
	ByteBuilder b;
	b.I32(1).I32(2).Str("note").U8(5).Str("hello").Str("rate").U8(3).F32(24.0f);
	b.I32(2).Str("DmElement").Str("root");
	b.I32(1).I32(0).I32(1).Id(7).I32(0);
	{
		CDmxLoadResult result;
		ASSERT_TRUE(ReadBody(b.m_Bytes, 9, result));
		const CDmxElement* pPrefix = result.GetPrefixElement();
		ASSERT_NE(pPrefix, nullptr);
		EXPECT_STREQ(pPrefix->GetTypeString(), "$prefix_element$");
		EXPECT_STREQ(StringOf(pPrefix, "note"), "hello");
		ASSERT_NE(pPrefix->GetAttribute("rate")->GetValuePtr<float>(), nullptr);
		EXPECT_EQ(*pPrefix->GetAttribute("rate")->GetValuePtr<float>(), 24.0f);
		EXPECT_FALSE(pPrefix->HasAttribute("name"));
		ASSERT_NE(result.GetRoot(), nullptr);
		EXPECT_STREQ(StringOf(result.GetRoot(), "name"), "root");
	}
	{
		CDmxLoadResult result;
		ASSERT_TRUE(ReadBody(b.m_Bytes, 9, result, true));
		EXPECT_NE(result.GetPrefixElement(), nullptr);
		EXPECT_EQ(result.GetRoot(), nullptr);
	}
	// Below version 7 there is no prefix count: prefix only reads the whole file.
	{
		CDmxLoadResult result;
		ASSERT_TRUE(ReadBody(VersionedBody(6), 6, result, true));
		EXPECT_NE(result.GetRoot(), nullptr);
		EXPECT_EQ(result.GetPrefixElement(), nullptr);
	}
	// A value of 2 or more where the prefix count belongs is the string count of a file without one.
	{
		std::string body = VersionedBody(8).substr(4);
		CLogCapture capture;
		CDmxLoadResult result;
		ASSERT_TRUE(ReadBody(body, 8, result));
		EXPECT_TRUE(capture.Has("recoverable error reading file without a prefix element count"));
		EXPECT_STREQ(StringOf(result.GetRoot(), "s"), "hi");
	}
}

TEST(DmxBinaryReader, TypeCodesReferencesAndNames)
{
	// Code 15 is element_array below version 9 and uint64 from 9 on.
	for (int version : {8, 9})
	{
		ByteBuilder b;
		b.I32(0).I32(2).Str("DmElement").Str("list").I32(2).I32(0).I32(-1).Id(1);
		b.I32(0).I32(-1).Id(2);
		b.I32(1).I32(1).U8(15);
		if (version == 8)
			b.I32(3).I32(1).I32(-2).Str("00000000-0000-0000-0000-000000000009").I32(7);
		else
			b.I32(0x01020304).I32(0x05060708);
		b.I32(0);
		CLogCapture capture;
		CDmxLoadResult result;
		ASSERT_TRUE(ReadBody(b.m_Bytes, version, result)) << version;
		const CDmxAttribute* pList = result.GetRoot()->GetAttribute("list");
		ASSERT_NE(pList, nullptr);
		if (version == 8)
		{
			const CUtlVector<CDmxElement*>* pArray = pList->GetArrayPtr<CDmxElement*>();
			ASSERT_NE(pArray, nullptr);
			ASSERT_EQ(pArray->Count(), 3);
			EXPECT_STREQ((*pArray)[0]->GetTypeString(), "DmElement");
			EXPECT_EQ((*pArray)[1], nullptr); // external reference
			EXPECT_EQ((*pArray)[2], nullptr); // outside the table
			// The second element's name index was -1: an empty name attribute.
			EXPECT_STREQ(StringOf((*pArray)[0], "name"), "");
		}
		else
		{
			ASSERT_NE(pList->GetValuePtr<uint64>(), nullptr);
			EXPECT_EQ(*pList->GetValuePtr<uint64>(), 0x0506070801020304ull);
		}
	}
	// The external-reference warning comes once per process (the version 8 read above may have given it).
	ByteBuilder b;
	b.I32(0).I32(1).Str("DmElement").I32(1).I32(0).I32(-1).Id(1).I32(1).I32(0).U8(1).I32(-2).Str("x");
	CLogCapture capture;
	CDmxLoadResult result;
	ASSERT_TRUE(ReadBody(b.m_Bytes, 9, result));
	EXPECT_FALSE(capture.Has("externally referenced"));
	EXPECT_EQ(ElementOf(result.GetRoot(), "DmElement"), nullptr);
	EXPECT_TRUE(result.GetRoot()->HasAttribute("DmElement"));
}

TEST(DmxBinaryReader, NameAttributeInTheListReplacesTheHeaderName)
{
	// Version 3: string values inline, names by 16-bit index.
	ByteBuilder v3;
	v3.I16(3).Str("DmElement").Str("name").Str("x").I32(1).I16(0).Str("first").Id(1).I32(1).I16(1).U8(5).Str("second");
	CDmxLoadResult result;
	ASSERT_TRUE(ReadBody(v3.m_Bytes, 3, result));
	EXPECT_STREQ(StringOf(result.GetRoot(), "name"), "second");
	EXPECT_EQ(result.GetRoot()->AttributeCount(), 1);
}

TEST(DmxBinaryReader, DamagedBodiesFailCleanly)
{
	const std::string good = VersionedBody(9);
	struct Case_t
	{
		const char* m_pWhat;
		std::string m_Body;
		int m_nVersion;
	};
	std::vector<Case_t> cases = {
		{"version above 9", good, 10},
		{"negative version", good, -1},
		{"negative string count", ByteBuilder().I32(0).I32(-5).m_Bytes, 9},
		{"huge string count", ByteBuilder().I32(0).I32(0x7fffffff).Str("a").m_Bytes, 9},
		{"negative element count", ByteBuilder().I32(0).I32(0).I32(-1).m_Bytes, 9},
		{"huge element count", ByteBuilder().I32(0).I32(1).Str("T").I32(0x10000000).I32(0).I32(0).Id(1).m_Bytes, 9},
		{"element type index beyond table", ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(1).I32(0).Id(1).I32(0).m_Bytes, 9},
		{"element name index negative", ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(-7).Id(1).I32(0).m_Bytes, 9},
		{"attribute name index beyond table",
			ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(1).I32(4).U8(2).I32(0).m_Bytes, 9},
		{"string value index beyond table",
			ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(1).I32(0).U8(5).I32(9).m_Bytes, 9},
		{"unknown type byte", ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(1).I32(0).U8(20).I32(0).m_Bytes, 9},
		{"type byte 0", ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(1).I32(0).U8(0).I32(0).m_Bytes, 8},
		{"huge attribute count", ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(0x40000000).m_Bytes, 9},
		{"huge element array count",
			ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(1).I32(0).U8(33).I32(0x40000000).m_Bytes, 9},
		{"negative element array count",
			ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(1).I32(0).U8(33).I32(-3).m_Bytes, 9},
		{"huge int array count",
			ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(1).I32(0).U8(34).I32(0x40000000).m_Bytes, 9},
		{"huge binary length",
			ByteBuilder().I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(1).I32(0).U8(6).I32(0x7ffffff0).m_Bytes, 9},
		{"unterminated inline type", ByteBuilder().I32(1).Raw("DmElem").m_Bytes, 1},
	};
	// Every truncation of a good body fails too.
	for (size_t n = 0; n < good.size(); n += 3)
		cases.push_back({"truncated", good.substr(0, n), 9});
	for (const Case_t& c : cases)
	{
		CLogCapture quiet;
		CDmxLoadResult result;
		EXPECT_FALSE(ReadBody(c.m_Body, c.m_nVersion, result)) << c.m_pWhat << " " << c.m_Body.size();
	}
}

TEST(DmxBinaryReader, FailureAfterTheHeadersKeepsTheRoot)
{
	// A failure after the element headers leaves the root in the result.
	ByteBuilder b;
	b.I32(0).I32(1).Str("T").I32(1).I32(0).I32(0).Id(1).I32(1).I32(0).U8(5).I32(9);
	CLogCapture quiet;
	CDmxLoadResult result;
	EXPECT_FALSE(ReadBody(b.m_Bytes, 9, result));
	EXPECT_NE(result.GetRoot(), nullptr);
	// A count of 0 succeeds with no root.
	EXPECT_TRUE(ReadBody(ByteBuilder().I32(0).I32(0).I32(0).m_Bytes, 9, result));
	EXPECT_EQ(result.GetRoot(), nullptr);
}
