// Terrain element kinds for tests: a layer that serves its own data source and lifts positions, a feature and a
// ground that read through inputs; all journal their updates. Layers and features themselves come with their own
// classes; these stand in for them so the graph, the update pass and the grid can be checked on their own.
#pragma once

#include "mapdoctestsupport.h"

#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/terrain/terraingroup.h>
#include <mapdoclib/terrain/terraininput.h>
#include <mapdoclib/terrain/terrainlayer.h>

#include <string>
#include <vector>

class IRenderDevice;

// The display-less render device module ("rendersystemempty"), loaded once; null when the module cannot be loaded.
// Tests connect it in the "RenderDevice003" slot and read back what the terrain wrote to it.
IRenderDevice* TerrainEmptyRenderDevice();

// The names of the elements updated, in order, with the wave marker "|" between passes' waves when asked.
struct TerrainTestJournal_t
{
	std::vector<std::string> m_Updates;
};

// A layer: a source ("Out") that may itself read other elements through its inputs.
class CTerrainTestLayer : public CMapTerrainElement, public ITerrainDataSource
{
	DECLARE_MAP_ELEMENT_CLASS(CTerrainTestLayer, CMapTerrainElement)
	static const char* StaticMapClassName() { return "CTerrainTestLayer"; }
	const char* GetMapClassName() const override { return "CTerrainTestLayer"; }
	bool IsMapClass(const char* name) const override;
	// A kind of layer, so the terrain takes it for a surface.
	bool IsKindOfMapClass(const char* name) const override;
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	bool HasOutputs() override { return true; }
	void GetOutputNames(CUtlVector<const char*>* out) override { out->AddToTail("Out"); }
	ITerrainDataSource* FindOutput(const char*) override { return this; }
	void GetInputs(CUtlVector<CTerrainInput*>* out) override;
	void OnInputChanged(CTerrainInput*) override { SetNeedsUpdate(true); }
	void CreateUpdateJobs(const CUtlVector<TerrainUpdateRecord*>*, CUtlVector<ITerrainElementUpdateJob*>* out) override;
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* jobs, const CUtlVector<TerrainUpdateRecord*>* sources,
		CUtlVector<TerrainRegion_t>* outRegions) override;
	void OnTerrainTransformChanged(const TerrainTransform&) override { ++m_nTransformChanges; }
	// Adds an input named name, owned by this layer.
	CTerrainInput& AddInput(const char* name);

	const CMapTerrainLayer* GetLayer() const override { return nullptr; }
	CMapTerrainLayer* GetLayer() override { return nullptr; }
	void SampleAtPositions(const Vec3D<float>*, int, float*, int) override {}
	void SampleAtPoints(const Vec2D<float>*, int, float*, int) override {}
	bool DisplacePositions(Vec3D<float>* positions, int count) override;
	void GetSurfaceTransforms(const Vec3D<float>*, int, float*) override {}
	void SampleHeights(const Vec2D<float>*, int, float*, int) override {}

	// Claimed as map class too, so a test layer can stand for a world-height layer.
	const char* m_pAlsoMapClass = nullptr;
	float m_flLift = 0.0f;
	TerrainTestJournal_t* m_pJournal = nullptr;
	CUtlVector<TerrainRegion_t> m_RegionsToReport;
	CUtlVector<CTerrainInput> m_TestInputs;
	int m_nTransformChanges = 0;
	int m_nSourceRecordsSeen = 0;
	// Work items the layer asks for; each counts its run in the shared counters below.
	int m_nJobsToMake = 0;
	int* m_pJobsRun = nullptr;
	int* m_pJobsAlive = nullptr;
	int m_nJobsRunAtUpdate = 0;
	int m_nJobsHandedBack = 0;
};

// A layer kind that records every sample index it is asked for and reads 1 for each, within outCount.
class CTerrainRecordingLayer : public CMapTerrainLayer
{
	DECLARE_MAP_ELEMENT_CLASS(CTerrainRecordingLayer, CMapTerrainLayer)
	static const char* StaticMapClassName() { return "CTerrainRecordingLayer"; }
	const char* GetMapClassName() const override { return "CTerrainRecordingLayer"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CTerrainRecordingLayer"); }
	bool IsKindOfMapClass(const char* name) const override
	{
		return IsMapClass(name) || CMapTerrainLayer::IsKindOfMapClass(name);
	}
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void GetSampleValues(const int* sampleIndices, int count, float* out, int outCount) override;

	std::vector<int> m_Asked;
};

// A feature that reads one input "heightInput", exposed as a tool attribute; optionally claims to be a ground (its
// input is then named "displacementInput").
class CTerrainTestFeature : public CMapTerrainFeature
{
	DECLARE_MAP_ELEMENT_CLASS(CTerrainTestFeature, CMapTerrainFeature)
	static const char* StaticMapClassName() { return "CTerrainTestFeature"; }
	const char* GetMapClassName() const override { return "CTerrainTestFeature"; }
	bool IsMapClass(const char* name) const override;
	bool IsKindOfMapClass(const char* name) const override;
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	static void GetAttributeTable_CTerrainTestFeature(CUtlVector<IBaseToolAttr*>* out);
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;

