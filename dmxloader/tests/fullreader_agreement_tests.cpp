// The light loader against the data model's own readers: one graph holding every value type, written by the data
// model in each encoding the light loader takes, must come back from both readers as the same tree with the same
// values, element for element.
#include "dmxloadertestutil.h"

#include <dmxtestsupport/dmxtest.h>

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
	// A root with one attribute of every scalar type and a two-entry array of every array type, texts that need
	// escaping, extreme numbers, a child shared by an element attribute and an element array (which also holds a
	// null entry and the root itself), and an element array left empty.
	CDmElement* BuildEveryTypeGraph()
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		CDmElement* pKid = NewElement("DmeKid", "kid");
		pRoot->SetValue<int>("int", -2147483647 - 1);
		pRoot->SetValue<float>("float", 0.1f);
		pRoot->SetValue<bool>("bool", true);
		pRoot->SetValue("string", "tab\there \"quoted\" back\\slash\nnew line");
		CUtlBinaryBlock block;
		const unsigned char bytes[] = {0x00, 0xff, 0x10, 0x7f, 0x80};
		block.Set(bytes, sizeof(bytes));
		pRoot->SetValue<CUtlBinaryBlock>("binary", block);
		DmeTime_t time = DmeTime_t::InvalidTime();
		time.SetTenthsOfMS(-123457);
		pRoot->SetValue<DmeTime_t>("time", time);
		pRoot->SetValue<Color>("color", Color(0, 128, 255, 7));
		pRoot->SetValue<Vec2D<float>>("vector2", Vec2D<float>(-1.5f, 3.0e-5f));
		pRoot->SetValue<Vec3D<float>>("vector3", Vec3D<float>(1.0f / 3.0f, -0.0f, 123456.789f));
		pRoot->SetValue<Vec4D<float>>("vector4", Vec4D<float>(1, 2, 3, 4.5f));
		pRoot->SetValue<QAngle>("qangle", QAngle(90.0f, -45.5f, 0.125f));
		QuaternionStorage q;
		q.x = 0.5f;
		q.y = -0.5f;
		q.z = 0.5f;
		q.w = 0.5f; // of length 1, which a read keeps as it is
		pRoot->SetValue<QuaternionStorage>("quaternion", q);
		VMatrix m;
		for (int i = 0; i < 16; ++i)
			m.Base()[i] = static_cast<float>(i) - 7.75f;
		pRoot->SetValue<VMatrix>("matrix", m);
		pRoot->SetValue<uint64>("uint64", 0xFEDCBA9876543210ull);
		pRoot->SetValue<uint8>("uint8", 200);
		pRoot->SetValue<DmElementHandle_t>("kid", pKid->GetHandle());

		FillArray<int>(pRoot, "int_array", {7, -2147483647 - 1});
		FillArray<float>(pRoot, "float_array", {0.2f, -1.0e10f});
		FillArray<bool>(pRoot, "bool_array", {false, true});
		FillArray<CUtlSymbolLarge>(
			pRoot, "string_array", {g_pDataModel->GetSymbol("one, \"two\""), g_pDataModel->GetSymbol("back\\slash")});
		CUtlBinaryBlock other;
		other.Set(bytes + 1, 2);
		FillArray<CUtlBinaryBlock>(pRoot, "binary_array", {block, other});
		FillArray<DmeTime_t>(pRoot, "time_array", {time, DmeTime_t::InvalidTime()});
		FillArray<Color>(pRoot, "color_array", {Color(1, 2, 3, 4), Color(255, 255, 255, 255)});
		FillArray<Vec2D<float>>(pRoot, "vector2_array", {Vec2D<float>(1, 2), Vec2D<float>(-3, 0.5f)});
		FillArray<Vec3D<float>>(pRoot, "vector3_array", {Vec3D<float>(1, 2, 3), Vec3D<float>(0.3f, 0.6f, 0.9f)});
		FillArray<Vec4D<float>>(pRoot, "vector4_array", {Vec4D<float>(1, 2, 3, 4), Vec4D<float>(-1, -2, -3, -4)});
		FillArray<QAngle>(pRoot, "qangle_array", {QAngle(1, 2, 3), QAngle(-10, 20.5f, 30)});
		FillArray<QuaternionStorage>(pRoot, "quaternion_array", {q, q});
		FillArray<VMatrix>(pRoot, "matrix_array", {m, m});
		FillArray<uint64>(pRoot, "uint64_array", {0ull, ~0ull});
		FillArray<uint8>(pRoot, "uint8_array", {0, 255});

		CDmElementArrayRef kids(pRoot, "kids", true);
		kids.AddToTail(pKid->GetHandle());
		kids.AddToTail(DMELEMENT_HANDLE_INVALID);
		kids.AddToTail(pRoot->GetHandle());
		pKid->SetValue<int>("depth", 1);
		pKid->SetValue("empty", "");

		// The prefix element goes with its names and texts in place, not through the string table.
		CDmElement* pPrefix = NewElement("DmElement", "");
		pPrefix->SetValue("note", "a \"quoted\" back\\slash\ttab");
		pPrefix->SetValue<float>("rate", 23.976f);
		pPrefix->SetValue<Vec3D<float>>("where", Vec3D<float>(-1, 0.5f, 2));
		FillArray<CUtlSymbolLarge>(pPrefix, "tags", {g_pDataModel->GetSymbol("x\\y"), g_pDataModel->GetSymbol("")});
		FillArray<int>(pPrefix, "ids", {3, 1, 2});
		pRoot->SetValue<DmElementHandle_t>("$prefix_attribute$", pPrefix->GetHandle());
		return pRoot;
	}

	template <typename T>
	static void FillArray(CDmElement* pElement, const char* name, std::initializer_list<T> values)
	{
		CDmArrayRef<T> array(pElement, name, true);
		for (const T& value : values)
			array.AddToTail(value);
	}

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
	CDmElement* pRoot = BuildEveryTypeGraph();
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
			EXPECT_EQ(agreementtests::CTreeComparer(false).Compare(pRoot, light.GetRoot()), "");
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
	CDmElement* pRoot = BuildEveryTypeGraph();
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
