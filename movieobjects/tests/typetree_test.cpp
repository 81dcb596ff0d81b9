// The installed type tree of the movie element library, the type queries built on the class chains, and the
// abstract types.
#include <movieobjects/dmelight.h>
#include <movieobjects/dmevertexdata.h>

#include <datamodel/dmelementfactory.h>
#include <dmxtestsupport/datamodeltest.h>

#include <string>

namespace
{
// Checks the registered element types from three sides: the parent and child links between
// factories, the class-chain queries on live elements, and creation by type name. PrintTree turns
// the links into indented text to compare with s_ExpectedTree, while the counting tests walk a
// separate flat list of the factories. A new type therefore has to be added to the text and to the
// total of 152, and to the 148 as well if it is concrete. The elements are created through the
// data model that the base fixture provides.
class TypeTreeTest : public DataModelTest
{
protected:
	CUtlSymbolLarge Symbol(const char* name) { return g_pDataModel->GetSymbol(name); }
};

// Walks the sibling chain in a loop and recurses into children one level deeper, so a parent's
// line comes directly before its subtree. A null node ends the loop at once, which is how a type
// without children adds nothing. Text is appended to out, so the caller can write a first line
// beforehand.
void PrintTree(const CDmElementFactoryHelper* pNode, int depth, std::string& out)
{
	for (; pNode; pNode = pNode->GetSibling())
	{
		// Two spaces per level: DmeSpotLight at depth 4 gets eight.
		out.append(static_cast<size_t>(depth) * 2, ' ');
		out += pNode->GetTypeName();
		if (pNode->GetFactory()->IsAbstract())
			out += " (abstract)";
		out += '\n';
		PrintTree(pNode->GetChild(), depth + 1, out);
	}
}

// Every type the library registers, below the data model's own "DmElement", in the order installation keeps
// (ascending by name, letter case ignored).
constexpr const char* s_ExpectedTree = R"(DmElement
  DmeAnimationList
  DmeAnimationSet
  DmeAttributeReference
  DmeAxisSystem
  DmeBookmark
  DmeBookmarkSet
  DmeClip
    DmeChannelsClip
    DmeFilmClip
    DmeFXClip
    DmeSoundClip
  DmeCombinationDominationRule
  DmeCombinationInputControl
  DmeComponent
    DmeSingleIndexedComponent
  DmeConstraintSlave
    DmeRigTwistSlave
  DmeConstraintTarget
  DmeControlGroup
  DmeCurveInfo (abstract)
    DmeBoolCurveInfo
    DmeColorCurveInfo
    DmeFloatCurveInfo
    DmeIntCurveInfo
    DmeQAngleCurveInfo
    DmeQuaternionCurveInfo
    DmeStringCurveInfo
    DmeTimeCurveInfo
    DmeUint64CurveInfo
    DmeUint8CurveInfo
    DmeVector2CurveInfo
    DmeVector3CurveInfo
    DmeVector4CurveInfo
    DmeVMatrixCurveInfo
  DmeDag
    DmeCamera
    DmeJoint
    DmeLight
      DmeAmbientLight
      DmeDirectionalLight
      DmePointLight
        DmeSpotLight
    DmeModel
    DmeRigHandle
  DmeEditorAttributeInfo
    DmeEditorChoicesInfo
      DmeEditorBoolChoicesInfo
      DmeEditorIntChoicesInfo
      DmeEditorStringChoicesInfo
  DmeEditorType
  DmeEditorTypeDictionary
  DmeExportTags
  DmeFaceSet
  DmeLog (abstract)
    DmeBoolLog
    DmeColorLog
    DmeFloatLog
    DmeIntLog
    DmeQAngleLog
    DmeQuaternionLog
    DmeStringLog
    DmeTimeLog
    DmeUint64Log
    DmeUint8Log
    DmeVector2Log
    DmeVector3Log
    DmeVector4Log
    DmeVMatrixLog
  DmeLogLayer (abstract)
    DmeBoolLogLayer
    DmeColorLogLayer
    DmeFloatLogLayer
    DmeIntLogLayer
    DmeQAngleLogLayer
    DmeQuaternionLogLayer
    DmeStringLogLayer
    DmeTimeLogLayer
    DmeUint64LogLayer
    DmeUint8LogLayer
    DmeVector2LogLayer
    DmeVector3LogLayer
    DmeVector4LogLayer
    DmeVMatrixLogLayer
  DmeMakefile
    DmeDCCMakefile
      DmeMayaMakefile
        DmeMayaAnimationMakefile
        DmeMayaModelMakefile
      DmeXSIMakefile
  DmeMaterial
  DmeOperator (abstract)
    DmeChannel
    DmeCombinationOperator
    DmeConnectionOperator
    DmeExpressionOperator
    DmeFlexRuleBase
      DmeFlexRuleExpression
      DmeFlexRuleLocalVar
      DmeFlexRulePassThrough
    DmeFlexRules
    DmeMorphOperator
    DmePackColorOperator
    DmePackQAngleOperator
    DmePackQuaternionOperator
    DmePackVector2Operator
    DmePackVector3Operator
    DmePackVector4Operator
    DmePackVMatrixOperator
    DmeRigBaseConstraintOperator
      DmeRigAimConstraintOperator
      DmeRigIKConstraintOperator
      DmeRigOrientConstraintOperator
      DmeRigParentConstraintOperator
      DmeRigPointConstraintOperator
      DmeRigRotationConstraintOperator
      DmeRigSplineConstraintOperator
      DmeRigTwistConstraintOperator
    DmeTransformOperator
    DmeUnpackColorOperator
    DmeUnpackQAngleOperator
    DmeUnpackQuaternionOperator
    DmeUnpackVector2Operator
    DmeUnpackVector3Operator
    DmeUnpackVector4Operator
    DmeUnpackVMatrixOperator
  DmePhonemeMapping
  DmePreset
  DmePresetGroup
  DmePresetGroupInfo
  DmeProceduralPresetSettings
  DmeShape
    DmeAttachment
    DmeMesh
  DmeSound
    DmeGameSound
    DmeSoundEvent
  DmeSource
    DmeSourceDCCFile
      DmeSourceMayaFile
        DmeSourceMayaAnimationFile
        DmeSourceMayaModelFile
      DmeSourceXSIFile
  DmeTimeFrame
  DmeTimeSelection
  DmeTrack
  DmeTrackGroup
  DmeTransform
  DmeTransformControl
  DmeTransformList
  DmeVertexDataBase
    DmeVertexData
    DmeVertexDeltaData
)";

