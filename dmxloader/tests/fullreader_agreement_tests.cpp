// The light loader against the data model's own readers: one graph holding every value type, written by the data
// model in each encoding the light loader takes, must come back from both readers as the same tree with the same
// values, element for element.
#include "dmxloadertestutil.h"

#include <dmxtestsupport/dmxtest.h>
#include <dmxtestsupport/everytypegraph.h>

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <dmxloader/dmxloader.h>
#include <dmxloader/dmxserializer.h>
#include <dmxloader/dmxtextreader.h>
#include <plinth0/utlbinaryblock.h>

#include <cstring>
#include <map>
#include <type_traits>

namespace agreementtests
{
bool IsWritten(const CDmAttribute* pAttr)
{
	return !pAttr->IsFlagSet(FATTRIB_DONTSAVE | FATTRIB_NOT_YET_CHANGED);
}

template <typename T>
std::string DescribeBytes(const T& value)
{
	std::string out;
	const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
	char hex[4];
	for (size_t i = 0; i < sizeof(T); ++i)
	{
		std::snprintf(hex, sizeof(hex), "%02x", p[i]);
		out += hex;
	}
	return out;
}

// One value of the full reader's storage against the light slot of the same type: "" when equal, else what differs.
template <typename T>
std::string CompareOne(const void* pFull, const void* pLight)
{
	if constexpr (std::is_same_v<T, CUtlString>)
	{
		const char* full = static_cast<const CUtlSymbolLarge*>(pFull)->String();
		const char* light = static_cast<const CUtlString*>(pLight)->Get();
		full = full ? full : "";
		light = light ? light : "";
		return std::strcmp(full, light) == 0 ? "" : std::string("\"") + full + "\" vs \"" + light + "\"";
	}
	else if constexpr (std::is_same_v<T, CUtlBinaryBlock>)
	{
		const CUtlBinaryBlock& full = *static_cast<const CUtlBinaryBlock*>(pFull);
		const CUtlBinaryBlock& light = *static_cast<const CUtlBinaryBlock*>(pLight);
		const bool same = full.Length() == light.Length() &&
			(full.Length() == 0 || std::memcmp(full.Get(), light.Get(), size_t(full.Length())) == 0);
		return same ? "" : "binary blocks of " + std::to_string(full.Length()) + " and " +
				std::to_string(light.Length()) + " bytes differ";
	}
	else
	{
		// Bit for bit: a float that two readers parse differently shows here.
		const T& full = *static_cast<const T*>(pFull);
		const T& light = *static_cast<const T*>(pLight);
		return std::memcmp(&full, &light, sizeof(T)) == 0 ? "" : DescribeBytes(full) + " vs " + DescribeBytes(light);
	}
}

class CTreeComparer
{
public:
	explicit CTreeComparer(bool bText) : m_bText(bText) {}

	// Every difference between the two trees below full and light, one line each.
	std::string Compare(const CDmElement* pFull, const CDmxElement* pLight)
	{
		m_Pairs.clear();
		m_Problems.clear();
		Pair(pFull, pLight, "root");
		return m_Problems;
	}

private:
	void Problem(const std::string& where, const std::string& what) { m_Problems += where + ": " + what + "\n"; }

