// Scalars read from a binary file into the new attributes of the elements a read creates: each value of every plain
// scalar type, the change marks a value equal to the type's default leaves alone, the order of the list, what the
// listeners hear, and a value whose bytes run past the end of the file.
#include "changeflagsheard.h"
#include "dmxtestfixture.h"
#include "hookedtestelement.h"

#include <datamodel/dmarrayattributeop.h>

#include <vector>

namespace
{
// One attribute of each plain scalar type, set to a value other than its default or (set away and back) to the
// default itself, which a write keeps since the attribute was changed.
void FillScalars(CDmElement* p, bool bDefaults)
{
	auto set = [&]<typename T>(const char* name, const T& value, const T& other) {
		if (bDefaults)
			p->SetValue<T>(name, other);
		p->SetValue<T>(name, value);
	};
	const bool d = bDefaults;
	set("i", d ? 0 : -7, 3);
	set("f", d ? 0.0f : 2.5f, 1.0f);
	set("b", d ? false : true, true);
	set("u8", d ? uint8(0) : uint8(200), uint8(1));
	set("u64", d ? uint64(0) : uint64(0x0102030405060708ull), uint64(1));
	DmeTime_t t = DmeTime_t::InvalidTime();
	t.SetTenthsOfMS(d ? 0 : 1234);
	DmeTime_t t2 = DmeTime_t::InvalidTime();
	t2.SetTenthsOfMS(5);
	set("t", d ? DmDefaultValue<DmeTime_t>() : t, t2);
	set("c", d ? DmDefaultValue<Color>() : Color(1, 2, 3, 4), Color(9, 9, 9, 9));
	set("v2", d ? DmDefaultValue<Vec2D<float>>() : Vec2D<float>(1.0f, -1.0f), Vec2D<float>(5.0f, 5.0f));
	set("v3", d ? DmDefaultValue<Vec3D<float>>() : Vec3D<float>(1.0f, 2.0f, 3.0f), Vec3D<float>(5.0f, 5.0f, 5.0f));
	set("v4", d ? DmDefaultValue<Vec4D<float>>() : Vec4D<float>(1.0f, 2.0f, 3.0f, 4.0f),
		Vec4D<float>(5.0f, 5.0f, 5.0f, 5.0f));
	set("q", d ? DmDefaultValue<QAngle>() : QAngle(10.0f, 20.0f, 30.0f), QAngle(5.0f, 5.0f, 5.0f));
	set("s", d ? CUtlSymbolLarge() : g_pDataModel->GetSymbol("text"), g_pDataModel->GetSymbol("other"));
}

// An element class whose array hook turns undo on: the attributes read after its array are made with undo records.
class CDmUndoOnArrayElement : public CHookedTestElement<2>
{
public:
	using CHookedTestElement<2>::CHookedTestElement;
	void OnAttributeArrayElementAdded(CDmAttribute*, int, int) override { g_pDataModel->SetUndoEnabled(true); }
};

IMPLEMENT_ELEMENT_FACTORY_LIST(DmUndoOnArrayTest, CDmUndoOnArrayElement, CDmElement, 1)

std::vector<std::string> AttributeNames(const CDmElement* p)
{
	std::vector<std::string> names;
	for (const CDmAttribute* pAttr = p->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		names.push_back(pAttr->GetName());
	return names;
}

class BinaryScalarReadTest : public DmxTest
{
protected:
	// The binary bytes of a root with the scalars, and the root's attribute names in list order.
	std::string MakeFile(bool bDefaults, std::vector<std::string>* pNames)
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		FillScalars(pRoot, bDefaults);
		*pNames = AttributeNames(pRoot);
		CUtlBuffer buf;
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
		const std::string bytes = Bytes(buf);
		TearDown();
		SetUp();
		return bytes;
	}
	// A file name makes the read's elements those of a file, which undo can record.
	CDmElement* Read(const std::string& bytes, int32* pHeard, const char* fileName = nullptr)
	{
		CChangeFlagsHeard heard;
		g_pDataModel->AddNotifyListener(&heard);
		g_pDataModel->PushNotificationScope("read", 2, 0);
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		const bool ok = g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, fileName, CR_DELETE_NEW, &hRoot, 0);
		g_pDataModel->PopNotificationScope(false);
		g_pDataModel->RemoveNotifyListener(&heard);
		*pHeard = heard.m_nFlags;
		return ok ? g_pDataModel->GetElement(hRoot) : nullptr;
	}
};
} // namespace