TEST_F(TypeTreeTest, InstalledTreeHoldsEveryTypeInNameOrder)
{
	const CDmElementFactoryHelper* pRoot = g_pDataModel->GetElementFactory("DmElement");
	ASSERT_NE(pRoot, nullptr);
	std::string tree = std::string(pRoot->GetTypeName()) + "\n";
	// Starts at the root's child with the root's own line already written, because passing pRoot
	// itself would also print any siblings it has. The order of the links is part of the
	// comparison, so a type installed out of order fails like a missing one.
	PrintTree(pRoot->GetChild(), 1, tree);
	EXPECT_EQ(tree, s_ExpectedTree);

	// 152 own types, each registered once on the standard list: 107 movie element classes and the 45 of the
	// animation logs.
	int own = 0;
	// rfind with position 0 matches at the start of the name alone. "DmElement" fails this test by
	// its capital E, while "DmeElement" would pass it and is excluded by name. The 45 log types
	// are three families (curve info, log, log layer) of one abstract base and 14 value types.
	for (const CDmElementFactoryHelper* p = CDmElementFactoryHelper::GetListHead(1); p; p = p->GetNext())
		own += std::string(p->GetTypeName()).rfind("Dme", 0) == 0 && std::string(p->GetTypeName()) != "DmeElement";
	EXPECT_EQ(own, 152);
}

