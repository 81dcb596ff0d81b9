#include "../common/moviebenchsetup.h"
#include <movieobjects/dmechannel.h>
#include <movieobjects/dmecomponent.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmeflexrules.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmepackoperators.h>
#include <movieobjects/dmerigconstraintoperators.h>
#include <movieobjects/dmerigsplineconstraints.h>
#include <movieobjects/dmetransform.h>
#include <movieobjects/dmevertexdata.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <memory>
#include <vector>

namespace
{
// --- Reading movie elements ----------------------------------------------------------------------------------------

// Ten elements per unit: a node with its transform and a mesh holding vertex data with positions, normals and
// their indices; a joint with its transform; four channels from the node's transform into the joint's.
constexpr int UNIT_COUNT = 10000;
constexpr int VERTICES_PER_MESH = 8;

void Setup()
{
	static const bool s_bDone = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		InstallDmxEncodings();
		g_pDataModel->SetUndoEnabled(false);
		return true;
	}();
	(void)s_bDone;
}

void UnloadAll()
{
	for (int i = g_pDataModel->GetFileCount() - 1; i >= 0; --i)
		g_pDataModel->RemoveFileId(g_pDataModel->GetFileId(i));
	g_pDmElementFramework->FlushChanges();
}

struct MovieFile_t
{
	CUtlBuffer m_Bytes;
	int m_nElements = 0;
	bool m_bOk = false;
};

MovieFile_t& MovieFile()
{
	static MovieFile_t s_File = [] {
		MovieFile_t file;
		Setup();
		CDmElement* pRoot = NewMovieBenchElement("DmElement", "root");
		CDmArrayRef<DmElementHandle_t> units(pRoot->CreateAttribute("units", AT_ELEMENT_ARRAY));
		const char* channelTargets[] = {"position", "orientation", "position", "orientation"};
		for (int u = 0; u < UNIT_COUNT; ++u)
		{
			CDmeDag* pNode = static_cast<CDmeDag*>(NewMovieBenchElement("DmeDag", "node"));
			CDmeMesh* pMesh = g_pDataModel->GetElement<CDmeMesh>(g_pDataModel->CreateElement("DmeMesh", "mesh"));
			CDmeVertexData* pData = pMesh->FindOrCreateBaseState("bind");
			const int position = pData->CreateField(VERTEX_FIELD_POSITION);
			const int normal = pData->CreateField(VERTEX_FIELD_NORMAL);
			Vec3D<float> values[VERTICES_PER_MESH];
			int indices[VERTICES_PER_MESH];
			for (int v = 0; v < VERTICES_PER_MESH; ++v)
			{
				values[v] = Vec3D<float>(float(v), float(u), 1.0f);
				indices[v] = v;
			}
			pData->SetVertexData(position, 0, VERTICES_PER_MESH, AT_VECTOR3, values);
			pData->SetVertexData(normal, 0, VERTICES_PER_MESH, AT_VECTOR3, values);
			pData->SetVertexIndices(position, 0, VERTICES_PER_MESH, indices);
			pData->SetVertexIndices(normal, 0, VERTICES_PER_MESH, indices);
			pNode->SetShape(pMesh);
			CDmeDag* pJoint = static_cast<CDmeDag*>(NewMovieBenchElement("DmeJoint", "joint"));
			pNode->AddChild(pJoint);
			for (const char* target : channelTargets)
			{
				CDmeChannel* pChannel = static_cast<CDmeChannel*>(NewMovieBenchElement("DmeChannel", target));
				pChannel->SetInput(pNode->GetTransform(), target);
				pChannel->SetOutput(pJoint->GetTransform(), target);
			}
			units.AddToTail(pNode->GetHandle());
		}
		file.m_nElements = g_pDataModel->GetLiveElementCount();
		file.m_bOk = g_pDmxFileIO->Serialize(file.m_Bytes, "binary", "dmx", pRoot->GetHandle());
		pRoot->DestroyElementTree();
		g_pDmElementFramework->FlushChanges();
		return file;
	}();
	return s_File;
}