TEST_F(BinaryScalarReadTest, ScalarsReadWithTheirValuesMarksAndOrder)
{
	for (const bool bDefaults : {false, true})
	{
		SCOPED_TRACE(bDefaults ? "default values" : "other values");
		std::vector<std::string> names;
		const std::string bytes = MakeFile(bDefaults, &names);
		int32 heard = 0;
		CDmElement* pRead = Read(bytes, &heard);
		ASSERT_NE(pRead, nullptr);
		EXPECT_EQ(AttributeNames(pRead), names);

		// The values, as the element that was written holds them.
		CDmElement* pExpected = NewElement("DmElement", "expected");
		FillScalars(pExpected, bDefaults);
		for (const std::string& name : names)
		{
			SCOPED_TRACE(name);
			if (name == "name")
				continue;
			const CDmAttribute* pAttr = pRead->FindAttribute(name.c_str());
			const CDmAttribute* pWant = pExpected->FindAttribute(name.c_str());
			ASSERT_NE(pAttr, nullptr);
			ASSERT_EQ(pAttr->GetType(), pWant->GetType());
			char got[128], want[128];
			pAttr->GetValueAsString(got, sizeof(got));
			pWant->GetValueAsString(want, sizeof(want));
			EXPECT_STREQ(got, want);
			// A value equal to the default changes nothing: the attribute stays as it was made.
			EXPECT_EQ(pAttr->IsFlagSet(FATTRIB_NOT_YET_CHANGED), bDefaults);
			EXPECT_EQ(pAttr->IsFlagSet(FATTRIB_OPERATOR_DIRTY), !bDefaults);
			EXPECT_FALSE(pAttr->IsFlagSet(FATTRIB_DIRTY));
		}
		EXPECT_TRUE(heard & NOTIFY_CHANGE_TOPOLOGICAL);
		EXPECT_EQ((heard & NOTIFY_CHANGE_ATTRIBUTE_VALUE) != 0, !bDefaults);
		pExpected->DestroyElementTree();
		TearDown();
		SetUp();
	}
}

// A scalar whose bytes are cut off by the end of the file fails the read with the usual message.
TEST_F(BinaryScalarReadTest, ScalarCutOffByTheEndOfTheFileFails)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	pRoot->SetValue<Vec3D<float>>("v3", Vec3D<float>(1.0f, 2.0f, 3.0f));
	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	std::string bytes = Bytes(buf);
	TearDown();
	SetUp();
	bytes.resize(bytes.size() - 4);
	CLogCapture log;
	int32 heard = 0;
	EXPECT_EQ(Read(bytes, &heard), nullptr);
	EXPECT_TRUE(log.Contains("Error unserializing attribute 'v3'"));
}

// A file whose only changed values are an int and a string: the listeners hear of a change of value.
TEST_F(BinaryScalarReadTest, ScalarsReadAreHeardAsValueChanges)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	pRoot->SetValue<int>("i", 4);
	pRoot->SetValue("s", "text");
	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	const std::string bytes = Bytes(buf);
	TearDown();
	SetUp();
	int32 heard = 0;
	const CDmElement* pRead = Read(bytes, &heard);
	ASSERT_NE(pRead, nullptr);
	EXPECT_TRUE(heard & NOTIFY_CHANGE_ATTRIBUTE_VALUE);
	EXPECT_EQ(pRead->GetValue<int>("i"), 4);
	EXPECT_STREQ(pRead->FindAttribute("s")->GetStringValue(), "text");
}

// An attribute with an empty name cannot be made: the read fails and says which.
TEST_F(BinaryScalarReadTest, ScalarWithAnEmptyNameFailsTheRead)
{
	ByteBuilder body;
	body.I32(0).I32(3).Str("DmElement").Str("root").Str("");
	body.I32(1).I32(0).I32(1).Id(7);
	body.I32(1).I32(2).U8(AT_INT).I32(5);
	const std::string bytes = body.File(9);
	CLogCapture log;
	int32 heard = 0;
	EXPECT_EQ(Read(bytes, &heard), nullptr);
	EXPECT_TRUE(log.Contains("Unknown error reading 'int' attribute '' of element 'root'")) << log.All();
}

// Scalars made one after another by the read, then an array whose hook turns undo on, then more scalars: those after
// the array are made the usual way, each with its undo record, and all hold their values in the written order.
TEST_F(BinaryScalarReadTest, ScalarsAfterAHookThatTurnsUndoOnAreRecorded)
{
	g_pDataModel->SetUndoEnabled(false);
	CDmElement* pRoot = NewElement("DmUndoOnArrayTest", "root");
	pRoot->SetValue<int>("a", 1);
	pRoot->SetValue<float>("b", 2.0f);
	CDmArrayRef<float> values(pRoot, "values", true);
	values.AddToTail(3.0f);
	pRoot->SetValue<int>("c", 4);
	pRoot->SetValue<float>("d", 5.0f);
	const std::vector<std::string> names = AttributeNames(pRoot);
	CUtlBuffer buf;
	ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", pRoot->GetHandle()));
	const std::string bytes = Bytes(buf);
	TearDown();
	SetUp();

	// The operation is opened with undo on, then undo is turned off for the read to start without it.
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("read", "read");
	g_pDataModel->SetUndoEnabled(false);
	int32 heard = 0;
	CDmElement* pRead = Read(bytes, &heard, "undohook.dmx");
	const int records = g_pDataModel->GetUndoElementCount();
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);
	ASSERT_NE(pRead, nullptr);
	EXPECT_EQ(AttributeNames(pRead), names);
	EXPECT_EQ(pRead->GetValue<int>("a"), 1);
	EXPECT_EQ(pRead->GetValue<float>("b"), 2.0f);
	EXPECT_EQ(pRead->GetValue<int>("c"), 4);
	EXPECT_EQ(pRead->GetValue<float>("d"), 5.0f);
	// "c" and "d": each an added attribute and its value set.
	EXPECT_EQ(records, 4);
}
