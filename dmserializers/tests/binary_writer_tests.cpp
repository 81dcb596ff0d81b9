// The binary writer against a plain reference writer that follows the layout step by step (recursive collection,
// node-based dictionaries, one buffer call per number): on random graphs with every value type, unsaved attributes,
// shared and cyclic references, elements of another file, dead handles and a prefix element, both must write the
// same bytes, in both id modes and in a byte-swapping buffer.
#include "dmxtestfixture.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmvalueencoding.h>
#include <dmserializers/dmserializerbinary.h>
#include <plinth0/uniqueid.h>

#include <map>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// Builds a seeded random element graph, writes it once with CReferenceWriter and once with
// CDmSerializerBinary, and compares the bytes. The graph is built once per case and only read
// afterwards, so a difference comes from the writers and not from the input. The reference writer
// gathers elements first, then strings, then writes the body out of those two tables, so each pass
// depends on the one before. A second, smaller test drives the binary writer into a buffer that is
// too short.
constexpr const char* PREFIX = "$prefix_attribute$";

// Collect and WriteAttributes must agree on what is left out: an element reached only through
// unsaved attributes gets no dictionary entry, and no reference to it is written either.
bool Unsaved(const CDmAttribute* pAttr)
{
	return pAttr->IsFlagSet(FATTRIB_DONTSAVE | FATTRIB_NOT_YET_CHANGED);
}

// One object serves one Write call, because the index, element order and id list keep growing and
// are never reset.
class CReferenceWriter
{
public:
	explicit CReferenceWriter(int mode) : m_nMode(mode) {}

	bool Write(CUtlBuffer& buf, CDmElement* pRoot)
	{
		// The prefix goes out before Collect runs, so its attributes cannot use the string table
		// or element indices. Their names and strings are written inline, and an element attribute
		// in it makes the whole write fail.
		CDmAttribute* pPrefixAttr = pRoot->FindAttribute(PREFIX);
		CDmElement* pPrefix =
			pPrefixAttr && pPrefixAttr->GetType() == AT_ELEMENT ? pPrefixAttr->GetValueElement() : nullptr;
		buf.PutInt(pPrefix ? 1 : 0);
		if (pPrefix && !WriteAttributes(buf, pPrefix, false))
			return false;
		// Collect does not skip the prefix attribute, so a saved prefix element in the root's file
		// also gets a dictionary entry and a body of its own. Only the attribute pointing to it is
		// dropped from the root's list.
		Collect(pRoot);
		// Keyed by the address of the text, not its characters. This relies on equal symbols
		// returning the same pointer; a copied string would get a second entry here and make the
		// lookups with at() throw later.
		std::unordered_map<const char*, int> strings;
		std::vector<const char*> order;
		// An index is the position of the first appearance. If the first element is a "DmElement"
		// named "alpha", these become 0 and 1, and a second element with the same type and name
		// adds nothing.
		auto add = [&](const char* text) {
			if (strings.emplace(text, static_cast<int>(order.size())).second)
				order.push_back(text);
		};
		for (const CDmElement* pElement : m_Order)
		{
			add(pElement->GetType().String());
			add(pElement->GetNameSymbol().String());
			// Unsaved attributes are not filtered here, nor is "name": their names and string
			// values take table entries although no attribute record uses them. Filtering them
			// would shift every later index.
			for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
			{
				add(pAttr->GetName());
				if (pAttr->GetType() == AT_STRING)
					add(pAttr->GetValue<CUtlSymbolLarge>().String());
			}
		}
		m_Strings = strings;
		buf.PutInt(static_cast<int>(order.size()));
		for (const char* text : order)
			buf.PutString(text ? text : "");
		buf.PutInt(static_cast<int>(m_Order.size()));
		// All headers come before any attribute body. In mode 1 this also fixes the numbering,
		// since the ids of the dictionary elements are numbered before any id met in a reference.
		for (const CDmElement* pElement : m_Order)
		{
			buf.PutInt(m_Strings.at(pElement->GetType().String()));
			buf.PutInt(m_Strings.at(pElement->GetNameSymbol().String()));
			const DmElementId_t id = SerializedId(pElement->GetId());
			buf.Put(&id, sizeof(id));
		}
		for (const CDmElement* pElement : m_Order)
			if (!WriteAttributes(buf, pElement, true))
				return false;
		return buf.IsValid();
	}

private:
	// Walks depth first, giving an element its index before its children. References into another
	// file are not followed, so what lies behind such an element is found only by another path.
	void Collect(CDmElement* pElement)
	{
		if (!pElement || m_Index.count(pElement))
			return;
		// Must be set before the recursion: an element that refers back to itself or to a parent
		// is then found in the index, which ends the cycle.
		m_Index[pElement] = static_cast<int>(m_Order.size());
		m_Order.push_back(pElement);
		for (CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			if (Unsaved(pAttr))
				continue;
			if (pAttr->GetType() == AT_ELEMENT)
			{
				CDmElement* pChild = pAttr->GetValueElement();
				if (pChild && pChild->GetFileId() == pElement->GetFileId())
					Collect(pChild);
			}
			else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
			{
				for (DmElementHandle_t h : pAttr->ArrayStorage<DmElementHandle_t>())
				{
					CDmElement* pChild = g_pDataModel->GetElement(h);
					if (pChild && pChild->GetFileId() == pElement->GetFileId())
						Collect(pChild);
				}
			}
		}
	}

