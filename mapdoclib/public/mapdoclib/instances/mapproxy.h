// The proxy node: a placeholder inside a tile's contents (or anywhere in a map) that stands for one of several
// candidate contents, picked by weight when the contents are placed; it may pick nothing and may be restricted to
// cells whose tile properties meet its own tile requirements. The candidates come from the subclasses (group proxy,
// tile proxy); in the editor a proxy previews one pick through a proxy instance child.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/tilepropertyset.h>
#include <plinth0/utlsymbollarge.h>

class CMapInstance;
class CMapProxyInstance;
struct TileFaceConfiguration_t;

// ChooseForPlacement's answer when a conditional proxy's requirements fail.
constexpr int32 kProxyRequirementsFailed = 2147483647;
// Pick mode of a placement that asks removable proxies to choose nothing.
constexpr int32 kProxyPickNone = 5;

class CMapProxy : public CMapNode, public ITilePropertyNode
{
	DECLARE_MAP_CLASS(CMapProxy, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	~CMapProxy() override;
	void OnConstruction() override;

	// The proxy instance named as the proxy's top-level preview ("rootPreviewInstance"); null when none.
	CMapProxyInstance* GetRootPreviewInstance() const;
	void SetRootPreviewInstance(CMapProxyInstance* instance);
	DmElementHandle_t GetRootPreviewInstanceHandle() const { return m_hRootPreviewInstance; }
	// The preview stands for the proxy and is not picked on its own.
	virtual bool IsPreviewSelectable() const { return false; }

	// Candidates (the subclasses') ---------------------------------------------------------------------------------
	// Fills the candidate nodes and, when asked, one weight per node; a plain proxy has none.
	virtual void GetCandidates(CUtlVector<CMapNode*>* nodes, CUtlVector<float>* weights);
	virtual bool IsGroupProxy() const { return false; }

	// Choice -------------------------------------------------------------------------------------------------------
	CMapNode* ChooseContents(int32 pickMode, int32 applyProbability, const TileFaceConfiguration_t* requirements,
		CMapNode* current);
	// The chosen candidate's node id, 0 for nothing, kProxyRequirementsFailed when the requirements are not met.
	int32 ChooseForPlacement(int32 pickMode, int32 applyProbability, const TileFaceConfiguration_t* requirements,
		int32 previousId, uint32 previousToken, CMapNode** chosen);
	bool MatchesRequirements(const TileFaceConfiguration_t* configuration) const;
	// The chance of a pick: "probability" when applied to a removable proxy, else 1.
	float GetPickChance(int32 applyProbability) const;

	// Preview ------------------------------------------------------------------------------------------------------
	void UpdatePreview(bool recordUndo);
	void RemovePreview();
	// The first proxy instance child, or null.
	CMapProxyInstance* FindPreviewInstance() const;

	// Settings -----------------------------------------------------------------------------------------------------
	const char* GetProxyName() const { return m_ProxyName.String() ? m_ProxyName.String() : ""; }
	// Announces the description change when the text differs (null counts as "").
	void SetProxyName(const char* name);
	float GetProbability() const { return m_flProbability; }
	// Kept in [0, 1].
	void SetProbability(float probability);
	bool GetShowPreview() const { return m_bShowPreview; }
	void SetShowPreview(bool show);
	bool GetContentsDeform() const { return m_bContentsDeform; }
	void SetContentsDeform(bool deform);
	bool GetAlwaysOrientUp() const { return m_bAlwaysOrientUp; }
	void SetAlwaysOrientUp(bool up);
	bool IsConditional() const { return m_bConditional; }
	// A change re-registers the render data and announces the changed attribute list.
	void SetConditional(bool conditional);
	bool IsRemovable() const { return m_bRemovable; }
	void SetRemovable(bool removable);
	CTilePropertySet& GetTileRequirements() { return m_TileRequirements; }
	const CTilePropertySet& GetTileRequirements() const { return m_TileRequirements; }
	void FormatDescription(const char* title, CUtlString* out) const;

	// Node operations ----------------------------------------------------------------------------------------------
	void DoTransform(const VMatrix& m, int32 flags) override;
	void SetParent(CMapNode* newParent) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	// While the document loads, the preview waits for the load's end.
	void RegisterRenderables(CMapDoc* doc) override;
	void PostLoadInDocument() override;
	void OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap) override;
	void PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	bool IsNotProxy() const override { return false; }
	const char* GetDescription() const override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	// The seven panel fields every proxy shares; subclasses chain theirs after them.
	static const MapNodeExtraAttributeList_t* GetProxyFieldList();
	void RebuildHelpers(bool flags) override;
	bool HasAttribute(const char* name) override;
	void GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc) override;
	bool SetAttributeValueFromString(const char* name, const char* text) override;
	bool ResetAttributeToDefault(const char* name) override;
	bool GetAttributeValueAsString(const char* name, CUtlString* out) override;
	bool GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out) override;
	bool GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out) override;
	bool GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out) override;

	// ITilePropertyNode --------------------------------------------------------------------------------------------
	CMapNode* GetNode() override { return this; }
	CMapTileSet* GetTileSet(int32 index) override;
	CTilePropertySet* GetTilePropertySet(int32 index) override;
	CBaseHelper* CreatePropertyHelper(int32 index, const CGameDataHelper* helper, int32 flags) override;
	void GetBaseSize(Vec2D<float>* out) override;

protected:
	// Binds the seven settings and the tile requirements (the construction the subclasses reuse).
	void ConstructProxyAttributes();
	void AnnounceAttributeListChanged();

private:
	CDmAttribute* m_pRootPreviewAttribute = nullptr;
	DmElementHandle_t m_hRootPreviewInstance = DMELEMENT_HANDLE_INVALID;
	CUtlSymbolLarge m_ProxyName;
	float m_flProbability = 1.0f;
	bool m_bShowPreview = true;
	bool m_bContentsDeform = true;
	bool m_bAlwaysOrientUp = false;
	bool m_bConditional = false;
	bool m_bRemovable = true;
	CTilePropertySet m_TileRequirements;
	mutable char m_szDescription[96] = {};
};

// Expands every proxy below node (at any depth, through plain children) into proxy instances under parentInstance,
// each showing its own pick and expanded in turn; the nesting stops at kTileMaxPathDepth levels.
void ExpandProxiesInContents(CMapNode* node, CMapNode* contentsRoot, CMapInstance* parentInstance, bool recordUndo,
	int32 pickMode, int32 applyProbability, const TileFaceConfiguration_t* requirements);
