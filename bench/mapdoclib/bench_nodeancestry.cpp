// Links between nodes outside the tree, as a large map has them:
// - a node inside a map that K instances show asks whether an unrelated node lies above it: the walk goes up through
//   every one of the K instances (1,000 to 16,000), each followed once;
// - R node references (1,000 to 16,000), each owned by its own node of the world, are pointed at one target node, as
//   a load resolves them: the target lists each of its referencers once.
// - D nodes (1,000 to 16,000) are made dependents of one node, each once, and let go again in a scattered order, as
//   particle systems that all follow one control-point node;
// - one node owns O references (1,000 to 16,000), which are let go in a scattered order.
// Cost per instance, per reference and per dependent should stay flat as K, R, D and O grow.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapnodereference.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
CMapNode* MakeAncestryNode()
{
	return CMapEntityIONode::GetClassInfo().CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
}

void BM_DescendantThroughManyInstances(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int instances = static_cast<int>(state.range(0));
	CMapWorld* world =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(world, nullptr);
	// The shown map: a root with one leaf, outside the world; every instance under the world shows the root.
	CMapNode* shownRoot = MakeAncestryNode();
	CMapNode* leaf = MakeAncestryNode();
	shownRoot->AddChild(leaf);
	std::vector<CMapNode*> showing;
	for (int i = 0; i < instances; ++i)
	{
		CMapNode* instance = MakeAncestryNode();
		world->AddChild(instance);
		CMapNode::AddTargetingInstance(shownRoot, instance, false);
		showing.push_back(instance);
	}
	CMapNode* unrelated = MakeAncestryNode();
	if (!leaf->IsDescendantOf(world) || leaf->IsDescendantOf(unrelated))
		state.SkipWithError("the leaf is not found below the world through the instances");
	for (auto _ : state)
		benchmark::DoNotOptimize(leaf->IsDescendantOf(unrelated));
	state.SetItemsProcessed(state.iterations() * instances);
	for (CMapNode* instance : showing)
		CMapNode::RemoveTargetingInstance(shownRoot, instance);
	shownRoot->DestroyElementTree(TD_ALL);
	unrelated->DestroyElementTree(TD_ALL);
	world->DestroyElementTree(TD_ALL);
}

// A world of one target node and count owner nodes, each owning one reference not yet pointed anywhere.
struct ReferencesToOneTarget_t
{
	explicit ReferencesToOneTarget_t(int count)
	{
		m_pWorld =
			g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
		CMapNode::InitWorldIdentity(m_pWorld, nullptr);
		m_pTarget = MakeAncestryNode();
		m_pWorld->AddChild(m_pTarget);
		for (int i = 0; i < count; ++i)
		{
			CMapNode* owner = MakeAncestryNode();
			m_pWorld->AddChild(owner);
			m_References.push_back(std::make_unique<CMapNodeReference>());
			m_References.back()->SetOwnerNode(owner);
		}
	}
	~ReferencesToOneTarget_t()
	{
		m_References.clear();
		m_pWorld->DestroyElementTree(TD_ALL);
	}
	CMapWorld* m_pWorld = nullptr;
	CMapNode* m_pTarget = nullptr;
	std::vector<std::unique_ptr<CMapNodeReference>> m_References;
};

void BM_ManyReferencesToOneTarget(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int count = static_cast<int>(state.range(0));
	ReferencesToOneTarget_t links(count);
	CMapNode* target = links.m_pTarget;
	std::vector<std::unique_ptr<CMapNodeReference>>& references = links.m_References;
	const uint64 targetId = target->GetReferenceID();
	for (auto _ : state)
	{
		for (const std::unique_ptr<CMapNodeReference>& reference : references)
			reference->SetTargetReferenceID(targetId);
		state.PauseTiming();
		const bool resolved = references.back()->GetTargetNodeID() == target->GetNodeID();
		// Let go newest first, which the list gives back at its end.
		for (int i = count - 1; i >= 0; --i)
			references[size_t(i)]->SetTargetReferenceID(0);
		state.ResumeTiming();
		if (!resolved)
			return state.SkipWithError("the references do not resolve to the target");
	}
	state.SetItemsProcessed(state.iterations() * count);
}