	// The light element that stands for full; its attributes are compared the first time the pair is met.
	void Pair(const CDmElement* pFull, const CDmxElement* pLight, const std::string& where)
	{
		if (!pFull || !pLight)
		{
			if (pFull != nullptr || pLight != nullptr)
				Problem(where, pFull ? "element missing from the light tree" : "element the full tree has not");
			return;
		}
		auto found = m_Pairs.find(pFull);
		if (found != m_Pairs.end())
		{
			if (found->second != pLight)
				Problem(where, "a shared element is two elements in the light tree");
			return;
		}
		m_Pairs[pFull] = pLight;
		const std::string at = where + "(" + pFull->GetName() + ")";
		if (std::strcmp(pFull->GetTypeString(), pLight->GetTypeString()) != 0 &&
			std::strcmp(pLight->GetTypeString(), "$prefix_element$") != 0)
			Problem(at, std::string("type ") + pFull->GetTypeString() + " vs " + pLight->GetTypeString());
		// Both readers keep the element's name as its string attribute "name"; the prefix element has none.
		int written = 0;
		const char* lightName = StringOf(pLight, "name");
		if (std::strcmp(pLight->GetTypeString(), "$prefix_element$") != 0)
		{
			written = 1;
			if (!lightName || std::strcmp(lightName, pFull->GetName()) != 0)
				Problem(at, std::string("name vs ") + (lightName ? lightName : "none"));
		}
		for (const CDmAttribute* pAttr = pFull->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			if (!IsWritten(pAttr) || std::strcmp(pAttr->GetName(), "name") == 0 ||
				std::strcmp(pAttr->GetName(), "$prefix_attribute$") == 0)
				continue;
			++written;
			const CDmxAttribute* pLightAttr = pLight->GetAttribute(pAttr->GetName());
			if (!pLightAttr)
			{
				Problem(at + "." + pAttr->GetName(), "missing from the light element");
				continue;
			}
			Attribute(pAttr, pLightAttr, at + "." + pAttr->GetName());
		}
		if (pLight->AttributeCount() != written)
			Problem(at, "the light element has " + std::to_string(pLight->AttributeCount()) + " attributes, the full one " +
					std::to_string(written));
	}

	void Attribute(const CDmAttribute* pFull, const CDmxAttribute* pLight, const std::string& where)
	{
		const int type = pFull->GetType();
		// The light text reader gives an array its type with its first entry: an empty one has none.
		if (m_bText && IsArrayType(type) && type != AT_ELEMENT_ARRAY && pLight->m_nType == AT_UNKNOWN)
		{
			DmxDispatchSlotType(type, [&]<typename T>() {
				using Stored = std::conditional_t<std::is_same_v<T, CUtlString>, CUtlSymbolLarge, T>;
				if (pFull->ArrayStorage<Stored>().Count() != 0)
					Problem(where, "a filled array has no value in the light tree");
			});
			return;
		}
		if (pLight->m_nType != type)
		{
			Problem(where, "type " + std::to_string(type) + " vs " + std::to_string(pLight->m_nType));
			return;
		}
		if (type == AT_ELEMENT)
		{
			Pair(pFull->GetValueElement(), *static_cast<CDmxElement* const*>(pLight->m_pData), where);
			return;
		}
		if (type == AT_ELEMENT_ARRAY)
		{
			const CUtlVector<DmElementHandle_t>& full = pFull->ArrayStorage<DmElementHandle_t>();
			const CUtlVector<CDmxElement*>& light = *static_cast<const CUtlVector<CDmxElement*>*>(pLight->m_pData);
			if (full.Count() != light.Count())
			{
				Problem(where, std::to_string(full.Count()) + " entries vs " + std::to_string(light.Count()));
				return;
			}
			for (int i = 0; i < full.Count(); ++i)
				Pair(g_pDataModel->GetElement(full[i]), light[i], where + "[" + std::to_string(i) + "]");
			return;
		}
		DmxDispatchSlotType(type, [&]<typename T>() {
			if constexpr (!std::is_same_v<T, CDmxElement*>)
			{
				using Stored = std::conditional_t<std::is_same_v<T, CUtlString>, CUtlSymbolLarge, T>;
				if (!IsArrayType(type))
				{
					const std::string diff = CompareOne<T>(pFull->GetValueStorage(), pLight->m_pData);
					if (!diff.empty())
						Problem(where, diff);
					return;
				}
				const CUtlVector<Stored>& full = pFull->ArrayStorage<Stored>();
				const CUtlVector<T>& light = *static_cast<const CUtlVector<T>*>(pLight->m_pData);
				if (full.Count() != light.Count())
				{
					Problem(where, std::to_string(full.Count()) + " entries vs " + std::to_string(light.Count()));
					return;
				}
				for (int i = 0; i < full.Count(); ++i)
				{
					const std::string diff = CompareOne<T>(&full[i], &light[i]);
					if (!diff.empty())
						Problem(where + "[" + std::to_string(i) + "]", diff);
				}
			}
		});
	}