	// With bTable, names and single strings are written as table indices, otherwise as inline
	// text. String arrays go through Serialize in both cases.
	bool WriteAttributes(CUtlBuffer& buf, const CDmElement* pElement, bool bTable)
	{
		std::vector<const CDmAttribute*> written;
		// Inserting at the front reverses the element's attribute list: a, b, c is written as c,
		// b, a. The element name is left out because the dictionary header already holds it.
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
			if (!Unsaved(pAttr) && std::strcmp(pAttr->GetName(), "name") != 0 && std::strcmp(pAttr->GetName(), PREFIX) != 0)
				written.insert(written.begin(), pAttr);
		buf.PutInt(static_cast<int>(written.size()));
		for (const CDmAttribute* pAttr : written)
		{
			const int type = pAttr->GetType();
			if (!bTable && (type == AT_ELEMENT || type == AT_ELEMENT_ARRAY))
				return false;
			if (bTable)
				buf.PutInt(m_Strings.at(pAttr->GetName()));
			else
				buf.PutString(pAttr->GetName());
			buf.PutUnsignedChar(static_cast<uint8>(type));
			if (type == AT_ELEMENT)
				WriteReference(buf, pAttr->GetValue<DmElementHandle_t>(), pElement->GetFileId());
			else if (type == AT_ELEMENT_ARRAY)
			{
				const CUtlVector<DmElementHandle_t>& handles = pAttr->ArrayStorage<DmElementHandle_t>();
				buf.PutInt(handles.Count());
				for (DmElementHandle_t h : handles)
					WriteReference(buf, h, pElement->GetFileId());
			}
			else if (type == AT_STRING && bTable)
				buf.PutInt(m_Strings.at(pAttr->GetValue<CUtlSymbolLarge>().String()));
			else if (type == AT_STRING)
				buf.PutString(pAttr->GetValue<CUtlSymbolLarge>().String());
			else
				pAttr->Serialize(buf);
		}
		return buf.IsValid();
	}

	// Writes an index of 0 or more for an element of the same file, -1 for no element, and -2
	// followed by the id as text for one that can be named only by its id.
	void WriteReference(CUtlBuffer& buf, DmElementHandle_t h, DmFileHandle_t file)
	{
		if (h == DMELEMENT_HANDLE_INVALID)
			return buf.PutInt(-1);
		const DmElementId_t* pId = nullptr;
		if (const CDmElement* pElement = g_pDataModel->GetElement(h))
		{
			if (pElement->GetFileId() == file)
			{
				const auto it = m_Index.find(pElement);
				return buf.PutInt(it == m_Index.end() ? -1 : it->second);
			}
			pId = &pElement->GetId();
		}
		else
		{
			// A handle whose element is gone can still have a reserved entry that holds its id, so
			// the reference is kept by id and not turned into -1.
			DmReservedHandle_t* pEntry = nullptr;
			if (g_pDataModel->FindHandleBlock(h, &pEntry) && pEntry)
				pId = &pEntry->m_Id;
		}
		if (!pId)
			return buf.PutInt(-1);
		char text[40];
		UniqueIdToString(SerializedId(*pId), text, sizeof(text));
		buf.PutInt(-2);
		buf.PutString(text);
	}