	void OnConstruction() override;
	void GetInputs(CUtlVector<CTerrainInput*>* out) override { out->AddToTail(&m_Input); }
	void OnInputChanged(CTerrainInput*) override { SetNeedsUpdate(true); }
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>*, const CUtlVector<TerrainUpdateRecord*>* sources,
		CUtlVector<TerrainRegion_t>* outRegions) override;
	bool CollapseFeature() override { return m_bCollapse; }
	void CopyFrom(CMapNode* other, int32 flags) override;
	void MakeGround();

	CTerrainInput m_Input;
	bool m_bGround = false;
	bool m_bCollapse = false;
	TerrainTestJournal_t* m_pJournal = nullptr;
	CUtlVector<TerrainRegion_t> m_RegionsToReport;
};

class TerrainTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	template <typename T>
	T* MakeTerrainNode(const char* type, const char* name, CMapNode* parent)
	{
		T* node = dynamic_cast<T*>(MakeNode(type, name));
		EXPECT_NE(node, nullptr) << type;
		if (node)
			m_pDoc->AddObject(node, parent);
		return node;
	}
	// A terrain bound, as a renderer would bind it, to a render context standing for the document's binding list, so
	// that its grid blocks and grass tiles are laid out when it joins the document.
	CMapTerrain* AddTerrain(const char* name = "terrain", CMapNode* parent = nullptr)
	{
		CMapTerrain* terrain = dynamic_cast<CMapTerrain*>(MakeNode("CMapTerrain", name));
		EXPECT_NE(terrain, nullptr);
		if (!terrain)
			return nullptr;
		terrain->GetRenderBinding().Bind(terrain, &m_TerrainBindingList);
		m_pDoc->AddObject(terrain, parent);
		return terrain;
	}
	CTerrainTestLayer* AddLayer(const char* name, CMapNode* parent)
	{
		CTerrainTestLayer* layer = MakeTerrainNode<CTerrainTestLayer>("CTerrainTestLayer", name, parent);
		if (layer)
		{
			layer->m_pJournal = &m_Updates;
			layer->m_pJobsRun = &m_nTerrainJobsRun;
			layer->m_pJobsAlive = &m_nTerrainJobsAlive;
		}
		return layer;
	}
	CTerrainTestFeature* AddFeature(const char* name, CMapNode* parent)
	{
		CTerrainTestFeature* feature = MakeTerrainNode<CTerrainTestFeature>("CTerrainTestFeature", name, parent);
		if (feature)
			feature->m_pJournal = &m_Updates;
		return feature;
	}
	CMapTerrainGroup* AddGroup(const char* name, CMapNode* parent)
	{
		return MakeTerrainNode<CMapTerrainGroup>("CMapTerrainGroup", name, parent);
	}
	CMapTerrainGroupInputs* AddGroupInputs(const char* name, CMapNode* parent, std::vector<const char*> names)
	{
		CMapTerrainGroupInputs* inputs = MakeTerrainNode<CMapTerrainGroupInputs>("CMapTerrainGroupInputs", name, parent);
		if (inputs)
		{
			for (const char* n : names)
				inputs->m_ExternalInputs.AddToTail(CUtlString(n));
			if (CMapTerrainGroupBase* group = inputs->FindOwningGroup())
				group->SetInputsNeedRefresh();
		}
		return inputs;
	}
	// A group-outputs node with one entry per (name, source) pair, each wired to the source's "Out".
	CMapTerrainGroupOutputs* AddGroupOutputs(const char* name, CMapNode* parent,
		std::vector<std::pair<const char*, CMapTerrainElement*>> entries)
	{
		CMapTerrainGroupOutputs* outputs =
			MakeTerrainNode<CMapTerrainGroupOutputs>("CMapTerrainGroupOutputs", name, parent);
		if (outputs)
		{
			for (const auto& entry : entries)
			{
				CTerrainInput& input = outputs->m_InternalInputs[outputs->m_InternalInputs.AddToTail()];
				input.SetName(entry.first);
				input.SetSource(entry.second, "Out");
			}
			outputs->BindEntries();
		}
		return outputs;
	}
	// One frame of the terrain; the records of its pass come back through the event.
	std::vector<std::string> RunFrame(CMapTerrain* terrain)
	{
		m_Updates.m_Updates.clear();
		terrain->FrameUpdateNode();
		return m_Updates.m_Updates;
	}

	// Loaded worlds are copies in a file of their own; unloading it leaves no elements behind.
	void TearDown() override
	{
		for (DmFileHandle_t file : m_LoadedFiles)
		{
			g_pDataModel->UnloadFile(file);
			g_pDataModel->RemoveFileId(file);
		}
		m_LoadedFiles.clear();
		MapDocTest::TearDown();
	}
	CMapWorld* KeepLoadedWorld(CMapWorld* loaded)
	{
		if (loaded)
			m_LoadedFiles.push_back(loaded->GetFileId());
		return loaded;
	}

	std::vector<DmFileHandle_t> m_LoadedFiles;
	CToolRenderContext m_TerrainBindingList;
	TerrainTestJournal_t m_Updates;
	int m_nTerrainJobsRun = 0;
	int m_nTerrainJobsAlive = 0;
};