	bool m_bText;
	std::map<const CDmElement*, const CDmxElement*> m_Pairs;
	std::string m_Problems;
};

// The file's bytes through the light loader's header parse and the body reader of its buffer mode.
bool LightRead(const std::string& bytes, bool bText, CDmxLoadResult& result)
{
	CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()),
		CUtlBuffer::READ_ONLY | (bText ? CUtlBuffer::TEXT_BUFFER : 0));
	char encoding[64];
	char format[64];
	int encodingVersion = 0;
	int formatVersion = 0;
	if (!UnserializeDMXHeader(buf, encoding, sizeof(encoding), &encodingVersion, format, sizeof(format), &formatVersion))
		return false;
	return bText ? UnserializeTextDMX("agreement.dmx", buf, result, false)
				 : CDmxSerializer::Unserialize(buf, encodingVersion, result, false);
}

class DmxLightAgreementTest : public DmxTest
{
protected:
	static std::string Save(CDmElement* pRoot, const char* encoding, bool bText)
	{
		CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, encoding, "dmx", pRoot->GetHandle())) << encoding;
		return Bytes(buf);
	}
	static CDmElement* FullRead(const std::string& bytes, bool bText)
	{
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()),
			CUtlBuffer::READ_ONLY | (bText ? CUtlBuffer::TEXT_BUFFER : 0));
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_COPY_NEW, &hRoot, 0))
			return nullptr;
		return g_pDataModel->GetElement(hRoot);
	}
};
} // namespace agreementtests

using agreementtests::DmxLightAgreementTest;

TEST_F(DmxLightAgreementTest, EveryValueTypeReadsAsTheFullReaderReadsIt)
{
	CDmElement* pRoot = BuildEveryValueTypeGraph();
	struct Case_t
	{
		const char* m_pEncoding;
		bool m_bText;
	};
	for (const Case_t& c : {Case_t{"binary", false}, Case_t{"binary_seqids", false}, Case_t{"keyvalues2", true},
			 Case_t{"keyvalues2_noids", true}})
	{
		SCOPED_TRACE(c.m_pEncoding);
		const std::string bytes = Save(pRoot, c.m_pEncoding, c.m_bText);
		CDmElement* pFull = FullRead(bytes, c.m_bText);
		ASSERT_NE(pFull, nullptr);
		CDmxLoadResult light;
		ASSERT_TRUE(agreementtests::LightRead(bytes, c.m_bText, light));
		ASSERT_NE(light.GetRoot(), nullptr);
		EXPECT_EQ(agreementtests::CTreeComparer(c.m_bText).Compare(pFull, light.GetRoot()), "");
		const CDmAttribute* pPrefixAttr = pFull->FindAttribute("$prefix_attribute$");
		ASSERT_NE(pPrefixAttr, nullptr);
		ASSERT_NE(light.GetPrefixElement(), nullptr);
		EXPECT_EQ(agreementtests::CTreeComparer(c.m_bText).Compare(pPrefixAttr->GetValueElement(),
					  light.GetPrefixElement()),
			"");
		// The comparison has the whole graph to go by: the binary form keeps every value as built, bit for bit.
		if (!c.m_bText)
		{
			EXPECT_EQ(agreementtests::CTreeComparer(false).Compare(pRoot, light.GetRoot()), "");
		}
	}
}

// In the oldest versions type byte 7 stood for an object id of 16 bytes, which no reader keeps; from version 3 on the
// byte is a time. Both readers drop the id and go on with the attribute after it.
TEST_F(DmxLightAgreementTest, ObjectIdsOfTheOldestVersionsAreDroppedAsTheFullReaderDropsThem)
{
	for (int version : {0, 1, 2, 3})
	{
		SCOPED_TRACE(version);
		ByteBuilder b;
		const bool bTable = version >= 2;
		if (bTable)
			b.I16(3).Str("DmElement").Str("oid").Str("n");
		b.I32(1);
		if (bTable)
			b.I16(0);
		else
			b.Str("DmElement");
		b.Str("root").Id(1);
		b.I32(2);
		if (bTable)
			b.I16(1);
		else
			b.Str("oid");
		if (version < 3)
			b.U8(7).Id(5);
		else
			b.U8(7).I32(12345);
		if (bTable)
			b.I16(2);
		else
			b.Str("n");
		b.U8(AT_INT).I32(42);
		const std::string bytes = b.File(version);

		CLogCapture capture;
		CDmElement* pFull = FullRead(bytes, false);
		ASSERT_NE(pFull, nullptr);
		CDmxLoadResult light;
		ASSERT_TRUE(agreementtests::LightRead(bytes, false, light));
		ASSERT_NE(light.GetRoot(), nullptr);
		EXPECT_EQ(agreementtests::CTreeComparer(false).Compare(pFull, light.GetRoot()), "");
		const CDmxAttribute* pCount = light.GetRoot()->GetAttribute("n");
		ASSERT_NE(pCount, nullptr);
		ASSERT_NE(pCount->GetValuePtr<int>(), nullptr);
		EXPECT_EQ(*pCount->GetValuePtr<int>(), 42);
		EXPECT_EQ(light.GetRoot()->HasAttribute("oid"), version >= 3);
	}
}