	// Mode 0 keeps the id. Otherwise each distinct id gets the next number from 1 on at its first
	// use, so the order of calls decides the result and an id seen again gets its old number.
	DmElementId_t SerializedId(const DmElementId_t& id)
	{
		if (m_nMode == 0)
			return id;
		size_t position = 0;
		while (position < m_Ids.size() && !IsUniqueIdEqual(m_Ids[position], id))
			++position;
		if (position == m_Ids.size())
			m_Ids.push_back(id);
		// The number fills the first four bytes, lowest first, whatever the host's byte order; the
		// rest stay zero. The 300th id starts with the bytes 44 and 1, as 300 = 1 * 256 + 44.
		DmElementId_t out{};
		const uint32 number = static_cast<uint32>(position + 1);
		for (int i = 0; i < 4; ++i)
			out.m_Value[i] = static_cast<unsigned char>(number >> (8 * i));
		return out;
	}

	int m_nMode;
	std::map<const CDmElement*, int> m_Index;
	std::vector<const CDmElement*> m_Order;
	std::unordered_map<const char*, int> m_Strings;
	std::vector<DmElementId_t> m_Ids;
};

struct GraphCase_t
{
	const char* m_pName;
	unsigned m_nSeed;
	int m_nElements;
	bool m_bPrefix;
	bool m_bLongValues; // a string and a binary value longer than the writer's 64 KB block
	// Elements of no file made after each graph element, so the graph's handles lie far apart and many of them share
	// a slot of the writer's element index.
	int m_nHandleGap = 0;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages in place
// of the raw bytes of the struct.
void PrintTo(const GraphCase_t& graph, std::ostream* os)
{
	*os << graph.m_pName;
}

class BinaryWriterTest : public DmxTest, public ::testing::WithParamInterface<GraphCase_t>
{
protected:
	template <typename T>
	T RandomValue(std::mt19937& rng)
	{
		if constexpr (std::is_same_v<T, bool>)
			return (rng() & 1) != 0;
		else if constexpr (std::is_same_v<T, int>)
			return static_cast<int>(rng());
		else if constexpr (std::is_same_v<T, float>)
			return RandomFloat(rng);
		else if constexpr (std::is_same_v<T, uint8>)
			return static_cast<uint8>(rng());
		else if constexpr (std::is_same_v<T, uint64>)
			return (uint64(rng()) << 32) | rng();
		else if constexpr (std::is_same_v<T, DmeTime_t>)
			return DmeTime_t(static_cast<int32>(rng()));
		else if constexpr (std::is_same_v<T, Color>)
			return Color(int(rng() & 255), int(rng() & 255), int(rng() & 255), int(rng() & 255));
		else if constexpr (std::is_same_v<T, CUtlSymbolLarge>)
			return g_pDataModel->GetSymbol(kTexts[rng() % std::size(kTexts)]);
		else if constexpr (std::is_same_v<T, CUtlBinaryBlock>)
		{
			unsigned char bytes[40];
			// Gives 0 to 39 bytes, so empty blocks occur too.
			const int length = static_cast<int>(rng() % sizeof(bytes));
			for (int i = 0; i < length; ++i)
				bytes[i] = static_cast<unsigned char>(rng());
			return CUtlBinaryBlock(bytes, length);
		}
		else
		{
			// The vector, angle, quaternion and matrix records are runs of floats.
			static_assert(sizeof(T) % sizeof(float) == 0);
			float values[sizeof(T) / sizeof(float)];
			for (float& f : values)
				f = RandomFloat(rng);
			T value = DmDefaultValue<T>();
			std::memcpy(static_cast<void*>(&value), values, sizeof(value));
			return value;
		}
	}

	// Gives multiples of 1/64 from -156.25 to 156.25, which a float holds exactly; NaN and
	// infinity never occur.
	static float RandomFloat(std::mt19937& rng) { return static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 64.0f; }

	// Of 16 draws on average one is null, one is the destroyed element and 14 pick from the graph,
	// including the owner itself and elements of the other file. BuildGraph must have filled
	// m_Elements first, as the modulo needs a count above zero.
	DmElementHandle_t RandomHandle(std::mt19937& rng)
	{
		const unsigned pick = rng() % 16;
		if (pick == 0)
			return DMELEMENT_HANDLE_INVALID;
		if (pick == 1)
			return m_hDead;
		return m_Elements[rng() % m_Elements.size()]->GetHandle();
	}

