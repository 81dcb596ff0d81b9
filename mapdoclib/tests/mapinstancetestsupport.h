// Instances on a scratch document: plain instances, a content node with a box extent that records the geometry it is
// asked for and the cached-data releases it gets, and a helper that counts what instances tell their contents.
#pragma once

#include "mapdoctestsupport.h"

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <mapdoclib/nodes/mapinstancepath.h>

#include <vector>

// A test node with a box of half-size m_flHalf about its origin.
class CTestInstanceBox : public CMapTestNode
{
	DECLARE_MAP_CLASS(CTestInstanceBox, CMapTestNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	void GatherGeometry(MapGeometryQuery_t*, int32, const matrix3x4_t& matrix, const void*, void*, void*, void*,
		void*) override
	{
		m_Gathered.push_back(matrix);
	}
	void ReleaseCachedData() override { ++m_nReleases; }
	bool GetLightmapResolution(int32* out) const override
	{
		if (m_nLightmapResolution < 0)
			return false;
		*out = m_nLightmapResolution;
		return true;
	}

	float m_flHalf = 8.0f;
	int32 m_nLightmapResolution = -1; // -1: asks for none
	std::vector<matrix3x4_t> m_Gathered;
	int m_nReleases = 0;
};

// Counts the instance notifications a content node's helpers receive.
class CTestInstanceHelper : public CBaseHelper
{
public:
	void OnOwningInstanceMoved(CMapNode* instance, bool interactive) override
	{
		++m_nMoved;
		m_pLastInstance = instance;
		m_bLastMoveInteractive = interactive;
	}
	void OnOwningInstanceChanged(CMapNode* instance) override
	{
		++m_nChanged;
		m_pLastInstance = instance;
	}
	void MarkRenderDirty(uint32 flags) override
	{
		++m_nRenderDirty;
		CBaseHelper::MarkRenderDirty(flags);
	}
	int m_nMoved = 0;
	int m_nChanged = 0;
	int m_nRenderDirty = 0;
	CMapNode* m_pLastInstance = nullptr;
	bool m_bLastMoveInteractive = false;
};

// Writes down every place its node is told to take over: the node whose helpers kept what belongs there, and the id
// path of the place.
class CTestPlaceHelper : public CBaseHelper
{
public:
	struct Place_t
	{
		DmElementHandle_t m_hFrom;
		std::vector<int> m_IdPath;
	};
	void OnMaterialReplaced(CMapNode* node, const void* idPath) override
	{
		Place_t place{node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID, {}};
		const auto& path = *static_cast<const CMapNodeIdPath*>(idPath);
		for (int i = 0; i < path.Count(); ++i)
			place.m_IdPath.push_back(path[i]);
		m_Places.push_back(place);
	}
	std::vector<Place_t> m_Places;
};

// A box whose helper is made as the box joins a document, as an entity's come from its class: every copy has its own.
class CTestPlacedBox : public CTestInstanceBox
{
	DECLARE_MAP_CLASS(CTestPlacedBox, CTestInstanceBox)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void RebuildHelpers(bool) override;
	CTestPlaceHelper* PlaceHelper() const;
};

class MapInstanceTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	CMapInstance* AddPlainInstance(const char* name, CMapNode* target, CMapNode* parent = nullptr,
		const Vector& origin = Vector(0, 0, 0), const QAngle& angles = QAngle(0, 0, 0))
	{
		auto* instance = static_cast<CMapInstance*>(MakeNode("CMapInstance", name));
		instance->SetOrigin(origin);
		instance->SetAngles(angles);
		// Placed before it is given its target: a map that shows itself (as a damaged file can hold) is built the way
		// a load meets it, since a node cannot be moved into the contents it shows.
		m_pDoc->AddObject(instance, parent);
		instance->SetTarget(target);
		return instance;
	}
	CTestInstanceBox* AddBox(const char* name, CMapNode* parent, const Vector& origin, float half = 8.0f)
	{
		auto* box = static_cast<CTestInstanceBox*>(MakeNode("CTestInstanceBox", name));
		box->SetOrigin(origin);
		box->m_flHalf = half;
		m_pDoc->AddObject(box, parent);
		return box;
	}
	CTestInstanceHelper* AttachCountingHelper(CMapNode* node)
	{
		auto* helper = new CTestInstanceHelper;
		CBaseHelper* list[] = {helper};
		node->AddHelpers(list, 1, m_pDoc.get());
		return helper;
	}
	// Where a node's origin lies in the document when seen through an instance.
	static Vector SeenThrough(const CMapInstance* instance, const CMapNode* node)
	{
		CMapInstancePath path;
		path.AddToTail(const_cast<CMapInstance*>(instance));
		matrix3x4_t m;
		path.GetNodeWorldTransform(node, m);
		return Vector(m[0][3], m[1][3], m[2][3]);
	}
	static void ExpectNear(const Vector& a, const Vector& b, const char* what)
	{
		EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
		EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
		EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
	}
};
