// Gathering the operators that drive a node: a chain of N nodes whose transforms are each written by a channel
// (gathered on the leaf: every ancestor and every channel once), and one node whose transform N channels write.
// Both beside their floor in the same run: the same nodes and referring attributes walked with no gathering.
#include <movieobjects/dmechannel.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmetransform.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void Setup()
{
	static const bool s_bDone = []
	{
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		return true;
	}();
	(void)s_bDone;
}

template <class T> T* New(const char* type, const char* name)
{
	return g_pDataModel->GetElement<T>(g_pDataModel->CreateElement(type, name));
}

// A scene of nodes and channels, destroyed with everything it made.
struct Scene_t
{
	std::vector<CDmeDag*> m_Nodes;
	std::vector<DmElementHandle_t> m_Made;

	CDmeDag* AddNode(CDmeDag* pParent)
	{
		CDmeDag* pNode = New<CDmeDag>("DmeDag", "node");
		if (pParent)
			pParent->AddChild(pNode);
		m_Nodes.push_back(pNode);
		m_Made.push_back(pNode->GetHandle());
		m_Made.push_back(pNode->GetTransform()->GetHandle());
		return pNode;
	}
	// A channel from a source of its own into the node's transform position.
	void AddChannel(CDmeDag* pNode)
	{
		CDmElement* pSource = New<CDmElement>("DmElement", "source");
		pSource->SetValue("p", Vector(1, 2, 3));
		CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel", "channel");
		pChannel->SetInput(pSource, "p");
		pChannel->SetOutput(pNode->GetTransform(), "position");
		m_Made.push_back(pSource->GetHandle());
		m_Made.push_back(pChannel->GetHandle());
	}
	~Scene_t()
	{
		for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
			g_pDataModel->DestroyElement(*it);
		g_pDmElementFramework->FlushChanges();
	}
};

int CountReferrers(const CDmElement* pElement)
{
	int count = 0;
	for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(pElement->GetHandle()); pRef;
	     pRef = g_pDataModel->NextAttributeReference(pRef))
		count += g_pDataModel->GetAttribute(pRef->m_hAttribute) != nullptr;
	return count;
}

void MakeChain(Scene_t& scene, int depth)
{
	Setup();
	CDmeDag* pParent = nullptr;
	for (int i = 0; i < depth; ++i)
	{
		pParent = scene.AddNode(pParent);
		scene.AddChannel(pParent);
	}
}

void BM_GatherOperatorsOfAChain(benchmark::State& state)
{
	Scene_t scene;
	MakeChain(scene, int(state.range(0)));
	for (auto _ : state)
	{
		CUtlVector<CDmeOperator*> operators;
		scene.m_Nodes.back()->GatherOperators(operators);
		benchmark::DoNotOptimize(operators.Count());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GatherOperatorsOfAChain)
	->RangeMultiplier(4)
	->Range(256, 16384)
	->Unit(benchmark::kMicrosecond)
	->Complexity();

// Floor: the leaf's ancestors walked up and each transform's referring attributes counted.
void BM_WalkAChainFloor(benchmark::State& state)
{
	Scene_t scene;
	MakeChain(scene, int(state.range(0)));
	for (auto _ : state)
	{
		int count = 0;
		for (CDmeDag* pNode = scene.m_Nodes.back(); pNode; pNode = pNode->GetParent())
			count += CountReferrers(pNode->GetTransform()) + CountReferrers(pNode);
		benchmark::DoNotOptimize(count);
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WalkAChainFloor)
	->RangeMultiplier(4)
	->Range(256, 16384)
	->Unit(benchmark::kMicrosecond)
	->Complexity();

void BM_GatherOperatorsOfAWidelyDrivenNode(benchmark::State& state)
{
	Setup();
	Scene_t scene;
	CDmeDag* pNode = scene.AddNode(nullptr);
	for (int i = 0; i < state.range(0); ++i)
		scene.AddChannel(pNode);
	for (auto _ : state)
	{
		CUtlVector<CDmeOperator*> operators;
		pNode->GatherOperators(operators);
		benchmark::DoNotOptimize(operators.Count());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GatherOperatorsOfAWidelyDrivenNode)
	->RangeMultiplier(4)
	->Range(256, 16384)
	->Unit(benchmark::kMicrosecond)
	->Complexity();
} // namespace
