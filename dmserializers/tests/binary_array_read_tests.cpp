// Arrays of plain numbers read from a binary file: the values, the storage the list ends with, the owner's array
// hooks and the change note, whether the array is new or the element class made it with values first.
#include "changeflagsheard.h"
#include "dmxtestfixture.h"
#include "hookedtestelement.h"

#include <datamodel/dmarrayattributeop.h>

#include <vector>

namespace
{
struct ArrayHookCall_t
{
	std::string m_Attribute;
	bool m_bAdded;
	int m_nFirst, m_nLast;
	bool operator==(const ArrayHookCall_t&) const = default;
};

// An element class that hears every array hook, and makes one array with two values of its own when constructed.
class CDmArrayHookElement : public CHookedTestElement<1>
{
public:
	using CHookedTestElement<1>::CHookedTestElement;
	void OnConstruction() override
	{
		CDmArrayRef<float> preset(this, "preset", true);
		preset.AddToTail(7.0f);
		preset.AddToTail(8.0f);
		m_Calls.clear();
	}
	void OnAttributeArrayElementAdded(CDmAttribute* pAttribute, int first, int last) override
	{
		m_Calls.push_back({pAttribute->GetName(), true, first, last});
	}
	void OnAttributeArrayElementRemoved(CDmAttribute* pAttribute, int first, int last) override
	{
		m_Calls.push_back({pAttribute->GetName(), false, first, last});
	}

	std::vector<ArrayHookCall_t> m_Calls;
};

IMPLEMENT_ELEMENT_FACTORY_LIST(DmArrayHookTest, CDmArrayHookElement, CDmElement, 1)

// The capacity a list of n entries made in one go has: what a read that builds the list on its own ends with.
template <typename T>
int FreshCapacity(int n)
{
	CUtlVector<T> v;
	if (n > 0)
		v.AddMultipleToTailUninitialized(n);
	return v.NumAllocated();
}

class BinaryArrayReadTest : public DmxTest
{
protected:
	// A root of the hook class holding float, int and vector3 arrays (one empty) and its constructor's array, in
	// the binary form.
	std::string MakeFile(const std::vector<float>& presetInFile)
	{
		CDmElement* pRoot = NewElement("DmArrayHookTest", "root");
		CDmArrayRef<float> floats(pRoot, "floats", true);
		for (float f : {1.5f, -2.0f, 3.25f})
			floats.AddToTail(f);
		CDmArrayRef<int> ints(pRoot, "ints", true);
		ints.AddToTail(1);
		ints.RemoveAll();
		CDmArrayRef<Vec3D<float>> points(pRoot, "points", true);
		points.AddToTail(Vec3D<float>(1.0f, 2.0f, -3.0f));
		CDmArrayRef<float> preset(pRoot, "preset", true);
		preset.RemoveAll();
		for (float f : presetInFile)
			preset.AddToTail(f);
		CUtlBuffer buf;
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
		const std::string bytes = Bytes(buf);
		TearDown();
		SetUp();
		return bytes;
	}

	CDmArrayHookElement* Read(const std::string& bytes)
	{
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		const bool ok = g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, 0);
		EXPECT_TRUE(ok);
		return ok ? g_pDataModel->GetElement<CDmArrayHookElement>(hRoot) : nullptr;
	}
};
} // namespace

TEST_F(BinaryArrayReadTest, ArraysReadWithTheirValuesStorageAndHooks)
{
	const std::string bytes = MakeFile({4.0f});
	CDmArrayHookElement* pRoot = Read(bytes);
	ASSERT_NE(pRoot, nullptr);

	const CUtlVector<float>& floats = pRoot->FindAttribute("floats")->ArrayStorage<float>();
	ASSERT_EQ(floats.Count(), 3);
	EXPECT_EQ(floats[0], 1.5f);
	EXPECT_EQ(floats[1], -2.0f);
	EXPECT_EQ(floats[2], 3.25f);
	EXPECT_EQ(floats.NumAllocated(), FreshCapacity<float>(3));
	const CUtlVector<int>& ints = pRoot->FindAttribute("ints")->ArrayStorage<int>();
	EXPECT_EQ(ints.Count(), 0);
	EXPECT_EQ(ints.NumAllocated(), 0);
	const CUtlVector<Vec3D<float>>& points = pRoot->FindAttribute("points")->ArrayStorage<Vec3D<float>>();
	ASSERT_EQ(points.Count(), 1);
	EXPECT_EQ(points[0].x, 1.0f);
	EXPECT_EQ(points[0].y, 2.0f);
	EXPECT_EQ(points[0].z, -3.0f);
	EXPECT_EQ(points.NumAllocated(), FreshCapacity<Vec3D<float>>(1));
	// The constructor's list is replaced whole by the file's.
	const CUtlVector<float>& preset = pRoot->FindAttribute("preset")->ArrayStorage<float>();
	ASSERT_EQ(preset.Count(), 1);
	EXPECT_EQ(preset[0], 4.0f);
	EXPECT_EQ(preset.NumAllocated(), FreshCapacity<float>(1));

	// Every array read tells its owner which entries came in (an empty one tells nothing); the constructor's list
	// first goes out whole.
	for (const ArrayHookCall_t& call : pRoot->m_Calls)
		if (call.m_Attribute != "floats" && call.m_Attribute != "points" && call.m_Attribute != "preset")
			ADD_FAILURE() << "hook for " << call.m_Attribute;
	auto callsOf = [&](const char* name) {
		std::vector<ArrayHookCall_t> out;
		for (const ArrayHookCall_t& call : pRoot->m_Calls)
			if (call.m_Attribute == name)
				out.push_back(call);
		return out;
	};
	EXPECT_EQ(callsOf("floats"), (std::vector<ArrayHookCall_t>{{"floats", true, 0, 2}}));
	EXPECT_EQ(callsOf("points"), (std::vector<ArrayHookCall_t>{{"points", true, 0, 0}}));
	EXPECT_TRUE(callsOf("ints").empty());
	EXPECT_EQ(callsOf("preset"),
		(std::vector<ArrayHookCall_t>{{"preset", false, 0, 1}, {"preset", true, 0, 0}}));

	for (const char* name : {"floats", "ints", "points", "preset"})
	{
		SCOPED_TRACE(name);
		const CDmAttribute* pAttr = pRoot->FindAttribute(name);
		EXPECT_FALSE(pAttr->IsFlagSet(FATTRIB_NOT_YET_CHANGED));
		EXPECT_TRUE(pAttr->IsFlagSet(FATTRIB_OPERATOR_DIRTY));
		EXPECT_FALSE(pAttr->IsFlagSet(FATTRIB_DIRTY));
	}
}

