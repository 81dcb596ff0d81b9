// Storing the value of a tool attribute known only through its text: the text is parsed into the element attribute's
// type, a bool also from the words such attributes show, and a text that does not parse is reported.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/entities/basehelper.h>
#include <toolattributes/basetoolattr.h>
#include <toolrenderutils/bonepose.h>

#include <string>

namespace
{
// An attribute that shows a fixed text and has no typed interface.
class CShownTextAttr : public CBaseToolAttr, public IToolAttr_Value
{
public:
	CShownTextAttr(ToolAttrValueKind_t kind, const char* text) : m_Kind(kind), m_Text(text) { m_Name = "shown"; }
	ToolAttrValueKind_t GetValueKind() const override { return m_Kind; }
	IToolAttr_Value* AsValue() override { return this; }
	bool SetValueFromString(const HToolAttrTableInstance&, const char*, uint32) override { return true; }
	void GetValueAsString(const HToolAttrTableInstance&, CUtlString* out) override { *out = m_Text.c_str(); }
	bool GetGenericChoices(void*, const HToolAttrTableInstance&, CUtlVector<ToolAttrGenericChoice_t>*) override
	{
		return false;
	}
	ToolAttrValueKind_t m_Kind;
	std::string m_Text;
};
} // namespace

// Both ways a value is stored: the transfer before a save, and the copy into a given element attribute.
TEST_F(MapNodeTest, ABoolShownAsAWordIsStoredAsThatBool)
{
	struct Case_t
	{
		const char* m_pText;
		bool m_bStored; // the element attribute starts as the opposite
	};
	const Case_t cases[] = {
		{"true", true}, {"Yes", true}, {"on", true}, {"1", true}, {"false", false}, {"no", false}, {"OFF", false},
		{"0", false},
	};
	CMapNode* node = AddNode("n");
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	for (const Case_t& c : cases)
	{
		CShownTextAttr attribute(TOOLATTR_VALUE_BOOL, c.m_pText);
		IBaseToolAttr* list[] = {&attribute};
		CDmAttribute* stored = node->CDmElement::CreateAttribute("shown", AT_BOOL);
		ASSERT_NE(stored, nullptr) << c.m_pText;
		stored->SetValue<bool>(!c.m_bStored);
		CMapNode::TransferToolAttributesToElement(0, node, false, instance, list, 1);
		EXPECT_EQ(stored->GetValue<bool>(), c.m_bStored) << c.m_pText << " (transfer)";

		stored->SetValue<bool>(!c.m_bStored);
		CMapNode::CopyToolAttributeToElementAttribute(instance, &attribute, stored);
		EXPECT_EQ(stored->GetValue<bool>(), c.m_bStored) << c.m_pText << " (copy)";
		node->CDmElement::RemoveAttribute("shown");
	}
}

TEST_F(MapNodeTest, AShownTextThatDoesNotParseIsReportedAndStoresTheDefault)
{
	struct Case_t
	{
		ToolAttrValueKind_t m_Kind;
		int m_nElementType;
		const char* m_pTypeName; // as the parser names it
	};
	const Case_t cases[] = {
		{TOOLATTR_VALUE_INT, AT_INT, "int32"},
		{TOOLATTR_VALUE_FLOAT, AT_FLOAT, "float64"},
		{TOOLATTR_VALUE_BOOL, AT_BOOL, "bool"},
		{TOOLATTR_VALUE_VECTOR, AT_VECTOR3, "vector3"},
		{TOOLATTR_VALUE_ANGLES, AT_QANGLE, "qangle"},
		{TOOLATTR_VALUE_UINT64, AT_UINT64, "uint64"},
	};
	CMapNode* node = AddNode("n");
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	for (const Case_t& c : cases)
	{
		CShownTextAttr attribute(c.m_Kind, "lamp");
		IBaseToolAttr* list[] = {&attribute};
		testsupport::CLogCapture log;
		CMapNode::TransferToolAttributesToElement(0, node, false, instance, list, 1);
		CDmAttribute* stored = node->CDmElement::FindAttribute("shown");
		ASSERT_NE(stored, nullptr) << c.m_pTypeName;
		EXPECT_EQ(stored->GetType(), c.m_nElementType) << c.m_pTypeName;
		const std::string expected = std::string("Unable to parse \"lamp\" as ") + c.m_pTypeName;
		EXPECT_TRUE(log.Has(expected.c_str())) << c.m_pTypeName << ": " << log.All();
		switch (c.m_nElementType)
		{
		case AT_INT: EXPECT_EQ(stored->GetValue<int>(), 0); break;
		case AT_FLOAT: EXPECT_EQ(stored->GetValue<float>(), 0.0f); break;
		case AT_BOOL: EXPECT_FALSE(stored->GetValue<bool>()); break;
		case AT_VECTOR3: EXPECT_EQ(stored->GetValue<Vector>(), Vector(0, 0, 0)); break;
		case AT_QANGLE:
		{
			const QAngle angles = stored->GetValue<QAngle>();
			EXPECT_EQ(angles.x, 0.0f);
			EXPECT_EQ(angles.y, 0.0f);
			EXPECT_EQ(angles.z, 0.0f);
			break;
		}
		case AT_UINT64: EXPECT_EQ(stored->GetValue<uint64>(), 0u); break;
		default: break;
		}
		node->CDmElement::RemoveAttribute("shown");
	}
}