// A damaged binary file is refused by both readers, never read past its end: every cut of a file holding every value
// type, and a count or length of each array type and of a binary value far beyond what the file holds.
TEST_F(DmxLightAgreementTest, DamagedBinaryFilesAreRefusedByBothReaders)
{
	CDmElement* pRoot = BuildEveryValueTypeGraph();
	struct Case_t
	{
		std::string m_What;
		std::string m_Bytes;
	};
	std::vector<Case_t> cases;
	for (const char* encoding : {"binary", "binary_seqids"})
	{
		const std::string good = Save(pRoot, encoding, false);
		const size_t bodyStart = good.find('\0') + 1;
		// The root's id sits in the element table: a cut there or later leaves elements made but unread.
		for (size_t len = bodyStart; len < good.size(); ++len)
			cases.push_back({std::string(encoding) + " cut at " + std::to_string(len), good.substr(0, len)});
	}
	std::vector<int> types = {AT_VOID};
	for (int type = AT_FIRST_ARRAY_TYPE; type <= AT_LAST_ARRAY_TYPE; ++type)
		types.push_back(type);
	for (int type : types)
		for (int count : {0x7FFFFFF0, 0x40000000, 0x01000000, -1})
		{
			ByteBuilder b;
			b.I32(0).I32(3).Str("DmElement").Str("root").Str("v");
			b.I32(1).I32(0).I32(1).Id(0x5A).I32(1).I32(2).U8(static_cast<uint8>(type)).I32(count).I32(0).I32(0);
			cases.push_back({"type " + std::to_string(type) + " count " + std::to_string(count), b.File(9)});
		}
	for (const Case_t& c : cases)
	{
		CLogCapture quiet;
		EXPECT_EQ(FullRead(c.m_Bytes, false), nullptr) << c.m_What;
		CDmxLoadResult light;
		EXPECT_FALSE(agreementtests::LightRead(c.m_Bytes, false, light)) << c.m_What;
	}
}

