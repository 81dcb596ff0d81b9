// The proxy node: a stand-in in the map for content it previews through a proxy instance. Only what instances need
// of it lives here: the class, the instance that previews it and whether that preview can be picked.
#pragma once

#include <mapdoclib/nodes/mapnode.h>

class CMapProxyInstance;

class CMapProxy : public CMapNode
{
	DECLARE_MAP_CLASS(CMapProxy, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void OnConstruction() override;

	// The proxy instance that previews the proxy ("rootPreviewInstance"); null when none.
	CMapProxyInstance* GetRootPreviewInstance() const;
	void SetRootPreviewInstance(CMapProxyInstance* instance);
	DmElementHandle_t GetRootPreviewInstanceHandle() const { return m_hRootPreviewInstance; }
	// The preview stands for the proxy and is not picked on its own.
	virtual bool IsPreviewSelectable() const { return false; }

private:
	CDmAttribute* m_pRootPreviewAttribute = nullptr;
	DmElementHandle_t m_hRootPreviewInstance = DMELEMENT_HANDLE_INVALID;
};