// A bone array name already held by an attribute of another type is left as it is; the other two are written.
TEST_F(MapNodeTest, ABoneArrayNameHeldByAnotherTypeIsLeftAsItIs)
{
	CMapNode* node = AddNode("n");
	const char* names[] = {"root", "tip"};
	BoneTransform_t transforms[2];
	transforms[1].m_Values[0] = 4.0f;
	node->SetBones(names, transforms, 2);
	const char* clashing[] = {"boneNames", "bonePositions", "boneRotations"};
	for (const char* clash : clashing)
	{
		node->CDmElement::CreateAttribute(clash, AT_INT)->SetValue<int>(7);
		node->SaveBonePoseToElement();
		for (const char* name : clashing)
		{
			CDmAttribute* attribute = node->CDmElement::FindAttribute(name);
			ASSERT_NE(attribute, nullptr) << clash << " / " << name;
			if (name == clash)
			{
				EXPECT_EQ(attribute->GetType(), AT_INT) << clash;
				EXPECT_EQ(attribute->GetValue<int>(), 7) << clash;
			}
			else
				EXPECT_EQ(attribute->GetArrayCount(), 2) << clash << " / " << name;
			node->CDmElement::RemoveAttribute(name);
		}
	}
}

namespace
{
// A helper with a file of its own: it names the entry by the flag it was given.
class CFileWritingHelper : public CBaseHelper
{
public:
	using CBaseHelper::CBaseHelper;
	void SerializeAuxiliaryDataFiles(void*, CUtlVector<MapNodeAuxiliaryFile_t>* files, bool flag) override
	{
		MapNodeAuxiliaryFile_t& entry = (*files)[files->AddToTail()];
		entry.m_Name = flag ? "helper_file_flagged" : "helper_file";
		++m_nCalls;
	}
	int m_nCalls = 0;
};
} // namespace

// The node's helpers write their files after the node's, unless the node's own file failed with a warning.
TEST_F(MapNodeTest, AuxiliaryFilesOfTheHelpersFollowTheNodesOwn)
{
	CMapNode* node = AddNode("emitter");
	auto* helper = new CFileWritingHelper(node);
	CBaseHelper* attach = helper;
	node->AddHelpers(&attach, 1, m_pDoc.get());
	ASSERT_EQ(node->GetHelpers().Count(), 1);

	CUtlVector<MapNodeAuxiliaryFile_t> files;
	node->SerializeAuxiliaryDataFiles(nullptr, &files, false);
	ASSERT_EQ(files.Count(), 1) << "no file of the node's own";
	EXPECT_STREQ(files[0].m_Name.Get(), "helper_file");

	// The flag skips the node's snapshot and reaches the helpers as given.
	node->SetParticleSnapshotFile("inside.vsnap");
	node->SerializeAuxiliaryDataFiles(nullptr, &files, true);
	ASSERT_EQ(files.Count(), 2);
	EXPECT_STREQ(files[1].m_Name.Get(), "helper_file_flagged");

	// A snapshot without data is warned about, and the helpers are left out.
	{
		testsupport::CLogCapture log;
		node->SerializeAuxiliaryDataFiles(nullptr, &files, false);
		EXPECT_TRUE(log.Has("Particle snapshot data for file inside.vsnap is empty")) << log.All();
	}
	EXPECT_EQ(files.Count(), 2);
	EXPECT_EQ(helper->m_nCalls, 2);
	node->RemoveAllHelpers(m_pDoc.get());
}
