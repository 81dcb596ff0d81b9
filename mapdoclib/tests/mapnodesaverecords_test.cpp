// After a save, a node class's table takes out what its pre-save hook stored: a record with a table of its own goes
// with its element and its link, a plain value with its attribute, whatever the record's table does or what sits
// under its name by then, and the node's list is as before the save. The plug list of an I/O node is written with its
// four arrays whether undo records the save or not.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/dmeconnectiondata.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <toolattributes/basetoolattr.h>

#include <string>
#include <vector>

namespace
{
class CTintAttr : public CBaseToolAttr, public IToolAttr_TypedValue<Color>
{
public:
	explicit CTintAttr(Color* storage) : m_pStorage(storage) { m_Name = "tint"; }
	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_COLOR; }
	IToolAttr_Value* AsValue() override { return this; }
	bool SetValueFromString(const HToolAttrTableInstance&, const char*, uint32) override { return false; }
	void GetValueAsString(const HToolAttrTableInstance&, CUtlString* out) override { *out = ""; }
	bool GetGenericChoices(void*, const HToolAttrTableInstance&, CUtlVector<ToolAttrGenericChoice_t>*) override
	{
		return false;
	}
	bool SetValue(const HToolAttrTableInstance&, const Color& value, uint32) override
	{
		*m_pStorage = value;
		return true;
	}
	void GetValue(const HToolAttrTableInstance&, Color* out) override { *out = *m_pStorage; }
	bool GetValueSuggestions(const HToolAttrTableInstance&, CUtlVector<ToolAttrChoice_t<Color>>*) override
	{
		return false;
	}
	Color* m_pStorage;
};

class CRecordTable : public IToolAttr_Table
{
public:
	explicit CRecordTable(IBaseToolAttr* attribute) : m_pAttribute(attribute) {}
	void GetAttributes(const HToolAttrTableInstance&, CUtlVector<IBaseToolAttr*>* out) override
	{
		out->AddToTail(m_pAttribute);
	}
	IBaseToolAttr* m_pAttribute;
};

// A record whose table can be switched off: it then has none, as a record of an unreadable owner.
class CRecordAttr : public CBaseToolAttr
{
public:
	CRecordAttr(const char* name, IToolAttr_Table* table, void* record) : m_pTable(table), m_pRecord(record)
	{
		m_Name = name;
	}
	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_STRUCT; }
	HToolAttrTableInstance GetSubTableInstance(const HToolAttrTableInstance&) override
	{
		HToolAttrTableInstance sub;
		if (!m_bHasTable)
			return sub;
		sub.m_pObject = m_pRecord;
		sub.m_pTable = m_pTable;
		return sub;
	}
	IToolAttr_Table* m_pTable;
	void* m_pRecord;
	bool m_bHasTable = true;
};

Color s_Tint(10, 20, 30, 255);
CTintAttr s_TintAttr(&s_Tint);
CRecordTable s_RecordTable(&s_TintAttr);
CRecordAttr s_FirstRecord("firstRecord", &s_RecordTable, &s_Tint);
CRecordAttr s_SecondRecord("secondRecord", &s_RecordTable, &s_Tint);
} // namespace

// The node's own table with two records among its values: a value before them, between them and after them.
class CRecordTableNode : public CMapNode
{
	DECLARE_MAP_ELEMENT_CLASS(CRecordTableNode, CMapNode)

	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override
	{
		CUtlVector<IBaseToolAttr*> base;
		CMapNode::GetAttributeTable(&base);
		const int half = base.Count() / 2;
		for (int i = 0; i < base.Count(); ++i)
		{
			if (i == 1)
				out->AddToTail(&s_FirstRecord);
			if (i == half)
				out->AddToTail(&s_SecondRecord);
			out->AddToTail(base[i]);
		}
	}
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CRecordTableNode, CRecordTableNode, CMapNode, 0)

