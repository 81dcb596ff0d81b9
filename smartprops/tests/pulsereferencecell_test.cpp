// The Smart Prop Reference cell inside a running evaluation: it evaluates the definition its handle names when the
// evaluated definition loaded it, and the definition itself again up to the depth limit.
#include "pulsecelltesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourcename.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartproppulsegroupcells.h>
#include <smartprops/smartproproot.h>

#include <functional>

using namespace celltests;

namespace
{
// An element that runs test code when the walk reaches it.
class CProbeElement final : public CSmartPropElement
{
public:
	explicit CProbeElement(std::function<void(CSmartPropEvaluationContext&)> body) : m_Body(std::move(body)) {}
	void Evaluate(CSmartPropEvaluationContext& context) override { m_Body(context); }
	std::function<void(CSmartPropEvaluationContext&)> m_Body;
};

ResourceHandle_t HandleOf(CResourceHandleTable& handles, const char* path)
{
	CResourceNameTyped name;
	name.SetName(path);
	return handles.FindOrCreateResourceHandle(name, 0);
}

struct ReferenceFixture_t
{
	ReferenceFixture_t()
	    : m_Context(nullptr, nullptr, &m_Parts), m_Instance(&m_Context, &m_Parts), m_Cursor(&m_Instance, &m_Context)
	{
		Define(m_A, "props/a.zsmart",
		       [this](CSmartPropEvaluationContext&)
		       {
			       ++m_nA;
			       m_Cell.Run(m_Cursor);
		       });
		Define(m_B, "props/b.zsmart",
		       [this](CSmartPropEvaluationContext&)
		       {
			       ++m_nB;
			       m_BackCell.Run(m_Cursor);
		       });
		// A loaded B as its reference.
		ResourceHandle_t b = HandleOf(m_Handles, "props/b.zsmart");
		AddResourceReference(b);
		m_A.m_References.AddToTail(b);
		m_A.m_ReferencedData.AddToTail(&m_B);
		m_A.m_pHandleService = &m_Handles;
	}
	void Define(SmartPropDefinitionResource_t& definition, const char* path,
	            std::function<void(CSmartPropEvaluationContext&)> body)
	{
		definition.m_Name.SetName(path);
		definition.m_pRoot = new CSmartPropRoot;
		CProbeElement* probe = new CProbeElement(std::move(body));
		probe->m_nElementID = 1;
		definition.m_pRoot->m_Children.AddToTail(probe);
		definition.m_pRoot->TakeOwnershipOfTree();
	}
	void Evaluate() { m_Context.Evaluate(&m_A, CTransform(), Color(255, 255, 255, 255), nullptr); }

	CResourceHandleTable m_Handles; // first: everything below gives its references back to it
	SmartPropDefinitionResource_t m_A;
	SmartPropDefinitionResource_t m_B;
	CSmartPropPartSet m_Parts;
	CSmartPropEvaluationContext m_Context;
	CPulseGraphInstance_SmartPropEval m_Instance;
	CRecordingCursor m_Cursor;
	CSmartPropPulse_SmartProp m_Cell;
	CSmartPropPulse_SmartProp m_BackCell; // run by B; null unless a test gives it a handle
	int m_nA = 0;
	int m_nB = 0;
};
} // namespace

TEST(SmartPropReferenceCell, EvaluatesTheReferencedDefinitionInPlace)
{
	ReferenceFixture_t f;
	f.m_Cell.SetSmartProp(HandleOf(f.m_Handles, "props/b.zsmart"), &f.m_Handles);
	f.Evaluate();
	EXPECT_EQ(f.m_nA, 1);
	EXPECT_EQ(f.m_nB, 1);
}

TEST(SmartPropReferenceCell, UnloadedReferenceDoesNothing)
{
	ReferenceFixture_t f;
	f.m_Cell.SetSmartProp(HandleOf(f.m_Handles, "props/c.zsmart"), &f.m_Handles);
	f.Evaluate();
	EXPECT_EQ(f.m_nA, 1);
	EXPECT_EQ(f.m_nB, 0);
}

TEST(SmartPropReferenceCell, SelfReferenceStopsAtTheDepthLimit)
{
	ReferenceFixture_t f;
	f.m_Cell.SetSmartProp(HandleOf(f.m_Handles, "props/a.zsmart"), &f.m_Handles);
	f.Evaluate();
	EXPECT_EQ(f.m_nA, f.m_Context.GetMaxEvaluationDepth());
	EXPECT_GT(f.m_nA, 1);
	EXPECT_EQ(f.m_nB, 0);
}

TEST(SmartPropReferenceCell, ReferenceBackToTheRootLoopsUntilTheDepthLimit)
{
	// A evaluates B; B's cell names A, which B itself never loaded: A is the definition at the bottom of the
	// evaluation, so it is evaluated again, and the loop A, B, A, ... ends at the depth limit.
	ReferenceFixture_t f;
	f.m_Cell.SetSmartProp(HandleOf(f.m_Handles, "props/b.zsmart"), &f.m_Handles);
	f.m_BackCell.SetSmartProp(HandleOf(f.m_Handles, "props/a.zsmart"), &f.m_Handles);
	f.Evaluate();
	const int depth = f.m_Context.GetMaxEvaluationDepth();
	EXPECT_EQ(f.m_nA + f.m_nB, depth);
	EXPECT_EQ(f.m_nA, (depth + 1) / 2);
	EXPECT_GT(f.m_nA, 1);
}