namespace agreementtests
{
// Two elements in the layout of an encoding version: root "DmElement" named "root" with an int, a float, a string, a
// vector3, a time, an int array, a string array, a reference to the child and an element array of the child, a null
// entry and an index outside the table; child "DmElement" named "kid" with an int. The table also holds a text
// no one uses.
std::string VersionedEveryKindBody(int version)
{
	const char* const strings[] = {"DmElement", "root", "Child", "kid", "n", "f", "s", "v", "t", "ints", "words",
		"child", "kids", "hello"};
	enum { DMELEMENT, ROOT, CHILD, KID, N, F, S, V, T, INTS, WORDS, CHILDREF, KIDS, HELLO };
	const bool bTable = version >= 2;
	const bool b16 = version < 5;
	ByteBuilder b;
	auto index = [&](int i) {
		if (b16)
			b.I16(static_cast<int16_t>(i));
		else
			b.I32(i);
	};
	auto text = [&](int i, bool bByIndex) {
		if (bByIndex)
			index(i);
		else
			b.Str(strings[i]);
	};
	// Array codes below version 9 count from 15 for element_array.
	auto code = [&](int type) {
		return static_cast<uint8_t>(version < 9 && IsArrayType(type) ? type - AT_ELEMENT_ARRAY + 15 : type);
	};
	if (version >= 7)
		b.I32(0);
	if (bTable)
	{
		if (version < 4)
			b.I16(static_cast<int16_t>(std::size(strings)));
		else
			b.I32(static_cast<int>(std::size(strings)));
		for (const char* s : strings)
			b.Str(s);
	}
	b.I32(2);
	const int headers[2][3] = {{DMELEMENT, ROOT, 1}, {DMELEMENT, KID, 2}};
	for (const auto& h : headers)
	{
		text(h[0], bTable);
		// An empty linked type: the full reader keeps a non-empty one as "_linked_type_", the light loader drops it.
		if (version == 6 || version == 7)
			b.I32(-1);
		text(h[1], version >= 4);
		b.Id(static_cast<uint8_t>(h[2]));
	}
	b.I32(9);
	text(N, bTable);
	b.U8(code(AT_INT)).I32(-5);
	text(F, bTable);
	b.U8(code(AT_FLOAT)).F32(0.375f);
	text(S, bTable);
	b.U8(code(AT_STRING));
	text(HELLO, version >= 4);
	text(V, bTable);
	b.U8(code(AT_VECTOR3)).F32(1).F32(-2).F32(3.5f);
	text(T, bTable);
	b.U8(code(version < 3 ? AT_INT : AT_TIME)).I32(123456); // byte 7 is no time before version 3
	text(INTS, bTable);
	b.U8(code(AT_INT_ARRAY)).I32(3).I32(1).I32(-2).I32(3);
	text(WORDS, bTable);
	b.U8(code(AT_STRING_ARRAY)).I32(2).Str("one").Str("");
	text(CHILDREF, bTable);
	b.U8(code(AT_ELEMENT)).I32(1);
	text(KIDS, bTable);
	b.U8(code(AT_ELEMENT_ARRAY)).I32(3).I32(1).I32(-1).I32(7);
	b.I32(1);
	text(N, bTable);
	b.U8(code(AT_INT)).I32(8);
	return b.m_Bytes;
}
} // namespace agreementtests

TEST_F(DmxLightAgreementTest, EveryEncodingVersionReadsAsTheFullReaderReadsIt)
{
	for (int version = 0; version <= 9; ++version)
	{
		SCOPED_TRACE(version);
		ByteBuilder body;
		body.m_Bytes = agreementtests::VersionedEveryKindBody(version);
		const std::string bytes = body.File(version);
		CLogCapture quiet;
		CDmElement* pFull = FullRead(bytes, false);
		ASSERT_NE(pFull, nullptr);
		CDmxLoadResult light;
		ASSERT_TRUE(agreementtests::LightRead(bytes, false, light));
		ASSERT_NE(light.GetRoot(), nullptr);
		EXPECT_EQ(agreementtests::CTreeComparer(false).Compare(pFull, light.GetRoot()), "");
		// Both read what was written, not merely the same.
		EXPECT_STREQ(StringOf(light.GetRoot(), "s"), "hello");
		EXPECT_EQ(pFull->GetValue<int>("n"), -5);
		EXPECT_EQ(pFull->FindAttribute("kids")->GetArrayCount(), 3);
	}
}

// Attribute names holding a backslash or a double quote are escaped by the text writer; the light reader undoes the
// escapes as the full reader does and finds each attribute under the name it was written with.
TEST_F(DmxLightAgreementTest, TextNamesWithBackslashesAndQuotesReadAsWritten)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	const char* const names[] = {"back\\slash", "quo\"te", "end\\"};
	for (int i = 0; i < 3; ++i)
		pRoot->SetValue<int>(names[i], i + 1);
	for (const char* encoding : {"keyvalues2", "keyvalues2_noids"})
	{
		SCOPED_TRACE(encoding);
		const std::string bytes = Save(pRoot, encoding, true);
		CDmxLoadResult light;
		ASSERT_TRUE(agreementtests::LightRead(bytes, true, light)) << bytes;
		ASSERT_NE(light.GetRoot(), nullptr);
		for (int i = 0; i < 3; ++i)
		{
			const CDmxAttribute* pAttr = light.GetRoot()->GetAttribute(names[i]);
			ASSERT_NE(pAttr, nullptr) << names[i] << "\n" << bytes;
			ASSERT_NE(pAttr->GetValuePtr<int>(), nullptr) << names[i];
			EXPECT_EQ(*pAttr->GetValuePtr<int>(), i + 1) << names[i];
		}
	}
}