// The other half: letting go of many references to one node, in an order that is neither the list's nor its reverse.
void BM_ManyReferencesLeaveOneTarget(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int count = static_cast<int>(state.range(0));
	ReferencesToOneTarget_t links(count);
	CMapWorld* world = links.m_pWorld;
	CMapNode* target = links.m_pTarget;
	std::vector<std::unique_ptr<CMapNodeReference>>& references = links.m_References;
	const uint64 targetId = target->GetReferenceID();
	// A stride prime to every size run below visits each reference once.
	constexpr int64 kStride = 7919;
	for (auto _ : state)
	{
		state.PauseTiming();
		for (const std::unique_ptr<CMapNodeReference>& reference : references)
			reference->SetTargetReferenceID(targetId);
		state.ResumeTiming();
		for (int i = 0; i < count; ++i)
			references[size_t((int64(i) * kStride) % count)]->SetTargetReferenceID(0);
		if (target->GetReferencers().Count() != 0 || world->GetPendingReferenceCount(targetId) != 0)
			return state.SkipWithError("the references did not all let go of the target");
	}
	state.SetItemsProcessed(state.iterations() * count);
}

// A stride prime to every size run below visits each entry once, in an order that is neither the list's nor its reverse.
constexpr int64 kScatterStride = 7919;

void BM_ManyDependentsOfOneNode(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int count = static_cast<int>(state.range(0));
	CMapWorld* world =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(world, nullptr);
	CMapNode* followed = MakeAncestryNode();
	world->AddChild(followed);
	std::vector<CMapNode*> followers;
	for (int i = 0; i < count; ++i)
	{
		followers.push_back(MakeAncestryNode());
		world->AddChild(followers.back());
	}
	for (auto _ : state)
	{
		for (CMapNode* follower : followers)
			CMapNode::AddDependent(followed, follower);
		// Asked again, each is already listed.
		for (CMapNode* follower : followers)
			CMapNode::AddDependent(followed, follower);
		if (followed->GetDependentCount() != count)
			return state.SkipWithError("a dependent is listed other than once");
		for (int i = 0; i < count; ++i)
			CMapNode::RemoveDependent(followed, followers[size_t((int64(i) * kScatterStride) % count)]);
		if (followed->GetDependentCount() != 0)
			return state.SkipWithError("the dependents did not all leave");
	}
	state.SetItemsProcessed(state.iterations() * count);
	world->DestroyElementTree(TD_ALL);
}

void BM_ManyReferencesOfOneOwner(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int count = static_cast<int>(state.range(0));
	CMapWorld* world =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(world, nullptr);
	CMapNode* owner = MakeAncestryNode();
	world->AddChild(owner);
	std::vector<std::unique_ptr<CMapNodeReference>> references;
	for (int i = 0; i < count; ++i)
		references.push_back(std::make_unique<CMapNodeReference>());
	for (auto _ : state)
	{
		for (const std::unique_ptr<CMapNodeReference>& reference : references)
			reference->SetOwnerNode(owner);
		if (owner->GetOwnedNodeReferences().Count() != count)
			return state.SkipWithError("a reference is owned other than once");
		for (int i = 0; i < count; ++i)
			references[size_t((int64(i) * kScatterStride) % count)]->SetOwnerNode(nullptr);
		if (owner->GetOwnedNodeReferences().Count() != 0)
			return state.SkipWithError("the references did not all leave their owner");
	}
	state.SetItemsProcessed(state.iterations() * count);
	references.clear();
	world->DestroyElementTree(TD_ALL);
}
} // namespace

BENCHMARK(BM_DescendantThroughManyInstances)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManyReferencesToOneTarget)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManyReferencesLeaveOneTarget)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManyDependentsOfOneNode)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManyReferencesOfOneOwner)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