// One read of the file's bytes; the seconds it took, or a negative value on failure.
double ReadOnce(bool bTyped)
{
	MovieFile_t& file = MovieFile();
	g_pDataModel->SetOnlyCreateUntypedElements(!bTyped, true);
	CUtlBuffer buf(file.m_Bytes.Base(), file.m_Bytes.TellMaxPut(), CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	const auto start = std::chrono::steady_clock::now();
	const bool ok =
		g_pDmxFileIO->Unserialize(buf, "binary", "dmx", nullptr, "movie.dmx", CR_FORCE_COPY, &hRoot, DMX_READ_AS_IS);
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	UnloadAll();
	g_pDataModel->SetOnlyCreateUntypedElements(false, true);
	return ok && hRoot != DMELEMENT_HANDLE_INVALID ? spent.count() : -1.0;
}

// The movie classes installed; each iteration also reads the same bytes as plain elements (untimed) right before,
// so x_floor compares the two under the same load of the machine.
void BM_ReadMovieElements(benchmark::State& state)
{
	if (!MovieFile().m_bOk)
		return state.SkipWithError("no file");
	double floorTotal = 0.0, typedTotal = 0.0;
	for (auto _ : state)
	{
		state.PauseTiming();
		const double floorSeconds = ReadOnce(false);
		const double typedSeconds = ReadOnce(true);
		state.ResumeTiming();
		if (floorSeconds < 0.0 || typedSeconds < 0.0)
			return state.SkipWithError("read failed");
		state.SetIterationTime(typedSeconds);
		floorTotal += floorSeconds;
		typedTotal += typedSeconds;
	}
	state.counters["elements"] = MovieFile().m_nElements;
	state.counters["x_floor"] = floorTotal > 0.0 ? typedTotal / floorTotal : 0.0;
}
BENCHMARK(BM_ReadMovieElements)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor alone: the same bytes read as plain elements.
void BM_ReadPlainElements(benchmark::State& state)
{
	if (!MovieFile().m_bOk)
		return state.SkipWithError("no file");
	for (auto _ : state)
	{
		const double seconds = ReadOnce(false);
		if (seconds < 0.0)
			return state.SkipWithError("read failed");
		state.SetIterationTime(seconds);
	}
}
BENCHMARK(BM_ReadPlainElements)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- One evaluation pass over a rig --------------------------------------------------------------------------------

// 1,000 joints in a binary tree; each joint's position comes from a control through a pass channel, an unpack
// operator splits the position into floats, and every tenth joint is held by a point constraint to another joint.
constexpr int JOINT_COUNT = 1000;

// The floor's operator: the same attribute lists and always dirty, doing nothing.
class CNoOpOperator final : public IDmeOperator
{
public:
	explicit CNoOpOperator(CDmeOperator* pReal)
	{
		pReal->GetInputAttributes(m_Inputs);
		pReal->GetOutputAttributes(m_Outputs);
	}
	bool IsDirty() override { return true; }
	void ClearDirty() override {}
	void Operate() override {}
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override { attrs.AddVectorToTail(m_Inputs); }
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override { attrs.AddVectorToTail(m_Outputs); }
	void SetSortKey(int key) override { m_nSortKey = key; }
	int GetSortKey() const override { return m_nSortKey; }

private:
	CUtlVector<CDmAttribute*> m_Inputs;
	CUtlVector<CDmAttribute*> m_Outputs;
	int m_nSortKey = -1;
};

struct Rig_t
{
	CUtlVector<CDmElement*> m_Controls;
	CUtlVector<IDmeOperator*> m_Operators;
	std::vector<std::unique_ptr<CNoOpOperator>> m_NoOps;
	CUtlVector<IDmeOperator*> m_NoOpList;
	CDmElement* m_pRoot = nullptr;
};

Rig_t& Rig()
{
	static Rig_t s_Rig = [] {
		Rig_t rig;
		Setup();
		rig.m_pRoot = NewMovieBenchElement("DmElement", "rig");
		CDmArrayRef<DmElementHandle_t> owned(rig.m_pRoot->CreateAttribute("elements", AT_ELEMENT_ARRAY));
		CUtlVector<CDmeDag*> joints;
		for (int j = 0; j < JOINT_COUNT; ++j)
		{
			CDmeDag* pJoint = static_cast<CDmeDag*>(NewMovieBenchElement("DmeJoint", "joint"));
			if (j > 0)
				joints[(j - 1) / 2]->AddChild(pJoint);
			joints.AddToTail(pJoint);
			owned.AddToTail(pJoint->GetHandle());

			CDmElement* pControl = NewMovieBenchElement("DmElement", "control");
			pControl->SetValue("position", Vector(float(j), 0.0f, 1.0f));
			rig.m_Controls.AddToTail(pControl);
			owned.AddToTail(pControl->GetHandle());

			CDmeChannel* pChannel = static_cast<CDmeChannel*>(NewMovieBenchElement("DmeChannel", "channel"));
			pChannel->SetInput(pControl, "position");
			pChannel->SetOutput(pJoint->GetTransform(), "position");
			rig.m_Operators.AddToTail(pChannel);
			owned.AddToTail(pChannel->GetHandle());

			CDmElement* pUnpack = NewMovieBenchElement("DmeUnpackVector3Operator", "unpack");
			CDmeChannel* pFeed = static_cast<CDmeChannel*>(NewMovieBenchElement("DmeChannel", "feed"));
			pFeed->SetInput(pJoint->GetTransform(), "position");
			pFeed->SetOutput(pUnpack, "vector");
			rig.m_Operators.AddToTail(pFeed);
			rig.m_Operators.AddToTail(static_cast<CDmeCompoundOperator*>(pUnpack));
			owned.AddToTail(pUnpack->GetHandle());
			owned.AddToTail(pFeed->GetHandle());
		}
		for (int j = 10; j < JOINT_COUNT; j += 10)
		{
			CDmeRigPointConstraintOperator* pConstraint = g_pDataModel->GetElement<CDmeRigPointConstraintOperator>(
				g_pDataModel->CreateElement("DmeRigPointConstraintOperator", "point"));
			pConstraint->GetSlave()->SetDag(joints[j]);
			pConstraint->AddTarget(joints[j - 7], 1.0f);
			rig.m_Operators.AddToTail(pConstraint);
			owned.AddToTail(pConstraint->GetHandle());
		}
		for (IDmeOperator* pOperator : rig.m_Operators)
		{
			rig.m_NoOps.push_back(std::make_unique<CNoOpOperator>(static_cast<CDmeOperator*>(pOperator)));
			rig.m_NoOpList.AddToTail(rig.m_NoOps.back().get());
		}
		g_pDmElementFramework->FlushChanges();
		return rig;
	}();
	return s_Rig;
}

// Moves every control, then runs one pass over the operators; the seconds the pass took.
double PassOnce(const CUtlVector<IDmeOperator*>& operators, float offset)
{
	Rig_t& rig = Rig();
	g_pDmElementFramework->SetOperators(operators);
	for (int j = 0; j < rig.m_Controls.Count(); ++j)
		rig.m_Controls[j]->SetValue("position", Vector(float(j), offset, 1.0f));
	const auto start = std::chrono::steady_clock::now();
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	return spent.count();
}

void BM_OperateRig(benchmark::State& state)
{
	Rig_t& rig = Rig();
	double floorTotal = 0.0, realTotal = 0.0;
	float offset = 0.0f;
	for (auto _ : state)
	{
		state.PauseTiming();
		offset += 1.0f;
		const double floorSeconds = PassOnce(rig.m_NoOpList, offset);
		offset += 1.0f;
		const double realSeconds = PassOnce(rig.m_Operators, offset);
		state.ResumeTiming();
		state.SetIterationTime(realSeconds);
		floorTotal += floorSeconds;
		realTotal += realSeconds;
	}
	state.counters["operators"] = rig.m_Operators.Count();
	state.counters["x_floor"] = floorTotal > 0.0 ? realTotal / floorTotal : 0.0;
}
BENCHMARK(BM_OperateRig)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_OperateNoOpGraph(benchmark::State& state)
{
	Rig_t& rig = Rig();
	float offset = 0.0f;
	for (auto _ : state)
		state.SetIterationTime(PassOnce(rig.m_NoOpList, offset += 1.0f));
}
BENCHMARK(BM_OperateNoOpGraph)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
// --- World placements down a chain of joints ------------------------------------------------------------------------

// A straight chain of joints of the given depth, each one unit along X from its parent and turned a little.
CUtlVector<CDmeDag*> MakeChain(int depth)
{
	Setup();
	CUtlVector<CDmeDag*> chain;
	for (int i = 0; i < depth; ++i)
	{
		CDmeDag* pJoint = static_cast<CDmeDag*>(NewMovieBenchElement("DmeJoint", "link"));
		pJoint->GetTransform()->SetPosition(Vector(1.0f, 0.0f, 0.0f));
		pJoint->GetTransform()->SetOrientation(Quaternion(0.0f, 0.0f, 0.0087f, 0.99996f));
		if (i > 0)
			chain[i - 1]->AddChild(pJoint);
		chain.AddToTail(pJoint);
	}
	return chain;
}

void DestroyChain(CUtlVector<CDmeDag*>& chain)
{
	for (int i = chain.Count() - 1; i >= 0; --i)
		g_pDataModel->DestroyElement(chain[i]->GetHandle());
	g_pDmElementFramework->FlushChanges();
}

// The world position of the chain's last joint: the whole chain is walked once per query.
void BM_ChainLeafWorldPosition(benchmark::State& state)
{
	CUtlVector<CDmeDag*> chain = MakeChain(static_cast<int>(state.range(0)));
	Vector position;
	for (auto _ : state)
	{
		chain.Tail()->GetWorldPosition(position);
		benchmark::DoNotOptimize(position);
	}
	state.SetComplexityN(state.range(0));
	DestroyChain(chain);
}
BENCHMARK(BM_ChainLeafWorldPosition)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

// A spline constraint laying the whole chain along its curve: every slave places itself under its parents, which the
// slaves before it have placed already (kept in a world cache for the evaluation), so the cost grows with the chain.
void BM_SplineAlongChain(benchmark::State& state)
{
	CUtlVector<CDmeDag*> chain = MakeChain(static_cast<int>(state.range(0)));
	CDmeRigSplineConstraintOperator* pSpline = g_pDataModel->GetElement<CDmeRigSplineConstraintOperator>(
		g_pDataModel->CreateElement("DmeRigSplineConstraintOperator", "spline"));
	CUtlVector<CDmeDag*> targets;
	for (int t = 0; t < 4; ++t)
	{
		CDmeDag* pTarget = static_cast<CDmeDag*>(NewMovieBenchElement("DmeDag", "target"));
		pTarget->GetTransform()->SetPosition(Vector(10.0f * t, 5.0f * (t % 2), 0.0f));
		pSpline->AddTarget(pTarget, 1.0f);
		targets.AddToTail(pTarget);
	}
	for (CDmeDag* pJoint : chain)
		pSpline->AddSlave(pJoint, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
	pSpline->SetUpVectors(Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 1.0f));
	for (auto _ : state)
		pSpline->Operate();
	state.SetComplexityN(state.range(0));
	g_pDataModel->DestroyElement(pSpline->GetHandle());
	DestroyChain(targets);
	DestroyChain(chain);
}
BENCHMARK(BM_SplineAlongChain)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
// --- Flex rules ------------------------------------------------------------------------------------------------------

// A flex rules element of n pass-through rules named like the n delta states of its target; one evaluation runs every
// rule (each looks its own weight up by name) and then the flex rules.
void BM_FlexRulesPassThrough(benchmark::State& state)
{
	Setup();
	const int count = static_cast<int>(state.range(0));
	CDmeFlexRules* pRules = static_cast<CDmeFlexRules*>(NewMovieBenchElement("DmeFlexRules", "rules"));
	CDmElement* pTarget = NewMovieBenchElement("DmElement", "mesh");
	CDmArrayRef<DmElementHandle_t> states(pTarget->CreateAttribute("deltaStates", AT_ELEMENT_ARRAY));
	CDmArrayRef<Vec2D<float>> targetWeights(pTarget->CreateAttribute("deltaStateWeights", AT_VECTOR2_ARRAY));
	CDmArrayRef<Vec2D<float>> ruleWeights(pRules->FindAttribute("deltaStateWeights"));
	CUtlVector<CDmeFlexRuleBase*> rules;
	for (int i = 0; i < count; ++i)
	{
		const std::string name = "state" + std::to_string(i);
		states.AddToTail(NewMovieBenchElement("DmElement", name.c_str())->GetHandle());
		targetWeights.AddToTail(Vec2D<float>{});
		CDmeFlexRuleBase* pRule = static_cast<CDmeFlexRuleBase*>(NewMovieBenchElement("DmeFlexRulePassThrough", name.c_str()));
		pRules->AddRule(pRule);
		ruleWeights.AddToTail(Vec2D<float>{float(i) / float(count), 0.0f});
		rules.AddToTail(pRule);
	}
	pRules->SetTarget(pTarget);
	for (auto _ : state)
	{
		for (CDmeFlexRuleBase* pRule : rules)
			pRule->Operate();
		pRules->Operate();
	}
	state.SetComplexityN(count);
	for (int i = 0; i < states.Count(); ++i)
		g_pDataModel->DestroyElement(states[i]);
	for (CDmeFlexRuleBase* pRule : rules)
		g_pDataModel->DestroyElement(pRule->GetHandle());
	g_pDataModel->DestroyElement(pTarget->GetHandle());
	g_pDataModel->DestroyElement(pRules->GetHandle());
	g_pDmElementFramework->FlushChanges();
}
BENCHMARK(BM_FlexRulesPassThrough)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
// --- Mesh bounds ---------------------------------------------------------------------------------------------------

// The bounds of a 64-vertex mesh limited to a complete component whose member count, as a damaged file may give it,
// is the range: the cost should follow the mesh, not the count the component claims.
void BM_BoundsOfACompleteComponent(benchmark::State& state)
{
	Setup();
	constexpr int POSITIONS = 64;
	CDmeMesh* pMesh = g_pDataModel->GetElement<CDmeMesh>(g_pDataModel->CreateElement("DmeMesh", "mesh"));
	CDmeVertexData* pData = pMesh->FindOrCreateBaseState("bind");
	const int position = pData->CreateField(VERTEX_FIELD_POSITION);
	Vec3D<float> values[POSITIONS];
	for (int v = 0; v < POSITIONS; ++v)
		values[v] = Vec3D<float>(float(v), float(v % 7), float(v % 3));
	pData->SetVertexData(position, 0, POSITIONS, AT_VECTOR3, values);
	CDmeSingleIndexedComponent* pComponent = g_pDataModel->GetElement<CDmeSingleIndexedComponent>(
		g_pDataModel->CreateElement("DmeSingleIndexedComponent", "all"));
	pComponent->SetComplete(true);
	pComponent->SetCompleteCount(static_cast<int>(state.range(0)));
	Vec3D<float> min, max, center;
	float radius = 0.0f;
	for (auto _ : state)
	{
		pMesh->GetBoundingBox(min, max, pData, pComponent);
		pMesh->GetBoundingSphere(center, radius, pData, pComponent);
		benchmark::DoNotOptimize(min);
		benchmark::DoNotOptimize(radius);
	}
	state.SetComplexityN(state.range(0));
	g_pDataModel->DestroyElement(pComponent->GetHandle());
	g_pDataModel->DestroyElement(pMesh->GetHandle());
	g_pDmElementFramework->FlushChanges();
}
BENCHMARK(BM_BoundsOfACompleteComponent)->RangeMultiplier(16)->Range(64, 1 << 22)->Complexity();
} // namespace
