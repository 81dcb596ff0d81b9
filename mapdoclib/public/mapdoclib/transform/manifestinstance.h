// CManifestInstance: an entity node of its own element type, kept so that map files holding such nodes load, save and
// behave as entities. It adds its type, a capability answer and a link to an outside manifest record.
#pragma once

#include <mapdoclib/entities/mapentity.h>

// The manifest record a manifest instance may be linked to; it belongs to whoever keeps the manifest.
struct ManifestEntry_t
{
	bool m_bExcluded = false;
	bool m_bParentExcluded = false;
	bool m_bEnabled = true;
};

class CManifestInstance : public CMapEntity
{
	DECLARE_MAP_ELEMENT_CLASS(CManifestInstance, CMapEntity)
	static const char* StaticMapClassName() { return "CManifestInstance"; }
	const char* GetMapClassName() const override { return "CManifestInstance"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CManifestInstance"); }
	// Its own class and the entity classes, not the plain node.
	bool IsKindOfMapClass(const char* className) const override;
	bool IsKindOfMapClassByName(const char* className) const override;
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }

	static CManifestInstance* CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile,
		int32 creatingLine);

	void OnConstruction() override;
	bool IsEligibleForSelectionAction() const override { return false; }

	// False without a link; with one, true while the record is enabled and excluded by nothing.
	virtual bool IsManifestEntryUsable() const;
	// The link is not stored in the map file; the keeper of the manifest sets it.
	const ManifestEntry_t* GetManifestEntry() const { return m_pManifestEntry; }
	void SetManifestEntry(const ManifestEntry_t* entry) { m_pManifestEntry = entry; }

private:
	const ManifestEntry_t* m_pManifestEntry = nullptr;
};