namespace
{
std::vector<std::string> AttributeNames(const CDmElement* element)
{
	std::vector<std::string> names;
	for (const CDmAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
		names.emplace_back(attribute->GetName());
	return names;
}

class MapNodeSaveRecordsTest : public MapNodeTest
{
protected:
	void TearDown() override
	{
		s_FirstRecord.m_bHasTable = true;
		s_SecondRecord.m_bHasTable = true;
		MapNodeTest::TearDown();
	}

	CMapNode* AddRecordNode(const char* name, CMapNode* parent = nullptr)
	{
		CMapNode* node = g_pDataModel->GetElement<CRecordTableNode>(
			g_pDataModel->CreateElement("CRecordTableNode", name, m_hFile));
		EXPECT_NE(node, nullptr);
		if (node)
		{
			EXPECT_TRUE((parent ? parent : m_pWorld)->AddChild(node));
		}
		return node;
	}

	// The record element the pre-save hook made under the name, or null.
	static CDmElement* RecordElement(CMapNode* node, const char* name)
	{
		CDmAttribute* link = node->CDmElement::FindAttribute(name);
		return link && link->GetType() == AT_ELEMENT ? link->GetValueElement() : nullptr;
	}
};
} // namespace

TEST_F(MapNodeSaveRecordsTest, EverySaveTakesOutTheRecordsAndValuesItStored)
{
	CMapNode* parent = AddRecordNode("parent");
	ASSERT_NE(parent, nullptr);
	CMapNode* child = AddRecordNode("child", parent);
	ASSERT_NE(child, nullptr);
	parent->SetOrigin(Vector(1.0f, 2.0f, 3.0f));
	child->SetAngles(QAngle(0.0f, 45.0f, 0.0f));
	const std::vector<std::string> parentBefore = AttributeNames(parent);
	const std::vector<std::string> childBefore = AttributeNames(child);
	const int live = g_pDataModel->GetLiveElementCount();
	for (int round = 0; round < 3; ++round)
	{
		SCOPED_TRACE(round);
		parent->PreSaveToFile();
		for (CMapNode* node : {parent, child})
		{
			for (const char* name : {"firstRecord", "secondRecord"})
			{
				CDmElement* record = RecordElement(node, name);
				ASSERT_NE(record, nullptr) << node->GetName() << " " << name;
				EXPECT_EQ(record->GetValue<Color>("tint"), s_Tint);
			}
		}
		EXPECT_NE(parent->CDmElement::FindAttribute("origin"), nullptr);
		EXPECT_NE(child->CDmElement::FindAttribute("angles"), nullptr);
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), live + 4) << "one element per record and node";
		parent->PostSaveToFile();
		EXPECT_EQ(AttributeNames(parent), parentBefore);
		EXPECT_EQ(AttributeNames(child), childBefore);
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), live) << "every record element goes";
	}
}

// Between the hooks a record may lose its table, or its link may give way to a plain value of that name: the name is
// gone after the save all the same, and a record element whose table is still there goes with its link.
TEST_F(MapNodeSaveRecordsTest, WhatSitsUnderARecordsNameAfterTheWriteGoesWithIt)
{
	struct Case_t
	{
		const char* m_pName;
		bool m_bFirstKeepsItsTable;
		bool m_bFirstLinkReplaced; // a plain value of the record's name in place of its link
	};
	const Case_t cases[] = {
		{"both records keep their tables", true, false},
		{"the first record loses its table", false, false},
		{"the first record's link gives way to a plain value", true, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CMapNode* node = AddRecordNode(c.m_pName);
		ASSERT_NE(node, nullptr);
		const std::vector<std::string> before = AttributeNames(node);
		node->PreSaveToFile();
		CDmElement* first = RecordElement(node, "firstRecord");
		CDmElement* second = RecordElement(node, "secondRecord");
		ASSERT_NE(first, nullptr);
		ASSERT_NE(second, nullptr);
		const DmElementHandle_t firstHandle = first->GetHandle();
		const DmElementHandle_t secondHandle = second->GetHandle();
		if (c.m_bFirstLinkReplaced)
		{
			node->RemoveAttribute("firstRecord");
			node->CreateAttribute("firstRecord", AT_INT)->SetValue<int>(7);
		}
		s_FirstRecord.m_bHasTable = c.m_bFirstKeepsItsTable;
		node->PostSaveToFile();
		s_FirstRecord.m_bHasTable = true;
		EXPECT_EQ(AttributeNames(node), before);
		EXPECT_EQ(g_pDataModel->GetElement(secondHandle), nullptr) << "a record with its table goes with its link";
		const bool firstGoes = c.m_bFirstKeepsItsTable && !c.m_bFirstLinkReplaced;
		EXPECT_EQ(g_pDataModel->GetElement(firstHandle) == nullptr, firstGoes);
		// Without its table or its link the record's element is not the hook's to find: the test takes it.
		if (g_pDataModel->GetElement(firstHandle))
			g_pDataModel->DestroyElement(firstHandle);
	}
}

TEST_F(MapNodeTest, APlugListsArraysAreWrittenEmptyWhetherUndoRecordsTheSaveOrNot)
{
	for (bool undo : {false, true})
	{
		SCOPED_TRACE(undo ? "undo" : "no undo");
		CMapNode* node = CMapEntityIONode::GetClassInfo().CreateNode(m_hFile, __FILE__, __LINE__);
		ASSERT_NE(node, nullptr);
		ASSERT_TRUE(m_pWorld->AddChild(node));
		auto* io = static_cast<CMapEntityIONode*>(node);
		g_pDataModel->SetUndoEnabled(undo);
		if (undo)
			g_pDataModel->PushUndo("save", "save");
		io->PreSaveToFile();
		auto* plugs = g_pDataModel->GetElement<CDmePlugList>(io->GetRelayPlugElementHandle());
		ASSERT_NE(plugs, nullptr);
		for (const char* name : {"names", "dataTypes", "plugTypes", "descriptions"})
		{
			const CDmAttribute* attribute = plugs->FindAttribute(name);
			ASSERT_NE(attribute, nullptr) << name;
			EXPECT_FALSE(attribute->IsFlagSet(FATTRIB_NOT_YET_CHANGED)) << name << " is written";
			EXPECT_EQ(attribute->GetArrayCount(), 0) << name;
		}
		EXPECT_TRUE(plugs->IsChanged());
		io->PostSaveToFile();
		if (undo)
			g_pDataModel->PopUndo();
		g_pDataModel->SetUndoEnabled(false);
		EXPECT_EQ(io->GetRelayPlugElementHandle(), DMELEMENT_HANDLE_INVALID);
	}
}
