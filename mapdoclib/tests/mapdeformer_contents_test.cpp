// The nodes below a lattice follow every change of its shape: a new size, other divisions, a recorded lattice put
// back. What they keep of their deformed shape (bounds, drawing, ray-trace data) was made from the old points.
#include "deformertestsupport.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/transform/mapdeformerlattice.h>
#include <mapdoclib/transform/maplatticecontrolpointlocator.h>

#include <functional>

namespace
{
// The copy the history keeps of the lattice when one of its points starts to be dragged.
IUndoable* ContentsTestRecordLattice(CMapDeformerLattice* lattice)
{
	CHistory* history = GetActiveHistory();
	history->BeginNamedChange(nullptr, "drag");
	history->MarkModified(LatticeLocatorAt(lattice, 5), 0);
	const CUndoGroup* group = history->GetGroup(history->GetGroupCount() - 1);
	for (int i = 0; i < group->GetRecordCount(); ++i)
	{
		if (group->GetRecord(i).m_pObject == static_cast<IUndoable*>(lattice))
			return group->GetRecord(i).m_pCopy;
	}
	return nullptr;
}
} // namespace

class LatticeContentsTest : public DeformerTest
{
protected:
	// A 60 x 10 x 10 lattice of two spans with its middle slice lifted, and a deformed node below it.
	CMapDeformerLattice* AddShapedLattice(const char* name)
	{
		auto* lattice = AddTyped<CMapDeformerLattice>("CMapDeformerLattice", name);
		lattice->SetSize(Vector(60.0f, 10.0f, 10.0f));
		lattice->SetDivisions(2, 1, 1);
		for (int32 index = 4; index < 8; ++index)
		{
			CMapLatticeControlPointLocator* locator = LatticeLocatorAt(lattice, index);
			EXPECT_NE(locator, nullptr) << index;
			if (locator)
				locator->SetOrigin(locator->GetOrigin() + Vector(0.0f, 0.0f, 4.0f));
		}
		return lattice;
	}
};

TEST_F(LatticeContentsTest, EveryChangeOfTheLatticeShapeRedeformsTheNodesBelow)
{
	m_pDoc->Activate(1);
	ASSERT_TRUE(GetActiveHistory()->IsRecording());
	struct ContentsCase_t
	{
		const char* m_pName;
		std::function<void(CMapDeformerLattice*)> m_Edit;
		bool m_bRedeforms;
	};
	const ContentsCase_t cases[] = {
		{"a larger size", [](CMapDeformerLattice* l) { l->SetSize(Vector(120.0f, 10.0f, 10.0f)); }, true},
		{"the same size", [](CMapDeformerLattice* l) { l->SetSize(Vector(60.0f, 10.0f, 10.0f)); }, false},
		{"more divisions", [](CMapDeformerLattice* l) { l->SetDivisions(3, 1, 1); }, true},
		{"cross divisions", [](CMapDeformerLattice* l) { l->SetDivisions(2, 2, 1); }, true},
		{"the same divisions", [](CMapDeformerLattice* l) { l->SetDivisions(2, 1, 1); }, false},
		{"a dragged point put back by undo",
			[](CMapDeformerLattice* l) {
				IUndoable* copy = ContentsTestRecordLattice(l);
				ASSERT_NE(copy, nullptr);
				CMapLatticeControlPointLocator* locator = LatticeLocatorAt(l, 5);
				locator->SetOrigin(locator->GetOrigin() + Vector(1.0f, 2.0f, 3.0f));
				const CUtlVector<Vector> dragged = l->GetDeformer().m_ControlPointPositions;
				static_cast<CTestDeformableNode*>(l->GetChild(l->GetChildCount() - 1))->m_nInvalidations = 0;
				l->RestoreFromUndoCopy(copy);
				l->OnUndoRestored();
				EXPECT_FALSE(SamePoints(dragged, l->GetDeformer().m_ControlPointPositions)) << "the undo moved a point";
			},
			true},
	};
	for (const ContentsCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CMapDeformerLattice* lattice = AddShapedLattice(c.m_pName);
		CTestDeformableNode* below = AddDeformable("below", lattice);
		ASSERT_EQ(lattice->GetChild(lattice->GetChildCount() - 1), below);
		const CUtlVector<Vector> before = lattice->GetDeformer().m_ControlPointPositions;
		below->m_nInvalidations = 0;
		c.m_Edit(lattice);
		if (c.m_bRedeforms)
		{
			EXPECT_GE(below->m_nInvalidations, 1);
		}
		else
		{
			EXPECT_TRUE(SamePoints(before, lattice->GetDeformer().m_ControlPointPositions));
			EXPECT_EQ(below->m_nInvalidations, 0);
		}
	}
}

// A lattice deforms nothing until it has divisions; its first grid starts deforming what was placed below it.
TEST_F(LatticeContentsTest, AFirstGridDeformsWhatWasAlreadyBelow)
{
	auto* lattice = AddTyped<CMapDeformerLattice>("CMapDeformerLattice", "lattice");
	lattice->SetSize(Vector(60.0f, 10.0f, 10.0f));
	CTestDeformableNode* below = AddDeformable("below", lattice);
	EXPECT_EQ(GetActiveDeformerForNode(below), nullptr);
	below->m_nInvalidations = 0;
	lattice->SetDivisions(1, 1, 1);
	EXPECT_EQ(GetActiveDeformerForNode(below), &lattice->GetDeformer());
	EXPECT_GE(below->m_nInvalidations, 1);
}

// A deformer that keeps its deformation data as saved: a new size rescales it and a copy (undo) replaces it, and the
// nodes below follow both.
TEST_F(LatticeContentsTest, APlainDeformersNodesFollowItsSizeAndItsRestoredData)
{
	auto* source = AddTyped<CMapDeformer>("CMapDeformer", "source");
	source->SetSize(Vector(30.0f, 20.0f, 10.0f));
	auto* deformer = AddTyped<CMapDeformer>("CMapDeformer", "deformer");
	CTestDeformableNode* below = AddDeformable("below", deformer);

	below->m_nInvalidations = 0;
	deformer->SetSize(Vector(60.0f, 10.0f, 10.0f));
	EXPECT_GE(below->m_nInvalidations, 1) << "a new size";

	below->m_nInvalidations = 0;
	deformer->SetSize(Vector(60.0f, 10.0f, 10.0f));
	EXPECT_EQ(below->m_nInvalidations, 0) << "the same size";

	below->m_nInvalidations = 0;
	deformer->CopyFrom(source, 1);
	EXPECT_EQ(deformer->GetSize(), Vector(30.0f, 20.0f, 10.0f));
	EXPECT_GE(below->m_nInvalidations, 1) << "a copy of another deformer's data";
}
