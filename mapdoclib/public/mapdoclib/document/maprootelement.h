// The root of a map file's element tree: the world, the stored cameras and the document-wide data saved with the map,
// plus (in memory only) the pair of undo histories of the map and the referrer whose copy of the map it is.
#pragma once

#include <datamodel/dmelement.h>
#include <mapdoclib/document/mapfileelement.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CHistory;
class CModelHelper;
class IMapFileReference;
class IMeshSnapshotModel;

class CStoredCamera : public CDmElement
{
	DECLARE_MAP_FILE_ELEMENT(CStoredCamera)
public:
	void OnConstruction() override;
	Vector m_vPosition;
	Vector m_vLookAt;
};

class CStoredCameras : public CDmElement
{
	DECLARE_MAP_FILE_ELEMENT(CStoredCameras)
public:
	void OnConstruction() override;
	int m_nActiveCamera = -1;
	CUtlVector<DmElementHandle_t> m_Cameras;
};

// The hooks through which the root element makes and drops its two undo histories (the history code installs them;
// with none installed the root element keeps no histories). Setting returns the hooks installed before.
struct MapRootHistoryHooks_t
{
	CHistory* (*m_pfnCreate)(int undoDepth) = nullptr;
	void (*m_pfnDestroy)(CHistory* history) = nullptr;
	// Links the two: primary as primary partner of secondary and back.
	void (*m_pfnPartner)(CHistory* primary, CHistory* secondary) = nullptr;
};
MapRootHistoryHooks_t SetMapRootHistoryHooks(const MapRootHistoryHooks_t& hooks);

class CMapRootElement : public CDmElement
{
	DECLARE_MAP_FILE_ELEMENT(CMapRootElement)
public:
	void OnConstruction() override;
	void OnDestruction() override;

	void ReleaseHistories();
	void SetOwnerReference(IMapFileReference* referrer) { m_pOwnerReference = referrer; }
	IMapFileReference* GetOwnerReference() const { return m_pOwnerReference; }
	CHistory* GetPrimaryHistory() const { return m_pPrimaryHistory; }
	CHistory* GetPartnerHistory() const { return m_pPartnerHistory; }
	// After a load or copy for a referrer: repairs "defaultcamera", "mapVariables" and "visbility" and runs the
	// post-load steps of the world and the visibility manager.
	void PostLoad();

	// A copy is constructed with fresh sub-elements before the copied attributes replace them: this destroys the ones
	// made at construction that no attribute names any more.
	void DestroyReplacedDefaults();

	// The vertex-paint registry: the users of the referenced mesh snapshots. Records the helper for every (mesh, draw
	// call) of model whose extra vertex data holds "VertexPaintBlendParams" and takes it out of the others;
	// updateExisting also confirms the snapshots of pairs already recorded. Nothing for a null root.
	static void UpdateVertexPaintUsers(CMapRootElement* root, CModelHelper* helper, IMeshSnapshotModel* model,
		bool updateExisting);
	// Takes the helper out of every snapshot's users. Nothing for a null root.
	static void RemoveVertexPaintUser(CMapRootElement* root, const CModelHelper* helper);

	CDmElement* GetWorldElement() const;
	CDmElement* GetElementOf(const char* attributeName) const;
	bool IsPrefab() const { return m_bIsPrefab; }
	CSelectionSetManager* GetSelectionSetManager() { return &m_SelectionSetManager; }
	CMapSelectionSet* GetRootSelectionSet() const { return m_SelectionSetManager.GetRootSelectionSet(); }

	bool m_bIsPrefab = false;
	int m_nEditorBuild = 0;
	int m_nEditorVersion = 0;
	CUtlSymbolLarge m_ItemFile;
	DmElementHandle_t m_hDefaultCamera = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_h3DCameras = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hWorld = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hVisibility = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hMapVariables = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hRootSelectionSet = DMELEMENT_HANDLE_INVALID;
	CUtlVector<DmElementHandle_t> m_ReferencedMeshSnapshots;
	bool m_bIsCordoning = false;
	bool m_bCordonsVisible = false;
	CUtlVector<DmElementHandle_t> m_NodeInstanceData;

private:
	IMapFileReference* m_pOwnerReference = nullptr;
	CSelectionSetManager m_SelectionSetManager{this};
	CHistory* m_pPrimaryHistory = nullptr;
	CHistory* m_pPartnerHistory = nullptr;
	DmElementHandle_t m_ConstructedDefaults[6] = {DMELEMENT_HANDLE_INVALID, DMELEMENT_HANDLE_INVALID,
		DMELEMENT_HANDLE_INVALID, DMELEMENT_HANDLE_INVALID, DMELEMENT_HANDLE_INVALID, DMELEMENT_HANDLE_INVALID};
};
