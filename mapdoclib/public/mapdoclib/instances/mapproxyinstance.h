// The proxy instance: an instance made for a proxy node to preview what the proxy stands for. It remembers the proxy
// it was made from, is never an edit scope, keeps its own children under itself and moves them with it.
#pragma once

#include <mapdoclib/instances/mapinstance.h>

class CMapProxy;

class CMapProxyInstance : public CMapInstance
{
	DECLARE_MAP_CLASS(CMapProxyInstance, CMapInstance)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	~CMapProxyInstance() override;
	void OnConstruction() override;

	// Stores the proxy (null, or an element that is not a proxy, stores none) with a weak reference.
	void SetSourceProxy(CMapProxy* proxy);
	CMapProxy* GetSourceProxy() const;

	void DoTransform(const VMatrix& m, int32 flags) override;
	bool IsValid() const override;
	bool IsProxyLike() const override { return true; }
	bool IsSelectableInViewport() const override;
	bool AddChild(CMapNode* child) override { return CMapNode::AddChild(child); }
	// Selection and edit-scope questions go to the nearest ancestor that is not a proxy instance.
	CMapNode* GetSelectionOwner(int32 mode) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;
	int32 GetTransformCapabilities(bool /*severalNodes*/) const override { return 0; }
	const char* GetDescription() const override { return "Proxy Instance"; }
	void RebuildHelpers(bool) override;
	int32 GetInstanceKind() const override { return MAPINSTANCE_KIND_PROXY; }
	void BeginTransform(int32 mode, uint32 flags) override;

private:
	void SetSourceProxyHandle(DmElementHandle_t handle);

	DmElementHandle_t m_hSourceProxy = DMELEMENT_HANDLE_INVALID;
};