// The depth is the number of steps up from the element's own class, and -1 stands for a type that
// is not on its chain. IsA must agree with it, being true exactly when the depth is 0 or more.
TEST_F(TypeTreeTest, IsAAndDepthFollowTheClassChain)
{
	CDmElement* pSpot = NewElement("DmeSpotLight", "spot");
	ASSERT_NE(pSpot, nullptr);
	struct Row
	{
		const char* m_pType;
		int m_nDepth;
	};
	// DmeAmbientLight shares the ancestor DmeLight with the spot light but lies on another branch,
	// so it gives -1 like an unrelated type. A name that no class uses gives -1 too.
	const Row rows[] = {
		{"DmeSpotLight", 0}, {"DmePointLight", 1}, {"DmeLight", 2}, {"DmeDag", 3}, {"DmElement", 4},
		{"DmeAmbientLight", -1}, {"DmeCamera", -1}, {"DmeMesh", -1}, {"NoSuchType", -1},
	};
	for (const Row& row : rows)
	{
		EXPECT_EQ(pSpot->GetInheritanceDepth(Symbol(row.m_pType)), row.m_nDepth) << row.m_pType;
		EXPECT_EQ(pSpot->IsA(Symbol(row.m_pType)), row.m_nDepth >= 0) << row.m_pType;
	}
	// The empty symbol is every class's root.
	EXPECT_TRUE(pSpot->IsA(CUtlSymbolLarge()));
	// The same depth as "DmElement" in the table above.
	EXPECT_EQ(pSpot->GetInheritanceDepth(CUtlSymbolLarge()), 4);

	CDmElement* pData = NewElement("DmeVertexData", "vd");
	// The two vertex data types are siblings under DmeVertexDataBase, so neither is the other. The
	// root is two steps up from either.
	EXPECT_FALSE(pData->IsA(Symbol("DmeVertexDeltaData")));
	EXPECT_EQ(pData->GetInheritanceDepth(Symbol("DmeVertexDeltaData")), -1);
	EXPECT_EQ(pData->GetInheritanceDepth(CUtlSymbolLarge()), 2);

	CDmElement* pMakefile = NewElement("DmeMayaModelMakefile", "mk");
	const char* chain[] = {"DmeMayaModelMakefile", "DmeMayaMakefile", "DmeDCCMakefile", "DmeMakefile", "DmElement"};
	for (int depth = 0; depth < 5; ++depth)
	{
		// The names run from the class itself to the root, so the index is the expected depth.
		EXPECT_EQ(pMakefile->GetInheritanceDepth(Symbol(chain[depth])), depth) << chain[depth];
	}
}

// Creates one element for each listed name, so a factory that builds a neighbouring class or
// reports a wrong symbol is caught with its name in the message.
TEST_F(TypeTreeTest, EveryConcreteTypeCreatesItsOwnClass)
{
	int concrete = 0;
	for (const CDmElementFactoryHelper* p = CDmElementFactoryHelper::GetListHead(1); p; p = p->GetNext())
	{
		const std::string name = p->GetTypeName();
		if (name.rfind("Dme", 0) != 0 || name == "DmeElement")
			continue;
		CDmElement* pElement = NewElement(name.c_str(), "e");
		if (p->GetFactory()->IsAbstract())
		{
			// An abstract type is still registered and listed, but asking for an element of it
			// yields null. The continue keeps it out of the concrete count and away from the
			// dereferences below.
			EXPECT_EQ(pElement, nullptr) << name;
			continue;
		}
		++concrete;
		ASSERT_NE(pElement, nullptr) << name;
		EXPECT_STREQ(pElement->GetTypeString(), name.c_str());
		EXPECT_TRUE(pElement->IsA(p->GetFactory()->GetTypeSymbol())) << name;
		// Depth 0 is stricter than IsA, which an instance of a derived class would also satisfy.
		EXPECT_EQ(pElement->GetInheritanceDepth(p->GetFactory()->GetTypeSymbol()), 0) << name;
		EXPECT_GE(pElement->GetObjectSize(), static_cast<int>(sizeof(CDmElement))) << name;
		g_pDataModel->DestroyElement(pElement->GetHandle());
	}
	// The 152 types less the four abstract ones: DmeCurveInfo, DmeLog, DmeLogLayer and
	// DmeOperator.
	EXPECT_EQ(concrete, 148);
}

TEST_F(TypeTreeTest, AbstractOperatorTypeCreatesNothing)
{
	// Creation fails with the invalid handle even though the factory lookup below succeeds, so
	// finding a factory does not mean that its type can be created.
	EXPECT_EQ(g_pDataModel->CreateElement("DmeOperator", "op"), DMELEMENT_HANDLE_INVALID);
	const CDmElementFactoryHelper* pOperator = g_pDataModel->GetElementFactory("DmeOperator");
	ASSERT_NE(pOperator, nullptr);
	EXPECT_TRUE(pOperator->GetFactory()->IsAbstract());
	// An operator class's handle resolves to its element part, which answers as an operator.
	CDmElement* pChannel = NewElement("DmeChannel", "ch");
	ASSERT_NE(pChannel, nullptr);
	EXPECT_EQ(g_pDataModel->GetElement(pChannel->GetHandle()), pChannel);
	EXPECT_TRUE(pChannel->IsA(Symbol("DmeOperator")));
}
} // namespace
