// CMapNavLink and CMapNavLinkLocator: a connection that agents traverse outside the navigation mesh (a jump, a climb,
// a drop). The link is an entity standing at the start; its end is an offset in world axes and an angle change. Two
// locator children show the start and the end and let either be moved; the link follows them. The link keeps the
// movement needed in each direction and, for preview only, a unit able to perform it, offered from the units data
// file "scripts/npc_units.zdata".
#pragma once

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/transform/maplocator.h>
#include <mathlib/qangle.h>
#include <toolattributes/toolattrtypes.h>
#include <toolrenderutils/toolservices.h>

class KeyValues3;

enum NavLinkLocatorSide_t : int32
{
	NAVLINK_LOCATOR_START = 0,
	NAVLINK_LOCATOR_END = 1,
};

class CMapNavLinkLocator : public CMapLocator
{
	DECLARE_MAP_CLASS(CMapNavLinkLocator, CMapLocator)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	// The side is kept as the element attribute "side", so that a loaded link finds its locators again.
	void OnConstruction() override;
	void OnDestruction() override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	// "Start Target" for side 0, "End Target" otherwise.
	const char* GetDescription() const override;
	bool GetHelperModel(CResourceNameTyped* out) const override;
	void GetDisplayColor(Color* out) const override;

	int32 GetSide() const { return m_nSide; }
	void SetSide(int32 side);

	static constexpr const char* HELPER_MODEL = "models/props/navlink/nav_link_dravik_model.zmdl";

private:
	int32 m_nSide = NAVLINK_LOCATOR_START;
};

// What the link's render pass draws, in order: its line, the arrow cone at the middle and the small quad (both
// within the link's picking scope), then, when helpers are shown, the width quad filled and outlined.
struct NavLinkDrawing_t
{
	Color m_LineColor;
	int32 m_nLineLayer; // 10 while selected, else 0
	Vector m_vStart;
	Vector m_vEnd;
	Vector m_vConeBase;
	Vector m_vConeApex;
	Vector m_SmallQuad[4];
	bool m_bWidthQuad; // only with "Show Helpers"
	Vector m_WidthQuad[4];
	Color m_FillColor;
	Color m_OutlineColor;
};

class CMapNavLink : public CMapEntity
{
	// Its kind-of tests name its own class and the three entity classes only.
	DECLARE_MAP_ELEMENT_CLASS(CMapNavLink, CMapEntity)
	static const char* StaticMapClassName() { return "CMapNavLink"; }
	const char* GetMapClassName() const override { return "CMapNavLink"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapNavLink"); }

	static constexpr float kDefaultWidth = 128.0f;
	static constexpr const char* UNITS_DATA_FILE = "scripts/npc_units.zdata";

	~CMapNavLink() override;

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }
	bool IsKindOfMapClass(const char* className) const override;
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	void OnDestruction() override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapNavLink(CUtlVector<IBaseToolAttr*>* out);

	// A link is never scaled: its scales stay (1, 1, 1).
	void SetScales(const Vector& scales) override;
	void OnAddedToWorld(CMapWorld* world) override;
	void OnChildUpdated(CMapNode* child, int32 notifyType) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void OnDescendantSelectionChanged() override { MarkRenderDirty(1); }
	// The width quad's corners: as they are in the world box, through the inverse local matrix in the local one.
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	bool WriteKeyValues(KeyValues* block) override;
	// Nothing with "Show Game Objects Only"; else the drawing ComputeDrawing describes.
	void Render(CToolRenderContext* context) override;

	bool IsScaleLocked() const { return true; }
	bool SupportsTransformMode(int32 mode) const { return mode == 0; }

	// Values -----------------------------------------------------------------------------------------------------------
	float GetWidth() const { return m_flWidth; }
	const Vector& GetLocatorOffset() const { return m_vLocatorOffset; }
	const QAngle& GetLocatorAngles() const { return m_vLocatorAngles; }
	const char* GetMovementForward() const { return m_strMovementForward.Get(); }
	const char* GetMovementReverse() const { return m_strMovementReverse.Get(); }
	const char* GetPreviewForward() const { return m_strPreviewForward.Get(); }
	const char* GetPreviewReverse() const { return m_strPreviewReverse.Get(); }
	// Only a different value is stored; it redraws and marks the bounds, without a value-change notice.
	void SetWidth(float width);
	// Only a different value is stored, inside a value change of the attribute, and a change update follows.
	void SetLocatorOffset(const Vector& offset);
	void SetLocatorAngles(const QAngle& angles);
	void SetMovementForward(const char* text) { m_strMovementForward = text ? text : ""; }
	void SetMovementReverse(const char* text) { m_strMovementReverse = text ? text : ""; }
	void SetPreviewForward(const char* text) { m_strPreviewForward = text ? text : ""; }
	void SetPreviewReverse(const char* text) { m_strPreviewReverse = text ? text : ""; }

	// The end of the link: origin + offset (world axes), angles + locator angles.
	Vector GetEndOrigin() const { return GetOrigin() + m_vLocatorOffset; }
	QAngle GetEndAngles() const;
	// The first child locator of the side, or null.
	CMapNavLinkLocator* FindStartLocator() const { return FindLocator(NAVLINK_LOCATOR_START); }
	CMapNavLinkLocator* FindEndLocator() const { return FindLocator(NAVLINK_LOCATOR_END); }
	// Corners in walking order: start + left, start - left, end + left, end - left, inset along the link.
	void ComputeWidthQuad(float width, float inset, Vector corners[4]) const;
	void ComputeDrawing(NavLinkDrawing_t* out) const;

	// The units data file's root while the link holds it, or null.
	const KeyValues3* GetUnitsData() const;
	ToolResourceHandle_t GetUnitsDataHandle() const { return m_hUnitsData; }
	// "---" (empty value) first, then every unit of the data root whose "m_vecNavLinkMovementNames" names the
	// movement.
	static void CollectPreviewUnitChoices(const KeyValues3* unitsRoot, const char* movement,
		CUtlVector<ToolAttrChoice_t<CUtlString>>* out);

private:
	CMapNavLinkLocator* FindLocator(int32 side) const;
	CMapNavLinkLocator* CreateLocator(int32 side, const Vector& origin, const QAngle& angles);
	void LoadUnitsData();
	void ReleaseUnitsData();
	// The stores behind SetLocatorOffset and SetLocatorAngles.
	template <typename T>
	void StoreLocatorValue(T& member, const T& value, const char* attributeName);

	float m_flWidth = kDefaultWidth;
	Vector m_vLocatorOffset{128.0f, 0.0f, 0.0f};
	QAngle m_vLocatorAngles{0.0f, 180.0f, 0.0f};
	CUtlString m_strMovementForward;
	CUtlString m_strMovementReverse;
	CUtlString m_strPreviewForward;
	CUtlString m_strPreviewReverse;
	ToolResourceHandle_t m_hUnitsData = nullptr;
	// Set while the link puts its own locators at its ends, so their moves are not taken back as edits of it.
	bool m_bPlacingLocators = false;
};
