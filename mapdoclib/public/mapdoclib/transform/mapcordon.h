// CMapCordon: a box that marks the part of a level being worked on. Every cordon registers with its document's cordon
// registry; while the document is cordoned, a node is shown only when it meets a visible cordon.
#pragma once

#include <mapdoclib/document/cordonmgr.h>
#include <mapdoclib/transform/mapbox.h>

class CDravikModelInstance;

// Kinds of cordon change reported to the registry.
enum MapCordonChange_t : int32
{
	MAP_CORDON_ADDED = 0,
	MAP_CORDON_REMOVED = 1,
	MAP_CORDON_VISIBILITY = 2,
	MAP_CORDON_TRANSFORMED = 3,
};

class CMapCordon : public CMapBox, public IMapCordon
{
	DECLARE_MAP_CLASS(CMapCordon, CMapBox)

	~CMapCordon() override;

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);

	static constexpr const char* HELPER_MODEL = "models/editor/cordon_helper.zmdl";
	static constexpr float DEFAULT_SIZE = 512.0f;

	// Whether the node meets the cordon box, in the node's own space or through any instance that shows it.
	bool IntersectsNode(const CMapNode* node) const;
	CDravikModelInstance* GetHelperModelInstance() const { return m_pHelperModel; }

	// IMapCordon: nodes that cordons never hide (cordons themselves) count as inside.
	bool ContainsNode(const CMapNode* node) const override;

	void OnConstruction() override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	void SetParent(CMapNode* newParent) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsCulledByCordons() const override { return false; }
	const char* GetDescription() const override { return "Cordon"; }
	void SetVisible(bool visible) override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	void Render(CToolRenderContext* context) override;

private:
	// The document's cordon registry, when the node is in a document.
	CCordonMgr* GetCordonRegistry() const;
	void ReleaseHelperModel();

	CDravikModelInstance* m_pHelperModel = nullptr;
};