	void AddRandomAttribute(std::mt19937& rng, CDmElement* pElement, int serial)
	{
		static const int kTypes[] = {AT_ELEMENT, AT_INT, AT_FLOAT, AT_BOOL, AT_STRING, AT_VOID, AT_TIME, AT_COLOR,
			AT_VECTOR2, AT_VECTOR3, AT_VECTOR4, AT_QANGLE, AT_QUATERNION, AT_VMATRIX, AT_UINT64, AT_UINT8};
		const int base = kTypes[rng() % std::size(kTypes)];
		const bool bArray = rng() % 3 == 0;
		const int type = bArray ? ValueTypeToArrayType(base) : base;
		char name[32];
		// BuildGraph passes serials 0 to 4, so with five base names there are only 25 names, and
		// elements share string table entries.
		std::snprintf(name, sizeof(name), "%s%d", kNames[rng() % std::size(kNames)], serial);
		CDmAttribute* pAttr = pElement->CreateAttribute(name, type);
		ASSERT_NE(pAttr, nullptr);
		// Some stay as created (not yet changed), some are marked not to be saved; both are left out of the lists.
		if (rng() % 8 == 0)
			return;
		// T is the item type for an array attribute as well, so one lambda serves both shapes.
		// Handles take their own branch because RandomValue would fill them with arbitrary bits.
		DmDispatchValueType(type, [&]<typename T>() {
			if (!bArray)
			{
				if constexpr (std::is_same_v<T, DmElementHandle_t>)
					pAttr->SetValue<DmElementHandle_t>(RandomHandle(rng));
				else
					pAttr->SetValue<T>(RandomValue<T>(rng));
				// Clears the flag whatever value was drawn, so an attribute set here is left out
				// only if it is marked as not to be saved below.
				pAttr->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
				return;
			}
			CDmArrayAttributeOp<T> op(pAttr);
			op.RemoveAll();
			const int count = static_cast<int>(rng() % 6);
			for (int i = 0; i < count; ++i)
			{
				if constexpr (std::is_same_v<T, DmElementHandle_t>)
					op.InsertBefore(op.Count(), RandomHandle(rng));
				else
					op.InsertBefore(op.Count(), RandomValue<T>(rng));
			}
		});
		if (rng() % 6 == 0)
			pAttr->AddFlag(FATTRIB_DONTSAVE);
	}

	// The root and the other elements: about one in five lives in another file, names and string values repeat.
	CDmElement* BuildGraph(const GraphCase_t& graph)
	{
		std::mt19937 rng(graph.m_nSeed);
		const DmFileHandle_t mine = g_pDataModel->FindOrCreateFileId("mine.dmx");
		const DmFileHandle_t other = g_pDataModel->FindOrCreateFileId("other.dmx");
		CDmElement* pDead = NewElement("DmElement", "dead", mine);
		m_hDead = pDead->GetHandle();
		g_pDataModel->DestroyElement(m_hDead);
		for (int i = 0; i < graph.m_nElements; ++i)
		{
			// The test on i comes first, so element 0, the root, is always in mine.dmx.
			const DmFileHandle_t file = i > 0 && rng() % 5 == 0 ? other : mine;
			m_Elements.push_back(NewElement(i % 7 == 3 ? "DmeThing" : "DmElement", kTexts[rng() % std::size(kTexts)], file));
			for (int k = 0; k < graph.m_nHandleGap; ++k)
				NewElement("DmElement", "gap", DMFILEID_INVALID);
		}
		int serial = 0;
		// A second pass, so that attributes can refer to elements created later, which gives
		// cycles as well as shared children.
		for (CDmElement* pElement : m_Elements)
		{
			const int count = static_cast<int>(rng() % 9);
			for (int i = 0; i < count; ++i)
				AddRandomAttribute(rng, pElement, serial++ % 5);
		}
		CDmElement* pRoot = m_Elements[0];
		// The root reaches a good part of the graph through one long list.
		CDmArrayAttributeOp<DmElementHandle_t> all(pRoot->CreateAttribute("all", AT_ELEMENT_ARRAY));
		// Takes the odd positions: with 12 elements these are 1, 3, 5, 7, 9 and 11. Those in the
		// other file are written by id.
		for (size_t i = 1; i < m_Elements.size(); i += 2)
			all.InsertBefore(all.Count(), m_Elements[i]->GetHandle());
		if (graph.m_bPrefix)
		{
			// Holds plain values only, since the reference writer refuses element attributes in a
			// prefix.
			CDmElement* pPrefix = NewElement("DmElement", "prefix", mine);
			pPrefix->SetValue<int>("version", 3);
			pPrefix->SetValue("tool", "writer test");
			pPrefix->SetValue<Vec3D<float>>("offset", Vec3D<float>(1, 2, 3));
			pRoot->SetValue<DmElementHandle_t>(PREFIX, pPrefix->GetHandle());
		}
		if (graph.m_bLongValues)
		{
			// 100000 characters here and 70000 bytes below both exceed 65536, so neither value
			// fits in one block.
			const std::string text(100000, 'x');
			pRoot->SetValue("long", text.c_str());
			std::vector<unsigned char> bytes(70000);
			for (size_t i = 0; i < bytes.size(); ++i)
				bytes[i] = static_cast<unsigned char>(i * 7);
			pRoot->SetValue<CUtlBinaryBlock>("blob", CUtlBinaryBlock(bytes.data(), static_cast<int>(bytes.size())));
		}
		return pRoot;
	}