// A file whose only changed values are plain arrays: the listeners still hear of a change of array size.
TEST_F(BinaryArrayReadTest, ArraysReadAreHeardAsArraySizeChanges)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmArrayRef<float> floats(pRoot, "floats", true);
	floats.AddToTail(2.0f);
	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	const std::string bytes = Bytes(buf);
	TearDown();
	SetUp();

	CChangeFlagsHeard heard;
	g_pDataModel->AddNotifyListener(&heard);
	g_pDataModel->PushNotificationScope("read", 2, 0);
	CUtlBuffer in(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	ASSERT_TRUE(g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, 0));
	g_pDataModel->PopNotificationScope(false);
	g_pDataModel->RemoveNotifyListener(&heard);
	EXPECT_TRUE(heard.m_nFlags & NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	EXPECT_EQ(g_pDataModel->GetElement(hRoot)->FindAttribute("floats")->ArrayStorage<float>().Count(), 1);
}

namespace
{
// An element class whose "kids" list accepts only elements of its own class, while the switch is on (it is off
// while a test writes a file that the class would refuse).
class CDmTypedKidsElement : public CHookedTestElement<3>
{
public:
	using CHookedTestElement<3>::CHookedTestElement;
	static inline bool s_bTyped = false;
	void OnConstruction() override
	{
		if (s_bTyped)
			CDmArrayRef<DmElementHandle_t>(this, "kids", true).GetAttribute()->SetElementTypeSymbol(GetStaticTypeSymbol());
	}
};

IMPLEMENT_ELEMENT_FACTORY_LIST(DmTypedKidsTest, CDmTypedKidsElement, CDmElement, 1)
} // namespace

// A list that takes only elements of one type refuses an entry of another type, in either encoding: the binary
// reader appends the entries as the keyvalues2 reader does.
TEST_F(BinaryArrayReadTest, TypedElementListRefusesEntriesOfAnotherType)
{
	for (const char* encoding : {"binary", "keyvalues2"})
	{
		SCOPED_TRACE(encoding);
		CDmTypedKidsElement::s_bTyped = false;
		CDmElement* pRoot = NewElement("DmTypedKidsTest", "root");
		CDmArrayRef<DmElementHandle_t> kids(pRoot, "kids", true);
		kids.AddToTail(NewElement("DmTypedKidsTest", "kid")->GetHandle());
		kids.AddToTail(NewElement("DmElement", "plain")->GetHandle());
		kids.AddToTail(DMELEMENT_HANDLE_INVALID);
		ASSERT_EQ(kids.Count(), 3);
		CUtlBuffer out(0, 0, std::strcmp(encoding, "binary") ? CUtlBuffer::TEXT_BUFFER : 0);
		ASSERT_TRUE(g_pDmxFileIO->Serialize(out, encoding, "dmx", pRoot->GetHandle()));
		const std::string bytes = Bytes(out);
		TearDown();
		SetUp();

		CDmTypedKidsElement::s_bTyped = true;
		CUtlBuffer in(bytes.data(), static_cast<int>(bytes.size()),
			CUtlBuffer::READ_ONLY | (std::strcmp(encoding, "binary") ? CUtlBuffer::TEXT_BUFFER : 0));
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		const bool ok = g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, 0);
		CDmTypedKidsElement::s_bTyped = false;
		ASSERT_TRUE(ok);
		const CDmElement* pRead = g_pDataModel->GetElement(hRoot);
		ASSERT_NE(pRead, nullptr);
		const CDmArrayRef<DmElementHandle_t> read(const_cast<CDmElement*>(pRead)->FindAttribute("kids"));
		ASSERT_EQ(read.Count(), 2);
		const CDmElement* pKid = g_pDataModel->GetElement(read[0]);
		ASSERT_NE(pKid, nullptr);
		EXPECT_STREQ(pKid->GetName(), "kid");
		EXPECT_EQ(read[1], DMELEMENT_HANDLE_INVALID);
		TearDown();
		SetUp();
	}
}