	static constexpr const char* kTexts[] = {"", "alpha", "beta", "gamma", "delta", "a longer text with spaces",
		"name", "DmElement"};
	static constexpr const char* kNames[] = {"value", "child", "list", "data", "x"};

	std::vector<CDmElement*> m_Elements;
	DmElementHandle_t m_hDead = DMELEMENT_HANDLE_INVALID;
};

TEST_P(BinaryWriterTest, WritesWhatTheReferenceWriterWrites)
{
	CDmElement* pRoot = BuildGraph(GetParam());
	for (int mode = 0; mode < 2; ++mode)
	{
		for (bool bSwap : {false, true})
		{
			SCOPED_TRACE(testing::Message() << "mode " << mode << (bSwap ? ", byte-swapped" : ""));
			CUtlBuffer expected, actual;
			expected.SetBigEndian(bSwap);
			actual.SetBigEndian(bSwap);
			// Made anew for each run, as entries left from the run before would change indices and
			// ids.
			CReferenceWriter reference(mode);
			ASSERT_TRUE(reference.Write(expected, pRoot));
			CDmSerializerBinary writer(mode);
			ASSERT_TRUE(writer.Serialize(actual, pRoot));
			const std::string a = Bytes(actual), e = Bytes(expected);
			// Has to stop the test on unequal sizes: the mismatch call below is bounded only by
			// the end of a and would read past a shorter e.
			ASSERT_EQ(a.size(), e.size());
			EXPECT_TRUE(a == e) << "first difference at byte "
								<< std::mismatch(a.begin(), a.end(), e.begin()).first - a.begin();
		}
	}
}

// The last case creates 48 * 1023 = 49104 extra elements to spread its handles. The names become
// part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Graphs, BinaryWriterTest,
	::testing::Values(GraphCase_t{"Small", 1, 12, false, false}, GraphCase_t{"SmallWithPrefix", 2, 12, true, false},
		GraphCase_t{"Medium", 3, 200, false, false}, GraphCase_t{"LargeAcrossBlocks", 4, 3000, true, false},
		GraphCase_t{"LongValues", 5, 30, false, true}, GraphCase_t{"HandlesFarApart", 6, 48, false, false, 1023}),
	[](const ::testing::TestParamInfo<GraphCase_t>& info) { return std::string(info.param.m_pName); });

// A buffer over fixed memory that cannot hold the body makes the write fail; a growing buffer takes it.
TEST_F(DmxTest, BinaryWriteIntoTooSmallFixedMemoryFails)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	for (int i = 0; i < 50; ++i)
	{
		char name[16];
		std::snprintf(name, sizeof(name), "v%d", i);
		// Each attribute record takes 9 bytes, a 4-byte name index, a type byte and a 4-byte
		// value, so 50 of them need 450 bytes and cannot fit in 256.
		pRoot->SetValue<int>(name, i);
	}
	unsigned char memory[256];
	CUtlBuffer small(memory, sizeof(memory), 0);
	CDmSerializerBinary writer(0);
	EXPECT_FALSE(writer.Serialize(small, pRoot));
	EXPECT_FALSE(small.IsValid());

	CUtlBuffer grown;
	// The same writer object is used again on purpose: a failed write must not spoil the next one.
	ASSERT_TRUE(writer.Serialize(grown, pRoot));
	EXPECT_GT(grown.TellMaxPut(), static_cast<int>(sizeof(memory)));
}
} // namespace
